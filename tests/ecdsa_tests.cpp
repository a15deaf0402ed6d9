// ECDSA signature records: the compact and strict DER encodings from a table of hand-made byte strings,
// and normalization of s against GMP.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tarkel/ecdsa.hpp>

#include "gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::hex;
using test::scalarN;
using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(const std::string& h) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

std::string toHex(std::span<const std::uint8_t> b) {
  std::string s;
  for (const std::uint8_t v : b) s += std::string(1, "0123456789abcdef"[v >> 4]) + "0123456789abcdef"[v & 15];
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// A record no parse should leave behind, to see that a refused parse writes nothing.
ECDSASignature sentinel() {
  ECDSASignature s;
  for (std::size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<std::uint8_t>(0x3C ^ (i * 37));
  return s;
}

ECDSASignature signatureOf(const mpz_class& r, const mpz_class& s) {
  ECDSASignature sig;
  const auto rb = test::toBytes32(r), sb = test::toBytes32(s);
  std::copy(rb.begin(), rb.end(), sig.data.begin());
  std::copy(sb.begin(), sb.end(), sig.data.begin() + 32);
  return sig;
}

mpz_class rOf(const ECDSASignature& sig) { return test::fromBytes(std::span(sig.data).first(32)); }
mpz_class sOf(const ECDSASignature& sig) { return test::fromBytes(std::span(sig.data).last(32)); }

TEST(ECDSACompact, RoundTripsAndRefusesOtherLengths) {
  ECDSASignature sig = sentinel();
  Bytes in(64);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_FALSE(ECDSASignatureParseCompact(sig, in));
  EXPECT_TRUE(std::equal(in.begin(), in.end(), sig.data.begin()));

  std::array<std::uint8_t, 80> out{};
  EXPECT_EQ(ECDSASignatureSerializeCompact(out, sig), 64u);
  EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 64, out.end(), [](std::uint8_t b) { return b == 0; }));
  std::array<std::uint8_t, 63> shortOut{};
  EXPECT_EQ(ECDSASignatureSerializeCompact(shortOut, sig), 0u);
  EXPECT_TRUE(std::all_of(shortOut.begin(), shortOut.end(), [](std::uint8_t b) { return b == 0; }));

  for (const std::size_t length : {0, 1, 63, 65, 72}) {
    ECDSASignature untouched = sentinel();
    EXPECT_EQ(ECDSASignatureParseCompact(untouched, Bytes(length, 1)),
              make_error_code(Errc::signatureCompactLength));
    EXPECT_EQ(untouched.data, sentinel().data) << length;
  }
}

struct DerCase {
  const char* name;
  std::string input;
  std::optional<Errc> error;   // none: accepted
  std::string r = "", s = "";  // hex values when accepted
};

const std::string ff32 = repeat("ff", 32);
const std::string n32 = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

std::vector<DerCase> derCases() {
  const std::string one = "020101";
  return {
      {"smallest", "3006" + one + one, {}, "1", "1"},
      {"zeros parse", "3006020100020100", {}, "0", "0"},
      {"32 bytes below the sign bit",
       "3044"
       "0220" +
           repeat("7f", 32) + "0220" + repeat("7f", 32),
       {},
       repeat("7f", 32),
       repeat("7f", 32)},
      {"33 bytes with the sign zero",
       "3046"
       "022100" +
           ff32 + "022100" + ff32,
       {},
       ff32,
       ff32},
      {"n itself parses",
       "3026"
       "022100" +
           n32 + one,
       {},
       n32,
       "1"},
      {"values of mixed lengths",
       "300a"
       "02020080"
       "020400800001",
       {},
       "80",
       "800001"},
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
      {"negative 32-byte r",
       "3025"
       "0220" +
           ff32 + one,
       Errc::derNegativeInteger},
      {"zero padded r", "300702020001" + one, Errc::derLeadingZero},
      {"zero padded zero", "30070202000002" + std::string("0101"), Errc::derLeadingZero},
      {"doubly padded s", "3008" + one + "0203000080", Errc::derLeadingZero},
      {"33-byte r",
       "3026"
       "022101" +
           ff32 + one,
       Errc::derIntegerTooLarge},
      {"34 bytes with the sign zero",
       "3027"
       "02220080" +
           repeat("00", 32) + one,
       Errc::derIntegerTooLarge},
      {"byte after the sequence", "3006" + one + one + "00", Errc::derTrailingBytes},
      {"element after the integers", "3008" + one + one + "0500", Errc::derTrailingBytes},
      {"third integer", "3009" + one + one + one, Errc::derTrailingBytes},
  };
}

TEST(ECDSADer, TableOfEncodings) {
  for (const DerCase& c : derCases()) {
    SCOPED_TRACE(c.name);
    const Bytes in = fromHex(c.input);
    ECDSASignature sig = sentinel();
    const std::error_code ec = ECDSASignatureParseDER(sig, in);
    if (c.error) {
      EXPECT_EQ(ec, make_error_code(*c.error)) << ec.message();
      EXPECT_EQ(ec.message().rfind("invalid signature encoding: ", 0), 0u) << ec.message();
      EXPECT_EQ(sig.data, sentinel().data) << "a refused parse changed the record";
      continue;
    }
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(hex(rOf(sig)), hex(mpz_class(c.r, 16)));
    EXPECT_EQ(hex(sOf(sig)), hex(mpz_class(c.s, 16)));
    // What is accepted is exactly what the serializer writes.
    std::array<std::uint8_t, ECDSASignatureDERMaxSize> out{};
    const std::size_t length = ECDSASignatureSerializeDER(out, sig);
    EXPECT_EQ(toHex(std::span(out).first(length)), c.input);
  }
}

TEST(ECDSADer, SerializeWritesMinimalIntegersAndNothingWhenShort) {
  const mpz_class& n = scalarN();
  struct Case {
    mpz_class r, s;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, 0, "3006020100020100"},
      {1, 127, "300602010102017f"},
      {128, 255,
       "3008020200800202"
       "00ff"},
      {256, test::pow2(255),
       "3027020201000221"
       "0080" +
           repeat("00", 31)},
      {n - 1, test::pow2(256) - 1, "3046022100" + n32.substr(0, 62) + "40" + "022100" + ff32},
  };
  for (const Case& c : cases) {
    const ECDSASignature sig = signatureOf(c.r, c.s);
    std::array<std::uint8_t, 80> out{};
    const std::size_t length = ECDSASignatureSerializeDER(out, sig);
    EXPECT_EQ(toHex(std::span(out).first(length)), c.want);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(length), out.end(),
                            [](std::uint8_t b) { return b == 0; }));
    // One byte short: nothing.
    Bytes shortOut(length - 1, 0xEE);
    EXPECT_EQ(ECDSASignatureSerializeDER(shortOut, sig), 0u);
    EXPECT_TRUE(std::all_of(shortOut.begin(), shortOut.end(), [](std::uint8_t b) { return b == 0xEE; }));
    ECDSASignature back = sentinel();
    ASSERT_FALSE(ECDSASignatureParseDER(back, std::span(out).first(length)));
    EXPECT_EQ(back.data, sig.data);
  }
  EXPECT_EQ(ECDSASignatureSerializeDER(std::span<std::uint8_t>(), signatureOf(0, 0)), 0u);
}

TEST(ECDSANormalize, TurnsHighSIntoItsNegation) {
  const mpz_class& n = scalarN();
  struct Case {
    mpz_class s;
    bool changed;
  };
  const std::vector<Case> cases = {
      {0, false}, {1, false},     {(n - 1) / 2, false},         {(n + 1) / 2, true},    {n - 1, true},
      {n, false}, {n + 1, false}, {test::pow2(256) - 1, false}, {test::pow2(255), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("s " + hex(c.s));
    const ECDSASignature in = signatureOf(12345, c.s);
    ECDSASignature out = sentinel();
    EXPECT_EQ(ECDSASignatureNormalize(out, in), c.changed);
    EXPECT_EQ(hex(rOf(out)), hex(mpz_class(12345)));
    EXPECT_EQ(hex(sOf(out)), hex(c.changed ? mpz_class(n - c.s) : c.s));
    // In place gives the same.
    ECDSASignature inPlace = in;
    EXPECT_EQ(ECDSASignatureNormalize(inPlace, inPlace), c.changed);
    EXPECT_EQ(inPlace.data, out.data);
  }
}

}  // namespace
}  // namespace tarkel
