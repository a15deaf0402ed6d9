// SPDX-License-Identifier: MIT
#include <tarkel/keyfile.hpp>

#include <algorithm>
#include <array>
#include <string_view>

#include <tarkel/ct.hpp>
#include <tarkel/der.hpp>
#include <tarkel/error.hpp>

namespace tarkel {
namespace {

constexpr std::uint8_t tagInteger = 0x02;
constexpr std::uint8_t tagBitString = 0x03;
constexpr std::uint8_t tagOctetString = 0x04;
constexpr std::uint8_t tagObjectIdentifier = 0x06;
constexpr std::uint8_t tagSequence = 0x30;
constexpr std::uint8_t tagParameters = 0xA0;  // [0] EXPLICIT of an ECPrivateKey
constexpr std::uint8_t tagPublicKey = 0xA1;   // [1] EXPLICIT of an ECPrivateKey

// The contents of the two object identifiers a key file names: id-ecPublicKey, 1.2.840.10045.2.1, and
// the curve, 1.3.132.0.10.
constexpr std::array<std::uint8_t, 7> idEcPublicKey{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr std::array<std::uint8_t, 5> curveIdentifier{0x2B, 0x81, 0x04, 0x00, 0x0A};

// The fixed parts of what the exports write; every length in them follows from the 32-byte key and
// the 33- or 65-byte point.
// AlgorithmIdentifier ::= SEQUENCE { id-ecPublicKey, namedCurve }
constexpr std::array<std::uint8_t, 18> algorithmIdentifier{0x30, 0x10, 0x06, 0x07, 0x2A, 0x86,
                                                           0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
                                                           0x05, 0x2B, 0x81, 0x04, 0x00, 0x0A};
// ECPrivateKey ::= SEQUENCE { INTEGER 1, OCTET STRING (32 bytes) key, [0] namedCurve, [1] BIT STRING point }
constexpr std::array<std::uint8_t, 7> ecPrivateKeyHead{0x30, 0x74, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr std::array<std::uint8_t, 9> ecPrivateKeyParameters{0xA0, 0x07, 0x06, 0x05, 0x2B,
                                                             0x81, 0x04, 0x00, 0x0A};
constexpr std::array<std::uint8_t, 5> ecPrivateKeyPoint{0xA1, 0x44, 0x03, 0x42, 0x00};
// PrivateKeyInfo ::= SEQUENCE { INTEGER 0, AlgorithmIdentifier, OCTET STRING { ECPrivateKey without [0] } }
constexpr std::array<std::uint8_t, 6> privateKeyInfoHead{0x30, 0x81, 0x84, 0x02, 0x01, 0x00};
constexpr std::array<std::uint8_t, 9> privateKeyInfoInner{0x04, 0x6D, 0x30, 0x6B, 0x02,
                                                          0x01, 0x01, 0x04, 0x20};
// SubjectPublicKeyInfo ::= SEQUENCE { AlgorithmIdentifier, BIT STRING point }
constexpr std::array<std::uint8_t, 2> publicKeyInfoCompressedHead{0x30, 0x36};
constexpr std::array<std::uint8_t, 3> publicKeyInfoCompressedPoint{0x03, 0x22, 0x00};
constexpr std::array<std::uint8_t, 2> publicKeyInfoUncompressedHead{0x30, 0x56};
constexpr std::array<std::uint8_t, 3> publicKeyInfoUncompressedPoint{0x03, 0x42, 0x00};

constexpr std::string_view labelEcPrivateKey = "EC PRIVATE KEY";
constexpr std::string_view labelPrivateKeyInfo = "PRIVATE KEY";
constexpr std::string_view labelPublicKey = "PUBLIC KEY";
constexpr std::string_view labelEncrypted = "ENCRYPTED PRIVATE KEY";
constexpr std::string_view labelParameters = "EC PARAMETERS";
constexpr std::string_view pemBegin = "-----BEGIN ";
constexpr std::string_view pemEnd = "-----END ";
constexpr std::string_view pemDashes = "-----";
constexpr std::size_t pemLineLength = 64;

// The length of the PEM text of derLength bytes under label, as the exports write it.
constexpr std::size_t pemSize(std::string_view label, std::size_t derLength) {
  const std::size_t base64 = (derLength + 2) / 3 * 4;
  const std::size_t lines = (base64 + pemLineLength - 1) / pemLineLength;
  return pemBegin.size() + label.size() + pemDashes.size() + 1 + base64 + lines + pemEnd.size() +
         label.size() + pemDashes.size() + 1;
}

static_assert(ECSeckeyDERSize ==
              ecPrivateKeyHead.size() + 32 + ecPrivateKeyParameters.size() + ecPrivateKeyPoint.size() + 65);
static_assert(ECSeckeyDERSize == 2 + ecPrivateKeyHead[1]);
static_assert(ECSeckeyPKCS8DERSize == privateKeyInfoHead.size() + algorithmIdentifier.size() +
                                          privateKeyInfoInner.size() + 32 + ecPrivateKeyPoint.size() + 65);
static_assert(ECSeckeyPKCS8DERSize == 3 + privateKeyInfoHead[2]);
static_assert(ECPubkeyDERCompressedSize == 2 + publicKeyInfoCompressedHead[1]);
static_assert(ECPubkeyDERCompressedSize == 2 + algorithmIdentifier.size() + 3 + 33);
static_assert(ECPubkeyDERUncompressedSize == 2 + publicKeyInfoUncompressedHead[1]);
static_assert(ECPubkeyDERUncompressedSize == 2 + algorithmIdentifier.size() + 3 + 65);
static_assert(ECSeckeyPEMSize == pemSize(labelEcPrivateKey, ECSeckeyDERSize));
static_assert(ECSeckeyPKCS8PEMSize == pemSize(labelPrivateKeyInfo, ECSeckeyPKCS8DERSize));
static_assert(ECPubkeyPEMCompressedSize == pemSize(labelPublicKey, ECPubkeyDERCompressedSize));
static_assert(ECPubkeyPEMUncompressedSize == pemSize(labelPublicKey, ECPubkeyDERUncompressedSize));

// Room for the DER under any PEM text that can hold a key: the longest accepted file is a
// PrivateKeyInfo whose ECPrivateKey carries [0] and an uncompressed point, 144 bytes. A key with
// explicit curve parameters (about 340 bytes) fits too, so that it is refused for what it is.
constexpr std::size_t derScratchSize = 512;

void wipe(std::span<std::uint8_t> b) noexcept { memclear(b); }
void wipe(std::uint32_t& v) noexcept { memclear(&v, sizeof v); }

// A buffer for a secret, wiped when it goes out of scope.
template <std::size_t N>
struct SecretBuffer {
  std::array<std::uint8_t, N> bytes{};
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { wipe(bytes); }
};

// Appends byte strings at the front of a buffer that the caller has checked is long enough.
class Appender {
 public:
  explicit Appender(std::span<std::uint8_t> out) noexcept : out_(out) {}
  Appender& operator()(std::span<const std::uint8_t> b) noexcept {
    std::copy(b.begin(), b.end(), out_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += b.size();
    return *this;
  }
  [[nodiscard]] std::size_t length() const noexcept { return length_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t length_ = 0;
};

// ---- DER

// Reads DER elements one after another; each must lie inside the span it is read from.
class DerReader {
 public:
  explicit DerReader(std::span<const std::uint8_t> in) noexcept : in_(in) {}

  [[nodiscard]] bool next(std::uint8_t tag) const noexcept { return pos_ < in_.size() && in_[pos_] == tag; }

  // Reads the element at the cursor, which must carry tag, and sets content to its contents. Lengths
  // are read as der::readHeader reads them, in the one form DER writes.
  std::error_code read(std::uint8_t tag, std::span<const std::uint8_t>& content) noexcept {
    std::size_t length = 0;
    if (const std::error_code ec = der::readHeader(in_, pos_, tag, headerErrors, length)) return ec;
    content = in_.subspan(pos_, length);
    pos_ += length;
    return {};
  }

  // Refuses whatever follows the elements read.
  [[nodiscard]] std::error_code finish() const noexcept {
    if (pos_ != in_.size()) return Errc::keyFileTrailingBytes;
    return {};
  }

 private:
  static constexpr der::HeaderErrors headerErrors{Errc::keyFileTruncated, Errc::keyFileUnexpectedTag,
                                                  Errc::keyFileLength};
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Reads the contents of the only element of der, which must carry tag.
std::error_code readWhole(std::span<const std::uint8_t> der, std::uint8_t tag,
                          std::span<const std::uint8_t>& content) noexcept {
  DerReader reader(der);
  if (const std::error_code ec = reader.read(tag, content)) return ec;
  return reader.finish();
}

// Reads the named-curve parameters, which must be the curve's identifier; any other parameters (another
// curve, explicit ones, NULL, none) are refused.
std::error_code readCurve(DerReader& reader) noexcept {
  std::span<const std::uint8_t> oid;
  if (reader.next(tagSequence)) return Errc::keyFileExplicitParameters;
  if (!reader.next(tagObjectIdentifier)) return Errc::keyFileCurve;
  if (const std::error_code ec = reader.read(tagObjectIdentifier, oid)) return ec;
  if (!sameBytes(oid, curveIdentifier)) return Errc::keyFileCurve;
  return {};
}

// Reads an AlgorithmIdentifier, which must be id-ecPublicKey with the curve (RFC 5480, 2.1.1).
std::error_code readAlgorithm(DerReader& reader) noexcept {
  std::span<const std::uint8_t> content, oid;
  if (const std::error_code ec = reader.read(tagSequence, content)) return ec;
  DerReader inner(content);
  if (const std::error_code ec = inner.read(tagObjectIdentifier, oid)) return ec;
  if (!sameBytes(oid, idEcPublicKey)) return Errc::keyFileAlgorithm;
  if (const std::error_code ec = readCurve(inner)) return ec;
  return inner.finish();
}

// Reads a BIT STRING holding a point encoding: whole bytes, so its first byte (the unused bits) is 0.
std::error_code readPoint(DerReader& reader, PublicKey& pubkey) noexcept {
  std::span<const std::uint8_t> bits;
  if (const std::error_code ec = reader.read(tagBitString, bits)) return ec;
  if (bits.empty() || bits[0] != 0) return Errc::keyFileBitString;
  return ECPubkeyParse(pubkey, bits.subspan(1));
}

enum class SecretSyntax { ecPrivateKey, privateKeyInfo, either };

// Reads the secret key of an ECPrivateKey (version 1) or a PrivateKeyInfo (version 0), as syntax allows,
// into seckey. The key is checked once the whole structure has been read.
std::error_code readSecretDer(std::span<const std::uint8_t> der, SecretSyntax syntax,
                              std::span<std::uint8_t, 32> seckey) noexcept {
  static constexpr std::array<std::uint8_t, 1> version0{0}, version1{1};
  std::span<const std::uint8_t> body, version;
  if (const std::error_code ec = readWhole(der, tagSequence, body)) return ec;
  DerReader reader(body);
  if (const std::error_code ec = reader.read(tagInteger, version)) return ec;

  if (sameBytes(version, version0) && syntax != SecretSyntax::ecPrivateKey) {
    std::span<const std::uint8_t> inner;
    if (const std::error_code ec = readAlgorithm(reader)) return ec;
    if (const std::error_code ec = reader.read(tagOctetString, inner)) return ec;
    // Attributes are not taken: they would follow here.
    if (const std::error_code ec = reader.finish()) return ec;
    return readSecretDer(inner, SecretSyntax::ecPrivateKey, seckey);
  }
  if (!sameBytes(version, version1) || syntax == SecretSyntax::privateKeyInfo) return Errc::keyFileVersion;

  std::span<const std::uint8_t> key;
  if (const std::error_code ec = reader.read(tagOctetString, key)) return ec;
  // RFC 5915 fixes the length at that of n, so a key with leading zero bytes keeps them.
  if (key.size() != seckey.size()) return Errc::keyFilePrivateKeyLength;
  if (reader.next(tagParameters)) {
    std::span<const std::uint8_t> parameters;
    if (const std::error_code ec = reader.read(tagParameters, parameters)) return ec;
    DerReader inner(parameters);
    if (const std::error_code ec = readCurve(inner)) return ec;
    if (const std::error_code ec = inner.finish()) return ec;
  }
  PublicKey embedded;
  const bool hasPublicKey = reader.next(tagPublicKey);
  if (hasPublicKey) {
    std::span<const std::uint8_t> wrapped;
    if (const std::error_code ec = reader.read(tagPublicKey, wrapped)) return ec;
    DerReader inner(wrapped);
    if (const std::error_code ec = readPoint(inner, embedded)) return ec;
    if (const std::error_code ec = inner.finish()) return ec;
  }
  if (const std::error_code ec = reader.finish()) return ec;

  std::copy(key.begin(), key.end(), seckey.begin());
  if (const Verdict valid = ECSeckeyVerify(seckey); !valid) return valid.error();
  if (hasPublicKey) {
    PublicKey derived;
    if (const std::error_code ec = ECPubkeyCreate(derived, std::span<const std::uint8_t>(seckey))) return ec;
    // A public key is public.
    declassify(derived.data.data(), derived.data.size());
    if (derived != embedded) return Errc::keyFileKeyMismatch;
  }
  return {};
}

// Reads the point of a SubjectPublicKeyInfo into pubkey.
std::error_code readPublicDer(std::span<const std::uint8_t> der, PublicKey& pubkey) noexcept {
  std::span<const std::uint8_t> body;
  if (const std::error_code ec = readWhole(der, tagSequence, body)) return ec;
  DerReader reader(body);
  if (const std::error_code ec = readAlgorithm(reader)) return ec;
  PublicKey parsed;
  if (const std::error_code ec = readPoint(reader, parsed)) return ec;
  if (const std::error_code ec = reader.finish()) return ec;
  pubkey = parsed;
  return {};
}

// Whether c is want, released as public. Only the characters that lay out PEM text are tested so (line
// breaks, padding, the dashes of the END line): the answer is the same for every base64 character, so
// it says nothing about the key that a PEM body holds.
bool isLayout(char c, char want) noexcept {
  std::uint64_t same = isZeroBit(static_cast<std::uint8_t>(c ^ want));
  declassify(&same, sizeof same);
  return same != 0;
}

// ---- Base64 (RFC 4648, 4) without a branch or a table index on the characters' values: the text under
// a secret key's PEM is the key. Each mapping adds the offset of the one range its argument lies in,
// selected by masks that are all ones (an arithmetic shift of a negative difference) inside the range.

char base64Char(std::uint32_t sixBits) noexcept {
  const auto v = static_cast<std::int32_t>(valueBarrier(sixBits));
  std::int32_t offset = 'A';
  offset += ((25 - v) >> 8) & ('a' - 26 - 'A');           // 26..51: 'a'..'z'
  offset -= ((51 - v) >> 8) & ('a' - 26 - ('0' - 52));    // 52..61: '0'..'9'
  offset -= ((61 - v) >> 8) & (('0' - 52) - ('+' - 62));  // 62: '+'
  offset += ((62 - v) >> 8) & (('/' - 63) - ('+' - 62));  // 63: '/'
  return static_cast<char>(v + offset);
}

// The six bits of a base64 character, or -1 for any other byte.
std::int32_t base64Value(char c) noexcept {
  const auto v = static_cast<std::int32_t>(valueBarrier(static_cast<unsigned char>(c)));
  std::int32_t value = -1;
  value += (((('A' - 1) - v) & (v - ('Z' + 1))) >> 8) & (v - 'A' + 1);
  value += (((('a' - 1) - v) & (v - ('z' + 1))) >> 8) & (v - 'a' + 26 + 1);
  value += (((('0' - 1) - v) & (v - ('9' + 1))) >> 8) & (v - '0' + 52 + 1);
  value += (((('+' - 1) - v) & (v - ('+' + 1))) >> 8) & (62 + 1);
  value += (((('/' - 1) - v) & (v - ('/' + 1))) >> 8) & (63 + 1);
  return value;
}

// Writes the base64 of in, in lines of pemLineLength characters each ending in '\n', at out; returns
// the number of characters.
std::size_t writeBase64Lines(std::span<const std::uint8_t> in, char* out) noexcept {
  std::size_t written = 0, column = 0;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, in.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(in[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(in[i + 1]) << 8;
    if (n > 2) group |= in[i + 2];
    for (std::size_t k = 0; k < 4; ++k) {
      out[written++] = k <= n ? base64Char((group >> (18 - 6 * k)) & 63) : '=';
      if (++column == pemLineLength) {
        out[written++] = '\n';
        column = 0;
      }
    }
    wipe(group);
  }
  if (column != 0) out[written++] = '\n';
  return written;
}

// Decodes base64 handed to it a character at a time. Where a '=' stands is layout; the characters'
// values only go through base64Value, and their validity is released once, at the end.
class Base64Decoder {
 public:
  explicit Base64Decoder(std::span<std::uint8_t> out) noexcept : out_(out) {}
  Base64Decoder(const Base64Decoder&) = delete;
  Base64Decoder& operator=(const Base64Decoder&) = delete;
  ~Base64Decoder() { wipe(group_); }

  std::error_code push(char c) noexcept {
    std::int32_t value = 0;
    if (isLayout(c, '=')) {
      ++padding_;
    } else {
      if (padding_ != 0) return Errc::pemBase64;
      value = base64Value(c);
      invalid_ |= value;
    }
    group_ = (group_ << 6) | (static_cast<std::uint32_t>(value) & 63);
    if (++count_ < 4) return {};
    if (out_.size() - length_ < 3) return Errc::keyFileTooLong;
    out_[length_++] = static_cast<std::uint8_t>(group_ >> 16);
    out_[length_++] = static_cast<std::uint8_t>(group_ >> 8);
    out_[length_++] = static_cast<std::uint8_t>(group_);
    count_ = 0;
    group_ = 0;
    return {};
  }

  // Ends the text and sets length to the number of bytes decoded. The bits under the padding must be
  // zero, so that each byte string has one encoding.
  std::error_code finish(std::size_t& length) noexcept {
    if (count_ != 0 || padding_ > 2 || length_ == 0) return Errc::pemBase64;
    std::uint32_t padded = 0;
    for (std::size_t i = 0; i < padding_; ++i) padded |= out_[--length_];
    wipe(out_.subspan(length_, padding_));
    std::int32_t verdict = invalid_ | -static_cast<std::int32_t>(padded != 0);
    declassify(&verdict, sizeof verdict);
    if (verdict < 0) return Errc::pemBase64;
    length = length_;
    return {};
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t length_ = 0;
  std::size_t count_ = 0;
  std::size_t padding_ = 0;
  std::uint32_t group_ = 0;
  std::int32_t invalid_ = 0;  // negative once an invalid character was seen
};

// ---- PEM (RFC 7468)

// Takes the next line off text, without its "\n" or "\r\n"; returns false when no line break ends it.
bool takeLine(std::string_view& text, std::string_view& line) noexcept {
  std::size_t end = 0;
  while (end < text.size() && !isLayout(text[end], '\n')) ++end;
  const bool ended = end < text.size();
  line = text.substr(0, end);
  text.remove_prefix(ended ? end + 1 : end);
  if (ended && !line.empty() && isLayout(line.back(), '\r')) line.remove_suffix(1);
  return ended;
}

// Whether line is pemBegin or pemEnd (as start says), then label, then pemDashes.
bool isFrame(std::string_view line, std::string_view start, std::string_view label) noexcept {
  return line.size() == start.size() + label.size() + pemDashes.size() && line.starts_with(start) &&
         line.substr(start.size(), label.size()) == label && line.ends_with(pemDashes);
}

std::string_view asText(std::span<const std::uint8_t> b) noexcept {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Where the first line that begins with pemBegin starts, or npos. The lines before it are explanatory
// text, which RFC 7468 (section 2) lets a file carry.
std::size_t pemStart(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at).starts_with(pemBegin)) return at;
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::string_view::npos;
}

bool isPem(std::span<const std::uint8_t> input) noexcept {
  return pemStart(asText(input)) != std::string_view::npos;
}

bool isBlankText(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
}

// Reads the PEM block at the front of text, whose label must be one of labels; sets which to its index,
// decodes its base64 into der, setting length, and takes the block off text. Where the lines break is
// public; the characters between the breaks go to the decoder.
std::error_code readPemBlock(std::string_view& text, std::span<const std::string_view> labels,
                             std::size_t& which, std::span<std::uint8_t> der, std::size_t& length) noexcept {
  std::string_view line;
  if (!takeLine(text, line) || !line.starts_with(pemBegin) || !line.ends_with(pemDashes) ||
      line.size() <= pemBegin.size() + pemDashes.size()) {
    return Errc::pemFraming;
  }
  const std::string_view label =
      line.substr(pemBegin.size(), line.size() - pemBegin.size() - pemDashes.size());
  if (label == labelEncrypted) return Errc::pemEncrypted;
  const auto found = std::find(labels.begin(), labels.end(), label);
  if (found == labels.end()) return Errc::pemLabel;
  which = static_cast<std::size_t>(found - labels.begin());

  Base64Decoder decoder(der);
  for (bool first = true;; first = false) {
    const bool ended = takeLine(text, line);
    if (!line.empty() && isLayout(line.front(), '-') && line.starts_with(pemEnd)) {
      if (!isFrame(line, pemEnd, label)) return Errc::pemFraming;
      break;
    }
    if (!ended) return Errc::pemFraming;  // no END line
    // The legacy encrypted form puts its headers first; a key file's own first characters are its DER
    // header.
    if (first && line.starts_with("Proc-Type:")) return Errc::pemEncrypted;
    if (line.empty()) return Errc::pemBase64;
    for (const char c : line) {
      if (const std::error_code ec = decoder.push(c)) return ec;
    }
  }
  return decoder.finish(length);
}

// Reads the EC PARAMETERS block at the front of text (openssl ecparam -genkey writes one before the
// key), which must name the curve, and takes it off text.
std::error_code readParametersBlock(std::string_view& text) noexcept {
  static constexpr std::array<std::string_view, 1> labels{labelParameters};
  std::array<std::uint8_t, derScratchSize> der{};
  std::size_t which = 0, length = 0;
  if (const std::error_code ec = readPemBlock(text, labels, which, der, length)) return ec;
  DerReader reader(std::span<const std::uint8_t>(der).first(length));
  if (reader.next(tagSequence)) return Errc::keyFileExplicitParameters;
  std::span<const std::uint8_t> oid;
  if (const std::error_code ec = reader.read(tagObjectIdentifier, oid)) return ec;
  if (const std::error_code ec = reader.finish()) return ec;
  if (!sameBytes(oid, curveIdentifier)) return Errc::keyFileParametersCurve;
  return {};
}

// Reads PEM text whose label is one of labels, after explanatory text and an EC PARAMETERS block of
// the curve if there are any, and before blank lines; see readPemBlock.
std::error_code readPem(std::span<const std::uint8_t> input, std::span<const std::string_view> labels,
                        std::size_t& which, std::span<std::uint8_t> der, std::size_t& length) noexcept {
  std::string_view text = asText(input);
  std::size_t start = pemStart(text);
  if (start == std::string_view::npos) return Errc::pemFraming;
  text.remove_prefix(start);
  if (text.starts_with(pemBegin) && text.substr(pemBegin.size()).starts_with(labelParameters) &&
      text.substr(pemBegin.size() + labelParameters.size()).starts_with(pemDashes)) {
    if (const std::error_code ec = readParametersBlock(text)) return ec;
    start = pemStart(text);
    if (start == std::string_view::npos) return Errc::pemFraming;  // parameters and no key
    text.remove_prefix(start);
  }
  if (const std::error_code ec = readPemBlock(text, labels, which, der, length)) return ec;
  if (!isBlankText(text)) return Errc::keyFileTrailingBytes;
  return {};
}

// Writes the PEM text of der under label at out, which has room for pemSize(label, der.size()).
void writePem(std::span<const std::uint8_t> der, std::string_view label,
              std::span<std::uint8_t> out) noexcept {
  char* p = reinterpret_cast<char*>(out.data());
  const auto put = [&p](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
  put(pemBegin);
  put(label);
  put(pemDashes);
  *p++ = '\n';
  p += writeBase64Lines(der, p);
  put(pemEnd);
  put(label);
  put(pemDashes);
  *p = '\n';
}

// ---- Exports

// Checks that output has room for size bytes; sets written to what the caller will write, or needs.
std::error_code reserve(std::span<std::uint8_t> output, std::size_t size, std::size_t& written) noexcept {
  written = size;
  if (output.size() < size) return Errc::keyFileOutputLength;
  return {};
}

// Writes the DER of a secret key (as syntax says) into der and sets length.
std::error_code writeSecretDer(std::span<const std::uint8_t> seckey, SecretSyntax syntax,
                               std::span<std::uint8_t, derScratchSize> der, std::size_t& length) noexcept {
  if (seckey.size() != 32) return Errc::privateKeyLength;
  PublicKey pubkey;
  if (const std::error_code ec = ECPubkeyCreate(pubkey, seckey)) return ec;
  // A public key is public.
  declassify(pubkey.data.data(), pubkey.data.size());
  std::array<std::uint8_t, 65> point{};
  (void)ECPubkeySerialize(point, pubkey, ECUncompressed);

  Appender out(der);
  if (syntax == SecretSyntax::ecPrivateKey) {
    out(ecPrivateKeyHead)(seckey)(ecPrivateKeyParameters)(ecPrivateKeyPoint)(point);
  } else {
    out(privateKeyInfoHead)(algorithmIdentifier)(privateKeyInfoInner)(seckey)(ecPrivateKeyPoint)(point);
  }
  length = out.length();
  return {};
}

// Writes a secret key file; label empty for DER. The file is made in a scratch buffer, so that output
// may overlap seckey and is not touched on failure.
std::error_code writeSecretFile(std::span<std::uint8_t> output, std::size_t& written,
                                std::span<const std::uint8_t> seckey, SecretSyntax syntax,
                                std::string_view label) noexcept {
  written = 0;
  SecretBuffer<derScratchSize> der;
  std::size_t length = 0;
  if (const std::error_code ec = writeSecretDer(seckey, syntax, der.bytes, length)) return ec;
  const auto file = std::span(der.bytes).first(length);
  if (label.empty()) {
    if (const std::error_code ec = reserve(output, length, written)) return ec;
    std::copy(file.begin(), file.end(), output.begin());
  } else {
    if (const std::error_code ec = reserve(output, pemSize(label, length), written)) return ec;
    writePem(file, label, output);
  }
  return {};
}

std::error_code exportSecret(std::span<std::uint8_t> output, std::size_t& written,
                             std::span<const std::uint8_t> seckey, SecretSyntax syntax,
                             std::string_view label) noexcept {
  const std::error_code ec = writeSecretFile(output, written, seckey, syntax, label);
  // What the derivation, the scratch file and the base64 left below this frame.
  wipeStack();
  return ec;
}

// Reads a secret key file (see ECSeckeyImport) into seckey. A DER file says its syntax by its version (1
// for an ECPrivateKey, 0 for a PrivateKeyInfo); a PEM file by its label.
std::error_code readSecretFile(std::span<std::uint8_t> seckey, std::span<const std::uint8_t> input) noexcept {
  if (seckey.size() != 32) return Errc::privateKeyLength;
  if (input.empty()) return Errc::emptyInput;
  SecretBuffer<32> key;
  if (input[0] == tagSequence) {
    if (const std::error_code ec = readSecretDer(input, SecretSyntax::either, key.bytes)) return ec;
  } else if (isPem(input)) {
    static constexpr std::array<std::string_view, 2> labels{labelEcPrivateKey, labelPrivateKeyInfo};
    SecretBuffer<derScratchSize> der;
    std::size_t which = 0, length = 0;
    if (const std::error_code ec = readPem(input, labels, which, der.bytes, length)) return ec;
    const SecretSyntax syntax = which == 0 ? SecretSyntax::ecPrivateKey : SecretSyntax::privateKeyInfo;
    if (const std::error_code ec = readSecretDer(std::span(der.bytes).first(length), syntax, key.bytes))
      return ec;
  } else {
    return Errc::keyFileNotDerOrPem;
  }
  std::copy(key.bytes.begin(), key.bytes.end(), seckey.begin());
  return {};
}

std::error_code exportPublic(std::span<std::uint8_t> output, std::size_t& written, const PublicKey& pubkey,
                             ECFlag flags, bool pem) noexcept {
  written = 0;
  if (flags != ECCompressed && flags != ECUncompressed) return Errc::serializationFlags;
  std::array<std::uint8_t, 65> point{};
  const std::size_t pointLength = ECPubkeySerialize(point, pubkey, flags);
  if (pointLength == 0) return Errc::pubkeyInfinity;

  std::array<std::uint8_t, ECPubkeyDERUncompressedSize> der{};
  Appender out(der);
  if (flags == ECCompressed) {
    out(publicKeyInfoCompressedHead)(algorithmIdentifier)(publicKeyInfoCompressedPoint);
  } else {
    out(publicKeyInfoUncompressedHead)(algorithmIdentifier)(publicKeyInfoUncompressedPoint);
  }
  out(std::span(point).first(pointLength));
  const auto file = std::span(der).first(out.length());
  if (!pem) {
    if (const std::error_code ec = reserve(output, file.size(), written)) return ec;
    std::copy(file.begin(), file.end(), output.begin());
  } else {
    if (const std::error_code ec = reserve(output, pemSize(labelPublicKey, file.size()), written)) return ec;
    writePem(file, labelPublicKey, output);
  }
  return {};
}

}  // namespace

std::error_code ECSeckeyExportDER(std::span<std::uint8_t> output, std::size_t& written,
                                  std::span<const std::uint8_t> seckey) noexcept {
  return exportSecret(output, written, seckey, SecretSyntax::ecPrivateKey, {});
}

std::error_code ECSeckeyExportPEM(std::span<std::uint8_t> output, std::size_t& written,
                                  std::span<const std::uint8_t> seckey) noexcept {
  return exportSecret(output, written, seckey, SecretSyntax::ecPrivateKey, labelEcPrivateKey);
}

std::error_code ECSeckeyExportPKCS8DER(std::span<std::uint8_t> output, std::size_t& written,
                                       std::span<const std::uint8_t> seckey) noexcept {
  return exportSecret(output, written, seckey, SecretSyntax::privateKeyInfo, {});
}

std::error_code ECSeckeyExportPKCS8PEM(std::span<std::uint8_t> output, std::size_t& written,
                                       std::span<const std::uint8_t> seckey) noexcept {
  return exportSecret(output, written, seckey, SecretSyntax::privateKeyInfo, labelPrivateKeyInfo);
}

std::error_code ECSeckeyImport(std::span<std::uint8_t> seckey, std::span<const std::uint8_t> input) noexcept {
  const std::error_code ec = readSecretFile(seckey, input);
  // What the base64, the checks and the derivation left below this frame.
  wipeStack();
  return ec;
}

std::error_code ECPubkeyExportDER(std::span<std::uint8_t> output, std::size_t& written,
                                  const PublicKey& pubkey, ECFlag flags) noexcept {
  return exportPublic(output, written, pubkey, flags, false);
}

std::error_code ECPubkeyExportPEM(std::span<std::uint8_t> output, std::size_t& written,
                                  const PublicKey& pubkey, ECFlag flags) noexcept {
  return exportPublic(output, written, pubkey, flags, true);
}

std::error_code ECPubkeyImport(PublicKey& pubkey, std::span<const std::uint8_t> input) noexcept {
  if (input.empty()) return Errc::emptyInput;
  if (input[0] == tagSequence) return readPublicDer(input, pubkey);
  if (!isPem(input)) return Errc::keyFileNotDerOrPem;
  static constexpr std::array<std::string_view, 1> labels{labelPublicKey};
  std::array<std::uint8_t, derScratchSize> der{};
  std::size_t which = 0, length = 0;
  if (const std::error_code ec = readPem(input, labels, which, der, length)) return ec;
  return readPublicDer(std::span(der).first(length), pubkey);
}

}  // namespace tarkel
