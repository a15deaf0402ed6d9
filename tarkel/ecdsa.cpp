#include <tarkel/ecdsa.hpp>

#include <algorithm>
#include <limits>

#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

constexpr std::uint8_t derSequenceTag = 0x30;
constexpr std::uint8_t derIntegerTag = 0x02;

// Reads the tag and length of a DER element at in[pos] and leaves pos at its content, which must lie
// inside in. Long-form lengths are read so that their minimality can be judged: one that would fit the
// short form, or has a leading zero byte, is refused (X.690, 10.1).
std::error_code readHeader(std::span<const std::uint8_t> in, std::size_t& pos, std::uint8_t tag,
                           Errc wrongTag, std::size_t& length) noexcept {
  if (pos >= in.size()) return Errc::derTruncated;
  if (in[pos] != tag) return wrongTag;
  if (++pos >= in.size()) return Errc::derTruncated;
  const std::uint8_t first = in[pos++];
  if (first < 0x80) {
    length = first;
  } else {
    const std::size_t count = first & 0x7F;
    if (count == 0) return Errc::derLength;  // the indefinite form
    if (count > in.size() - pos) return Errc::derTruncated;
    if (in[pos] == 0) return Errc::derLength;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (length > (std::numeric_limits<std::size_t>::max() >> 8)) return Errc::derTruncated;
      length = (length << 8) | in[pos++];
    }
    if (length < 0x80) return Errc::derLength;
  }
  if (length > in.size() - pos) return Errc::derTruncated;
  return {};
}

// Reads a non-negative DER INTEGER of at most 32 bytes of value into out, right-aligned.
std::error_code readInteger(std::span<const std::uint8_t> in, std::size_t& pos,
                            std::span<std::uint8_t, 32> out) noexcept {
  std::size_t length = 0;
  if (const std::error_code ec = readHeader(in, pos, derIntegerTag, Errc::derNotInteger, length)) return ec;
  if (length == 0) return Errc::derEmptyInteger;
  auto value = in.subspan(pos, length);
  pos += length;
  if ((value[0] & 0x80) != 0) return Errc::derNegativeInteger;
  if (value.size() > 1 && value[0] == 0) {
    // A zero byte is only there to keep a set top bit from reading as the sign.
    if ((value[1] & 0x80) == 0) return Errc::derLeadingZero;
    value = value.subspan(1);
  }
  if (value.size() > 32) return Errc::derIntegerTooLarge;
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::copy(value.begin(), value.end(), out.end() - static_cast<std::ptrdiff_t>(value.size()));
  return {};
}

// The significant bytes of a 32-byte big-endian value (at least one), and whether the DER content
// needs a zero byte in front of them to stay non-negative.
struct DerInteger {
  std::span<const std::uint8_t> bytes;
  bool pad;

  explicit DerInteger(std::span<const std::uint8_t, 32> v) noexcept {
    std::size_t skip = 0;
    while (skip < 31 && v[skip] == 0) ++skip;
    bytes = v.subspan(skip);
    pad = (bytes[0] & 0x80) != 0;
  }
  [[nodiscard]] std::size_t contentLength() const noexcept { return bytes.size() + (pad ? 1 : 0); }

  std::uint8_t* write(std::uint8_t* p) const noexcept {
    *p++ = derIntegerTag;
    *p++ = static_cast<std::uint8_t>(contentLength());
    if (pad) *p++ = 0;
    return std::copy(bytes.begin(), bytes.end(), p);
  }
};

}  // namespace

std::error_code ECDSASignatureParseCompact(ECDSASignature& sig,
                                           std::span<const std::uint8_t> input) noexcept {
  if (input.size() != sig.data.size()) return Errc::signatureCompactLength;
  std::copy(input.begin(), input.end(), sig.data.begin());
  return {};
}

std::error_code ECDSASignatureParseDER(ECDSASignature& sig, std::span<const std::uint8_t> input) noexcept {
  std::size_t pos = 0, length = 0;
  if (const std::error_code ec = readHeader(input, pos, derSequenceTag, Errc::derNotSequence, length))
    return ec;
  const auto content = input.subspan(pos, length);
  ECDSASignature parsed;
  std::size_t inner = 0;
  if (const std::error_code ec = readInteger(content, inner, std::span(parsed.data).first<32>())) return ec;
  if (const std::error_code ec = readInteger(content, inner, std::span(parsed.data).last<32>())) return ec;
  if (inner != content.size() || pos + length != input.size()) return Errc::derTrailingBytes;
  sig = parsed;
  return {};
}

std::size_t ECDSASignatureSerializeCompact(std::span<std::uint8_t> output,
                                           const ECDSASignature& sig) noexcept {
  if (output.size() < sig.data.size()) return 0;
  std::copy(sig.data.begin(), sig.data.end(), output.begin());
  return sig.data.size();
}

std::size_t ECDSASignatureSerializeDER(std::span<std::uint8_t> output, const ECDSASignature& sig) noexcept {
  const DerInteger r(std::span(sig.data).first<32>());
  const DerInteger s(std::span(sig.data).last<32>());
  const std::size_t contentLength = 2 + r.contentLength() + 2 + s.contentLength();
  const std::size_t total = 2 + contentLength;
  if (output.size() < total) return 0;
  std::uint8_t* p = output.data();
  *p++ = derSequenceTag;
  *p++ = static_cast<std::uint8_t>(contentLength);
  p = r.write(p);
  s.write(p);
  return total;
}

bool ECDSASignatureNormalize(ECDSASignature& out, const ECDSASignature& in) noexcept {
  // (n - 1)/2, the largest s that is its own normal form.
  constexpr Scalar halfOrder{
      {0xDFE92F46681B20A0, 0x5D576E7357A4501D, 0xFFFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF}};
  Scalar s;
  const bool overflow = s.setB32(std::span(in.data).last<32>());
  out = in;
  if (overflow) return false;
  // s is public: a plain comparison from the top limb.
  bool high = false;
  for (int i = 3; i >= 0; --i) {
    if (s.d[i] != halfOrder.d[i]) {
      high = s.d[i] > halfOrder.d[i];
      break;
    }
  }
  if (!high) return false;
  s.negate(s);
  s.getB32(std::span(out.data).last<32>());
  return true;
}

}  // namespace tarkel
