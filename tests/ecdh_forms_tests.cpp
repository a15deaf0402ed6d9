// SPDX-License-Identifier: MIT
// The ECDH forms beyond the raw x: the shared point compressed, and its hash (SHA-256 of the compressed
// point by default, or the caller's), against the GMP reference, OpenSSL's ECDH_compute_key and
// EC_POINT_mul where OpenSSL is found, and BOLT 8's handshake vector; refusals leave the output alone.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include <tarkel/ecdh.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/sha256.hpp>

#include "support/bytes.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

#ifdef TARKEL_HAVE_OPENSSL
#include "support/openssl_peer.hpp"
#endif

namespace tarkel {
namespace {

using test::Bytes;
using test::Bytes32;
using test::fromHex;
using test::hex;

TEST(ECDHForms, Bolt8HandshakeVector) {
  Bytes32 bytes;
  bytes.fill(0x12);
  const SecretKey e = *SecretKey::fromBytes(bytes);
  PublicKey rs;
  ASSERT_FALSE(
      ECPubkeyParse(rs, fromHex("028d7500dd4c12685d1f568b4c2b5048e8534b873319f3a8daa612b469132ec7f7")));
  SharedHash out;
  ASSERT_FALSE(ECDHHashed(out, rs, e));
  EXPECT_EQ(hex(out.digest()), "1e2fb3c8fe8fb9f262f649f64d26ecf0f2c0a805a767cf02dc2d77a6ef1fdcc3");
}

// The point and both hashes of it against the GMP product; the caller's hash sees x and y themselves.
TEST(ECDHForms, PointAndHashesMatchTheReferenceProduct) {
  test::TestRng rng(0xEDF1);
  for (int i = 0; i < 24; ++i) {
    const mpz_class k = rng.below(test::scalarN() - 1) + 1;
    const test::CurvePoint p = test::randomCurvePoint(rng);
    const test::CurvePoint q = test::curveMul(k, p);
    SCOPED_TRACE("k " + hex(k) + ", P " + hex(p.x));
    const SecretKey secret = test::secretKeyOf(k);
    const PublicKey pub = test::keyOf(p);
    const auto compressed = test::encodeCompressed(q);

    SharedPoint point;
    ASSERT_FALSE(ECDHPoint(point, pub, secret));
    EXPECT_EQ(hex(point.bytes()), hex(compressed));

    SharedHash hashed;
    ASSERT_FALSE(ECDHHashed(hashed, pub, secret));
    EXPECT_EQ(hex(hashed.digest()), hex(sha256(compressed)));

    // x || y as the digest, 64 bytes, through a callable with state of its own.
    int calls = 0;
    SharedHash raw;
    ASSERT_FALSE(ECDHHashed(
        raw, pub, secret,
        [&calls](std::span<std::uint8_t, SharedHashMaxSize> out, std::span<const std::uint8_t, 32> x,
                 std::span<const std::uint8_t, 32> y) -> std::size_t {
          ++calls;
          std::copy(x.begin(), x.end(), out.begin());
          std::copy(y.begin(), y.end(), out.begin() + 32);
          return 64;
        }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(hex(raw.digest()), hex(test::encode64(q)));
  }
}

// A hash that writes no byte, or claims more than fit, fails; refused keys never reach it. The output
// keeps what it held either way.
TEST(ECDHForms, RefusalsLeaveTheOutputAlone) {
  const SecretKey secret = test::secretKeyOf(5);
  SecretKey moved = test::secretKeyOf(9);
  const SecretKey taken = std::move(moved);
  PublicKey offCurve;
  offCurve.data.fill(1);
  const PublicKey good = test::keyOf(test::curveG());

  SharedHash before;
  ASSERT_FALSE(ECDHHashed(before, good, secret));
  struct Case {
    const char* name;
    const PublicKey& pub;
    const SecretKey& key;
    std::size_t written;
    std::error_code want;
  };
  const PublicKey infinity{};
  const Case cases[] = {
      {"no bytes", good, secret, 0, Errc::ecdhHashFailed},
      {"65 bytes", good, secret, 65, Errc::ecdhHashFailed},
      {"infinity", infinity, secret, 32, Errc::pubkeyInfinity},
      {"off the curve", offCurve, secret, 32, Errc::notOnCurve},
      {"moved-from key", good, moved, 32, Errc::invalidPrivateKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedHash out;
    ASSERT_FALSE(ECDHHashed(out, good, secret));
    const std::size_t written = c.written;
    EXPECT_EQ(
        ECDHHashed(out, c.pub, c.key,
                   [written](std::span<std::uint8_t, SharedHashMaxSize> o, std::span<const std::uint8_t, 32>,
                             std::span<const std::uint8_t, 32>) -> std::size_t {
                     o[0] = 0xEE;
                     return written;
                   }),
        c.want);
    EXPECT_EQ(out, before);
    EXPECT_EQ(hex(out.digest()), hex(before.digest()));
    if (c.want != Errc::ecdhHashFailed) {
      SharedPoint point;
      EXPECT_EQ(ECDHPoint(point, c.pub, c.key), c.want);
      EXPECT_EQ(point, SharedPoint());
    }
  }
}

#ifdef TARKEL_HAVE_OPENSSL
// The three forms from random keys on both sides against OpenSSL: ECDH_compute_key for the x,
// EC_POINT_mul for the point, and OpenSSL's SHA-256 of that point's compressed encoding.
TEST(ECDHForms, AgreeWithOpenSSL) {
  const test::openssl::Curve& c = test::openssl::curve();
  std::mt19937_64 rng(0xEDF2);
  for (int i = 0; i < 32; ++i) {
    const Bytes32 k = test::openssl::randomSecret(rng), other = test::openssl::randomSecret(rng);
    PublicKey peer;
    ASSERT_FALSE(ECPubkeyCreate(peer, std::span<const std::uint8_t>(other)));
    std::array<std::uint8_t, 65> encoded{};
    ASSERT_EQ(ECPubkeySerialize(encoded, peer, ECUncompressed), 65u);
    const SecretKey secret = *SecretKey::fromBytes(k);

    const auto q = c.publicPoint(encoded);
    ASSERT_TRUE(q.has_value());
    const test::openssl::Point product = c.multiply(nullptr, q->get(), test::openssl::bnBytes(k).get());
    const Bytes compressed = c.encode(product.get(), true);

    SharedSecret x;
    SharedPoint point;
    SharedHash hashed;
    ASSERT_FALSE(ECDH(x, peer, secret));
    ASSERT_FALSE(ECDHPoint(point, peer, secret));
    ASSERT_FALSE(ECDHHashed(hashed, peer, secret));
    EXPECT_EQ(hex(x.bytes()), hex(c.ecdh(k, encoded)));
    EXPECT_EQ(hex(point.bytes()), hex(compressed));
    EXPECT_EQ(hex(hashed.digest()), hex(test::openssl::sha256(compressed)));
  }
}
#endif

}  // namespace
}  // namespace tarkel
