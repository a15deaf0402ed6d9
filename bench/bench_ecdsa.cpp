// SPDX-License-Identifier: MIT
// Timings of signature verification, the multi-scalar multiplication under it, the endomorphism split,
// the signature encodings, recoverable signing and key pair creation. The signature is a fixed one on a fixed
// digest, checked before timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <tarkel/context.hpp>
#include <tarkel/context_internal.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecdsa_internal.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>

#include "bench_peers.hpp"

namespace tarkel {
namespace {

// Each benchmark prepares its inputs before the timing loop, so only the operation under test is
// measured, and hands results to DoNotOptimize so that the calls are not dropped. Most also
// compare a result with a known answer outside the loop and report a mismatch through
// SkipWithError. The secret, digest and signature constants form one set: the key that benchKey
// derives from the secret must verify the signature over the digest, so changing one means
// changing the others. BenchmarkSignCheck uses the separate set in the bench namespace instead.
constexpr std::array<std::uint8_t, 32> benchSecret = {
    0x3A, 0x91, 0x5C, 0x27, 0xE4, 0x08, 0xB6, 0x4D, 0x71, 0xF2, 0x19, 0x8E, 0x05, 0xCB, 0x6A, 0xD3,
    0x42, 0x9F, 0x17, 0xE0, 0x8B, 0x36, 0xC5, 0x5E, 0xA4, 0x0D, 0x73, 0xFA, 0x21, 0x98, 0x6C, 0xB7};

// SHA-256 of "tarkel benchmark message", and a signature on it by benchSecret.
constexpr std::array<std::uint8_t, 32> benchDigest = {
    0x74, 0xE4, 0x3C, 0x86, 0x9C, 0x7B, 0x50, 0x4E, 0x47, 0xE1, 0x4D, 0x16, 0xBF, 0x3F, 0x4F, 0x81,
    0x1A, 0xBD, 0x90, 0x12, 0x58, 0x5D, 0xEA, 0xD7, 0xC1, 0xB5, 0xA0, 0x76, 0xFB, 0x2F, 0xAD, 0x35};
constexpr ECDSASignature benchSignature{
    {0xDC, 0x05, 0xB3, 0x14, 0xCC, 0x06, 0x09, 0xF3, 0xFB, 0xAF, 0x5F, 0x07, 0x97, 0xBA, 0xAA, 0xA4,
     0xDE, 0xDD, 0xA9, 0x8C, 0xCE, 0x8E, 0x16, 0xE3, 0xF6, 0xB3, 0xEF, 0x24, 0x44, 0x1E, 0xAA, 0x70,
     0x74, 0xD7, 0x08, 0x9A, 0x43, 0x61, 0xA7, 0x5D, 0xC0, 0x17, 0xF3, 0x45, 0x5F, 0x9C, 0xBC, 0xAA,
     0x72, 0x1D, 0x99, 0x04, 0xB0, 0x78, 0x0F, 0x7C, 0xE1, 0x19, 0x64, 0xB3, 0xF5, 0x81, 0x22, 0x5B}};

// Derives the key anew on each call, so callers keep it outside their timing loops.
PublicKey benchKey() {
  PublicKey key;
  (void)ECPubkeyCreate(key, std::span<const std::uint8_t>(benchSecret));
  return key;
}

void BenchmarkECDSAVerify(benchmark::State& state) {
  const PublicKey key = benchKey();
  // A refused signature could take a shorter path than an accepted one, so a failure here ends the
  // run before anything is timed.
  if (!ECDSAVerify(*ContextStatic, benchSignature, benchDigest, key)) {
    state.SkipWithError("the benchmark signature does not verify");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDSAVerify(*ContextStatic, benchSignature, benchDigest, key));
  }
}

void BenchmarkECDSASignatureParseDER(benchmark::State& state) {
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> der{};
  const std::size_t length = ECDSASignatureSerializeDER(der, benchSignature);
  // DER length depends on the values, since an integer with its top bit set takes an extra zero
  // byte. The parser therefore gets only the bytes written, not the whole buffer.
  const std::span<const std::uint8_t> input(der.data(), length);
  ECDSASignature sig;
  for (auto _ : state) {
    // Letting the pointer escape makes the compiler assume the bytes may have changed, so the
    // parse is repeated in every iteration.
    benchmark::DoNotOptimize(input.data());
    benchmark::DoNotOptimize(ECDSASignatureParseDER(sig, input));
    benchmark::DoNotOptimize(sig);
  }
  if (sig.data != benchSignature.data) state.SkipWithError("parse does not round-trip");
}

void BenchmarkECDSASignatureSerializeDER(benchmark::State& state) {
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> der{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDSASignatureSerializeDER(der, benchSignature));
    benchmark::DoNotOptimize(der);
  }
}

void BenchmarkEcmultVar(benchmark::State& state) {
  GroupElementAffine a;
  a.fromBytes(benchKey().data);
  // The two halves of the signature serve as fixed multipliers. They are not the ones verification
  // would derive, and the time is for this one pair, not a mean over many.
  Scalar na, ng;
  (void)na.setB32(std::span(benchSignature.data).first<32>());
  (void)ng.setB32(std::span(benchSignature.data).last<32>());
  GroupElementJacobian r;
  for (auto _ : state) {
    ecmultVar(r, a, na, ng);
    benchmark::DoNotOptimize(r);
  }
}

void BenchmarkScalarSplitLambda(benchmark::State& state) {
  Scalar k, k1, k2;
  (void)k.setB32(benchDigest);
  for (auto _ : state) {
    splitLambda(k1, k2, k);
    benchmark::DoNotOptimize(k1);
    benchmark::DoNotOptimize(k2);
    // Feeds the result back so that each split has a new input and must wait for the one before.
    // Only the lowest limb changes: the digest's leading byte, 0x74, stays in the top limb, which
    // keeps k below the group order.
    k.d[0] ^= k1.d[0];
  }
}

// The recoverable signature's r and s are those of the plain signature on the same digest.
void BenchmarkECDSASignRecoverable(benchmark::State& state) {
  const auto ctx = ContextCreate(ContextSign);
  const auto secret = SecretKey::fromBytes(benchSecret);
  ECDSASignature plain;
  (void)ECDSASign(*ctx, plain, benchDigest, *secret);
  ECDSARecoverableSignature sig;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDSASignRecoverable(*ctx, sig, benchDigest, *secret));
    benchmark::DoNotOptimize(sig);
  }
  // The range is the length of the plain signature, so whatever follows r and s in the recoverable
  // one is not compared.
  if (!std::equal(plain.data.begin(), plain.data.end(), sig.data.begin()))
    state.SkipWithError("wrong signature");
}

void BenchmarkKeyPairCreate(benchmark::State& state) {
  const auto secret = SecretKey::fromBytes(benchSecret);
  PublicKey key;
  for (auto _ : state) {
    // The pair lives for one iteration, so its destruction is timed along with its creation.
    const Result<KeyPair> pair = KeyPair::fromSecretKey(*secret);
    key = pair->publicKey();
    benchmark::DoNotOptimize(key);
  }
  if (key != benchKey()) state.SkipWithError("wrong key");
}

// The check that signing makes before release, alone: BM_Sign/tarkel less this is signing without it.
void BenchmarkSignCheck(benchmark::State& state) {
  const auto ctx = ContextCreate(ContextSign);
  const bench::Bytes64& sig = bench::benchSignature();
  // Index 64 is the first byte after the 64 of r and s.
  const std::uint64_t id = bench::benchRecoverableSignature()[64];
  const MessageDigest digest(bench::benchDigest);
  if (!detail::ecdsaSignatureChecks(*ctx->ecmultGenCtx, sig, id, digest, bench::benchSecretKey(),
                                    std::nullopt, 1)) {
    state.SkipWithError("the check refuses the benchmark signature");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::ecdsaSignatureChecks(*ctx->ecmultGenCtx, sig, id, digest,
                                                          bench::benchSecretKey(), std::nullopt, 1));
  }
}

BENCHMARK(BenchmarkECDSAVerify);
BENCHMARK(BenchmarkECDSASignatureParseDER);
BENCHMARK(BenchmarkECDSASignatureSerializeDER);
BENCHMARK(BenchmarkEcmultVar);
BENCHMARK(BenchmarkScalarSplitLambda);
BENCHMARK(BenchmarkECDSASignRecoverable);
BENCHMARK(BenchmarkKeyPairCreate);
BENCHMARK(BenchmarkSignCheck)->Name("BM_SignCheck/tarkel");

}  // namespace
}  // namespace tarkel
