// SPDX-License-Identifier: MIT
// Self-check cases and benchmarks of the public-key interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tarkel/check.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

using check::T;

namespace {

// The generator, 0x04 then x then y.
constexpr std::array<std::uint8_t, 65> generatorUncompressed{
    0x04, 0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B, 0x07,
    0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98, 0x48,
    0x3A, 0xDA, 0x77, 0x26, 0xA3, 0xC4, 0x65, 0x5D, 0xA4, 0xFB, 0xFC, 0x0E, 0x11, 0x08, 0xA8, 0xFD, 0x17,
    0xB4, 0x48, 0xA6, 0x85, 0x54, 0x19, 0x9C, 0x47, 0xD0, 0x8F, 0xFB, 0x10, 0xD4, 0xB8};

// The generator, 0x02 (y is even) then x.
constexpr std::array<std::uint8_t, 33> generatorCompressed{
    0x02, 0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B, 0x07,
    0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98};

// Two fixed secret keys, both in [1, n - 1].
constexpr std::array<std::uint8_t, 32> K1{0x69, 0x3c, 0xd8, 0xc0, 0x9a, 0x46, 0x14, 0x7b, 0x20, 0x5d, 0x27,
                                          0xa0, 0xf0, 0xee, 0x72, 0x93, 0x88, 0x41, 0xc1, 0x0c, 0xc4, 0x28,
                                          0x41, 0x27, 0xe3, 0x6f, 0xd9, 0xe5, 0x2b, 0x56, 0x96, 0x37};
// Has to differ from K1, because TestECPubkeyCmp expects the keys derived from the two to compare
// unequal.
constexpr std::array<std::uint8_t, 32> K2{0x37, 0xc8, 0x1a, 0x62, 0x7d, 0xc1, 0xd5, 0xac, 0xe3, 0x26, 0x0d,
                                          0xa3, 0xf3, 0x1b, 0xa9, 0xb9, 0x1e, 0x1c, 0xf2, 0x95, 0x2f, 0x08,
                                          0x7c, 0x1e, 0x03, 0x97, 0xbd, 0xc7, 0xae, 0x09, 0xcf, 0x78};

// The first length bytes of buf; a length of 0 (a failed serialization) gives the empty prefix.
std::span<const std::uint8_t> prefix(std::span<const std::uint8_t> buf, std::size_t length) {
  // span::first requires length <= buf.size(). The callers pass the length that ECPubkeySerialize
  // returned for the same buffer, which is 0 or the 33 or 65 bytes it has checked room for.
  return buf.first(length);
}

}  // namespace

// Round trip of a fresh random key: derive, write the 65-byte form, parse it back, compare. The
// key differs from run to run, unlike the K1 and K2 cases below.
void TestECPubkeyCreate(T& t) {
  std::array<std::uint8_t, 32> seckey{};
  if (const auto err = fillRandom(seckey)) t.fatal(err);
  Scalar scalar;
  // Rejection sampling: draws again until the bytes are in [1, n - 1], since ECPubkeyCreate
  // refuses others with invalidPrivateKey. The scalar serves only for this check; the raw bytes
  // are what gets passed on.
  while (!scalar.setB32Seckey(seckey)) {
    if (const auto err = fillRandom(seckey)) t.fatal(err);
  }

  PublicKey pubkey;
  // An error_code converts to true when it holds an error. On failure pubkey keeps its zero bytes,
  // the point at infinity, which serializes to length 0.
  if (const auto err = ECPubkeyCreate(pubkey, seckey)) t.errorf("ECPubkeyCreate failed: %v", err);

  std::array<std::uint8_t, 65> serialized{};
  const std::size_t length = ECPubkeySerialize(serialized, pubkey, ECUncompressed);
  if (length != 65) t.error("uncompressed serialization should be 65 bytes");

  PublicKey parsed;
  if (const auto err = ECPubkeyParse(parsed, prefix(serialized, length))) {
    t.errorf("failed to parse created public key: %v", err);
  }
  if (ECPubkeyCmp(pubkey, parsed) != 0) t.error("parsed public key should equal original");
}

void TestECPubkeyParse(T& t) {
  PublicKey pubkey;
  if (const auto err = ECPubkeyParse(pubkey, generatorUncompressed)) {
    t.errorf("failed to parse uncompressed generator: %v", err);
  }
  // The short form carries no y, so the parser derives it from x and the prefix, 0x02 asking for
  // the even root. Comparing equal to the first key shows that this root is the y spelled out in
  // the long form. Both parses are checked on their own, since two keys left at infinity would
  // also compare equal.
  PublicKey pubkey2;
  if (const auto err = ECPubkeyParse(pubkey2, generatorCompressed)) {
    t.errorf("failed to parse compressed generator: %v", err);
  }
  if (ECPubkeyCmp(pubkey, pubkey2) != 0) t.error("compressed and uncompressed generator should be equal");

  // The empty input has its own error; the sizes 1, 2, 66, 1 and 34 are neither 33 nor 65 and are
  // refused before a prefix is read. The parentheses in the vector(66, 0) entries matter: braces
  // would give two bytes, 66 and 0.
  const std::vector<std::vector<std::uint8_t>> invalidInputs{
      {},                                // empty
      {0x05},                            // one byte
      {0x04, 0x00},                      // two bytes
      std::vector<std::uint8_t>(66, 0),  // one byte too long for uncompressed
      {0x02},                            // a compressed prefix alone
      std::vector<std::uint8_t>(34, 0),  // one byte too long for compressed
  };
  for (std::size_t i = 0; i < invalidInputs.size(); ++i) {
    PublicKey dummy;
    // Inverted against the other checks: a false error_code means the parser accepted the input.
    if (!ECPubkeyParse(dummy, invalidInputs[i])) t.errorf("invalid input %d should have failed", i);
  }
}

void TestECPubkeySerialize(T& t) {
  PublicKey pubkey;
  if (const auto err = ECPubkeyCreate(pubkey, K1)) t.fatalf("failed to create public key: %v", err);

  std::array<std::uint8_t, 33> compressed{};
  const std::size_t compressedLength = ECPubkeySerialize(compressed, pubkey, ECCompressed);
  if (compressedLength != 33) {
    t.errorf("compressed serialization should return 33 bytes, got %d", compressedLength);
  }
  // Either prefix passes, as it follows the parity of y: 0x03 for odd, 0x02 for even.
  if (compressed[0] != 0x02 && compressed[0] != 0x03) {
    t.errorf("compressed format should start with 0x02 or 0x03, got 0x%02x", compressed[0]);
  }

  std::array<std::uint8_t, 65> uncompressed{};
  const std::size_t uncompressedLength = ECPubkeySerialize(uncompressed, pubkey, ECUncompressed);
  if (uncompressedLength != 65) {
    t.errorf("uncompressed serialization should return 65 bytes, got %d", uncompressedLength);
  }
  if (uncompressed[0] != 0x04) {
    t.errorf("uncompressed format should start with 0x04, got 0x%02x", uncompressed[0]);
  }

  PublicKey parsed1, parsed2;
  if (const auto err = ECPubkeyParse(parsed1, prefix(compressed, compressedLength))) {
    t.errorf("failed to parse compressed: %v", err);
  }
  if (const auto err = ECPubkeyParse(parsed2, prefix(uncompressed, uncompressedLength))) {
    t.errorf("failed to parse uncompressed: %v", err);
  }
  if (ECPubkeyCmp(parsed1, parsed2) != 0) t.error("round-trip should preserve public key");

  // One byte short of the 33 that the compressed form needs.
  std::array<std::uint8_t, 32> small{};
  const std::size_t smallLength = ECPubkeySerialize(small, pubkey, ECCompressed);
  if (smallLength != 0) t.error("serialization with small buffer should return 0");

  // Selectors are compared whole, not bit by bit: 255 contains the bits of both 2 and 4 yet equals
  // neither. The 33-byte buffer is large enough for the compressed form, so the 0 comes from the
  // flags.
  const std::size_t invalidLength = ECPubkeySerialize(compressed, pubkey, ECFlag{255});
  if (invalidLength != 0) t.error("serialization with invalid flags should return 0");
}

void TestECPubkeyCmp(T& t) {
  PublicKey pubkey1, pubkey2, pubkey3;
  if (const auto err = ECPubkeyCreate(pubkey1, K1)) t.fatalf("failed to create pubkey1: %v", err);
  if (const auto err = ECPubkeyCreate(pubkey2, K2)) t.fatalf("failed to create pubkey2: %v", err);
  if (const auto err = ECPubkeyCreate(pubkey3, K1)) t.fatalf("failed to create pubkey3: %v", err);

  if (ECPubkeyCmp(pubkey1, pubkey3) != 0) t.error("identical public keys should compare equal");

  // The sign is left open, since it depends on the compressed encodings: the parity prefix first,
  // then x.
  const int cmp = ECPubkeyCmp(pubkey1, pubkey2);
  if (cmp == 0) t.error("different public keys should not compare equal");

  const int cmp2 = ECPubkeyCmp(pubkey2, pubkey1);
  // Swapping the arguments must flip the sign, so cmp = -1 requires cmp2 = 1. With cmp = 0 neither
  // clause applies; the check above reports that case.
  if ((cmp > 0 && cmp2 >= 0) || (cmp < 0 && cmp2 <= 0)) t.error("comparison should be antisymmetric");
}

void BenchmarkECPubkeyCreate(benchmark::State& state) {
  for (auto _ : state) {
    PublicKey pubkey;
    benchmark::DoNotOptimize(ECPubkeyCreate(pubkey, K1));
  }
}

void BenchmarkECPubkeySerializeCompressed(benchmark::State& state) {
  PublicKey pubkey;
  // Setup stays outside the timed loop. The cast discards a [[nodiscard]] result.
  static_cast<void>(ECPubkeyCreate(pubkey, K1));
  std::array<std::uint8_t, 33> output{};

  for (auto _ : state) {
    benchmark::DoNotOptimize(ECPubkeySerialize(output, pubkey, ECCompressed));
  }
}

void BenchmarkECPubkeyParse(benchmark::State& state) {
  for (auto _ : state) {
    PublicKey pubkey;
    // DoNotOptimize keeps the result in use, so that the compiler can't drop the call. The
    // compressed input makes each pass include recovering y from x.
    benchmark::DoNotOptimize(ECPubkeyParse(pubkey, generatorCompressed));
  }
}

}  // namespace tarkel
