// SPDX-License-Identifier: MIT
// What the secret path leaves on the stack. ECPubkeyCreate runs on a thread whose stack is a zeroed
// buffer of the test's own; after the thread has ended, the buffer is scanned for the words of the
// product's Jacobian coordinates, of z^-1, z^-2 and z^-3, all computed apart on the main thread, in
// each form the arithmetic holds them: 52-bit limbs, 64-bit words and signed 62-bit limbs.

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/nonce.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::fieldP;
using test::mod;
using test::pow2;

struct Target {
  std::string name;
  std::uint64_t word;
};

// The words of v in the three forms; words below 2^32 are left out, as a zeroed stack holds many.
void addForms(std::vector<Target>& targets, const std::string& name, const mpz_class& v) {
  const auto add = [&](const std::string& form, unsigned width, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const mpz_class limb = mod(v >> (width * i), pow2(width));
      if (limb < pow2(32)) continue;
      targets.push_back({name + " " + form + " " + std::to_string(i), test::toWords<1>(limb)[0]});
    }
  };
  add("limb52", 52, 5);
  add("word64", 64, 4);
  add("limb62", 62, 5);
}

// Runs f on a thread whose whole stack is a zeroed buffer, and returns that buffer.
class OwnStack {
 public:
  static constexpr std::size_t size = std::size_t{1} << 20;

  explicit OwnStack(const std::function<void()>& f)
      : buffer_(static_cast<std::uint64_t*>(std::aligned_alloc(4096, size))) {
    if (!buffer_) throw std::bad_alloc();
    std::memset(buffer_.get(), 0, size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstack(&attr, buffer_.get(), size) != 0)
      throw std::runtime_error("pthread_attr_setstack");
    pthread_t thread;
    auto fn = f;
    if (pthread_create(&thread, &attr, &OwnStack::run, &fn) != 0) throw std::runtime_error("pthread_create");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }

  // The names of the targets found in the buffer, one entry per word found.
  [[nodiscard]] std::vector<std::string> find(const std::vector<Target>& targets) const {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < size / 8; ++i) {
      for (const Target& t : targets) {
        if (buffer_.get()[i] == t.word) found.push_back(t.name);
      }
    }
    return found;
  }

  // Words the thread wrote at all: a run that never touched the buffer would prove nothing.
  [[nodiscard]] std::size_t used() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size / 8; ++i) n += buffer_.get()[i] != 0;
    return n;
  }

 private:
  static void* run(void* f) {
    (*static_cast<std::function<void()>*>(f))();
    return nullptr;
  }

  struct Free {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint64_t, Free> buffer_;
};

// The secret, the words its product leaves, and a report of what a scan found.
struct Secret {
  std::array<std::uint8_t, 32> bytes{};
  std::vector<Target> targets;

  explicit Secret(std::uint64_t seed) {
    test::TestRng rng(seed);
    bytes = test::toBytes32(1 + rng.below(test::scalarN() - 1));
    Scalar s;
    (void)s.setB32Seckey(bytes);
    GroupElementJacobian product;
    EcmultGen(product, s);
    const mpz_class z = test::fieldValue(product.z);
    const mpz_class zi = test::invModP(z);
    addForms(targets, "z", z);
    addForms(targets, "z^-1", zi);
    addForms(targets, "z^-2", mod(zi * zi, fieldP()));
    addForms(targets, "z^-3", mod(zi * zi * zi, fieldP()));
    addForms(targets, "X", test::fieldValue(product.x));
    addForms(targets, "Y", test::fieldValue(product.y));
  }
};

std::string summary(const std::vector<std::string>& found) {
  std::string s;
  for (const std::string& name : found) s += (s.empty() ? "" : ", ") + name;
  return s.empty() ? "nothing" : s;
}

TEST(StackWipe, KeyDerivationLeavesNoTraceOfTheProductOnTheStack) {
  for (const std::uint64_t seed : {0x57A1u, 0x57A2u, 0x57A3u}) {
    const Secret secret(seed);
    PublicKey key;
    std::error_code ec;
    const OwnStack stack([&] { ec = ECPubkeyCreate(key, secret.bytes); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);
    const std::vector<std::string> found = stack.find(secret.targets);
    const std::set<std::string> distinct(found.begin(), found.end());
    std::printf("stack scan after ECPubkeyCreate: %zu of %zu words found, %zu copies\n", distinct.size(),
                secret.targets.size(), found.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// Generator multiplication on its own, as signing uses it: once the caller has cleared the product,
// nothing of it is left below the caller's frame either.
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
  const std::vector<std::string> found = stack.find(secret.targets);
  EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
}

// Key agreement: the secret, the halves of its split, the variable-base product, its z^-1 and z^-2 and
// the shared x are gone from the stack once ECDH has returned.
TEST(StackWipe, KeyAgreementLeavesNoTraceOfTheProductOnTheStack) {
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
    const mpz_class z = test::fieldValue(product.z);
    const mpz_class zi = test::invModP(z);
    std::vector<Target> targets;
    addForms(targets, "X", test::fieldValue(product.x));
    addForms(targets, "Y", test::fieldValue(product.y));
    addForms(targets, "z", z);
    addForms(targets, "z^-1", zi);
    addForms(targets, "z^-2", mod(zi * zi, fieldP()));
    addForms(targets, "x", mod(test::fieldValue(product.x) * zi * zi, fieldP()));
    Scalar k1, k2;
    Scalar::splitLambda(k1, k2, s);
    addForms(targets, "k", test::scalarValue(s));
    // The halves by absolute value: a negative one's high words are those of n, which any code holds.
    const auto magnitude = [](const Scalar& h) {
      const mpz_class v = test::scalarValue(h);
      return v < pow2(128) ? v : test::scalarN() - v;
    };
    addForms(targets, "|k1|", magnitude(k1));
    addForms(targets, "|k2|", magnitude(k2));

    const SecretKey seckey = *SecretKey::fromBytes(secret.bytes);
    SharedSecret out;
    std::error_code ec;
    const OwnStack stack([&] { ec = ECDH(out, key, seckey); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);
    const std::vector<std::string> found = stack.find(targets);
    std::printf("stack scan after ECDH: %zu copies of %zu words found\n", found.size(), targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

// The scan's own control: a product that nobody wipes is found.
TEST(StackWipe, ScanFindsAProductLeftOnTheStack) {
  const Secret secret(0x57A4);
  const OwnStack stack([&] {
    Scalar s;
    (void)s.setB32Seckey(secret.bytes);
    GroupElementJacobian product;
    EcmultGen(product, s);
    GroupElementAffine point;
    point.setGEJ(product);
  });
  const std::vector<std::string> found = stack.find(secret.targets);
  EXPECT_FALSE(found.empty());
}

}  // namespace
}  // namespace tarkel

namespace tarkel {
namespace {

// Signing, scanned the same way for the key, the nonce k, k^-1, r*x, e + r*x and the Jacobian
// coordinates of kG with z^-1, all computed apart from the call. s is public in both of its forms.
TEST(StackWipe, SigningLeavesNoTraceOfTheKeyOrTheNonceOnTheStack) {
  const mpz_class& n = test::scalarN();
  for (const std::uint64_t seed : {0x57B1u, 0x57B2u}) {
    test::TestRng rng(seed);
    const mpz_class x = 1 + rng.below(n - 1);
    const std::array<std::uint8_t, 32> key = test::toBytes32(x), digest = test::toBytes32(rng.bits(256));
    const SecretKey seckey = *SecretKey::fromBytes(key);
    const auto ctx = ContextCreate(ContextSign);
    ECDSASignature sig;
    std::error_code ec;
    const OwnStack stack([&] { ec = ECDSASign(*ctx, sig, digest, seckey); });
    ASSERT_FALSE(ec);
    ASSERT_GT(stack.used(), 0u);

    Scalar kScalar;
    NonceGenerator(key, digest, std::nullopt).next(kScalar);
    const mpz_class k = test::scalarValue(kScalar);
    const mpz_class r = test::fromBytes(std::span(sig.data).first<32>());
    const mpz_class e = mod(test::fromBytes(digest), n);
    mpz_class kInv;
    mpz_invert(kInv.get_mpz_t(), k.get_mpz_t(), n.get_mpz_t());
    std::vector<Target> targets;
    addForms(targets, "x", x);
    addForms(targets, "k", k);
    addForms(targets, "k^-1", kInv);
    addForms(targets, "r*x", mod(r * x, n));
    addForms(targets, "e+r*x", mod(e + r * x, n));
    GroupElementJacobian big;
    EcmultGen(big, kScalar);
    const mpz_class z = test::fieldValue(big.z);
    addForms(targets, "z", z);
    addForms(targets, "z^-1", test::invModP(z));
    addForms(targets, "X", test::fieldValue(big.x));
    addForms(targets, "Y", test::fieldValue(big.y));
    const std::vector<std::string> found = stack.find(targets);
    const std::set<std::string> distinct(found.begin(), found.end());
    std::printf("stack scan after ECDSASign: %zu of %zu words found, %zu copies\n", distinct.size(),
                targets.size(), found.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

}  // namespace
}  // namespace tarkel
