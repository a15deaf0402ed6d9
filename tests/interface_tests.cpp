// SPDX-License-Identifier: MIT
// The forms of the interface that return their outputs or check a length at run time: hex against the
// standard library's reading of digits and OpenSSL's hex, the checked forms of fixed-length inputs, the
// encodings returned as arrays, and the recovered key as a Result.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/hex.hpp>
#include <tarkel/musig.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/tweak.hpp>

#include "support/bytes.hpp"

#ifdef TARKEL_HAVE_OPENSSL
#include <openssl/crypto.h>
#endif

namespace tarkel {
namespace {

using test::Bytes;
using test::fromHex;

// The generator, compressed and uncompressed (SEC 2).
constexpr std::string_view generatorX = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
constexpr std::string_view generatorY = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

std::string lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return s;
}

// ---- Hex

// Every pair of characters decodes as std::from_chars reads it in base 16, or is refused when it does
// not read both characters as digits (from_chars also takes a sign, which hex has not).
TEST(Hex, EveryPairOfCharactersAgainstFromChars) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char text[2] = {static_cast<char>(a), static_cast<char>(b)};
      unsigned value = 0;
      const auto [end, err] = std::from_chars(text, text + 2, value, 16);
      const bool digits = err == std::errc{} && end == text + 2 && text[0] != '-' && text[0] != '+';
      std::array<std::uint8_t, 1> out{0xAA};
      const std::error_code ec = hexDecode(out, std::string_view(text, 2));
      if (digits) {
        ASSERT_FALSE(ec) << a << " " << b;
        ASSERT_EQ(out[0], value) << a << " " << b;
      } else {
        ASSERT_EQ(ec, Errc::hexInvalidDigit) << a << " " << b;
        ASSERT_EQ(out[0], 0) << "a refused text left bytes behind";
      }
    }
  }
}

// Every byte encodes as two lowercase digits, and reads back from either case.
TEST(Hex, EveryByteEncodesAndReadsBack) {
  for (int v = 0; v < 256; ++v) {
    const std::array<std::uint8_t, 1> byte{static_cast<std::uint8_t>(v)};
    std::array<char, 3> want{};
    std::to_chars(want.data(), want.data() + want.size(), v + 0x100,
                  16);  // "1xy": the leading 1 keeps the zero
    const std::string text = hexEncode(byte);
    ASSERT_EQ(text, std::string_view(want.data() + 1, 2));
    std::string upper = text;
    for (char& c : upper) c = (c >= 'a' && c <= 'f') ? char(c - 32) : c;
    for (const std::string& t : {text, upper}) {
      const auto back = hexDecode(t);
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, Bytes(byte.begin(), byte.end()));
    }
  }
}

// Lengths, the order of the refusals, and buffers left zeroed on every refusal.
TEST(Hex, Refusals) {
  const struct {
    std::string_view text;
    std::size_t outSize;
    Errc want;
  } cases[] = {
      {"a", 0, Errc::hexOddLength},
      {"abc", 1, Errc::hexOddLength},
      {"zzz", 1, Errc::hexOddLength},    // odd length is found before a bad digit
      {"zz", 2, Errc::hexOutputLength},  // and a wrong output before a bad digit
      {"00", 0, Errc::hexOutputLength},
      {"0000", 1, Errc::hexOutputLength},
      {"0g", 1, Errc::hexInvalidDigit},
      {"g0", 1, Errc::hexInvalidDigit},
      {"0x00", 2, Errc::hexInvalidDigit},
      {"00 0", 2, Errc::hexInvalidDigit},
      {"ff\xff"
       "f",
       2, Errc::hexInvalidDigit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::vector<std::uint8_t> out(c.outSize, 0xAA);
    EXPECT_EQ(hexDecode(out, c.text), c.want);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
    if (c.want != Errc::hexOutputLength) {
      EXPECT_EQ(hexDecode(c.text).error(), c.want);
    }
  }
  const std::array<std::uint8_t, 2> bytes{1, 2};
  std::array<char, 3> text{'x', 'x', 'x'};
  EXPECT_EQ(hexEncode(text, bytes), Errc::hexOutputLength);
  EXPECT_EQ(std::string_view(text.data(), 3), "xxx");
  EXPECT_EQ(hexEncode(std::span<const std::uint8_t>{}), "");
  const auto empty = hexDecode("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

#ifdef TARKEL_HAVE_OPENSSL
// Random buffers of many lengths, encoded and decoded as OpenSSL does (its digits are uppercase).
TEST(Hex, RandomBuffersAgainstOpenSSL) {
  std::mt19937_64 rng(7);
  for (std::size_t length = 1; length < 200; length += 7) {
    const Bytes bytes = test::randomBytes(rng, length);
    std::vector<char> theirs(2 * length + 1);
    std::size_t theirLength = 0;
    ASSERT_EQ(OPENSSL_buf2hexstr_ex(theirs.data(), theirs.size(), &theirLength, bytes.data(), length, '\0'),
              1);
    const std::string text = hexEncode(bytes);
    EXPECT_EQ(text, lowercase(std::string(theirs.data())));

    std::vector<std::uint8_t> back(length);
    std::size_t backLength = 0;
    ASSERT_EQ(OPENSSL_hexstr2buf_ex(back.data(), back.size(), &backLength, theirs.data(), '\0'), 1);
    const auto ours = hexDecode(std::string_view(theirs.data(), 2 * length));
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, back);
    EXPECT_EQ(*ours, bytes);
  }
}
#endif

// ---- Checked forms of the fixed-length inputs

TEST(CheckedForms, LengthsAndBorrowing) {
  using Check = std::function<std::error_code(std::span<const std::uint8_t>, const std::uint8_t*&)>;
  // Each form: the span it gives must be the caller's own bytes.
  const auto form = [](auto fromBytes) -> Check {
    return [fromBytes](std::span<const std::uint8_t> bytes, const std::uint8_t*& at) {
      const auto r = fromBytes(bytes);
      if (!r) return r.error();
      at = r->data();
      return std::error_code{};
    };
  };
  const struct {
    const char* name;
    Check check;
    Errc wrongLength;
  } forms[] = {
      {"tweak", form(ECTweakFromBytes), Errc::tweakLength},
      {"extra entropy", form(ECDSAExtraEntropyFromBytes), Errc::extraEntropyLength},
      {"auxiliary randomness", form(SchnorrAuxFromBytes), Errc::auxRandLength},
      {"ElligatorSwift randomness", form(EllSwiftRandomnessFromBytes), Errc::randomnessLength},
      {"MuSig2 rand", form(MusigRandFromBytes), Errc::randomnessLength},
  };
  const Bytes bytes(64, 0x5A);
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    for (const std::size_t length : {0, 1, 31, 33, 64}) {
      const std::uint8_t* at = nullptr;
      EXPECT_EQ(f.check(std::span(bytes).first(length), at), f.wrongLength) << length;
    }
    const std::uint8_t* at = nullptr;
    EXPECT_FALSE(f.check(std::span(bytes).subspan(3, 32), at));
    EXPECT_EQ(at, bytes.data() + 3);
  }
}

// A tweak of run-time length does what the same bytes do as an array: the key 1 plus 2 is 3.
TEST(CheckedForms, TweakFromAVector) {
  std::vector<std::uint8_t> one(32), two(32), three(32);
  one[31] = 1;
  two[31] = 2;
  three[31] = 3;
  const auto key = SecretKey::fromBytes(one);
  ASSERT_TRUE(key);
  const auto tweak = ECTweakFromBytes(two);
  ASSERT_TRUE(tweak);
  const auto sum = ECSeckeyTweakAdd(*key, *tweak);
  ASSERT_TRUE(sum);
  EXPECT_EQ(Bytes(sum->bytes().begin(), sum->bytes().end()), three);
}

// ---- Encodings returned as arrays

TEST(ReturnedEncodings, PublicKeys) {
  std::array<std::uint8_t, 32> one{};
  one[31] = 1;
  PublicKey g;
  ASSERT_FALSE(ECPubkeyCreate(g, *SecretKey::fromBytes(one)));
  const auto compressed = ECPubkeySerializeCompressed(g);
  ASSERT_TRUE(compressed);
  EXPECT_EQ(test::hex(*compressed), "02" + std::string(generatorX));
  const auto uncompressed = ECPubkeySerializeUncompressed(g);
  ASSERT_TRUE(uncompressed);
  EXPECT_EQ(test::hex(*uncompressed), "04" + std::string(generatorX) + std::string(generatorY));
  EXPECT_EQ(ECPubkeySerializeCompressed(PublicKey{}).error(), Errc::pubkeyInfinity);
  EXPECT_EQ(ECPubkeySerializeUncompressed(PublicKey{}).error(), Errc::pubkeyInfinity);
}

// DER of the shortest and longest signatures, and of a high bit that needs a leading zero.
TEST(ReturnedEncodings, Signatures) {
  const auto signature = [](std::string_view r, std::string_view s) {
    ECDSASignature sig;
    const Bytes rs = fromHex(std::string(r) + std::string(s));
    std::copy(rs.begin(), rs.end(), sig.data.begin());
    return sig;
  };
  const std::string zeros(62, '0');
  const struct {
    const char* name;
    ECDSASignature sig;
    std::string_view der;
  } cases[] = {
      {"r = s = 1", signature(zeros + "01", zeros + "01"), "3006020101020101"},
      {"r with its high bit", signature("80" + zeros, zeros + "02"),
       "3026022100800000000000000000000000000000000000000000000000000000000000000002010"
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ECDSASignatureDER der = ECDSASignatureSerializeDER(c.sig);
    EXPECT_EQ(test::hex(der.bytes()), c.der);
    const auto compact = ECDSASignatureSerializeCompact(c.sig);
    EXPECT_EQ(compact, c.sig.data);
  }
  const ECDSASignatureDER longest = ECDSASignatureSerializeDER(signature("ff" + zeros, "ff" + zeros));
  EXPECT_EQ(longest.size, ECDSASignatureDERMaxSize);

  ECDSARecoverableSignature rsig;
  rsig.data[64] = 4;
  EXPECT_EQ(ECDSARecoverableSignatureSerializeCompact(rsig).error(), Errc::recoveryIdRange);
  rsig.data[64] = 3;
  rsig.data[0] = 9;
  const auto wire = ECDSARecoverableSignatureSerializeCompact(rsig);
  ASSERT_TRUE(wire);
  EXPECT_EQ(*wire, rsig.data);
}

// The recovered key of a signature by the key 1 is G; the refusals are those of the form that writes.
TEST(ReturnedEncodings, RecoveredKey) {
  const auto ctx = ContextCreate(ContextSign | ContextVerify);
  std::array<std::uint8_t, 32> one{}, digest{};
  one[31] = 1;
  digest.fill(0x42);
  ECDSARecoverableSignature sig;
  ASSERT_FALSE(ECDSASignRecoverable(*ctx, sig, digest, *SecretKey::fromBytes(one)));
  const Result<PublicKey> key = ECDSARecover(*ctx, sig, digest);
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_EQ(test::hex(*ECPubkeySerializeCompressed(*key)), "02" + std::string(generatorX));

  ECDSARecoverableSignature bad = sig;
  bad.data[64] = 5;
  PublicKey out;
  EXPECT_EQ(ECDSARecover(*ctx, bad, digest).error(), Errc::recoveryIdRange);
  EXPECT_EQ(ECDSARecover(*ctx, out, bad, digest), Errc::recoveryIdRange);
  const auto signOnly = ContextCreate(ContextSign);
  EXPECT_EQ(ECDSARecover(*signOnly, bad, digest).error(), Errc::contextCannotVerify);
}

// Inputs wrong in several ways at once give the refusal that the headers name first.
TEST(ErrorOrder, FirstRefusalOfSeveral) {
  const auto verifyOnly = ContextCreate(ContextVerify);
  const auto signOnly = ContextCreate(ContextSign);
  SecretKey gone = std::move(*SecretKey::generate());
  const SecretKey taken = std::move(gone);
  std::array<std::uint8_t, 32> tooLarge{};
  tooLarge.fill(0xFF);
  const std::array<std::uint8_t, 32> digest{};
  ECDSARecoverableSignature badIdZeroR;  // id above 3 and r = 0
  badIdZeroR.data[64] = 7;
  PublicKey out;
  SharedSecret shared;
  const struct {
    const char* name;
    std::error_code got;
    Errc want;
  } cases[] = {
      {"secret tweak: moved-from key, tweak of n or more", ECSeckeyTweakAdd(gone, tooLarge).error(),
       Errc::invalidPrivateKey},
      {"public tweak: key at infinity, tweak of n or more", ECPubkeyTweakAdd(out, PublicKey{}, tooLarge),
       Errc::pubkeyInfinity},
      {"verify: no capability, key at infinity",
       ECDSAVerify(*signOnly, ECDSASignature{}, digest, PublicKey{}).error(), Errc::contextCannotVerify},
      {"verify: key at infinity, r = s = 0",
       ECDSAVerify(*verifyOnly, ECDSASignature{}, digest, PublicKey{}).error(), Errc::pubkeyInfinity},
      {"sign: no capability, moved-from key",
       [&] {
         ECDSASignature sig;
         return ECDSASign(*verifyOnly, sig, digest, gone);
       }(),
       Errc::contextCannotSign},
      {"recover: id above 3, r = 0", ECDSARecover(*verifyOnly, badIdZeroR, digest).error(),
       Errc::recoveryIdRange},
      {"ECDH: key at infinity, moved-from secret", ECDH(shared, PublicKey{}, gone), Errc::pubkeyInfinity},
      {"hex: odd length, bad digits", hexDecode("zzz").error(), Errc::hexOddLength},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tarkel
