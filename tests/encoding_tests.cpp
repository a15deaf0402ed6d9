// SPDX-License-Identifier: MIT
// The byte encodings beneath the field and the scalars, against GMP: 32 big-endian bytes to four words
// and back, little-endian words, and whether 32 bytes are a canonical field value (below p).

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <tarkel/endian.hpp>
#include <tarkel/field.hpp>

#include "support/bytes.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::Bytes32;
using test::fieldP;
using test::fromBytes;
using test::fromWords;
using test::hex;
using test::mod;
using test::pow2;
using test::toBytes32;
using test::toWords;

// Values at the edges of p, and where p's words differ from the neighbours': a check that compares only
// some words, or borrows wrongly between them, takes one of these for the other side of p.
TEST(CanonicalFieldBytes, AgreesWithGmpAtTheEdgesOfP) {
  const mpz_class p = fieldP(), top = pow2(256);
  const struct {
    const char* name;
    mpz_class value;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"p - 1", p - 1},
      {"p", p},
      {"p + 1", p + 1},
      {"2^256 - 1", top - 1},
      {"2^256 - 2^32: word 0 of p exceeded through the borrow", top - pow2(32)},
      {"p - 2^64: word 1 below p's, word 0 equal", p - pow2(64)},
      {"2^256 - 2^65 + 2^64 - 1: word 0 above p's, word 1 below", top - pow2(65) + pow2(64) - 1},
      {"2^256 - 2^192: only the top word below p's", top - pow2(192)},
      {"2^255: the top bit alone", pow2(255)},
      {"p with word 0 all ones", p - mod(p, pow2(64)) + pow2(64) - 1},
      {"p with word 0 zero", p - mod(p, pow2(64))},
  };
  for (const auto& c : cases) {
    const Bytes32 b = toBytes32(c.value);
    EXPECT_EQ(isCanonicalFieldBytes(b), c.value < p) << c.name << ": " << hex(b);
    EXPECT_EQ(belowFieldModulusBit(readBigEndian256(b.data())), c.value < p ? 1u : 0u) << c.name;
  }
}

TEST(CanonicalFieldBytes, AgreesWithGmpNearPAndAtRandom) {
  test::TestRng rng(0x1d10'5e37);
  for (int i = 0; i < 2000; ++i) {
    // Half of them within 2^40 of p, on either side, where the low words decide.
    const mpz_class v = i % 2 == 0 ? rng.value(256) : mod(fieldP() + rng.bits(41) - pow2(40), pow2(256));
    const Bytes32 b = toBytes32(v);
    ASSERT_EQ(isCanonicalFieldBytes(b), v < fieldP()) << hex(b);
  }
}

TEST(Endian, BigEndian256AgreesWithGmp) {
  test::TestRng rng(0xb16e'd1a2);
  for (int i = 0; i < 500; ++i) {
    const mpz_class v = rng.value(256);
    const Bytes32 b = toBytes32(v);
    const std::array<std::uint64_t, 4> w = readBigEndian256(b.data());
    ASSERT_EQ(w, toWords<4>(v)) << hex(b);
    Bytes32 out{};
    writeBigEndian256(out.data(), w);
    ASSERT_EQ(hex(out), hex(b));
    ASSERT_EQ(fromWords(w), fromBytes(b));
  }
}

// The bytes of v, least significant first, as GMP exports them, padded to N.
template <std::size_t N>
std::array<std::uint8_t, N> littleEndianOf(std::uint64_t v) {
  std::array<std::uint8_t, N> b{};
  std::size_t written = 0;
  const mpz_class m = fromWords(std::array{v});
  mpz_export(b.data(), &written, -1, 1, 0, 0, m.get_mpz_t());
  return b;
}

TEST(Endian, LittleEndianAgreesWithGmp) {
  const std::uint64_t words[] = {0, 1, 0x0102030405060708, 0x8000000000000000, ~std::uint64_t{0}, 255, 256};
  for (const std::uint64_t v : words) {
    std::array<std::uint8_t, 8> b64{};
    writeLittleEndian(b64.data(), v);
    EXPECT_EQ(hex(b64), hex(littleEndianOf<8>(v))) << v;
    std::array<std::uint8_t, 4> b32{};
    writeLittleEndian(b32.data(), static_cast<std::uint32_t>(v));
    EXPECT_EQ(hex(b32), hex(littleEndianOf<4>(v & 0xFFFFFFFF))) << v;
  }
}

}  // namespace
}  // namespace tarkel
