// SPDX-License-Identifier: MIT
// The types of the public interface at run time: verdicts that read the right way round, results that
// refuse to give a value they do not hold, the checked conversions into MessageDigest and SecretKey,
// secrets that wipe themselves, and constant-time equality that never reads past its inputs. The
// misuses that must not compile are in misuse_snippet.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/wipe.hpp>

#include "support/bytes.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::Bytes;
using test::Bytes32;

// Secrets move and wipe; they are never copied, and only the factories make a key.
static_assert(!std::is_copy_constructible_v<SecretKey> && !std::is_copy_assignable_v<SecretKey>);
static_assert(std::is_nothrow_move_constructible_v<SecretKey> &&
              std::is_nothrow_move_assignable_v<SecretKey>);
static_assert(!std::is_default_constructible_v<SecretKey>);
static_assert(!std::is_copy_constructible_v<SharedSecret> &&
              std::is_nothrow_move_constructible_v<SharedSecret>);
static_assert(!std::is_convertible_v<Verdict, std::error_code> &&
              !std::is_convertible_v<std::error_code, Verdict>);
static_assert(!std::is_convertible_v<Verdict, bool> && std::is_constructible_v<bool, Verdict>);
static_assert(!std::is_convertible_v<ContextFlags, std::uint64_t> &&
              !std::is_convertible_v<std::uint64_t, ContextFlags>);
static_assert(ECPubkeyCompressedSize == 33 && ECPubkeyUncompressedSize == 65 &&
              ECDSASignatureCompactSize == 64 && ECDSASignatureDERMaxSize == 72 && ECSeckeySize == 32 &&
              MessageDigestSize == 32 && SharedSecretSize == 32);

// A valid signature and the same with one bit of s flipped, by a key that the reference derives.
struct Signed {
  PublicKey key;
  Bytes32 digest;
  ECDSASignature valid, forged;
};

Signed signedFixture() {
  const mpz_class x("0x1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988");
  Signed s{test::keyOf(test::curveMul(x, test::curveG())), test::toBytes32(mpz_class(0xD16E57)), {}, {}};
  const auto ctx = ContextCreate(ContextSign);
  EXPECT_FALSE(ECDSASign(*ctx, s.valid, s.digest, test::secretKeyOf(x)));
  s.forged = s.valid;
  s.forged.data[63] ^= 1;
  return s;
}

// `if (ECDSAVerify(...)) accept();` accepts the valid signature only, and the reason for a no stays
// with its message; `while (ECSeckeyVerify(secret))` loops exactly while the key is valid.
TEST(Verdict, ReadsAsWritten) {
  const Signed s = signedFixture();
  int accepted = 0;
  if (ECDSAVerify(*ContextStatic, s.valid, s.digest, s.key)) ++accepted;
  if (ECDSAVerify(*ContextStatic, s.forged, s.digest, s.key)) accepted += 10;
  EXPECT_EQ(accepted, 1);

  const Verdict no = ECDSAVerify(*ContextStatic, s.forged, s.digest, s.key);
  EXPECT_FALSE(no.valid());
  EXPECT_EQ(no.error(), Errc::invalidSignature);
  EXPECT_EQ(no.error().message(), "invalid signature");
  const Verdict yes = ECDSAVerify(*ContextStatic, s.valid, s.digest, s.key);
  EXPECT_TRUE(yes.valid());
  EXPECT_FALSE(yes.error());

  // Two valid keys, then 0.
  const std::vector<Bytes32> draws = {test::toBytes32(1), test::toBytes32(test::scalarN() - 1), Bytes32{}};
  std::size_t at = 0;
  while (ECSeckeyVerify(draws[at])) ++at;
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(ECSeckeyVerify(draws[at]).error().message(), "invalid private key");
}

TEST(Result, GivesOnlyTheValueItHolds) {
  const Result<MessageDigest> refused = MessageDigest::fromBytes(Bytes(31));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), Errc::digestLength);
  EXPECT_THROW(static_cast<void>(*refused), FatalError);
  EXPECT_THROW(static_cast<void>(refused->bytes()), FatalError);
  Result<SecretKey> noKey = SecretKey::fromBytes(Bytes32{});
  EXPECT_THROW(static_cast<void>(*std::move(noKey)), FatalError);

  const Bytes32 bytes = test::toBytes32(mpz_class(0xD16E57));
  const Result<MessageDigest> held = MessageDigest::fromBytes(bytes);
  ASSERT_TRUE(held);
  EXPECT_FALSE(held.error());
  EXPECT_TRUE(std::ranges::equal(held->bytes(), bytes));
}

// Bytes of a length known only at run time become a digest or a key through the checked conversion,
// which takes 32 bytes and nothing else.
TEST(CheckedConversions, TakeExactly32Bytes) {
  for (const std::size_t length : {0, 1, 31, 32, 33, 64}) {
    SCOPED_TRACE(length);
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    const Result<MessageDigest> digest = MessageDigest::fromBytes(bytes);
    const Result<SecretKey> key = SecretKey::fromBytes(bytes);
    EXPECT_EQ(static_cast<bool>(digest), length == 32);
    EXPECT_EQ(static_cast<bool>(key), length == 32);
    if (length == 32) {
      EXPECT_TRUE(std::ranges::equal(digest->bytes(), bytes));
      EXPECT_TRUE(std::ranges::equal(key->bytes(), bytes));
    } else {
      EXPECT_EQ(digest.error().message(), "digest must be 32 bytes");
      EXPECT_EQ(key.error().message(), "private key must be 32 bytes");
    }
  }
  // What a digest is made of at compile time: an array, a span of 32, a C array.
  const Bytes32 array = test::toBytes32(mpz_class(7));
  std::uint8_t cArray[32] = {};
  cArray[31] = 7;
  EXPECT_TRUE(MessageDigest(array) == MessageDigest(std::span(array)));
  EXPECT_TRUE(MessageDigest(array) == MessageDigest(cArray));
}

TEST(SecretKey, GenerateGivesValidDistinctKeys) {
  const Result<SecretKey> a = SecretKey::generate(), b = SecretKey::generate();
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_TRUE(ECSeckeyVerify(a->bytes()));
  EXPECT_TRUE(ECSeckeyVerify(b->bytes()));
  EXPECT_FALSE(*a == *b);
  PublicKey pa, pb;
  ASSERT_FALSE(ECPubkeyCreate(pa, *a));
  ASSERT_FALSE(ECPubkeyCreate(pb, *b));
  EXPECT_NE(pa, pb);
}

// The constant-time == of keys against the bytes they hold: equal, and differing in the first or the
// last byte only.
TEST(SecretKey, EqualityIsThatOfTheBytes) {
  const mpz_class x("0x8000000000000000000000000000000000000000000000000000000000000001");
  const SecretKey key = test::secretKeyOf(x);
  EXPECT_TRUE(key == test::secretKeyOf(x));
  EXPECT_FALSE(key == test::secretKeyOf(x + 2));
  EXPECT_FALSE(key == test::secretKeyOf(x - test::pow2(255) + test::pow2(254)));
  EXPECT_TRUE(key != test::secretKeyOf(1));
}

// The bytes a secret leaves where it lived once destroyed, and in what it was moved from.
template <class Secret>
void expectWipedWhenDestroyedAndMovedFrom(Secret (*make)()) {
  alignas(Secret) std::array<std::uint8_t, sizeof(Secret)> storage;
  storage.fill(0xEE);
  Secret* held = new (storage.data()) Secret(make());
  ASSERT_TRUE(std::ranges::any_of(storage, [](std::uint8_t b) { return b != 0; }));
  held->~Secret();
  // The bytes outlive the object: read them as memory the compiler knows nothing of (g++ for s390x
  // otherwise takes them for uninitialized).
  __asm__ __volatile__("" : : "r"(storage.data()) : "memory");
  EXPECT_TRUE(std::ranges::all_of(storage, [](std::uint8_t b) { return b == 0; })) << "destroyed";

  Secret from = make();
  const Secret to = std::move(from);
  EXPECT_TRUE(std::ranges::all_of(from.bytes(), [](std::uint8_t b) { return b == 0; })) << "moved from";
  EXPECT_TRUE(std::ranges::any_of(to.bytes(), [](std::uint8_t b) { return b != 0; }));

  Secret assigned = make(), source = make();
  const std::vector<std::uint8_t> before(source.bytes().begin(), source.bytes().end());
  assigned = std::move(source);
  EXPECT_TRUE(std::ranges::equal(assigned.bytes(), before));
  EXPECT_TRUE(std::ranges::all_of(source.bytes(), [](std::uint8_t b) { return b == 0; })) << "assigned from";
  Secret& self = assigned;
  assigned = std::move(self);
  EXPECT_TRUE(std::ranges::equal(assigned.bytes(), before)) << "moved into itself";
}

TEST(SecretTypes, WipedWhenDestroyedAndMovedFrom) {
  expectWipedWhenDestroyedAndMovedFrom<SecretKey>(+[] { return *SecretKey::generate(); });
  expectWipedWhenDestroyedAndMovedFrom<SharedSecret>(+[] {
    SharedSecret shared;
    EXPECT_FALSE(ECDH(shared, test::keyOf(test::curveG()), *SecretKey::generate()));
    return shared;
  });
}

// A moved-from key holds zeros, which no function takes for a key.
TEST(SecretKey, MovedFromIsRefused) {
  SecretKey key = test::secretKeyOf(5);
  const SecretKey taker = std::move(key);
  PublicKey pub = test::sentinelKey();
  EXPECT_EQ(ECPubkeyCreate(pub, key), Errc::invalidPrivateKey);
  EXPECT_EQ(pub.data, test::sentinelKey().data);
  ASSERT_FALSE(ECPubkeyCreate(pub, taker));
  EXPECT_EQ(pub.data, test::keyOf(test::curveMul(5, test::curveG())).data);
}

// Inputs on the heap at their exact sizes, so that AddressSanitizer reports any read past an end.
TEST(CtEqual, ComparesLengthsAndBytesWithoutReadingPastAnEnd) {
  struct Case {
    Bytes a, b;
    bool equal;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}, true},
      {{}, {}, true},
      {{9, 2, 3}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2, 9}, false},
      {{1, 2, 3, 4}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2, 3, 4}, false},
      {{}, {0}, false},
      {{0}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::hex(c.a) + " and " + test::hex(c.b));
    const auto a = std::make_unique<std::uint8_t[]>(c.a.size()),
               b = std::make_unique<std::uint8_t[]>(c.b.size());
    std::ranges::copy(c.a, a.get());
    std::ranges::copy(c.b, b.get());
    EXPECT_EQ(ctEqual({a.get(), c.a.size()}, {b.get(), c.b.size()}), c.equal);
  }
}

TEST(Memclear, ZeroesTheSpanAndNothingElse) {
  std::array<std::uint8_t, 48> buffer;
  buffer.fill(0xA5);
  memclear(std::span(buffer).subspan(8, 32));
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], i >= 8 && i < 40 ? 0 : 0xA5) << i;
  }
}

}  // namespace
}  // namespace tarkel
