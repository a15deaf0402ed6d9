// SPDX-License-Identifier: MIT
// The shape of the public interface: the serialization flag admits neither a bool nor a context flag,
// the error table gives every code its message and portable std::errc condition, PublicKey's == and
// <=> follow ECPubkeyCmp rather than the raw bytes, and the version header agrees with the project
// version.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/error_internal.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/version.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

// Whether ECPubkeySerialize accepts a flag argument of type F.
template <class F>
constexpr bool serializeTakes = requires(std::span<std::uint8_t> out, const PublicKey& key, F f) {
  // Because f has the template's type F, a call that does not compile makes the value false
  // instead of stopping the build. That lets the assertions below state which calls must be
  // refused.
  ECPubkeySerialize(out, key, f);
};

// is_convertible asks about implicit conversions only, the kind a function argument goes through.
// An explicit static_cast remains possible, and the value check below relies on it.
static_assert(!std::is_convertible_v<bool, ECFlag>);
static_assert(!std::is_convertible_v<decltype(ContextSign), ECFlag>);
static_assert(!std::is_convertible_v<int, ECFlag>);
// The other direction: a flag does not turn into an integer by itself, so it cannot slip into a
// parameter that takes a 64-bit flag word.
static_assert(!std::is_convertible_v<ECFlag, std::uint64_t>);
// The positive case gives the refusals after it their meaning: if the call were ill-formed for
// every type, those would hold as well.
static_assert(serializeTakes<ECFlag>);
static_assert(!serializeTakes<bool>);
static_assert(!serializeTakes<decltype(ContextSign)>);
static_assert(!serializeTakes<int>);
// Pins the numeric values, so that renumbering the flags breaks the build here rather than
// changing them unnoticed.
static_assert(static_cast<std::uint64_t>(ECCompressed) == 2 &&
              static_cast<std::uint64_t>(ECUncompressed) == 4);

// The operands of decltype are never evaluated, so declval can stand for a span and a key without
// either being built. is_same demands exactly std::size_t, not merely something that converts to
// it.
static_assert(std::is_same_v<decltype(ECPubkeySerialize(std::declval<std::span<std::uint8_t>>(),
                                                        std::declval<const PublicKey&>(), ECCompressed)),
                             std::size_t>);
// The noexcept operator looks at the whole expression, argument conversions included, and runs
// none of it. A throwing conversion to one of the parameters would fail the assertion too.
static_assert(noexcept(ECPubkeySerialize(std::declval<std::span<std::uint8_t>>(),
                                         std::declval<const PublicKey&>(), ECCompressed)));
static_assert(noexcept(ECPubkeyParse(std::declval<PublicKey&>(),
                                     std::declval<std::span<const std::uint8_t>>())));
static_assert(noexcept(ECPubkeyCreate(std::declval<PublicKey&>(),
                                      std::declval<std::span<const std::uint8_t>>())));
static_assert(noexcept(ECPubkeyCmp(std::declval<const PublicKey&>(), std::declval<const PublicKey&>())));
static_assert(noexcept(std::declval<const PublicKey&>() == std::declval<const PublicKey&>()));
// The ordering is weak, not strong, because two keys with different bytes can compare equal, as
// the x + p case in AgreeWithECPubkeyCmp shows. A strong ordering would suggest that equal keys
// are interchangeable.
static_assert(std::is_same_v<decltype(std::declval<const PublicKey&>() <=> std::declval<const PublicKey&>()),
                             std::weak_ordering>);

// The tests' one statement of each code's exact message. The library's table must hold these codes
// and no other, each with its message; the conditions follow one rule: every code is bad input, and
// only the out-of-range secret is also out of the domain.
TEST(ErrorCategory, TableGivesEveryCodeItsMessageAndCondition) {
  // Holding a std::error_code lets one list carry both InternalErrc and Errc values, each
  // converted together with its category.
  struct Expected {
    std::error_code code;
    std::string_view message;
  };
  // Rows are looked up by value, so their order here is free. A new code in the library needs a
  // row here, or the size check below fails.
  const Expected expected[] = {
      {InternalErrc::fieldBytesLength, "field element byte array must be 32 bytes"},
      {Errc::emptyInput, "input cannot be empty"},
      {Errc::invalidCompressedPrefix, "invalid compressed public key prefix"},
      {Errc::invalidPublicKey, "invalid public key"},
      {Errc::invalidUncompressedPrefix, "invalid uncompressed public key prefix"},
      {Errc::invalidPublicKeyLength, "invalid public key length"},
      {Errc::notOnCurve, "public key not on curve"},
      {Errc::privateKeyLength, "private key must be 32 bytes"},
      {Errc::invalidPrivateKey, "invalid private key"},
      {Errc::nullContext, "context cannot be nil"},
      {Errc::seedLength, "seed must be 32 bytes"},
      {Errc::invalidSignature, "invalid signature"},
      {Errc::signatureCompactLength, "compact signature must be 64 bytes"},
      {Errc::derTruncated, "invalid signature encoding: truncated"},
      {Errc::derNotSequence, "invalid signature encoding: not a sequence"},
      {Errc::derNotInteger, "invalid signature encoding: not an integer"},
      {Errc::derLength, "invalid signature encoding: length not in minimal form"},
      {Errc::derEmptyInteger, "invalid signature encoding: empty integer"},
      {Errc::derNegativeInteger, "invalid signature encoding: negative integer"},
      {Errc::derLeadingZero, "invalid signature encoding: superfluous leading zero"},
      {Errc::derIntegerTooLarge, "invalid signature encoding: integer larger than 32 bytes"},
      {Errc::derTrailingBytes, "invalid signature encoding: trailing bytes"},
      {Errc::digestLength, "digest must be 32 bytes"},
      {Errc::contextCannotVerify, "context cannot verify"},
      {Errc::pubkeyInfinity, "public key at infinity"},
      {Errc::outputLength, "output must be 32 bytes"},
      {Errc::contextCannotSign, "context cannot sign"},
      {Errc::extraEntropyLength, "extra entropy must be 32 bytes"},
      {Errc::keyFileNotDerOrPem, "invalid key file: neither DER nor PEM"},
      {Errc::keyFileTruncated, "invalid key file: truncated"},
      {Errc::keyFileUnexpectedTag, "invalid key file: unexpected tag"},
      {Errc::keyFileLength, "invalid key file: length not in minimal form"},
      {Errc::keyFileTrailingBytes, "invalid key file: trailing bytes"},
      {Errc::keyFileVersion, "invalid key file: unsupported version"},
      {Errc::keyFileAlgorithm, "invalid key file: not an elliptic-curve key"},
      {Errc::keyFileCurve, "invalid key file: parameters do not name the curve"},
      {Errc::keyFilePrivateKeyLength, "invalid key file: private key not 32 bytes"},
      {Errc::keyFileBitString, "invalid key file: malformed bit string"},
      {Errc::keyFileKeyMismatch, "invalid key file: public key does not match the private key"},
      {Errc::keyFileTooLong, "invalid key file: too long"},
      {Errc::pemFraming, "invalid PEM: malformed BEGIN or END line"},
      {Errc::pemLabel, "invalid PEM: unexpected label"},
      {Errc::pemEncrypted, "invalid PEM: encrypted keys are not supported"},
      {Errc::pemBase64, "invalid PEM: bad base64"},
      {Errc::keyFileOutputLength, "output too short for the key file"},
      {Errc::serializationFlags, "flags must be ECCompressed or ECUncompressed"},
      {Errc::tweakOutOfRange, "tweak must be below the group order"},
      {Errc::tweakedSecretKeyZero, "tweak gives a secret key of zero"},
      {Errc::resultInfinity, "result is the point at infinity"},
      {Errc::combineEmpty, "no public keys to combine"},
      {Errc::recoverableSignatureLength, "recoverable signature must be 65 bytes"},
      {Errc::recoveryIdRange, "recovery id must be 0 to 3"},
      {Errc::recoveryXRange, "cannot recover: r + n is not below p"},
      {Errc::recoveryNotOnCurve, "cannot recover: no curve point has this x"},
      {Errc::xOnlyKeyLength, "x-only public key must be 32 bytes"},
      {Errc::xOnlyKeyOutOfRange, "x-only public key is not below p"},
      {Errc::xOnlyKeyNotOnCurve, "no curve point has the x of the x-only public key"},
      {Errc::tweakedKeyMismatch, "tweaked key does not match the key and tweak"},
      {Errc::tweakedKeyParity, "tweaked key parity does not match"},
      {Errc::schnorrSignatureLength, "Schnorr signature must be 64 bytes"},
      {Errc::schnorrNonceZero, "Schnorr nonce is zero"},
      {Errc::schnorrSignCheck, "Schnorr signature failed its check before release"},
      {Errc::schnorrRNotBelowP, "Schnorr signature: r is not below p"},
      {Errc::schnorrSNotBelowN, "Schnorr signature: s is not below n"},
      {Errc::schnorrRInfinity, "Schnorr signature: R is the point at infinity"},
      {Errc::schnorrRMismatch, "Schnorr signature: the x of R is not r"},
      {Errc::schnorrROddY, "Schnorr signature: R has an odd y"},
      {Errc::schnorrRNotOnCurve, "Schnorr signature: no curve point has the x r"},
      {Errc::schnorrBatchInvalid, "Schnorr batch: the combined equation does not hold"},
      {Errc::ecdhHashFailed, "ECDH hash function failed"},
      {Errc::tapLeafVersionOdd, "script tree: a leaf version is odd"},
      {Errc::tapTreeIncomplete, "script tree: a branch lacks a child"},
      {Errc::tapTreeTooDeep, "script tree: a leaf is more than 128 levels deep"},
      {Errc::signatureCheckFailed, "signature check failed"},
      {Errc::resultCheckFailed, "result check failed"},
      // MuSig2
      {Errc::musigNoSigners, "MuSig2: no signers"},
      {Errc::musigAggregateKeyInfinity, "MuSig2: the aggregate key is the point at infinity"},
      {Errc::musigPublicNonceInvalid, "MuSig2: public nonce names no pair of points"},
      {Errc::musigAggregateNonceInvalid, "MuSig2: aggregate nonce names no pair of points"},
      {Errc::musigPartialSignatureOutOfRange, "MuSig2: partial signature is not below n"},
      {Errc::musigPartialSignatureInvalid, "MuSig2: partial signature does not verify"},
      {Errc::musigSecretNonceInvalid, "MuSig2: secret nonce is used, wiped or out of range"},
      {Errc::musigSecretNonceKeyMismatch, "MuSig2: secret nonce was made for another public key"},
      {Errc::musigSignerNotAmongKeys, "MuSig2: the signer's public key is not among the aggregated keys"},
      {Errc::musigKeysMismatch, "MuSig2: the public keys are not those of the session"},
      {Errc::musigNonceZero, "MuSig2: nonce is zero"},
      {Errc::musigSignCheck, "MuSig2: partial signature failed its check before release"},
      {Errc::musigCacheInvalid, "MuSig2: key aggregation cache holds no valid aggregate"},
      {Errc::keyFileParametersCurve, "invalid key file: its EC PARAMETERS name another curve"},
      {Errc::keyFileExplicitParameters, "invalid key file: explicit curve parameters are not supported"},
      {Errc::tweakLength, "tweak must be 32 bytes"},
      {Errc::auxRandLength, "auxiliary randomness must be 32 bytes"},
      {Errc::randomnessLength, "randomness must be 32 bytes"},
      {Errc::hexOddLength, "hex text must have an even number of digits"},
      {Errc::hexInvalidDigit, "hex text holds a character that is no hex digit"},
      {Errc::hexOutputLength, "hex output has the wrong length"},
      {Errc::verdictsSizeMismatch, "the verdicts are not as many as the items"},
      {Errc::notVerified, "not verified"},
      {Errc::nullArgument, "null pointer argument"},
      {Errc::internalFailure, "internal failure at the C interface"},
  };
  // The loop walks the library's table, so by itself it would not notice an expected code that the
  // table lacks. Equal sizes close that gap, given that the table's values are distinct.
  ASSERT_EQ(std::size(expected), errorTable.size());
  for (const ErrorEntry& row : errorTable) {
    SCOPED_TRACE(std::string(row.message));
    // The search goes by number alone. That suffices because the category is compared right after,
    // and both enums are expected to share the one category and therefore one range of numbers.
    const auto match = std::find_if(std::begin(expected), std::end(expected),
                                    [&](const Expected& e) { return e.code.value() == row.value; });
    // An ASSERT rather than an EXPECT: match is dereferenced next, and the end iterator must not
    // be.
    ASSERT_NE(match, std::end(expected)) << "a code the tests do not know: " << row.value;
    const std::error_code& ec = match->code;
    // Categories are compared by address, as the standard library does it: two category objects
    // with the same name would still make their codes unequal.
    EXPECT_EQ(&ec.category(), &errorCategory());
    EXPECT_STREQ(ec.category().name(), "tarkel");
    // The message is checked twice, in the table row and through message(), so a lookup that
    // returned another row's text would show in the second check.
    EXPECT_EQ(row.message, match->message);
    EXPECT_EQ(ec.message(), match->message);

    // True for a single code; the rest of the loop body derives its expectations from this flag.
    const bool outOfDomain = ec == Errc::invalidPrivateKey;
    const std::errc condition = outOfDomain ? std::errc::argument_out_of_domain : std::errc::invalid_argument;
    EXPECT_EQ(row.condition, condition);
    EXPECT_EQ(ec.default_error_condition(), std::make_error_condition(condition));
    // For invalidPrivateKey the default condition is argument_out_of_domain, so this equality
    // cannot come from the default. It has to come from the category's own equivalent(), which
    // must accept both conditions for that code.
    EXPECT_TRUE(ec == std::errc::invalid_argument);  // every code is bad input
    EXPECT_EQ(ec == std::errc::argument_out_of_domain, outOfDomain);
    // Guards against an equivalent() that says yes to everything, which the equality with
    // invalid_argument alone would not reveal.
    EXPECT_FALSE(ec == std::errc::io_error);
  }

  // A value the category does not define keeps a condition of its own.
  const std::error_code unknown(1000, errorCategory());
  // The base behaviour of std::error_category is to pair the value with the category itself. The
  // number 1000 must get that and not the invalid_argument that the table's codes match.
  EXPECT_EQ(&unknown.default_error_condition().category(), &errorCategory());
  EXPECT_FALSE(unknown == std::errc::invalid_argument);
}

// Here the codes come out of real calls instead of the table, and are compared the way a caller
// would who knows only std::errc.
TEST(ErrorCategory, ConditionsOfReturnedFailures) {
  PublicKey key;
  // The prefix 02 followed by 32 zero bytes, which the initializer fills in. Length and prefix are
  // right, but x = 0 would need y^2 = 7, which has no solution modulo the p of secp256k1.
  const std::array<std::uint8_t, 33> zeroX{0x02};
  // The braces make an empty span, so this is the empty input, refused before there is a prefix to
  // look at.
  EXPECT_TRUE(ECPubkeyParse(key, {}) == std::errc::invalid_argument);
  EXPECT_TRUE(ECPubkeyParse(key, zeroX) == std::errc::invalid_argument);
  const std::array<std::uint8_t, 32> zero{};
  // Zero has the right length but lies outside the valid range 1 to n - 1, so the refusal concerns
  // the value. It must match both conditions, the specific one and the general one.
  const std::error_code refused = ECPubkeyCreate(key, std::span<const std::uint8_t>(zero));
  EXPECT_TRUE(refused == std::errc::argument_out_of_domain);
  EXPECT_TRUE(refused == std::errc::invalid_argument);
  // One byte short, so the refusal concerns the length, which counts as plain bad input.
  EXPECT_TRUE(ECPubkeyCreate(key, std::span(zero).first(31)) == std::errc::invalid_argument);
  const std::unique_ptr<Context> ctx = ContextCreate(ContextNone);
  const std::array<std::uint8_t, 16> shortSeed{};
  // A null context must come back as an error code.
  EXPECT_TRUE(ContextRandomize(nullptr, std::nullopt) == std::errc::invalid_argument);
  // With a real context in hand, the 16-byte seed is the only thing left to refuse.
  EXPECT_TRUE(ContextRandomize(ctx.get(), std::span<const std::uint8_t>(shortSeed)) ==
              std::errc::invalid_argument);
}

// == and <=> against ECPubkeyCmp over the unset key, a key and its negation, keys whose raw bytes
// order the other way from their compressed encodings, and random keys.
TEST(PublicKeyOperators, AgreeWithECPubkeyCmp) {
  using test::CurvePoint;
  test::TestRng rng(0xA71E);
  // The generator and its negation share x and differ only in y, so their order rests on the
  // parity of y alone, the first byte of the compressed form.
  std::vector<CurvePoint> points = {CurvePoint{}, test::curveG(), test::curveNeg(test::curveG())};
  bool sawRawDisagreement = false;
  // A draw is usable when the two y have different parity and the even one has the larger x, about
  // one random pair in four, so the loop ends after a few rounds.
  while (!sawRawDisagreement) {
    const CurvePoint a = test::randomCurvePoint(rng), c = test::randomCurvePoint(rng);
    const bool aOdd = mpz_odd_p(a.y.get_mpz_t()) != 0, cOdd = mpz_odd_p(c.y.get_mpz_t()) != 0;
    // With equal parity both compressed encodings begin with the same byte and the order falls to
    // x, just as in the raw bytes, so such a pair shows no disagreement.
    if (aOdd == cOdd) continue;
    // These refer to a or c and last for this round only; push_back below stores copies.
    const CurvePoint& even = aOdd ? c : a;
    const CurvePoint& odd = aOdd ? a : c;
    if (even.x <= odd.x) continue;
    // Raw bytes put odd first (smaller x); the compressed order puts even first.
    const PublicKey ke{test::encode64(even)}, ko{test::encode64(odd)};
    // Suppose the even key had x = 9 and the odd one x = 5. The raw bytes compare 9 with 5 and put
    // the odd key first, while the compressed forms compare 02 with 03 and put the even key first.
    // An operator working on the raw bytes would fail the next two checks.
    EXPECT_GT(ke.data, ko.data);
    EXPECT_TRUE(ke < ko);
    EXPECT_TRUE((ke <=> ko) == std::weak_ordering::less);
    // Both also join the list, so the loop over all pairs is sure to meet a disagreeing pair, in
    // both orders.
    points.push_back(even);
    points.push_back(odd);
    sawRawDisagreement = true;
  }
  // Makes 13 points: three fixed, two from the search and eight random, hence 169 ordered pairs
  // below.
  for (int i = 0; i < 8; ++i) points.push_back(test::randomCurvePoint(rng));

  // Each pair is visited in both orders, which exercises less and greater alike, and each point
  // also meets itself, which supplies the equal case.
  for (const CurvePoint& a : points) {
    for (const CurvePoint& c : points) {
      // Two separate objects even when a and c are the same point, so equality has to come from
      // the contents.
      const PublicKey ka{test::encode64(a)}, kc{test::encode64(c)};
      SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(c));
      const int cmp = ECPubkeyCmp(ka, kc);
      EXPECT_EQ(ka == kc, cmp == 0);
      EXPECT_EQ(ka != kc, cmp != 0);
      // Comparing cmp with 0 turns the integer into an ordering. Only its sign counts, so
      // ECPubkeyCmp may return any negative or positive number.
      EXPECT_TRUE((ka <=> kc) == (cmp <=> 0));
      // The relational operators are tried as callers write them, with a strict and a non-strict
      // one, so that a mistake at equality would show.
      EXPECT_EQ(ka < kc, cmp < 0);
      EXPECT_EQ(ka >= kc, cmp >= 0);
    }
  }

  // A coordinate written as x + p is the same key to ECPubkeyCmp, and so to ==, though the bytes differ.
  mpz_class x = 1;
  while (!test::isSquareModP(test::curveRhs(x))) ++x;
  // The search stops at x = 1 on secp256k1: 1 + 7 = 8 is a square modulo p, because 2 is one (p is
  // 7 modulo 8). The second key starts as a copy, so the two share their y bytes.
  PublicKey canonical{test::encode64(test::liftX(x, false))}, unreduced = canonical;
  const auto xPlusP = test::toBytes32(x + test::fieldP());  // fits: x is far below 2^256 - p
  // Replaces the first 32 bytes, the x, and leaves y alone. Only an x below 2^256 - p = 2^32 + 977
  // has a second 32-byte form like this.
  std::copy(xPlusP.begin(), xPlusP.end(), unreduced.data.begin());
  // Makes sure the encodings really differ; otherwise the equalities below would hold trivially.
  ASSERT_NE(unreduced.data, canonical.data);
  EXPECT_EQ(ECPubkeyCmp(unreduced, canonical), 0);
  // An operator== that compared the arrays would fail here, even though it agrees with ECPubkeyCmp
  // on the reduced encodings above.
  EXPECT_TRUE(unreduced == canonical);
  EXPECT_TRUE((unreduced <=> canonical) == 0);
}

TEST(Version, HeaderMatchesTheProjectVersion) {
  // Rebuilds the text from the three numbers: 1, 2 and 3 would give "1.2.3".
  const std::string joined = std::to_string(TARKEL_VERSION_MAJOR) + "." +
                             std::to_string(TARKEL_VERSION_MINOR) + "." +
                             std::to_string(TARKEL_VERSION_PATCH);
  // Wrapping in std::string compares characters; two bare literals would be compared by address.
  // With the next line this ties the numbers, the string and the project's version together, so
  // changing one of them alone fails the test.
  EXPECT_EQ(std::string(TARKEL_VERSION_STRING), joined);
  EXPECT_EQ(std::string(TARKEL_VERSION_STRING), std::string(TARKEL_TEST_PROJECT_VERSION));
#if !(TARKEL_VERSION_MAJOR >= 0 && TARKEL_VERSION_MINOR >= 0 && TARKEL_VERSION_PATCH >= 0)
#error "the version numbers must be usable in #if"
#endif
}

}  // namespace
}  // namespace tarkel
