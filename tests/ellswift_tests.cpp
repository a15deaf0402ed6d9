// SPDX-License-Identifier: MIT
// ElligatorSwift (BIP 324): the published vectors of decoding, of the inverse map case by case, and of
// the shared secret over encodings; decoding of random inputs against the map written apart over GMP;
// random keys encoded, decoded and agreed on from both sides; the refusals.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <tarkel/ecdh.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/ellswift_internal.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/schnorr.hpp>

#include "support/bytes.hpp"
#include "support/csv.hpp"
#include "support/curve_oracle.hpp"
#include "support/ellswift_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::fieldP;
using test::fromHex;
using test::hex;
using test::mod;

std::string dataPath(const char* name) { return std::string(TARKEL_TEST_DATA_DIR "/ellswift/") + name; }

// Prints the tally only; a wrong row fails through the EXPECTs of the caller. Callers add at most
// one to agreed per row, so rows - agreed can't wrap below zero.
void report(const char* file, std::size_t rows, std::size_t agreed) {
  std::printf("[ vectors  ] %s: %zu rows, %zu agreed, %zu wrong\n", file, rows, agreed, rows - agreed);
}

EllSwiftPublicKey encodingOf(const std::string& h) { return {fromHex<64>(h)}; }

std::array<std::uint8_t, 32> xOf(const XOnlyPublicKey& key) {
  std::array<std::uint8_t, 32> x;
  XOnlyPubkeySerialize(x, key);
  return x;
}

FieldElement fieldOf(const std::array<std::uint8_t, 32>& b) {
  FieldElement f;
  (void)f.setB32(b);
  return f;
}

TEST(EllSwift, DecodesThePublishedVectors) {
  const auto rows = test::readCsv(dataPath("ellswift_decode_test_vectors.csv"));
  std::size_t agreed = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("ellswift") + " " + row.at("comment"));
    XOnlyPublicKey key;
    EllSwiftDecode(key, encodingOf(row.at("ellswift")));
    // Kept in a variable since it feeds both the expectation and the tally. A wrong row is
    // reported and the loop goes on to the next.
    const bool ok = xOf(key) == fromHex<32>(row.at("x"));
    EXPECT_TRUE(ok) << hex(xOf(key));
    // The record is the point with the even y, as every x-only key is.
    XOnlyPublicKey parsed;
    // EXPECT_FALSE passes when no error comes back. Comparing x alone could not tell y from -y;
    // comparing the whole data with a freshly parsed key does.
    EXPECT_FALSE(XOnlyPubkeyParse(parsed, xOf(key)));
    EXPECT_EQ(parsed.data, key.data);
    agreed += ok;
  }
  // Fixes the number of rows, since a file cut short or read as empty would otherwise pass with
  // little or nothing checked.
  EXPECT_EQ(rows.size(), 76u);
  report("ellswift_decode_test_vectors.csv", rows.size(), agreed);
}

TEST(EllSwift, InverseMatchesThePublishedVectorsCaseByCase) {
  const auto rows = test::readCsv(dataPath("xswiftec_inv_test_vectors.csv"));
  std::size_t agreed = 0, found = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("u") + " " + row.at("x"));
    const auto u = fromHex<32>(row.at("u")), x = fromHex<32>(row.at("x"));
    bool rowOk = true;
    // Each (u, x) has up to eight preimages t, one per branch 0 to 7. The column for branch 3,
    // say, is "case3_t", and an empty cell there means that the branch has no t.
    for (unsigned branch = 0; branch < 8; ++branch) {
      SCOPED_TRACE("case " + std::to_string(branch));
      const std::string& want = row.at("case" + std::to_string(branch) + "_t");
      FieldElement t;
      const bool has = ellswift::inverse(t, fieldOf(x), fieldOf(u), branch);
      // Stays zero when no t is found; t is read only after inverse has returned true.
      std::array<std::uint8_t, 32> tBytes{};
      if (has) t.getB32(tBytes);
      // An empty cell asks for a refusal, a filled one for a t with exactly those bytes. With a
      // filled cell and has false, && stops before the zero bytes are compared.
      const bool ok = want.empty() ? !has : has && tBytes == fromHex<32>(want);
      EXPECT_TRUE(ok) << (has ? hex(tBytes) : std::string("none"));
      rowOk = rowOk && ok;
      if (!has) continue;
      ++found;
      // Each t found maps back to x.
      EllSwiftPublicKey e;
      // An encoding is u in bytes 0 to 31, then t in bytes 32 to 63, both big-endian.
      std::copy(u.begin(), u.end(), e.data.begin());
      std::copy(tBytes.begin(), tBytes.end(), e.data.begin() + 32);
      XOnlyPublicKey back;
      EllSwiftDecode(back, e);
      EXPECT_EQ(xOf(back), x);
    }
    agreed += rowOk;
  }
  // Shows that the round trip above has run at least once; if no branch gave a t, every check of
  // it would have been skipped.
  EXPECT_GT(found, 0u);
  report("xswiftec_inv_test_vectors.csv", rows.size(), agreed);
}

TEST(EllSwift, SharedSecretsOfThePacketVectors) {
  const auto rows = test::readCsv(dataPath("packet_encoding_test_vectors.csv"));
  std::size_t agreed = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE("row " + row.at("in_idx"));
    // The dereference takes for granted that the row holds a key that fromBytes accepts.
    const SecretKey secret = *SecretKey::fromBytes(fromHex<32>(row.at("in_priv_ours")));
    const EllSwiftPublicKey ours = encodingOf(row.at("in_ellswift_ours"));
    const EllSwiftPublicKey theirs = encodingOf(row.at("in_ellswift_theirs"));
    const EllSwiftRole role =
        row.at("in_initiating") == "1" ? EllSwiftRole::initiator : EllSwiftRole::responder;

    XOnlyPublicKey oursKey, theirsKey;
    EllSwiftDecode(oursKey, ours);
    EllSwiftDecode(theirsKey, theirs);
    EXPECT_EQ(hex(xOf(oursKey)), row.at("mid_x_ours"));
    EXPECT_EQ(hex(xOf(theirsKey)), row.at("mid_x_theirs"));
    // Our encoding holds the x of our own key.
    PublicKey pub;
    ASSERT_FALSE(ECPubkeyCreate(pub, secret));
    EXPECT_EQ(hex(std::span(pub.data).first<32>()), row.at("mid_x_ours"));

    SharedSecret x, shared;
    // The bare x is checked before the full secret, so a failure shows whether the multiplication
    // went wrong or the derivation that also takes in the encodings and the role.
    ASSERT_FALSE(EllSwiftECDHXOnly(x, theirs, secret));
    EXPECT_EQ(hex(x.bytes()), row.at("mid_x_shared"));
    // Their encoding comes first and ours second, whoever initiated. Only the role says which of
    // the two is the initiator's.
    ASSERT_FALSE(EllSwiftECDH(shared, theirs, ours, secret, role));
    const bool ok = hex(shared.bytes()) == row.at("mid_shared_secret");
    EXPECT_TRUE(ok) << hex(shared.bytes());
    agreed += ok;
  }
  EXPECT_EQ(rows.size(), 7u);
  report("packet_encoding_test_vectors.csv", rows.size(), agreed);
}

// Random u and t, and the values that the standard remaps (0 and p, which read as 0 mod p), against the
// map over GMP.
TEST(EllSwift, DecodingMatchesTheMapWrittenApart) {
  test::TestRng rng(0xE115);
  const mpz_class& p = fieldP();
  // p fits in 32 bytes, so an encoding can carry it unreduced: {p, 1} has only u at 0 mod p, {1,
  // p} only t, {p, p} both. p - 1 is the largest value that needs no reduction.
  std::vector<std::pair<mpz_class, mpz_class>> inputs = {{0, 0}, {p, 1}, {1, p}, {p, p}, {p - 1, p - 1}};
  for (int i = 0; i < 200; ++i) inputs.emplace_back(rng.bits(256), rng.bits(256));
  for (const auto& [u, t] : inputs) {
    SCOPED_TRACE("u " + hex(u) + ", t " + hex(t));
    EllSwiftPublicKey e;
    const auto ub = test::toBytes32(u), tb = test::toBytes32(t);
    std::copy(ub.begin(), ub.end(), e.data.begin());
    std::copy(tb.begin(), tb.end(), e.data.begin() + 32);
    XOnlyPublicKey key;
    EllSwiftDecode(key, e);
    // Both sides are compared as integers; the sign of y is left to the test of the published
    // vectors.
    EXPECT_EQ(test::fromBytes(xOf(key)), test::xswiftec(u, t));
  }
}

// Keys encoded (from the secret and from the public key), decoded to the same x, and agreed on by
// both sides, with the same x as the plain ECDH of the two keys.
TEST(EllSwift, RoundTripsAndAgreementOfRandomKeys) {
  test::TestRng rng(0xE116);
  std::mt19937_64 bytes(0xE117);
  for (int i = 0; i < 32; ++i) {
    // Adding 1 to a draw below n - 1 gives 1 to n - 1, the valid secret keys: a draw of 0 becomes
    // 1, and n - 2 becomes n - 1.
    const SecretKey a = test::secretKeyOf(rng.below(test::scalarN() - 1) + 1);
    const SecretKey b = test::secretKeyOf(rng.below(test::scalarN() - 1) + 1);
    PublicKey pa, pb;
    ASSERT_FALSE(ECPubkeyCreate(pa, a));
    ASSERT_FALSE(ECPubkeyCreate(pb, b));
    const auto ra = test::random32(bytes);
    EllSwiftPublicKey ea, eb, again;
    ASSERT_FALSE(EllSwiftCreate(ea, a, ra));
    ASSERT_FALSE(EllSwiftEncode(again, pa, ra));
    EXPECT_EQ(ea.data, again.data) << "the same randomness picks the same encoding";
    // Called without randomness, so this also covers the default argument; nothing below depends
    // on which encoding of b comes out.
    ASSERT_FALSE(EllSwiftCreate(eb, b));

    XOnlyPublicKey ka, kb;
    EllSwiftDecode(ka, ea);
    EllSwiftDecode(kb, eb);
    // Only x can be compared: decoding gives the even y, while pa may have the odd one.
    EXPECT_EQ(xOf(ka), test::fromHex<32>(hex(std::span(pa.data).first<32>())));
    EXPECT_EQ(xOf(kb), test::fromHex<32>(hex(std::span(pb.data).first<32>())));

    SharedSecret plain, xa, xb, sa, sb;
    ASSERT_FALSE(ECDH(plain, pb, a));
    // Decoding may turn B into -B, but a*(-B) = -(a*B) has the same x as a*B. That is why the
    // result must equal the plain ECDH, although the encoding doesn't carry the sign of y.
    ASSERT_FALSE(EllSwiftECDHXOnly(xa, eb, a));
    ASSERT_FALSE(EllSwiftECDHXOnly(xb, ea, b));
    EXPECT_EQ(xa, plain);
    EXPECT_EQ(xb, plain);
    // Each side passes the other's encoding first, so the arguments are mirrored: (eb, ea) for a,
    // (ea, eb) for b. The opposite roles bring both back to one order, with ea as the initiator's.
    ASSERT_FALSE(EllSwiftECDH(sa, eb, ea, a, EllSwiftRole::initiator));
    ASSERT_FALSE(EllSwiftECDH(sb, ea, eb, b, EllSwiftRole::responder));
    EXPECT_EQ(sa, sb);
    SharedSecret swapped;
    ASSERT_FALSE(EllSwiftECDH(swapped, eb, ea, a, EllSwiftRole::responder));
    EXPECT_FALSE(swapped == sa) << "the order of the encodings is part of the secret";
  }
}

TEST(EllSwift, RefusalsLeaveTheOutputAlone) {
  // Moved from on purpose: the key left behind must be refused by each call below that takes it.
  SecretKey moved = test::secretKeyOf(7);
  const SecretKey taken = std::move(moved);
  EllSwiftPublicKey out, theirs;
  // A fill that no refusal would plausibly write, so that a partial or zeroing write shows in the
  // comparison with before.
  out.data.fill(0xA5);
  const auto before = out.data;
  const std::array<std::uint8_t, 32> randomness{};
  EXPECT_EQ(EllSwiftCreate(out, moved, randomness), Errc::invalidPrivateKey);
  PublicKey offCurve;
  offCurve.data.fill(1);
  EXPECT_EQ(EllSwiftEncode(out, offCurve, randomness), Errc::notOnCurve);
  // A default-constructed key stands for infinity and has its own error, distinct from that of
  // coordinates off the curve.
  EXPECT_EQ(EllSwiftEncode(out, PublicKey{}, randomness), Errc::pubkeyInfinity);
  EXPECT_EQ(out.data, before);

  SharedSecret shared;
  EXPECT_EQ(EllSwiftECDHXOnly(shared, theirs, moved), Errc::invalidPrivateKey);
  EXPECT_EQ(EllSwiftECDH(shared, theirs, out, moved, EllSwiftRole::initiator), Errc::invalidPrivateKey);
  // Covers both refusals above: shared must still equal a freshly constructed secret.
  EXPECT_EQ(shared, SharedSecret());
}

}  // namespace
}  // namespace tarkel
