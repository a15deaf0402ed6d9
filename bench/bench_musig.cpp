// SPDX-License-Identifier: MIT
// MuSig2: key aggregation of 2, 16 and 256 keys, nonce generation, partial signing (with its check
// before release), partial verification and the sum of 16 partial signatures. Named BM_<operation>/tarkel
// so that bench/ratios.py sets them beside key derivation and BIP 340.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <tarkel/musig.hpp>
#include <tarkel/musig_internal.hpp>

namespace tarkel {
namespace {

// Times the MuSig2 operations on signer keys derived from small seeds. The key helpers feed both
// the aggregation benchmarks and TwoSigners, whose constructor takes a two-signer session as far
// as the point where a partial signature can be made. Signing and partial verification start from
// that state, and the sum of 16 borrows its session. Setup stays outside the timed loops, and a
// refusal found by the checks around them is reported with SkipWithError.
KeyPair pairOf(std::size_t seed) {
  std::array<std::uint8_t, 32> sk{};
  sk.fill(0x11);
  sk[30] = static_cast<std::uint8_t>(seed >> 8);
  sk[31] = static_cast<std::uint8_t>(seed);
  return *KeyPair::fromSecretKey(*SecretKey::fromBytes(sk));
}

MusigPublicKey compressedOf(const KeyPair& pair) {
  MusigPublicKey pk{};
  (void)ECPubkeySerialize(pk, pair.publicKey(), ECCompressed);
  return pk;
}

std::vector<MusigPublicKey> keysOf(std::size_t count) {
  std::vector<MusigPublicKey> keys;
  // Seeds start at 1, so keys[0] is the key of pairOf(1), on which TwoSigners and the index 0 in
  // the verifications depend.
  for (std::size_t i = 0; i < count; ++i) keys.push_back(compressedOf(pairOf(i + 1)));
  return keys;
}

void BenchmarkKeyAgg(benchmark::State& state, std::size_t count) {
  const std::vector<MusigPublicKey> keys = keysOf(count);
  MusigKeyAggCache cache;
  for (auto _ : state) benchmark::DoNotOptimize(MusigKeyAgg(cache, keys));
  // A true result means refusal. The call is repeated after the loop so that the time of an early
  // refusal is not reported as that of an aggregation.
  if (MusigKeyAgg(cache, keys)) state.SkipWithError("key aggregation refused");
}

// A session of two signers, the first of them ours, with its secret nonce kept as bytes so that each
// signing gets a fresh copy.
struct TwoSigners {
  KeyPair pair = pairOf(1);
  std::vector<MusigPublicKey> keys = keysOf(2);
  MusigKeyAggCache cache;
  MusigPublicNonce pubnonce;
  std::array<std::uint8_t, 225> nonceBytes{};
  MusigSession session;
  // Only the first byte is 7; the other 31 are zero.
  std::array<std::uint8_t, 32> message{7};

  TwoSigners() {
    (void)MusigKeyAgg(cache, keys);
    MusigSecretNonce secnonce, other;
    MusigPublicNonce otherPub;
    // inputs keeps a pointer to this key, so it needs a named object that outlives the nonce
    // generation.
    const SecretKey sk = *pair.secretKey();
    MusigNonceInputs inputs;
    inputs.secretKey = &sk;
    (void)MusigNonceGen(secnonce, pubnonce, keys[0], inputs);
    (void)MusigNonceGen(other, otherPub, keys[1]);
    // The bytes are saved because secnonce ends with this constructor. The second signer's secret
    // nonce is dropped, as only its public half enters the aggregate.
    const auto held = detail::MusigSecretNonceAccess::bytes(secnonce);
    std::copy(held.begin(), held.end(), nonceBytes.begin());
    const std::array<MusigPublicNonce, 2> nonces{pubnonce, otherPub};
    MusigAggregateNonce agg;
    (void)MusigNonceAgg(agg, nonces);
    (void)MusigSessionStart(session, agg, cache, message);
  }
};

void BenchmarkNonceGen(benchmark::State& state) {
  const KeyPair pair = pairOf(1);
  const SecretKey sk = *pair.secretKey();
  const MusigPublicKey pk = compressedOf(pair);
  const std::array<std::uint8_t, 32> aggpk{5}, message{6};
  MusigNonceInputs inputs;
  inputs.secretKey = &sk;
  inputs.aggregateKey = std::span<const std::uint8_t, 32>(aggpk);
  inputs.message = std::span<const std::uint8_t>(message);
  MusigSecretNonce secnonce;
  MusigPublicNonce pubnonce;
  for (auto _ : state) benchmark::DoNotOptimize(MusigNonceGen(secnonce, pubnonce, pk, inputs));
}

void BenchmarkPartialSign(benchmark::State& state) {
  const TwoSigners s;
  MusigPartialSignature psig;
  for (auto _ : state) {
    MusigSecretNonce secnonce;
    const auto held = detail::MusigSecretNonceAccess::bytes(secnonce);
    // held is a view of secnonce's own storage, so this fills the nonce that is then moved into
    // the signing. The copy is inside the timed loop. Key, nonce and session stay the same, so
    // each pass computes the same signature.
    std::copy(s.nonceBytes.begin(), s.nonceBytes.end(), held.begin());
    benchmark::DoNotOptimize(MusigPartialSign(psig, std::move(secnonce), s.pair, s.keys, s.session));
  }
  if (!MusigPartialSigVerify(psig, s.pubnonce, s.keys[0], s.session, 0))
    state.SkipWithError("does not verify");
}

void BenchmarkPartialVerify(benchmark::State& state) {
  const TwoSigners s;
  MusigSecretNonce secnonce;
  const auto held = detail::MusigSecretNonceAccess::bytes(secnonce);
  std::copy(s.nonceBytes.begin(), s.nonceBytes.end(), held.begin());
  MusigPartialSignature psig;
  // An error set before a range-for over state makes that loop run zero times, so no return is
  // needed.
  if (MusigPartialSign(psig, std::move(secnonce), s.pair, s.keys, s.session)) state.SkipWithError("refused");
  for (auto _ : state)
    benchmark::DoNotOptimize(MusigPartialSigVerify(psig, s.pubnonce, s.keys[0], s.session, 0));
}

void BenchmarkPartialSigAgg16(benchmark::State& state) {
  const TwoSigners s;
  std::vector<MusigPartialSignature> psigs(16);
  // Byte 31 runs from 1 to 16, so the inputs differ. No signer made them: the benchmark times the
  // summing, not a valid signature.
  for (std::size_t i = 0; i < psigs.size(); ++i) psigs[i].data[31] = static_cast<std::uint8_t>(i + 1);
  SchnorrSignature sig;
  for (auto _ : state) benchmark::DoNotOptimize(MusigPartialSigAgg(sig, psigs, s.session));
}

// The first 2 is only a case label and the second is the count passed on; Name then replaces the
// generated name.
BENCHMARK_CAPTURE(BenchmarkKeyAgg, 2, 2)->Name("BM_MusigKeyAgg2/tarkel");
BENCHMARK_CAPTURE(BenchmarkKeyAgg, 16, 16)->Name("BM_MusigKeyAgg16/tarkel");
BENCHMARK_CAPTURE(BenchmarkKeyAgg, 256, 256)->Name("BM_MusigKeyAgg256/tarkel");
BENCHMARK(BenchmarkNonceGen)->Name("BM_MusigNonceGen/tarkel");
BENCHMARK(BenchmarkPartialSign)->Name("BM_MusigPartialSign/tarkel");
BENCHMARK(BenchmarkPartialVerify)->Name("BM_MusigPartialVerify/tarkel");
BENCHMARK(BenchmarkPartialSigAgg16)->Name("BM_MusigPartialSigAgg16/tarkel");

}  // namespace
}  // namespace tarkel
