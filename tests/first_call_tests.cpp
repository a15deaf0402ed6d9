// SPDX-License-Identifier: MIT
// The first secret call of a process, scanned as stack_wipe_tests.cpp scans the others. Run with lazy
// binding and LD_BIND_NOT=1, so that every call through the PLT, the first one and each after it, goes
// through the dynamic linker's resolver, which saves the vector and argument registers on the stack
// below the caller. Each case makes its one call before anything else of the library has run; the words
// to look for are computed after it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tarkel/ct.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/nonce.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/stack_scan.hpp"

namespace tarkel {
namespace {

using test::addForms;
using test::OwnStack;
using test::summary;
using test::Target;

constexpr std::uint64_t keySeed = 0xF1C5;

mpz_class secretKey() {
  test::TestRng rng(keySeed);
  return 1 + rng.below(test::scalarN() - 1);
}

void expectNothingFound(const char* label, const OwnStack& stack, const std::vector<Target>& targets) {
  ASSERT_GT(stack.used(), 0u);
  const std::vector<std::string> found = stack.find(targets);
  test::report(label, found, targets.size());
  EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
}

TEST(FirstCall, KeyDerivationLeavesNoTraceOfTheKeyOrTheProduct) {
  const std::array<std::uint8_t, 32> key = test::toBytes32(secretKey());
  PublicKey pubkey;
  int result = -1;  // no std::error_code before the call: its constructor is a call through the PLT
  const OwnStack stack([&] { result = ECPubkeyCreate(pubkey, std::span<const std::uint8_t>(key)).value(); });
  ASSERT_EQ(result, 0);

  std::vector<Target> targets;
  addForms(targets, "key", secretKey());
  Scalar s;
  (void)s.setB32Seckey(key);
  GroupElementJacobian product;
  EcmultGen(product, s);
  test::addJacobianForms(targets, product);
  expectNothingFound("the first ECPubkeyCreate", stack, targets);
}

TEST(FirstCall, SecretKeyCheckLeavesNoTraceOfTheKey) {
  const std::array<std::uint8_t, 32> key = test::toBytes32(secretKey());
  int result = -1;
  const OwnStack stack([&] { result = ECSeckeyVerify(key).error().value(); });
  ASSERT_EQ(result, 0);
  std::vector<Target> targets;
  addForms(targets, "key", secretKey());
  expectNothingFound("the first ECSeckeyVerify", stack, targets);
}

TEST(FirstCall, SigningLeavesNoTraceOfTheKeyOrTheNonce) {
  const std::array<std::uint8_t, 32> key = test::toBytes32(secretKey());
  const std::array<std::uint8_t, 32> digest = test::toBytes32(test::TestRng(~keySeed).bits(256));
  const auto ctx = ContextCreate(ContextSign);
  ECDSASignature sig;
  int result = -1;
  test::Slot<Result<SecretKey>> seckey;  // outside the scanned stack, where the key is made
  const OwnStack stack([&] {
    seckey.emplace([&] { return SecretKey::fromBytes(key); });
    result = ECDSASign(*ctx, sig, digest, **seckey).value();
  });
  ASSERT_EQ(result, 0);

  std::vector<Target> targets;
  addForms(targets, "key", secretKey());
  Scalar k;
  NonceGenerator(key, digest, std::nullopt).next(k);
  addForms(targets, "k", test::scalarValue(k));
  GroupElementJacobian product;
  EcmultGen(product, k);
  test::addJacobianForms(targets, product);
  expectNothingFound("the first ECDSASign", stack, targets);
}

TEST(FirstCall, KeyAgreementLeavesNoTraceOfTheKeyOrTheProduct) {
  const std::array<std::uint8_t, 32> key = test::toBytes32(secretKey());
  test::TestRng rng(~keySeed);
  const test::CurvePoint p = test::randomCurvePoint(rng);
  PublicKey pubkey;
  pubkey.data = test::encode64(p);
  SharedSecret out;
  int result = -1;
  test::Slot<Result<SecretKey>> seckey;  // outside the scanned stack, where the key is made
  const OwnStack stack([&] {
    seckey.emplace([&] { return SecretKey::fromBytes(key); });
    result = ECDH(out, pubkey, **seckey).value();
  });
  ASSERT_EQ(result, 0);

  std::vector<Target> targets;
  addForms(targets, "key", secretKey());
  addForms(targets, "x", test::fromBytes(out.bytes()));
  Scalar s;
  (void)s.setB32Seckey(key);
  GroupElementJacobian product;
  ecmultConst(product, test::affineRecord(p), s);
  test::addJacobianForms(targets, product);
  expectNothingFound("the first ECDH", stack, targets);
}

// The control: a secret left in the vector registers is written to the stack by the resolver of the
// next call through the PLT, below a wipe that clears only memory (here a memset of that call), and
// found; wipeStack clears the registers as well, so after it the same call leaves nothing.
const std::uint64_t plantedWord = 0x5EC2E75EC2E7F1C5;
std::size_t wipeLength = 16 * 1024;  // not a constant, so that the memset stays a call

// The registers planted are those that the resolver saves on each processor: x86-64 xmm0-15, aarch64
// q0-q7 (all of v0-v7, v16-v31 planted), s390x f0-f7 and, with the vector facility, v24-v31 (v16-v31
// planted). Elsewhere there is no control.
#if defined(__x86_64__) || defined(__aarch64__) || defined(__s390x__)
constexpr bool plantingControl = true;
#else
constexpr bool plantingControl = false;
#endif

[[gnu::noinline]] void plantInVectorRegisters() {
  const volatile std::uint64_t* word = &plantedWord;
#if defined(__x86_64__)
  __asm__ __volatile__(
      "movq %0, %%xmm0\n\t"
      "punpcklqdq %%xmm0, %%xmm0\n\t"
      "movdqa %%xmm0, %%xmm1\n\tmovdqa %%xmm0, %%xmm2\n\tmovdqa %%xmm0, %%xmm3\n\t"
      "movdqa %%xmm0, %%xmm4\n\tmovdqa %%xmm0, %%xmm5\n\tmovdqa %%xmm0, %%xmm6\n\tmovdqa %%xmm0, %%xmm7\n\t"
      "movdqa %%xmm0, %%xmm8\n\tmovdqa %%xmm0, %%xmm9\n\tmovdqa %%xmm0, %%xmm10\n\tmovdqa %%xmm0, %%xmm11\n\t"
      "movdqa %%xmm0, %%xmm12\n\tmovdqa %%xmm0, %%xmm13\n\tmovdqa %%xmm0, %%xmm14\n\tmovdqa %%xmm0, %%xmm15"
      :
      : "m"(*word)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15");
#elif defined(__aarch64__)
  __asm__ __volatile__(
      "ld1r {v0.2d}, %0\n\t"
      "mov v1.16b, v0.16b\n\tmov v2.16b, v0.16b\n\tmov v3.16b, v0.16b\n\tmov v4.16b, v0.16b\n\t"
      "mov v5.16b, v0.16b\n\tmov v6.16b, v0.16b\n\tmov v7.16b, v0.16b\n\tmov v16.16b, v0.16b\n\t"
      "mov v17.16b, v0.16b\n\tmov v18.16b, v0.16b\n\tmov v19.16b, v0.16b\n\tmov v20.16b, v0.16b\n\t"
      "mov v21.16b, v0.16b\n\tmov v22.16b, v0.16b\n\tmov v23.16b, v0.16b\n\tmov v24.16b, v0.16b\n\t"
      "mov v25.16b, v0.16b\n\tmov v26.16b, v0.16b\n\tmov v27.16b, v0.16b\n\tmov v28.16b, v0.16b\n\t"
      "mov v29.16b, v0.16b\n\tmov v30.16b, v0.16b\n\tmov v31.16b, v0.16b"
      :
      : "Q"(*word)
      : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v18", "v19", "v20", "v21", "v22",
        "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31");
#elif defined(__s390x__)
  __asm__ __volatile__(
      "ld %%f0, %0\n\tldr %%f1, %%f0\n\tldr %%f2, %%f0\n\tldr %%f3, %%f0\n\tldr %%f4, %%f0\n\t"
      "ldr %%f5, %%f0\n\tldr %%f6, %%f0\n\tldr %%f7, %%f0"
      :
      : "R"(*word)
      : "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7");
  if (s390xVectorFacility) {
    __asm__ __volatile__(
        ".machine push\n\t.machine z13\n\t"
        "vlrepg %%v16, %0\n\tvlr %%v17, %%v16\n\tvlr %%v18, %%v16\n\tvlr %%v19, %%v16\n\t"
        "vlr %%v20, %%v16\n\tvlr %%v21, %%v16\n\tvlr %%v22, %%v16\n\tvlr %%v23, %%v16\n\t"
        "vlr %%v24, %%v16\n\tvlr %%v25, %%v16\n\tvlr %%v26, %%v16\n\tvlr %%v27, %%v16\n\t"
        "vlr %%v28, %%v16\n\tvlr %%v29, %%v16\n\tvlr %%v30, %%v16\n\tvlr %%v31, %%v16\n\t"
        ".machine pop"
        :
        : "R"(*word)
        : "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29",
          "v30", "v31");
  }
#else
  (void)word;
#endif
}

[[gnu::noinline]] void wipeByMemset() {
  unsigned char buf[64 * 1024];
  std::memset(buf, 0, wipeLength);
  __asm__ __volatile__("" : : "r"(buf) : "memory");
}

TEST(FirstCall, ControlFindsARegisterThatTheResolverSaved) {
  // Only with LD_BIND_NOT does the memset, called before, go through the resolver again.
  if (std::getenv("LD_BIND_NOT") == nullptr) GTEST_SKIP() << "needs LD_BIND_NOT=1, as ctest sets it";
  if (!plantingControl) GTEST_SKIP() << "no register-planting control for this processor";
  const std::vector<Target> targets{{"planted", plantedWord}};
  const OwnStack plain([] {
    plantInVectorRegisters();
    wipeByMemset();
  });
  EXPECT_FALSE(plain.find(targets).empty()) << "the resolver left no copy of the planted register";

  const OwnStack mended([] {
    plantInVectorRegisters();
    wipeStack();
    wipeByMemset();
  });
  expectNothingFound("a planted register and wipeStack", mended, targets);
}

}  // namespace
}  // namespace tarkel
