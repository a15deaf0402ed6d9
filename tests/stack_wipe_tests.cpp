// SPDX-License-Identifier: MIT
// What the secret paths leave on the stack: each runs on a thread of its own stack (stack_scan.hpp),
// which is then searched for the secret itself and for the intermediates of its path, all computed apart
// from the call: the key, the nonce, the blinding factor of each multiplication with its square and cube,
// the Jacobian coordinates of the products, z^-1, z^-2, z^-3 and the scalar products of signing.

#include <gtest/gtest.h>
#include <tarkel.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tarkel/blinding.hpp>
#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult_common.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/hex.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/nonce.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/schnorr_internal.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/tweak.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/stack_scan.hpp"

namespace tarkel {
namespace {

using test::addForms;
using test::fieldP;
using test::mod;
using test::OwnStack;
using test::pow2;
using test::summary;
using test::Target;

// A uniform value in [1, n-1], as the scans draw their keys and tweaks: a value made of runs of equal
// bits (what TestRng::below draws half the time) can have limbs, 2^35 say, that the thread's own record
// or a zeroed stack holds for other reasons.
mpz_class uniformSecret(test::TestRng& rng) { return 1 + mod(rng.bits(256), test::scalarN() - 1); }

// The blinding factor b of a multiplication, b^2 and b^3, which it scales the point by.
void addBlindingForms(std::vector<Target>& targets, const FieldElement& b) {
  const mpz_class v = test::fieldValue(b);
  addForms(targets, "blinding", v);
  addForms(targets, "blinding^2", mod(v * v, fieldP()));
  addForms(targets, "blinding^3", mod(v * v * v, fieldP()));
}

// The halves of s split by the endomorphism, by absolute value: a negative one's high words are those
// of n, which any code holds.
void addSplitForms(std::vector<Target>& targets, const Scalar& s) {
  Scalar k1, k2;
  splitLambda(k1, k2, s);
  const auto magnitude = [](const Scalar& h) {
    const mpz_class v = test::scalarValue(h);
    return v < pow2(128) ? v : test::scalarN() - v;
  };
  addForms(targets, "|k1|", magnitude(k1));
  addForms(targets, "|k2|", magnitude(k2));
}

// A secret key, the words of its product kG with its blinding, and those of both the key and the product.
struct Secret {
  std::array<std::uint8_t, 32> bytes{};
  std::vector<Target> product;
  std::vector<Target> targets;

  explicit Secret(std::uint64_t seed) {
    test::TestRng rng(seed);
    const mpz_class key = uniformSecret(rng);
    bytes = test::toBytes32(key);
    Scalar s;
    (void)s.setB32Seckey(bytes);
    GroupElementJacobian kG;
    EcmultGen(kG, s);
    test::addJacobianForms(product, kG);
    FieldElement b;
    blindFromSecret(b, s);
    addBlindingForms(product, b);
    targets = product;
    addForms(targets, "key", key);
  }
};

TEST(StackWipe, KeyDerivationLeavesNoTraceOfTheKeyOrTheProductOnTheStack) {
  for (const std::uint64_t seed : {0x57A1u, 0x57A2u, 0x57A3u}) {
    const Secret secret(seed);
    PublicKey key;
    std::error_code ec;
    const OwnStack stack([&] { ec = ECPubkeyCreate(key, std::span<const std::uint8_t>(secret.bytes)); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);
    const std::vector<std::string> found = stack.find(secret.targets);
    test::report("ECPubkeyCreate", found, secret.targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// Generator multiplication on its own, as signing uses it: once the caller has cleared the product,
// nothing of it is left below the caller's frame either. The scalar is the caller's to wipe, with the
// stack below its own frame, as the public functions do.
TEST(StackWipe, GeneratorMultiplicationLeavesNothingOnceTheProductIsCleared) {
  const Secret secret(0x57A5);
  const OwnStack stack([&] {
    Scalar s;
    (void)s.setB32Seckey(secret.bytes);
    GroupElementJacobian product;
    EcmultGen(product, s);
    product.clear();
    s.clear();
  });
  ASSERT_GT(stack.used(), 0u);
  const std::vector<std::string> found = stack.find(secret.product);
  EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
}

// The check of a secret key releases its verdict and nothing else, for valid keys and for a key of n
// or more, which is as secret as any. The high half of such a key is all ones but for a bit, words that
// any code holds as masks, so the scan looks for its low half.
TEST(StackWipe, SecretKeyCheckLeavesNoTraceOfTheKeyOnTheStack) {
  test::TestRng rng(0x57C1);
  const mpz_class& n = test::scalarN();
  for (const mpz_class& key :
       {uniformSecret(rng), uniformSecret(rng), mpz_class(n + mod(rng.bits(256), pow2(256) - n))}) {
    const std::array<std::uint8_t, 32> bytes = test::toBytes32(key);
    std::vector<Target> targets;
    addForms(targets, "key", key < n ? key : mod(key, pow2(128)));
    bool valid = false;
    const OwnStack stack([&] { valid = ECSeckeyVerify(bytes).valid(); });
    EXPECT_EQ(valid, key < n);
    ASSERT_GT(stack.used(), 0u);
    const std::vector<std::string> found = stack.find(targets);
    test::report("ECSeckeyVerify", found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// A SecretKey made from bytes or drawn, and moved into a result that lies outside the scanned stack:
// every copy made on the way is gone. (The caller's own bytes are the caller's to wipe.)
TEST(StackWipe, SecretKeyFactoriesLeaveNoCopyOfTheKeyOnTheStack) {
  for (const bool drawn : {false, true}) {
    const Secret secret(0x57C2);
    test::Slot<Result<SecretKey>> made;
    const OwnStack stack([&] {
      made.emplace([&] { return drawn ? SecretKey::generate() : SecretKey::fromBytes(secret.bytes); });
    });
    ASSERT_TRUE(made.filled() && *made);
    ASSERT_GT(stack.used(), 0u);
    std::vector<Target> targets;
    addForms(targets, "key", test::fromBytes((*made)->bytes()));
    const std::vector<std::string> found = stack.find(targets);
    test::report(drawn ? "SecretKey::generate" : "SecretKey::fromBytes", found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// The 8-byte words of text from offset first on, count of them, as targets named name.
void addTextWords(std::vector<Target>& targets, const std::string& name, std::string_view text,
                  std::size_t first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + first + 8 * i, 8);
    targets.push_back({name + " " + std::to_string(i), word});
  }
}

// Hex of a secret, out and back, into buffers outside the scanned stack: neither the key's bytes nor its
// digits are left behind.
TEST(StackWipe, HexOfASecretLeavesNoTraceOfItOnTheStack) {
  test::TestRng rng(0x57C9);
  const mpz_class key = uniformSecret(rng);
  const std::array<std::uint8_t, 32> bytes = test::toBytes32(key);
  std::array<char, 64> text{};
  std::array<std::uint8_t, 32> back{};
  const OwnStack stack([&] {
    static_cast<void>(hexEncode(text, bytes));
    static_cast<void>(hexDecode(back, std::string_view(text.data(), text.size())));
  });
  ASSERT_EQ(back, bytes);
  ASSERT_GT(stack.used(), 0u);
  std::vector<Target> targets;
  addForms(targets, "key", key);
  addTextWords(targets, "digits", std::string_view(text.data(), text.size()), 0, 8);
  const std::vector<std::string> found = stack.find(targets);
  test::report("hexEncode, hexDecode", found, targets.size());
  EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
}

// A secret key file returned into a result outside the scanned stack: no copy of the key, nor of its
// base64 in the PEM forms, is left behind on the way.
TEST(StackWipe, ReturnedSecretKeyFilesLeaveNoCopyOnTheStack) {
  test::TestRng rng(0x57CA);
  const mpz_class value = uniformSecret(rng);
  const auto key = SecretKey::fromBytes(test::toBytes32(value));
  ASSERT_TRUE(key);
  using Export = Result<SecretKeyFile> (*)(const SecretKey&) noexcept;
  const struct {
    const char* name;
    Export write;
    std::size_t keyDigits;  // where a PEM's base64 holds the key alone; 0 for DER
    std::size_t words;
  } forms[] = {{"ECPrivateKey", ECSeckeyExportDER, 0, 0},
               {"EC PRIVATE KEY", ECSeckeyExportPEM, 31 + 11, 4},
               {"PrivateKeyInfo", ECSeckeyExportPKCS8DER, 0, 0},
               {"PRIVATE KEY", ECSeckeyExportPKCS8PEM, 28 + 45, 2}};
  for (const auto& f : forms) {
    test::Slot<Result<SecretKeyFile>> made;
    const OwnStack stack([&] { made.emplace([&] { return f.write(*key); }); });
    ASSERT_TRUE(made.filled() && *made) << f.name;
    ASSERT_GT(stack.used(), 0u);
    std::vector<Target> targets;
    addForms(targets, "key", value);
    addTextWords(targets, "base64", (*made)->text(), f.keyDigits, f.words);
    const std::vector<std::string> found = stack.find(targets);
    test::report(f.name, found, targets.size());
    EXPECT_TRUE(found.empty()) << f.name << " left on the stack: " << summary(found);
  }
}

// Key agreement: the secret, the halves of its split, the variable-base product, its z^-1 and z^-2 and
// the shared x are gone from the stack once ECDH has returned.
TEST(StackWipe, KeyAgreementLeavesNoTraceOfTheKeyOrTheProductOnTheStack) {
  for (const std::uint64_t seed : {0x57B1u, 0x57B2u}) {
    const Secret secret(seed);
    // A draw of its own: from the secret's seed the point's x would start with the secret's bits.
    test::TestRng rng(~seed);
    const test::CurvePoint p = test::randomCurvePoint(rng);
    PublicKey key;
    key.data = test::encode64(p);

    Scalar s;
    (void)s.setB32Seckey(secret.bytes);
    GroupElementJacobian product;
    ecmultConst(product, test::affineRecord(p), s);
    std::vector<Target> targets;
    addForms(targets, "key", test::scalarValue(s));
    test::addJacobianForms(targets, product);
    const mpz_class zi = test::invModP(test::fieldValue(product.z));
    addForms(targets, "x", mod(test::fieldValue(product.x) * zi * zi, fieldP()));
    addSplitForms(targets, s);
    FieldElement b;
    blindForPoint(b, test::affineRecord(p), s);
    addBlindingForms(targets, b);

    const SecretKey seckey = *SecretKey::fromBytes(secret.bytes);
    SharedSecret out;
    std::error_code ec;
    const OwnStack stack([&] { ec = ECDH(out, key, seckey); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);
    const std::vector<std::string> found = stack.find(targets);
    test::report("ECDH", found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// The other forms of key agreement: the secret, its product with the other point (the point itself,
// or its negation, which decoding an encoding may give), the shared x and y and the halves of the split
// are gone once each form has returned; a key pair's encoding leaves nothing of the key or of kG's
// Jacobian form (its affine x is the public key the encoding carries).
TEST(StackWipe, KeyAgreementFormsLeaveNoTraceOfTheKeyOrTheProductOnTheStack) {
  const Secret secret(0x57C1);
  test::TestRng rng(~0x57C1u);
  const test::CurvePoint p = test::randomCurvePoint(rng);
  PublicKey key;
  key.data = test::encode64(p);
  std::array<std::uint8_t, 32> randomness{};
  randomness.fill(0x3C);
  EllSwiftPublicKey theirs, ours;
  ASSERT_FALSE(EllSwiftEncode(theirs, key, randomness));
  const SecretKey seckey = *SecretKey::fromBytes(secret.bytes);
  ASSERT_FALSE(EllSwiftCreate(ours, seckey, randomness));

  Scalar s;
  (void)s.setB32Seckey(secret.bytes);
  std::vector<Target> targets;
  addForms(targets, "key", test::scalarValue(s));
  for (const test::CurvePoint& point : {p, test::curveNeg(p)}) {
    GroupElementJacobian product;
    ecmultConst(product, test::affineRecord(point), s);
    test::addJacobianForms(targets, product);
  }
  const test::CurvePoint shared = test::curveMul(test::scalarValue(s), p);
  addForms(targets, "x", shared.x);
  addForms(targets, "y", shared.y);
  addForms(targets, "-y", mod(-shared.y, fieldP()));
  addSplitForms(targets, s);

  const struct {
    const char* name;
    std::function<std::error_code()> run;
    const std::vector<Target>& targets;
  } forms[] = {
      {"ECDHPoint",
       [&] {
         SharedPoint out;
         return ECDHPoint(out, key, seckey);
       },
       targets},
      {"ECDHHashed",
       [&] {
         SharedHash out;
         return ECDHHashed(out, key, seckey);
       },
       targets},
      {"EllSwiftECDHXOnly",
       [&] {
         SharedSecret out;
         return EllSwiftECDHXOnly(out, theirs, seckey);
       },
       targets},
      {"EllSwiftECDH",
       [&] {
         SharedSecret out;
         return EllSwiftECDH(out, theirs, ours, seckey, EllSwiftRole::responder);
       },
       targets},
      {"EllSwiftCreate",
       [&] {
         EllSwiftPublicKey out;
         return EllSwiftCreate(out, seckey, randomness);
       },
       secret.targets},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    std::error_code ec;
    const OwnStack stack([&] { ec = form.run(); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);
    const std::vector<std::string> found = stack.find(form.targets);
    test::report(form.name, found, form.targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// The words that signing with the key x must not leave behind: the key, the extra entropy, the nonce k,
// k^-1, r*x, e + r*x, the blinding from the nonce stream with its powers and the Jacobian coordinates of
// kG with the powers of z^-1, for the signature whose r opens rs.
std::vector<Target> signingTargets(const mpz_class& x, const std::array<std::uint8_t, 32>& digest,
                                   std::optional<std::span<const std::uint8_t, 32>> extra,
                                   std::span<const std::uint8_t> rs) {
  const mpz_class& n = test::scalarN();
  const std::array<std::uint8_t, 32> key = test::toBytes32(x);
  Scalar kScalar;
  NonceGenerator nonces(key, digest, extra);
  nonces.next(kScalar);
  std::array<std::uint8_t, 32> blindBytes;
  nonces.extraBlock(blindBytes);
  FieldElement b;
  blindFromBytes(b, blindBytes);
  const mpz_class k = test::scalarValue(kScalar);
  const mpz_class r = test::fromBytes(rs.first<32>());
  const mpz_class e = mod(test::fromBytes(digest), n);
  std::vector<Target> targets;
  addForms(targets, "key", x);
  if (extra) addForms(targets, "extra entropy", test::fromBytes(*extra));
  addForms(targets, "k", k);
  addForms(targets, "k^-1", test::invModN(k));
  addForms(targets, "r*x", mod(r * x, n));
  addForms(targets, "e+r*x", mod(e + r * x, n));
  addBlindingForms(targets, b);
  GroupElementJacobian big;
  ecmultGenOver(big, kScalar, engineField(), b);
  test::addJacobianForms(targets, big);
  return targets;
}

// Signing, for the key, the extra entropy, the nonce k, k^-1, r*x, e + r*x and the Jacobian coordinates
// of kG with the powers of z^-1. s is public in both of its forms.
TEST(StackWipe, SigningLeavesNoTraceOfTheKeyOrTheNonceOnTheStack) {
  for (const std::uint64_t seed : {0x57B1u, 0x57B2u, 0x57B3u}) {
    test::TestRng rng(seed);
    const mpz_class x = uniformSecret(rng);
    const std::array<std::uint8_t, 32> key = test::toBytes32(x), digest = test::toBytes32(rng.bits(256));
    const mpz_class entropy = rng.bits(256);
    const std::array<std::uint8_t, 32> entropyBytes = test::toBytes32(entropy);
    std::optional<std::span<const std::uint8_t, 32>> extra;
    if (seed == 0x57B3u) extra.emplace(entropyBytes);
    const SecretKey seckey = *SecretKey::fromBytes(key);
    const auto ctx = ContextCreate(ContextSign);
    ECDSASignature sig;
    std::error_code ec;
    const OwnStack stack([&] {
      ec = extra ? ECDSASign(*ctx, sig, digest, seckey, *extra) : ECDSASign(*ctx, sig, digest, seckey);
    });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);

    const std::vector<Target> targets = signingTargets(x, digest, extra, sig.data);
    const std::vector<std::string> found = stack.find(targets);
    test::report("ECDSASign", found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// Leaves kG, its affine form, its blinding and the scalar in a frame that nobody wipes, below 32 KB of
// padding: what runs as a thread ends (much of it in a sanitizing build) overwrites the stack it leaves from
// the top.
[[gnu::noinline]] void leaveProductOnTheStack(const std::array<std::uint8_t, 32>& key, int depth = 0) {
  if (depth == 0) {
    volatile unsigned char padding[32 * 1024];
    padding[0] = 0;
    leaveProductOnTheStack(key, 1);
    __asm__ __volatile__("" : : "r"(padding) : "memory");
    return;
  }
  Scalar s;
  (void)s.setB32Seckey(key);
  FieldElement b;
  blindFromSecret(b, s);
  GroupElementJacobian product;
  ecmultGenOver(product, s, engineField(), b);
  GroupElementAffine point;
  point.setGEJ(product);
  __asm__ __volatile__("" : : "r"(&s), "r"(&b), "r"(&product), "r"(&point) : "memory");
}

// The scan's own control: a key, a blinding and a product that nobody wipes are found.
TEST(StackWipe, ScanFindsAKeyAndAProductLeftOnTheStack) {
  const Secret secret(0x57A4);
  const OwnStack stack([&] { leaveProductOnTheStack(secret.bytes); });
  const std::vector<std::string> found = stack.find(secret.targets);
  const auto has = [&](const std::string& prefix) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("key ")) << summary(found);
  EXPECT_TRUE(has("blinding ")) << summary(found);
  EXPECT_TRUE(has("z ")) << summary(found);
}

// The secret tweaks: the key, the tweak and the tweaked key, and for the product its 512 bits before
// the reduction, are gone from the stack once they have returned; the new key is made in place outside
// it.
TEST(StackWipe, SecretTweaksLeaveNoTraceOfTheKeyOrTheTweakOnTheStack) {
  test::TestRng rng(0x57D1);
  for (const std::string op : {"ECSeckeyNegate", "ECSeckeyTweakAdd", "ECSeckeyTweakMul"}) {
    const mpz_class x = uniformSecret(rng), t = uniformSecret(rng);
    const SecretKey key = *SecretKey::fromBytes(test::toBytes32(x));
    const std::array<std::uint8_t, 32> tweak = test::toBytes32(t);
    test::Slot<Result<SecretKey>> tweaked;
    const OwnStack stack([&] {
      tweaked.emplace([&] {
        return op == "ECSeckeyNegate"     ? ECSeckeyNegate(key)
               : op == "ECSeckeyTweakAdd" ? ECSeckeyTweakAdd(key, tweak)
                                          : ECSeckeyTweakMul(key, tweak);
      });
    });
    ASSERT_TRUE(tweaked.filled() && *tweaked) << (*tweaked).error().message();
    ASSERT_GT(stack.used(), 0u);
    std::vector<Target> targets;
    addForms(targets, "key", x);
    addForms(targets, "tweaked key", test::fromBytes((*tweaked)->bytes()));
    if (op != "ECSeckeyNegate") addForms(targets, "tweak", t);
    if (op == "ECSeckeyTweakMul") {
      addForms(targets, "product low", mod(x * t, pow2(256)));
      addForms(targets, "product high", (x * t) >> 256);
    }
    const std::vector<std::string> found = stack.find(targets);
    test::report(op.c_str(), found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// BIP 340 signing from a key pair made outside the scan: the key d' and its even form d, the auxiliary
// randomness, t = bytes(d) xor hash_aux(aux), the nonce k' and its even form k, e*d, the blinding from the
// nonce hash with its powers, and the Jacobian coordinates of k'G with the powers of z^-1. R and s are
// public.
TEST(StackWipe, SchnorrSigningLeavesNoTraceOfTheKeyOrTheNonceOnTheStack) {
  const mpz_class& n = test::scalarN();
  for (const std::uint64_t seed : {0x57C1u, 0x57C2u, 0x57C3u}) {
    test::TestRng rng(seed);
    const mpz_class dPrime = uniformSecret(rng), aux = rng.bits(256);
    const std::array<std::uint8_t, 32> auxBytes = test::toBytes32(aux);
    const std::vector<std::uint8_t> message(static_cast<std::size_t>(rng.word() % 80), 0x3C);
    const KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(test::toBytes32(dPrime)));
    const auto ctx = ContextCreate(ContextSign);
    SchnorrSignature sig;
    std::error_code ec;
    const OwnStack stack([&] { ec = SchnorrSign(*ctx, sig, message, pair, auxBytes); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);

    const mpz_class d = pair.oddY() ? mpz_class(n - dPrime) : dPrime;
    const auto hashOf = [&](bip340::Tag tag, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                            std::span<const std::uint8_t> c) {
      bip340::TaggedHash hash(tag);
      hash.update(a);
      hash.update(b);
      hash.update(c);
      std::array<std::uint8_t, 32> out;
      hash.finalize(out);
      return test::fromBytes(out);
    };
    const PublicKey pub = pair.publicKey();
    const auto px = std::span(pub.data).first<32>();
    const mpz_class t = hashOf(bip340::Tag::aux, auxBytes, {}, {}) ^ d;
    const mpz_class kPrime = mod(hashOf(bip340::Tag::nonce, test::toBytes32(t), px, message), n);
    std::array<std::uint8_t, 32> nonceBytes, blindBytes;
    bip340::nonceAndBlind(nonceBytes, blindBytes, test::toBytes32(t), px, message);
    ASSERT_EQ(test::fromBytes(nonceBytes) % n, kPrime);
    FieldElement b;
    blindFromBytes(b, blindBytes);
    const mpz_class e = mod(hashOf(bip340::Tag::challenge, std::span(sig.data).first<32>(), px, message), n);
    const mpz_class k = mod(test::fromBytes(std::span(sig.data).last<32>()) - e * d, n);
    std::vector<Target> targets;
    addForms(targets, "key", dPrime);
    addForms(targets, "even key", d);
    addForms(targets, "aux", aux);
    addForms(targets, "t", t);
    addForms(targets, "k'", kPrime);
    addForms(targets, "k", k);
    addForms(targets, "e*d", mod(e * d, n));
    addBlindingForms(targets, b);
    GroupElementJacobian big;
    ecmultGenOver(big, test::scalarFromMpz(kPrime), engineField(), b);
    test::addJacobianForms(targets, big);
    const std::vector<std::string> found = stack.find(targets);
    test::report("SchnorrSign", found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// Recoverable signing shares signing's path and leaves as little.
TEST(StackWipe, RecoverableSigningLeavesNoTraceOfTheKeyOrTheNonceOnTheStack) {
  test::TestRng rng(0x57D2);
  const mpz_class x = uniformSecret(rng);
  const std::array<std::uint8_t, 32> digest = test::toBytes32(rng.bits(256));
  const SecretKey key = *SecretKey::fromBytes(test::toBytes32(x));
  const auto ctx = ContextCreate(ContextSign);
  ECDSARecoverableSignature sig;
  std::error_code ec;
  const OwnStack stack([&] { ec = ECDSASignRecoverable(*ctx, sig, digest, key); });
  ASSERT_FALSE(ec);
  ASSERT_GT(stack.used(), 0u);
  const std::vector<Target> targets = signingTargets(x, digest, std::nullopt, sig.data);
  const std::vector<std::string> found = stack.find(targets);
  test::report("ECDSASignRecoverable", found, targets.size());
  EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
}

// The C interface: its copies of the caller's secret key (as a SecretKey), of the tweak, of the secret it
// writes (the tweaked key, the shared x, the key read from a file) and of the file itself are gone from
// the stack once each function has returned; the outputs lie outside it.
TEST(StackWipe, CInterfaceLeavesNoCopyOfTheSecretOnTheStack) {
  test::TestRng rng(0x57E1);
  const test::CurvePoint p = test::randomCurvePoint(rng);
  tarkel_pubkey pubkey;
  const std::array<std::uint8_t, 64> point = test::encode64(p);
  std::copy(point.begin(), point.end(), pubkey.data);
  for (const std::string op : {"tarkel_seckey_tweak_add", "tarkel_ecdh", "tarkel_seckey_import"}) {
    const mpz_class x = uniformSecret(rng), t = uniformSecret(rng);
    const std::array<std::uint8_t, 32> key = test::toBytes32(x), tweak = test::toBytes32(t);
    std::array<std::uint8_t, ECSeckeyDERSize> file{};
    std::size_t written = 0;
    ASSERT_FALSE(ECSeckeyExportDER(file, written, key));
    std::array<std::uint8_t, 32> out{};
    int status = -1;
    const OwnStack stack([&] {
      status = op == "tarkel_seckey_tweak_add" ? tarkel_seckey_tweak_add(out.data(), key.data(), tweak.data())
               : op == "tarkel_ecdh"           ? tarkel_ecdh(out.data(), &pubkey, key.data())
                                               : tarkel_seckey_import(out.data(), file.data(), written);
    });
    ASSERT_EQ(status, 0) << tarkel_error_message(status);
    ASSERT_GT(stack.used(), 0u);
    std::vector<Target> targets;
    addForms(targets, "key", x);
    addForms(targets, "output", test::fromBytes(out));
    if (op == "tarkel_seckey_tweak_add") addForms(targets, "tweak", t);
    const std::vector<std::string> found = stack.find(targets);
    test::report(op.c_str(), found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

}  // namespace
}  // namespace tarkel
