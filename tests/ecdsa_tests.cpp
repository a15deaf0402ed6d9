// SPDX-License-Identifier: MIT
// ECDSA signature records: the compact and strict DER encodings from a table of hand-made byte strings,
// normalization of s, and verification of signatures made with the GMP reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tarkel/ecdsa.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::Bytes;
using test::fromHex;
using test::hex;
using test::keyOf;
using test::mod;
using test::scalarN;
using test::sentinelSignature;
using test::signatureOf;

// Zero or negative n gives an empty string. The DER inputs are hex text, so repeat("7f", 32) is 64
// digits, which stand for 32 bytes.
std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The record holds r in its first 32 bytes and s in its last 32. Both are read as plain integers
// without reduction, so a stored n comes back as n and not as 0.
mpz_class rOf(const ECDSASignature& sig) { return test::fromBytes(std::span(sig.data).first(32)); }
mpz_class sOf(const ECDSASignature& sig) { return test::fromBytes(std::span(sig.data).last(32)); }

TEST(ECDSACompact, RoundTripsAndRefusesOtherLengths) {
  ECDSASignature sig = sentinelSignature();
  Bytes in(64);
  // The step of 7 is odd, so all 64 bytes differ: 1, 8, 15 and so on. A swapped half or a shifted
  // byte would therefore show in the comparisons below.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_FALSE(ECDSASignatureParseCompact(sig, in));
  EXPECT_TRUE(std::equal(in.begin(), in.end(), sig.data.begin()));

  // The buffer is 16 bytes longer than the encoding, so the test can see that the serializer
  // reports 64 and leaves the rest at zero.
  std::array<std::uint8_t, 80> out{};
  EXPECT_EQ(ECDSASignatureSerializeCompact(out, sig), 64u);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 64, out.end(), [](std::uint8_t b) { return b == 0; }));
  // With one byte too few the serializer returns 0 and must not write a partial signature.
  std::array<std::uint8_t, 63> shortOut{};
  EXPECT_EQ(ECDSASignatureSerializeCompact(std::span<std::uint8_t>(shortOut), sig), 0u);
  EXPECT_TRUE(std::all_of(shortOut.begin(), shortOut.end(), [](std::uint8_t b) { return b == 0; }));

  // Lengths on both sides of 64 are refused, the empty input included. The sentinel record shows
  // that a refused parse does not touch its output.
  for (const std::size_t length : {0, 1, 63, 65, 72}) {
    ECDSASignature untouched = sentinelSignature();
    EXPECT_EQ(ECDSASignatureParseCompact(untouched, Bytes(length, 1)),
              make_error_code(Errc::signatureCompactLength));
    EXPECT_EQ(untouched.data, sentinelSignature().data) << length;
  }
}

// One row of the DER table. When error is set, r and s are ignored and can be left out. When it is
// empty, both are hex numbers without padding, since they are compared as integers.
struct DerCase {
  const char* name;
  std::string input;
  std::optional<Errc> error;   // none: accepted
  std::string r = "", s = "";  // hex values when accepted
};

// The largest 32-byte value. Its top bit is set, so DER needs a zero byte in front to keep it
// positive, which makes 33 content bytes.
const std::string ff32 = repeat("ff", 32);
const std::string n32 = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

// Each input is spelled out in hex, and refused rows pin which error wins. 308106 has a length of
// 6 that fits the short form, so it is derLength. 308180 announces 128 bytes, where the long form
// is right, but only six follow, so it is derTruncated. 3005 before two three-byte integers cuts s
// off at the end of the sequence and is derTruncated too, not trailing bytes.
std::vector<DerCase> derCases() {
  // The integer 1 in full: tag 02, length 01, value 01. Two of them are six bytes, hence the 3006
  // that opens many rows; a row that adds or drops bytes must adjust that length unless the
  // mismatch is the point.
  const std::string one = "020101";
  return {
      {"smallest", "3006" + one + one, {}, "1", "1"},
      {"zeros parse", "3006020100020100", {}, "0", "0"},
      {"32 bytes below the sign bit",
       "30440220" + repeat("7f", 32) + "0220" + repeat("7f", 32),
       {},
       repeat("7f", 32),
       repeat("7f", 32)},
      {"33 bytes with the sign zero", "3046022100" + ff32 + "022100" + ff32, {}, ff32, ff32},
      {"n itself parses", "3026022100" + n32 + one, {}, n32, "1"},
      {"values of mixed lengths", "300a02020080020400800001", {}, "80", "800001"},
      {"empty", "", Errc::derTruncated},
      {"tag only", "30", Errc::derTruncated},
      {"empty sequence", "3000", Errc::derTruncated},
      {"one integer", "3003" + one, Errc::derTruncated},
      {"sequence longer than the input", "3007" + one + one, Errc::derTruncated},
      {"sequence shorter than its integers", "3005" + one + one, Errc::derTruncated},
      {"integer longer than the sequence", "3006020501020101", Errc::derTruncated},
      {"integer header cut", "300402010102", Errc::derTruncated},
      {"long form cut", "3081", Errc::derTruncated},
      {"long form of 128 cut", "308180" + one + one, Errc::derTruncated},
      {"context tag", "a006" + one + one, Errc::derNotSequence},
      {"set tag", "3106" + one + one, Errc::derNotSequence},
      {"octet string", "0406" + one + one, Errc::derNotSequence},
      {"r not an integer", "3006030101" + one, Errc::derNotInteger},
      {"s not an integer", "3006" + one + "0a0101", Errc::derNotInteger},
      {"indefinite length", "3080" + one + one + "0000", Errc::derLength},
      {"long form for a short sequence", "308106" + one + one, Errc::derLength},
      {"two-byte long form", "30820006" + one + one, Errc::derLength},
      {"long form for a short integer", "300702810101" + one, Errc::derLength},
      {"indefinite integer", "30060280" + std::string("01") + one, Errc::derLength},
      {"empty r", "30050200" + one, Errc::derEmptyInteger},
      {"empty s", "3005" + one + "0200", Errc::derEmptyInteger},
      {"negative r", "3006020180" + one, Errc::derNegativeInteger},
      {"negative s", "3006" + one + "0201ff", Errc::derNegativeInteger},
      {"negative 32-byte r", "30250220" + ff32 + one, Errc::derNegativeInteger},
      {"zero padded r", "300702020001" + one, Errc::derLeadingZero},
      {"zero padded zero", "30070202000002" + std::string("0101"), Errc::derLeadingZero},
      {"doubly padded s", "3008" + one + "0203000080", Errc::derLeadingZero},
      {"33-byte r", "3026022101" + ff32 + one, Errc::derIntegerTooLarge},
      {"34 bytes with the sign zero", "302702220080" + repeat("00", 32) + one, Errc::derIntegerTooLarge},
      {"byte after the sequence", "3006" + one + one + "00", Errc::derTrailingBytes},
      {"element after the integers", "3008" + one + one + "0500", Errc::derTrailingBytes},
      {"third integer", "3009" + one + one + one, Errc::derTrailingBytes},
  };
}

// Accepted rows are checked in both directions, from bytes to r and s and back to the same bytes.
// Refused rows are checked for the error, its message and an unchanged record.
TEST(ECDSADer, TableOfEncodings) {
  for (const DerCase& c : derCases()) {
    SCOPED_TRACE(c.name);
    const Bytes in = fromHex(c.input);
    ECDSASignature sig = sentinelSignature();
    const std::error_code ec = ECDSASignatureParseDER(sig, in);
    if (c.error) {
      EXPECT_EQ(ec, make_error_code(*c.error)) << ec.message();
      // rfind with position 0 can match only at the start, so this tests for a common prefix on
      // the messages of all DER errors.
      EXPECT_EQ(ec.message().rfind("invalid signature encoding: ", 0), 0u) << ec.message();
      EXPECT_EQ(sig.data, sentinelSignature().data) << "a refused parse changed the record";
      continue;
    }
    ASSERT_FALSE(ec) << ec.message();
    // Going through mpz_class drops leading zeros, so the table's "1" equals a 32-byte field that
    // ends in 01.
    EXPECT_EQ(hex(rOf(sig)), hex(mpz_class(c.r, 16)));
    EXPECT_EQ(hex(sOf(sig)), hex(mpz_class(c.s, 16)));
    // What is accepted is exactly what the serializer writes.
    std::array<std::uint8_t, ECDSASignatureDERMaxSize> out{};
    // The longest accepted row, two 33-byte integers, takes 2 + 2 * (2 + 33) = 72 bytes. The
    // buffer must hold that, because the serializer returns 0 when the output is too short.
    const std::size_t length = ECDSASignatureSerializeDER(out, sig);
    EXPECT_EQ(hex(std::span(out).first(length)), c.input);
  }
}

TEST(ECDSADer, SerializeWritesMinimalIntegersAndNothingWhenShort) {
  const mpz_class& n = scalarN();
  struct Case {
    mpz_class r, s;
    std::string want;
  };
  // The values sit where the encoded length changes. 127 fits one byte as 7f, 128 needs 0080 to
  // stay positive, and 256 is 0100 with no padding. The last row replaces the final byte 41 of n
  // with 40 to get n - 1, and its s is above n, which shows that the serializer does not check the
  // range.
  const std::vector<Case> cases = {
      {0, 0, "3006020100020100"},
      {1, 127, "300602010102017f"},
      {128, 255, "300802020080020200ff"},
      {256, test::pow2(255), "30270202010002210080" + repeat("00", 31)},
      {n - 1, test::pow2(256) - 1, "3046022100" + n32.substr(0, 62) + "40" + "022100" + ff32},
  };
  for (const Case& c : cases) {
    const ECDSASignature sig = signatureOf(c.r, c.s);
    // 80 bytes are more than the longest encoding here, so there is always a tail in which stray
    // writes would show.
    std::array<std::uint8_t, 80> out{};
    const std::size_t length = ECDSASignatureSerializeDER(out, sig);
    EXPECT_EQ(hex(std::span(out).first(length)), c.want);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(length), out.end(),
                            [](std::uint8_t b) { return b == 0; }));
    // One byte short: nothing.
    Bytes shortOut(length - 1, 0xEE);
    // The EE filling tells an untouched buffer from one that was cleared or partly written: the
    // length has to be checked before the first byte goes out.
    EXPECT_EQ(ECDSASignatureSerializeDER(shortOut, sig), 0u);
    EXPECT_TRUE(std::all_of(shortOut.begin(), shortOut.end(), [](std::uint8_t b) { return b == 0xEE; }));
    ECDSASignature back = sentinelSignature();
    ASSERT_FALSE(ECDSASignatureParseDER(back, std::span(out).first(length)));
    EXPECT_EQ(back.data, sig.data);
  }
  // Even the smallest signature takes 8 bytes, so an empty span gets the same answer of 0.
  EXPECT_EQ(ECDSASignatureSerializeDER(std::span<std::uint8_t>(), signatureOf(0, 0)), 0u);
}

TEST(ECDSANormalize, TurnsHighSIntoItsNegation) {
  const mpz_class& n = scalarN();
  struct Case {
    mpz_class s;
    bool changed;
  };
  // n is odd, so (n - 1) / 2 is the largest low s and (n + 1) / 2 the smallest high one, whose
  // negation is (n - 1) / 2. Values from n upwards are not scalars and pass through unchanged with
  // false. 2^255 lies just above n / 2 and is negated.
  const std::vector<Case> cases = {
      {0, false}, {1, false},     {(n - 1) / 2, false},         {(n + 1) / 2, true},    {n - 1, true},
      {n, false}, {n + 1, false}, {test::pow2(256) - 1, false}, {test::pow2(255), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("s " + hex(c.s));
    const ECDSASignature in = signatureOf(12345, c.s);
    ECDSASignature out = sentinelSignature();
    // The result only says whether s was negated. The output is written in either case, with r
    // copied as it is, so the sentinel must be gone even when nothing changed.
    EXPECT_EQ(ECDSASignatureNormalize(out, in), c.changed);
    EXPECT_EQ(hex(rOf(out)), hex(mpz_class(12345)));
    EXPECT_EQ(hex(sOf(out)), hex(c.changed ? mpz_class(n - c.s) : c.s));
    // In place gives the same.
    ECDSASignature inPlace = in;
    // Input and output are the same record here, so the function must not overwrite s before it
    // has finished reading it.
    EXPECT_EQ(ECDSASignatureNormalize(inPlace, inPlace), c.changed);
    EXPECT_EQ(inPlace.data, out.data);
  }
}

// A signature made with the reference (SEC 1, 4.1.3), its digest and key.
struct Signed {
  ECDSASignature sig;
  // Kept as the full 32 bytes, not reduced mod n, so that verification has to do the reduction
  // itself.
  std::array<std::uint8_t, 32> digest;
  PublicKey key;
};

// Computes r as the x of k*G mod n and s as (e + r*d) / k mod n. The s is not normalized, so
// either half can come out, and callers must not assume a low one.
Signed signWithReference(test::TestRng& rng, const mpz_class& digest) {
  const mpz_class& n = scalarN();
  // Adding 1 to a number below n - 1 keeps the key within 1 to n - 1; the nonce k is drawn in the
  // same way.
  const mpz_class d = 1 + rng.below(n - 1);
  for (;;) {
    const mpz_class k = 1 + rng.below(n - 1);
    const mpz_class r = mod(test::curveMul(k, test::curveG()).x, n);
    mpz_class kInv;
    mpz_invert(kInv.get_mpz_t(), k.get_mpz_t(), n.get_mpz_t());
    const mpz_class s = mod(kInv * (mod(digest, n) + r * d), n);
    // A zero r or s is not a valid signature, so another nonce is drawn while the key d stays the
    // same.
    if (r == 0 || s == 0) continue;
    return {signatureOf(r, s), test::toBytes32(digest), keyOf(test::curveMul(d, test::curveG()))};
  }
}

// The reason ECDSAVerify gives, empty for a valid signature; the verdict's truth must say the same.
std::error_code verify(const Signed& x) {
  const Verdict verdict = ECDSAVerify(*ContextStatic, x.sig, x.digest, x.key);
  EXPECT_EQ(static_cast<bool>(verdict), !verdict.error());
  return verdict.error();
}

TEST(ECDSAVerify, ReferenceSignaturesVerifyInBothHalvesAndModifiedOnesDoNot) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0xEC01);
  const std::error_code invalid = make_error_code(Errc::invalidSignature);
  // Digests around n exercise the reduction: n must act like 0 and n + 1 like 1, and 2^256 - 1 is
  // the largest digest there is.
  std::vector<mpz_class> digests = {0, 1, n - 1, n, n + 1, test::pow2(256) - 1};
  for (int i = 0; i < 30; ++i) digests.push_back(rng.bits(256));
  for (const mpz_class& digest : digests) {
    SCOPED_TRACE("digest " + hex(digest));
    const Signed x = signWithReference(rng, digest);
    // An empty error code converts to false, so EXPECT_FALSE on verify means that the signature
    // was accepted.
    EXPECT_FALSE(verify(x)) << verify(x).message();

    Signed other = x;  // the other half of s
    EXPECT_EQ(ECDSASignatureNormalize(other.sig, x.sig), sOf(x.sig) > n / 2);
    // If s was already low, normalizing changed nothing and other still equals x. The high half n
    // - s is then built by hand, so each round verifies both halves.
    if (other.sig.data == x.sig.data) other.sig = signatureOf(rOf(x.sig), n - sOf(x.sig));
    EXPECT_FALSE(verify(other));

    for (const int part : {0, 1, 2, 3}) {  // one bit flipped in r, s, the digest or the key's x
      Signed bad = x;
      // One random bit out of 256 picks a byte and a mask: bit 77 is byte 9 with mask 0x20. For s
      // the byte index moves on by 32.
      const auto bit = static_cast<std::size_t>(rng.word() % 256);
      const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
      switch (part) {
        case 0:
          bad.sig.data[bit / 8] ^= mask;
          break;
        case 1:
          bad.sig.data[32 + bit / 8] ^= mask;
          break;
        case 2:
          // A flip changes the digest by a power of two below n, which is never 0 mod n, so the
          // verifier really sees another message.
          bad.digest[bit / 8] ^= mask;
          break;
        default: {
          // Another key: the point of the flipped x (or the next x that is on the curve, which must
          // not walk back onto the signer's own x).
          const mpz_class ownX = test::fromBytes(std::span(x.key.data).first(32));
          mpz_class qx = mod(ownX ^ (mpz_class(1) << static_cast<unsigned>(bit)), test::fieldP());
          while (qx == ownX || !test::isSquareModP(test::curveRhs(qx))) qx = mod(qx + 1, test::fieldP());
          // The changed key is a real curve point, so the refusal has to come from the signature
          // equation and not from the check that reports notOnCurve.
          bad.key = keyOf(test::liftX(qx, false));
        }
      }
      const std::error_code ec = verify(bad);
      EXPECT_EQ(ec, invalid) << "part " << part << ", bit " << bit << ": " << ec.message();
    }
  }
}

TEST(ECDSAVerify, OutOfRangeRAndSNeverVerify) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0xEC02);
  const Signed x = signWithReference(rng, rng.bits(256));
  const mpz_class r = rOf(x.sig), s = sOf(x.sig);
  struct Case {
    mpz_class r, s;
  };
  // r + n and s + n stand for the same residues as r and s, and must still be refused.
  std::vector<Case> cases = {{0, s}, {r, 0},     {0, 0},     {n, s},
                             {r, n}, {n + 1, s}, {r, n + 1}, {test::pow2(256) - 1, s}};
  // The sum fits 32 bytes only when r is below 2^256 - n, a little over 2^128, so a random
  // signature will hardly ever add these two rows.
  if (r + n < test::pow2(256)) cases.push_back({r + n, s});
  if (s + n < test::pow2(256)) cases.push_back({r, s + n});
  for (const Case& c : cases) {
    Signed bad = x;
    bad.sig = signatureOf(c.r, c.s);
    EXPECT_EQ(verify(bad), make_error_code(Errc::invalidSignature)) << "r " << hex(c.r) << ", s " << hex(c.s);
  }
}

// An R whose x lies in [n, p) gives r = x - n, and verification must compare mod n. Such an R has no
// known discrete log, so the key is made to fit: Q = (R - u1*G)/u2 with u1 = e/s and u2 = r/s.
TEST(ECDSAVerify, XOfROfNOrMoreComparesModN) {
  const mpz_class& n = scalarN();
  const mpz_class& p = test::fieldP();
  test::TestRng rng(0xEC03);
  int made = 0;
  // The start stays 1000 below p to leave room for stepping upwards, as about every second x
  // belongs to a curve point and eight are needed.
  for (mpz_class x = n + rng.below(p - n - 1000); made < 8; x += 1) {
    if (x >= p || !test::isSquareModP(test::curveRhs(x))) continue;
    ++made;
    const test::CurvePoint bigR = test::liftX(x, (rng.word() & 1) != 0);
    // Here r + n is x itself, still below p. A verifier that compared r with the unreduced x of R
    // would refuse this valid signature.
    const mpz_class r = x - n;
    const mpz_class s = 1 + rng.below(n - 1);
    const mpz_class e = rng.bits(256);
    mpz_class sInv, u2Inv;
    mpz_invert(sInv.get_mpz_t(), s.get_mpz_t(), n.get_mpz_t());
    const mpz_class u1 = mod(mod(e, n) * sInv, n), u2 = mod(r * sInv, n);
    mpz_invert(u2Inv.get_mpz_t(), u2.get_mpz_t(), n.get_mpz_t());
    // Solving u1*G + u2*Q = R for Q gives a key that fits the chosen R, so the verifier arrives at
    // exactly this point without anyone knowing its discrete log.
    const test::CurvePoint q =
        test::curveMul(u2Inv, test::curveAdd(bigR, test::curveNeg(test::curveMul(u1, test::curveG()))));
    const Signed good{signatureOf(r, s), test::toBytes32(e), keyOf(q)};
    SCOPED_TRACE("x " + hex(x));
    EXPECT_FALSE(verify(good)) << verify(good).message();
    // r = x itself is n or more and refused; n - s gives -R, of the same x, and verifies too.
    Signed unreduced = good;
    unreduced.sig = signatureOf(x, s);
    EXPECT_EQ(verify(unreduced), make_error_code(Errc::invalidSignature));
    Signed otherHalf = good;
    otherHalf.sig = signatureOf(r, n - s);
    EXPECT_FALSE(verify(otherHalf));
    // Against -Q the same numbers give R' = u1*G - u2*Q, of another x.
    Signed otherKey = good;
    otherKey.key = keyOf(test::curveNeg(q));
    EXPECT_EQ(verify(otherKey), make_error_code(Errc::invalidSignature));
  }
}

TEST(ECDSAVerify, ArgumentsThatCannotBeVerifiedAgainstHaveTheirOwnErrors) {
  test::TestRng rng(0xEC04);
  const Signed x = signWithReference(rng, rng.bits(256));
  const auto signOnly = ContextCreate(ContextSign), none = ContextCreate(ContextNone),
             both = ContextCreate(3);
  const auto destroyed = ContextCreate(ContextVerify);
  // The handle stays in scope and the loop below reads the context through the same pointer, so
  // ContextDestroy must leave the object readable and only end its use for verification.
  ContextDestroy(destroyed.get());

  // The signature, digest and key are valid, as the check with both shows afterwards, so the
  // context alone causes the refusal.
  for (const Context* ctx : {signOnly.get(), none.get(), destroyed.get()}) {
    const Verdict verdict = ECDSAVerify(*ctx, x.sig, x.digest, x.key);
    EXPECT_FALSE(verdict);
    EXPECT_EQ(verdict.error(), make_error_code(Errc::contextCannotVerify));
  }
  EXPECT_TRUE(ECDSAVerify(*both, x.sig, x.digest, x.key));

  Signed atInfinity = x, offCurve = x;
  atInfinity.key = PublicKey{};
  // Changes the last byte of y while x stays, which takes the point off the curve. A bad key
  // reports its own error instead of invalidSignature.
  offCurve.key.data[63] ^= 1;
  EXPECT_EQ(verify(atInfinity), make_error_code(Errc::pubkeyInfinity));
  EXPECT_EQ(verify(offCurve), make_error_code(Errc::notOnCurve));

  // The message texts are pinned word for word, so rewording one of them fails here.
  EXPECT_EQ(make_error_code(Errc::invalidSignature).message(), "invalid signature");
  EXPECT_EQ(make_error_code(Errc::contextCannotVerify).message(), "context cannot verify");
  EXPECT_EQ(make_error_code(Errc::pubkeyInfinity).message(), "public key at infinity");
}

}  // namespace
}  // namespace tarkel
