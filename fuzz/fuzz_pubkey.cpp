// SPDX-License-Identifier: MIT
// Public keys under arbitrary input. The whole input goes to ECPubkeyParse; its first bytes also
// serve as a raw 64-byte PublicKey (anything at all, not only what parse or derivation make) with
// serialization flags, an output length and a second raw key to compare against.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>

#include "fuzz_support.hpp"
#include "support/bytes.hpp"
#include "support/records.hpp"

namespace tarkel::fuzz {
namespace {

using test::Bytes32;
using test::fieldPrimeBytes;
using test::sentinelKey;

// The 32-byte big-endian value v mod p. Any v < 2^256 is below 2p, so one subtraction suffices.
Bytes32 reduceModP(std::span<const std::uint8_t, 32> v) {
  Bytes32 r;
  std::copy(v.begin(), v.end(), r.begin());
  if (std::lexicographical_compare(r.begin(), r.end(), fieldPrimeBytes.begin(), fieldPrimeBytes.end()))
    return r;
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    const int d = r[i] - fieldPrimeBytes[i] - borrow;
    borrow = d < 0 ? 1 : 0;
    r[i] = static_cast<std::uint8_t>(d + 256 * borrow);
  }
  return r;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A parse either refuses and leaves the key alone, or accepts exactly the one canonical encoding of a
// point whose both encodings parse back to the same key.
void checkParse(std::span<const std::uint8_t> input) {
  PublicKey key = sentinelKey();
  const std::error_code ec = ECPubkeyParse(key, input);
  if (ec) {
    TARKEL_FUZZ_CHECK(&ec.category() == &errorCategory());
    TARKEL_FUZZ_CHECK(ec == std::errc::invalid_argument);
    TARKEL_FUZZ_CHECK(key.data == sentinelKey().data);
    return;
  }
  TARKEL_FUZZ_CHECK(input.size() == 33 || input.size() == 65);

  std::array<std::uint8_t, 33> compressed;
  std::array<std::uint8_t, 65> uncompressed;
  TARKEL_FUZZ_CHECK(ECPubkeySerialize(compressed, key, ECCompressed) == 33);
  TARKEL_FUZZ_CHECK(ECPubkeySerialize(uncompressed, key, ECUncompressed) == 65);
  TARKEL_FUZZ_CHECK(uncompressed[0] == 0x04);
  TARKEL_FUZZ_CHECK(compressed[0] == (0x02 | (uncompressed[64] & 1)));
  TARKEL_FUZZ_CHECK(sameBytes(std::span(compressed).subspan(1), std::span(uncompressed).subspan(1, 32)));
  // Coordinates of p or more are refused, so what was accepted is already canonical.
  TARKEL_FUZZ_CHECK(sameBytes(input, input.size() == 33 ? std::span<const std::uint8_t>(compressed)
                                                        : std::span<const std::uint8_t>(uncompressed)));

  for (const std::span<const std::uint8_t> encoding :
       {std::span<const std::uint8_t>(compressed), std::span<const std::uint8_t>(uncompressed)}) {
    PublicKey again = sentinelKey();
    TARKEL_FUZZ_CHECK(!ECPubkeyParse(again, encoding));
    TARKEL_FUZZ_CHECK(again.data == key.data);
    TARKEL_FUZZ_CHECK(ECPubkeyCmp(again, key) == 0);
  }
}

bool isInfinity(const PublicKey& key) {
  return std::all_of(key.data.begin(), key.data.end(), [](std::uint8_t b) { return b == 0; });
}

// What ECPubkeySerialize of any 64 bytes must return, and the bytes it must write.
std::size_t expectedLength(const PublicKey& key, ECFlag flags, std::size_t outLen) {
  if (isInfinity(key)) return 0;
  if (flags == ECCompressed) return outLen >= 33 ? 33 : 0;
  if (flags == ECUncompressed) return outLen >= 65 ? 65 : 0;
  return 0;
}

constexpr std::size_t bufferSize = 160;

std::uint8_t canary(std::size_t i) { return static_cast<std::uint8_t>(0xC3 ^ (i * 13)); }

// Serialization of arbitrary key data writes the reduced coordinates into the first 33 or 65 bytes
// and not one byte more: the rest of the buffer, inside the output span and beyond it, keeps its
// canary.
void checkSerialize(const PublicKey& key, ECFlag flags, std::size_t outLen) {
  std::array<std::uint8_t, bufferSize> buf;
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = canary(i);

  const std::size_t n = ECPubkeySerialize(std::span(buf).first(outLen), key, flags);
  TARKEL_FUZZ_CHECK(n == 0 || n == 33 || n == 65);
  TARKEL_FUZZ_CHECK(n == expectedLength(key, flags, outLen));
  for (std::size_t i = n; i < buf.size(); ++i) TARKEL_FUZZ_CHECK(buf[i] == canary(i));
  if (n == 0) return;

  const auto x = reduceModP(std::span(key.data).first<32>());
  const auto y = reduceModP(std::span(key.data).last<32>());
  TARKEL_FUZZ_CHECK(sameBytes(std::span(buf).subspan(1, 32), x));
  if (n == 33) {
    TARKEL_FUZZ_CHECK(buf[0] == (0x02 | (y[31] & 1)));
  } else {
    TARKEL_FUZZ_CHECK(buf[0] == 0x04);
    TARKEL_FUZZ_CHECK(sameBytes(std::span(buf).subspan(33, 32), y));
  }
}

// Comparison of arbitrary keys is the sign of memcmp of their compressed encodings (all zero for
// infinity), exactly -1, 0 or 1, and antisymmetric; == and <=> say the same.
void checkCompare(const PublicKey& a, const PublicKey& b) {
  std::array<std::uint8_t, 33> ca{}, cb{};
  (void)ECPubkeySerialize(ca, a, ECCompressed);
  (void)ECPubkeySerialize(cb, b, ECCompressed);
  const int m = std::memcmp(ca.data(), cb.data(), ca.size());
  const int want = (m > 0) - (m < 0);
  TARKEL_FUZZ_CHECK(ECPubkeyCmp(a, b) == want);
  TARKEL_FUZZ_CHECK(ECPubkeyCmp(b, a) == -want);
  TARKEL_FUZZ_CHECK(ECPubkeyCmp(a, a) == 0);
  TARKEL_FUZZ_CHECK((a == b) == (want == 0));
  TARKEL_FUZZ_CHECK((a <=> b) == (want <=> 0));
  TARKEL_FUZZ_CHECK((a < b) == (want < 0));
}

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  checkParse(input);

  Reader r(input);
  PublicKey key, other;
  key.data = r.bytes<64>();
  // Mostly the two flags that write something, else any 64-bit value.
  const std::uint8_t select = r.byte();
  const std::uint64_t rawFlags = r.u64();
  const ECFlag flags = select % 4 == 0 ? ECCompressed : select % 4 == 1 ? ECUncompressed : ECFlag{rawFlags};
  const std::size_t outLen = r.byte() % bufferSize;
  other.data = r.bytes<64>();

  checkSerialize(key, flags, outLen);
  checkSerialize(key, flags, bufferSize);  // always larger than needed
  checkCompare(key, other);
}

}  // namespace tarkel::fuzz
