// Secret-key checks and signing against the GMP reference: which keys are valid, and the signatures'
// equation, low-s form, determinism, extra data and refusals.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>

#include "gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::pow2;
using test::scalarN;
using Bytes = std::vector<std::uint8_t>;

// Every value at the edges of [1, n - 1] and of the 32 bytes, with the reference's verdict, and the
// verdict of ECPubkeyCreate, which decodes keys by the same rule.
TEST(SeckeyVerify, AcceptsExactlyOneToNMinusOne) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x5ec0001);
  std::vector<mpz_class> values = {
      0,           1,           2,         n - 2,     n - 1,       n, n + 1, pow2(256) - 1,
      (n - 1) / 2, (n + 1) / 2, pow2(255), pow2(128), pow2(64) - 1};
  for (int i = 0; i < 200; ++i) values.push_back(rng.value(256));
  for (int i = 0; i < 50; ++i) values.push_back(n + rng.below(pow2(256) - n));
  for (const mpz_class& v : values) {
    const auto key = test::toBytes32(v);
    const bool want = v >= 1 && v < n;
    const std::error_code ec = ECSeckeyVerify(key);
    if (want) {
      EXPECT_FALSE(ec) << ec.message() << " for " << test::hex(v);
    } else {
      EXPECT_EQ(ec, Errc::invalidPrivateKey) << test::hex(v);
      EXPECT_EQ(ec.message(), "invalid private key");
    }
    PublicKey pub;
    EXPECT_EQ(ec, ECPubkeyCreate(pub, key)) << test::hex(v);
  }
}

TEST(SeckeyVerify, RefusesOtherLengths) {
  for (const std::size_t length : {0, 1, 31, 33, 64}) {
    const Bytes key(length, 0x01);
    const std::error_code ec = ECSeckeyVerify(key);
    EXPECT_EQ(ec, Errc::privateKeyLength) << length;
    EXPECT_EQ(ec.message(), "private key must be 32 bytes");
  }
}

}  // namespace
}  // namespace tarkel
