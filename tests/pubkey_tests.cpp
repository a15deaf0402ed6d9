// SPDX-License-Identifier: MIT
// Public keys against the affine GMP reference: known answers for derivation, every refusal of parse and
// create with its code and the key left as it was, coordinates of p or more, the serialization buffer
// and flag rules, round trips, and the order of ECPubkeyCmp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::curveG;
using test::curveNeg;
using test::CurvePoint;
using test::encode64;
using test::fieldP;
using test::hex;
using test::keyOf;
using test::pow2;
using test::scalarN;
using test::sentinelKey;
using Bytes = std::vector<std::uint8_t>;

// Appends v as exactly 32 bytes, which is what gives the two builders below their fixed lengths of
// 1 + 32 = 33 and 1 + 64 = 65. v has to be non-negative and below 2^256.
void append(Bytes& out, const mpz_class& v) {
  const auto b = test::toBytes32(v);
  out.insert(out.end(), b.begin(), b.end());
}

// Neither the prefix nor x is checked, so the refusal tests can build encodings such as prefix
// 0x04 in 33 bytes, or x = p.
Bytes compressed(std::uint8_t prefix, const mpz_class& x) {
  // The braces matter: they make a vector of one byte holding the prefix, where parentheses would
  // make a vector of that many zero bytes.
  Bytes out{prefix};
  append(out, x);
  return out;
}

Bytes uncompressed(std::uint8_t prefix, const mpz_class& x, const mpz_class& y) {
  Bytes out{prefix};
  append(out, x);
  append(out, y);
  return out;
}

// Copies a fixed-size array into a vector, so that inputs of different lengths fit in one case
// table and compare with other Bytes.
template <std::size_t N>
Bytes asBytes(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// Whether ec is the tarkel code want (their messages are the error table's, checked in api_tests.cpp);
// both messages on a mismatch.
testing::AssertionResult failsWith(const std::error_code& ec, Errc want) {
  // Equality of error codes covers the category as well as the value, so an equal number from
  // another category is still a mismatch. That is why the failure text prints both.
  if (ec == want) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got \"" << ec.message() << "\" (" << ec.category().name() << " "
                                     << ec.value() << "), expected \"" << make_error_code(want).message()
                                     << "\"";
}

TEST(PubkeyCreate, KnownAnswersFromTheReference) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x9B01);
  // The edges of the valid range 1 to n - 1, with some values between. The upper edge checks
  // negation too: (n - 1)*G is -G, so it shares its x with secret 1 and differs only in y.
  std::vector<mpz_class> secrets = {1, 2, 3, n - 1, n - 2, pow2(128), pow2(255), (n - 1) / 2};
  // A draw from 0 to n - 2 plus 1 gives 1 to n - 1, so zero and n cannot come up.
  for (int i = 0; i < 8; ++i) secrets.push_back(1 + rng.below(n - 1));

  for (const mpz_class& k : secrets) {
    SCOPED_TRACE(std::string("secret ") + hex(k));
    const CurvePoint want = test::curveMul(k, curveG());
    // Starting from the sentinel means that a call which reports success without writing the key
    // fails the comparison below.
    PublicKey pk = sentinelKey();
    // An error_code converts to true on failure, so ASSERT_FALSE demands success. The array under
    // the span is a temporary that lives through the call but not beyond this statement.
    ASSERT_FALSE(ECPubkeyCreate(pk, std::span<const std::uint8_t>(test::toBytes32(k))));
    EXPECT_EQ(pk.data, encode64(want));

    // This key starts from the default state instead of the sentinel, so equality also shows that
    // the result does not depend on what the key held before.
    PublicKey again;
    ASSERT_FALSE(ECPubkeyCreate(again, std::span<const std::uint8_t>(test::toBytes32(k))));
    EXPECT_EQ(ECPubkeyCmp(pk, again), 0);
  }

  // Secret 1 is G, written out so that it does not rest on the reference at all.
  PublicKey pk;
  // Secrets are big-endian, so the number 1 is 31 zero bytes followed by a one.
  std::array<std::uint8_t, 32> one{};
  one[31] = 1;
  ASSERT_FALSE(ECPubkeyCreate(pk, std::span<const std::uint8_t>(one)));
  std::array<std::uint8_t, 65> out{};
  ASSERT_EQ(ECPubkeySerialize(out, pk, ECUncompressed), 65u);
  const Bytes g =
      uncompressed(4, mpz_class("79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798", 16),
                   mpz_class("483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8", 16));
  EXPECT_EQ(asBytes(out), g);
}

TEST(PubkeyCreate, RefusalsLeaveTheKeyUnchanged) {
  const mpz_class& n = scalarN();
  struct Case {
    std::string name;
    Bytes seckey;
    Errc want;
  };
  // The wrong lengths are filled with ones, so a zero value cannot be the reason for refusing
  // them. The other cases are 32 bytes long and so reach the range check. Reduction mod n must not
  // rescue them: n + 1 would become 1 and give G.
  const std::vector<Case> cases = {
      {"empty", {}, Errc::privateKeyLength},
      {"31 bytes", Bytes(31, 1), Errc::privateKeyLength},
      {"33 bytes", Bytes(33, 1), Errc::privateKeyLength},
      {"64 bytes", Bytes(64, 1), Errc::privateKeyLength},
      {"zero", Bytes(32, 0), Errc::invalidPrivateKey},
      {"n", asBytes(test::toBytes32(n)), Errc::invalidPrivateKey},
      {"n + 1", asBytes(test::toBytes32(n + 1)), Errc::invalidPrivateKey},
      {"2^256 - 1", Bytes(32, 0xFF), Errc::invalidPrivateKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublicKey pk = sentinelKey();
    EXPECT_TRUE(failsWith(ECPubkeyCreate(pk, c.seckey), c.want));
    // Relies on sentinelKey() returning the same bytes at each call.
    EXPECT_EQ(pk.data, sentinelKey().data);
  }
}

// Values near p that the refusals of coordinates of p or more have to get right.
struct Boundary {
  // p + t has to fit in 32 bytes, so t must stay below 2^256 - p = 2^32 + 977.
  unsigned smallX;      // the least t with t^3 + 7 a square: p + t stands for a point's x
  CurvePoint smallY;    // a point whose y is below 2^32 + 977: p + y stands for its y
  mpz_class largeX;     // the largest x below p with x^3 + 7 a square
  mpz_class nonSquare;  // an x whose x^3 + 7 is no square
};

// The values are searched for once, at the first call, and then shared by the parse tests. The
// reference stays valid until the program ends.
const Boundary& boundary() {
  static const Boundary b = [] {
    const mpz_class& p = fieldP();
    Boundary r;
    // The search ends at once: 1^3 + 7 = 8 is a square mod p, so smallX is 1 and p + t is p + 1.
    r.smallX = 1;
    while (!test::isSquareModP(test::curveRhs(r.smallX))) ++r.smallX;
    for (unsigned y = 1;; ++y) {
      // Solves the curve equation for x, as x^3 = y^2 - 7. For y = 1 that is -6, which mod turns
      // into p - 6. Widening y to mpz_class first keeps y * y from wrapping once y reaches 65536.
      const mpz_class x = test::cbrtModP(test::mod(mpz_class(y) * y - 7, p));
      // A negative result means that there is no cube root. Since p is 1 mod 3, only about a third
      // of the values have one, so some y are skipped.
      if (x >= 0) {
        r.smallY = test::finitePoint(x, y);
        break;
      }
    }
    // Walks down from the top of the field; the first candidate, p - 1, has the right side -1 + 7
    // = 6.
    r.largeX = p - 1;
    while (!test::isSquareModP(test::curveRhs(r.largeX))) r.largeX -= 1;
    test::TestRng rng(0x9B02);
    // About half of all x have no point, so a few draws are enough.
    do r.nonSquare = rng.below(p);
    while (test::isSquareModP(test::curveRhs(r.nonSquare)));
    // An exception is used because gtest's ASSERT macros need a function returning void, and this
    // lambda returns the values.
    if (!test::onCurve(r.smallY)) throw std::logic_error("bad small-y point");
    return r;
  }();
  return b;
}

TEST(PubkeyParse, EveryRefusalHasItsMessageAndLeavesTheKey) {
  const mpz_class& p = fieldP();
  const mpz_class top = pow2(256) - 1;
  const CurvePoint g = curveG(), negG = curveNeg(curveG());
  const Boundary& b = boundary();
  // The even-y point at smallX. Paired with x = p + t, its y would satisfy the curve equation if
  // the parser reduced x, so only a range check can refuse that input.
  const CurvePoint t = test::liftX(b.smallX, false);

  Bytes longer = uncompressed(4, g.x, g.y);
  longer.push_back(0);
  // Despite the name, this is one byte more than the compressed form: 33 + 1 = 34.
  Bytes shorterByOne = compressed(2, g.x);
  shorterByOne.push_back(0);
  const auto g64 = encode64(g);

  struct Case {
    std::string name;
    Bytes input;
    Errc want;
  };
  // Inputs with two faults fix the order of the checks: length, then prefix, then coordinates
  // below p, then the curve equation. So prefix 0x04 in 33 bytes with x = p reports the prefix.
  // Only the full form can give notOnCurve: 64 zero bytes pass the range check but 0 is not 7. A
  // compressed x without a square root gives invalidPublicKey, as with x = 0, where 7 is no
  // square.
  const std::vector<Case> cases = {
      {"empty", {}, Errc::emptyInput},
      {"1 byte", {0x02}, Errc::invalidPublicKeyLength},
      {"1 byte 0x00", {0x00}, Errc::invalidPublicKeyLength},
      {"2 bytes", {0x04, 0x01}, Errc::invalidPublicKeyLength},
      {"32 bytes", asBytes(test::toBytes32(g.x)), Errc::invalidPublicKeyLength},
      {"34 bytes", shorterByOne, Errc::invalidPublicKeyLength},
      {"64 bytes, the stored form", asBytes(g64), Errc::invalidPublicKeyLength},
      {"66 bytes", longer, Errc::invalidPublicKeyLength},
      {"33 bytes, prefix 0x00", compressed(0x00, g.x), Errc::invalidCompressedPrefix},
      {"33 bytes, prefix 0x01", compressed(0x01, g.x), Errc::invalidCompressedPrefix},
      {"33 bytes, prefix 0x04", compressed(0x04, g.x), Errc::invalidCompressedPrefix},
      {"33 bytes, prefix 0x06", compressed(0x06, g.x), Errc::invalidCompressedPrefix},
      {"33 bytes, prefix 0xFF", compressed(0xFF, g.x), Errc::invalidCompressedPrefix},
      {"33 bytes, prefix 0x04 before x = p", compressed(0x04, p), Errc::invalidCompressedPrefix},
      {"65 bytes, prefix 0x00", uncompressed(0x00, g.x, g.y), Errc::invalidUncompressedPrefix},
      {"65 bytes, prefix 0x02", uncompressed(0x02, g.x, g.y), Errc::invalidUncompressedPrefix},
      {"65 bytes, prefix 0x03", uncompressed(0x03, g.x, g.y), Errc::invalidUncompressedPrefix},
      {"65 bytes, prefix 0x05", uncompressed(0x05, g.x, g.y), Errc::invalidUncompressedPrefix},
      {"hybrid 0x06 of G (even y)", uncompressed(0x06, g.x, g.y), Errc::invalidUncompressedPrefix},
      {"hybrid 0x07 of -G (odd y)", uncompressed(0x07, negG.x, negG.y), Errc::invalidUncompressedPrefix},
      {"65 bytes, prefix 0xFF", uncompressed(0xFF, g.x, g.y), Errc::invalidUncompressedPrefix},
      {"65 bytes, prefix 0x05 before y = 2^256-1", uncompressed(0x05, g.x, top),
       Errc::invalidUncompressedPrefix},
      {"0x02, x = 0", compressed(0x02, 0), Errc::invalidPublicKey},
      {"0x03, x = 0", compressed(0x03, 0), Errc::invalidPublicKey},
      {"0x02, x^3 + 7 no square", compressed(0x02, b.nonSquare), Errc::invalidPublicKey},
      {"0x03, x^3 + 7 no square", compressed(0x03, b.nonSquare), Errc::invalidPublicKey},
      {"0x02, x = p", compressed(0x02, p), Errc::invalidPublicKey},
      {"0x03, x = p + 1", compressed(0x03, p + 1), Errc::invalidPublicKey},
      {"0x02, x = p + t, a point's x mod p", compressed(0x02, p + b.smallX), Errc::invalidPublicKey},
      {"0x03, x = 2^256 - 1", compressed(0x03, top), Errc::invalidPublicKey},
      {"0x04, x = p", uncompressed(0x04, p, g.y), Errc::invalidPublicKey},
      {"0x04, x = p + t, on the curve mod p", uncompressed(0x04, p + b.smallX, t.y), Errc::invalidPublicKey},
      {"0x04, y = p", uncompressed(0x04, g.x, p), Errc::invalidPublicKey},
      {"0x04, y = p + y0, on the curve mod p", uncompressed(0x04, b.smallY.x, p + b.smallY.y),
       Errc::invalidPublicKey},
      {"0x04, y = 2^256 - 1", uncompressed(0x04, g.x, top), Errc::invalidPublicKey},
      {"0x04, x and y = 2^256 - 1", uncompressed(0x04, top, top), Errc::invalidPublicKey},
      {"0x04, 64 zero bytes", uncompressed(0x04, 0, 0), Errc::notOnCurve},
      {"0x04, G with y + 1", uncompressed(0x04, g.x, g.y + 1), Errc::notOnCurve},
      {"0x04, G with x + 1", uncompressed(0x04, g.x + 1, g.y), Errc::notOnCurve},
      {"0x04, x = p - 1, y = p - 1", uncompressed(0x04, p - 1, p - 1), Errc::notOnCurve},
  };
  // One start alone could hide a write. A parser that cleared the key on failure would pass with
  // the default key, and one that stored G would pass with G.
  const std::vector<PublicKey> starts = {sentinelKey(), PublicKey{}, keyOf(g)};
  for (const Case& c : cases) {
    for (const PublicKey& start : starts) {
      SCOPED_TRACE(c.name);
      PublicKey pk = start;
      EXPECT_TRUE(failsWith(ECPubkeyParse(pk, c.input), c.want));
      EXPECT_EQ(pk.data, start.data);
    }
  }

  // An empty input with storage behind it is still empty.
  const Bytes some = compressed(2, g.x);
  PublicKey pk = sentinelKey();
  // The bytes behind the empty view are a valid encoding of G, so a parser that ignored the size
  // would succeed here.
  EXPECT_TRUE(failsWith(ECPubkeyParse(pk, std::span(some).first(0)), Errc::emptyInput));
  EXPECT_EQ(pk.data, sentinelKey().data);
}

TEST(PubkeyParse, AcceptsBothEncodingsAndStoresTheReducedPoint) {
  const mpz_class& p = fieldP();
  const Boundary& b = boundary();
  test::TestRng rng(0x9B03);
  // Each boundary point comes with its negation, so small y values are matched by p - y just below
  // p, and both ends of the x range are met with either parity.
  std::vector<CurvePoint> points = {curveG(),
                                    curveNeg(curveG()),
                                    b.smallY,
                                    curveNeg(b.smallY),
                                    test::liftX(b.smallX, false),
                                    test::liftX(b.smallX, true),
                                    test::liftX(b.largeX, false),
                                    test::liftX(b.largeX, true)};
  for (int i = 0; i < 12; ++i) points.push_back(test::randomCurvePoint(rng));

  for (const CurvePoint& a : points) {
    SCOPED_TRACE(std::string("x ") + hex(a.x) + ", y " + hex(a.y));
    const bool odd = mpz_odd_p(a.y.get_mpz_t()) != 0;
    PublicKey fromFull = sentinelKey(), fromShort = sentinelKey(), flipped = sentinelKey();
    ASSERT_FALSE(ECPubkeyParse(fromFull, asBytes(test::encodeUncompressed(a))));
    ASSERT_FALSE(ECPubkeyParse(fromShort, asBytes(test::encodeCompressed(a))));
    // The opposite prefix picks the other square root, p - y. Because p is odd, y and p - y never
    // share a parity, so the result must be exactly the negated point.
    ASSERT_FALSE(ECPubkeyParse(flipped, compressed(odd ? 0x02 : 0x03, a.x)));
    EXPECT_EQ(fromFull.data, encode64(a));
    EXPECT_EQ(fromShort.data, encode64(a));
    EXPECT_EQ(flipped.data, encode64(curveNeg(a)));
    EXPECT_EQ(ECPubkeyCmp(fromFull, fromShort), 0);
  }
  ASSERT_LT(b.largeX, p);
  ASSERT_LT(b.smallY.y, pow2(32));  // so that p + y fits in 32 bytes in the refusal above
}

TEST(PubkeySerialize, BufferSizesAndFlags) {
  const CurvePoint even = curveG(), odd = curveNeg(curveG());
  // Guards the setup: G has an even y, so its negation must carry the odd prefix, or both
  // compressed prefixes would not be covered.
  ASSERT_EQ(test::encodeCompressed(odd)[0], 0x03);
  // A nonzero fill, so that a stray zero written to the buffer shows up.
  constexpr std::uint8_t fill = 0x5A;

  struct Case {
    ECFlag flags;
    std::size_t size;
    std::size_t want;  // 0, 33 or 65
  };
  // Sizes 32 and 64 are one byte short, and 100 leaves a tail that must stay untouched. The last
  // flag value is 258, whose low byte alone is 2, so flags have to be compared at full width.
  const Case cases[] = {
      {ECCompressed, 0, 0},    {ECCompressed, 32, 0},    {ECCompressed, 33, 33},
      {ECCompressed, 65, 33},  {ECCompressed, 100, 33},  {ECUncompressed, 33, 0},
      {ECUncompressed, 64, 0}, {ECUncompressed, 65, 65}, {ECUncompressed, 100, 65},
      {ECFlag{0}, 100, 0},     {ECFlag{1}, 100, 0},      {ECFlag{3}, 100, 0},
      {ECFlag{6}, 100, 0},     {ECFlag{255}, 100, 0},    {ECFlag{2 | 0x100}, 100, 0},
  };
  for (const CurvePoint& a : {even, odd}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("flags ") + std::to_string(static_cast<std::uint64_t>(c.flags)) + ", " +
                   std::to_string(c.size) + " bytes, y " + (a == odd ? "odd" : "even"));
      Bytes out(c.size, fill);
      EXPECT_EQ(ECPubkeySerialize(out, keyOf(a), c.flags), c.want);
      // The expected buffer is all fill with the encoding laid over its front. Comparing whole
      // buffers checks the tail too, such as the 67 bytes after a compressed key in 100, and that
      // a refusal writes nothing.
      Bytes want(c.size, fill);
      if (c.want == 33) {
        const auto enc = test::encodeCompressed(a);
        std::copy(enc.begin(), enc.end(), want.begin());
      } else if (c.want == 65) {
        const auto enc = test::encodeUncompressed(a);
        std::copy(enc.begin(), enc.end(), want.begin());
      }
      EXPECT_EQ(out, want);
    }
  }

  // The key at infinity writes nothing, whatever the flags and the room.
  for (const ECFlag flags : {ECCompressed, ECUncompressed, ECFlag{7}}) {
    Bytes out(100, fill);
    EXPECT_EQ(ECPubkeySerialize(out, PublicKey{}, flags), 0u);
    EXPECT_EQ(out, Bytes(100, fill));
  }
}

TEST(PubkeySerialize, RoundTripsInBothEncodings) {
  test::TestRng rng(0x9B04);
  for (int i = 0; i < 16; ++i) {
    std::array<std::uint8_t, 32> secret{};
    const auto k = test::toBytes32(1 + rng.below(scalarN() - 1));
    std::copy(k.begin(), k.end(), secret.begin());
    PublicKey created;
    ASSERT_FALSE(ECPubkeyCreate(created, std::span<const std::uint8_t>(secret)));

    for (const ECFlag flags : {ECCompressed, ECUncompressed}) {
      SCOPED_TRACE(std::string("secret ") + hex(test::fromBytes(secret)) + ", flags " +
                   std::to_string(static_cast<std::uint64_t>(flags)));
      std::array<std::uint8_t, 65> out{};
      const std::size_t len = ECPubkeySerialize(out, created, flags);
      ASSERT_EQ(len, flags == ECCompressed ? 33u : 65u);
      PublicKey parsed = sentinelKey();
      // Only the written part is passed on. The length selects the encoding, so all 65 bytes of a
      // compressed result would be taken for the full form and refused for the prefix.
      ASSERT_FALSE(ECPubkeyParse(parsed, std::span(out).first(len)));
      EXPECT_EQ(parsed.data, created.data);
      EXPECT_EQ(ECPubkeyCmp(parsed, created), 0);

      std::array<std::uint8_t, 65> again{};
      EXPECT_EQ(ECPubkeySerialize(again, parsed, flags), len);
      // Both arrays start zeroed, so this also covers the 32 bytes left over after a compressed
      // key.
      EXPECT_EQ(again, out);
    }
  }
}

// The reference order: infinity first, then the compressed prefix, then x big-endian.
std::tuple<int, int, mpz_class> orderKey(const CurvePoint& a) {
  if (a.infinity) return {0, 0, 0};
  return {1, mpz_odd_p(a.y.get_mpz_t()) != 0 ? 1 : 0, a.x};
}

TEST(PubkeyCmp, OrdersByPrefixThenXWithInfinityFirst) {
  test::TestRng rng(0x9B05);
  std::vector<CurvePoint> points = {CurvePoint{}, curveG(), curveNeg(curveG())};
  // Pairs where x alone would order them the other way: an even y with a larger x than an odd one.
  for (int found = 0; found < 2;) {
    const CurvePoint a = test::randomCurvePoint(rng), c = test::randomCurvePoint(rng);
    const bool aOdd = mpz_odd_p(a.y.get_mpz_t()) != 0, cOdd = mpz_odd_p(c.y.get_mpz_t()) != 0;
    if (aOdd == cOdd) continue;
    const CurvePoint& e = aOdd ? c : a;
    const CurvePoint& o = aOdd ? a : c;
    // Keeps only pairs where the even point has the larger x: its prefix puts it first, while a
    // comparison by x alone would put it last.
    if (e.x <= o.x) continue;
    points.push_back(e);
    points.push_back(o);
    ++found;
  }
  for (int i = 0; i < 12; ++i) {
    const CurvePoint a = test::randomCurvePoint(rng);
    points.push_back(a);
    if (i % 3 == 0) points.push_back(curveNeg(a));  // same x, other prefix
  }
  // Keys whose compressed forms first differ in the last byte of x.
  for (int found = 0; found < 2;) {
    // The margin of 256 leaves room for the neighbour, which can exceed x by at most 255 and so
    // stays below p.
    const mpz_class x = rng.below(fieldP() - 256);
    if (!test::isSquareModP(test::curveRhs(x))) continue;
    // The mask runs from 1 to 255, so it is never zero and changes only the lowest byte of x.
    const mpz_class neighbour = x ^ mpz_class(1 + rng.word() % 255);
    if (!test::isSquareModP(test::curveRhs(neighbour))) continue;
    // Both points of a pair get the same parity, even for the first pair and odd for the second,
    // so the prefixes tie and x decides.
    points.push_back(test::liftX(x, found == 1));
    points.push_back(test::liftX(neighbour, found == 1));
    ++found;
  }

  // Runs over all ordered pairs of the 27 points, 729 in total, including each point with itself,
  // where the answer must be 0.
  for (const CurvePoint& a : points) {
    for (const CurvePoint& c : points) {
      SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(c));
      const auto ka = orderKey(a), kc = orderKey(c);
      const int want = ka < kc ? -1 : (kc < ka ? 1 : 0);
      const int got = ECPubkeyCmp(keyOf(a), keyOf(c));
      // Demands exactly -1, 0 or 1, not merely the right sign.
      EXPECT_EQ(got, want);
      EXPECT_EQ(ECPubkeyCmp(keyOf(c), keyOf(a)), -got);
    }
  }
}

TEST(PubkeyCmp, KeysFromSecretsAndTheUnsetKey) {
  PublicKey keyA, keyB, unset;
  std::array<std::uint8_t, 32> s1{}, s2{};
  s1[31] = 1;
  s2[31] = 2;
  ASSERT_FALSE(ECPubkeyCreate(keyA, std::span<const std::uint8_t>(s1)));
  ASSERT_FALSE(ECPubkeyCreate(keyB, std::span<const std::uint8_t>(s2)));
  EXPECT_EQ(ECPubkeyCmp(keyA, keyA), 0);
  // Which of G and 2*G comes first is not fixed here, only that they differ and that swapping the
  // arguments flips the sign.
  EXPECT_NE(ECPubkeyCmp(keyA, keyB), 0);
  EXPECT_EQ(ECPubkeyCmp(keyA, keyB), -ECPubkeyCmp(keyB, keyA));
  EXPECT_EQ(ECPubkeyCmp(unset, keyA), -1);
  EXPECT_EQ(ECPubkeyCmp(keyA, unset), 1);
  EXPECT_EQ(ECPubkeyCmp(unset, PublicKey{}), 0);
}

}  // namespace
}  // namespace tarkel
