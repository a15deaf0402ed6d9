// SPDX-License-Identifier: MIT
// What MuSig2's secret paths leave on the stack: nonce generation and partial signing run on a thread of
// their own stack (support/stack_scan.hpp), which is then searched for the key, the randomness, the
// nonces and the products of signing, each computed apart from the call with GMP.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <tarkel/blinding.hpp>
#include <tarkel/cpu_features.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/musig.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/schnorr_internal.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/stack_scan.hpp"

namespace tarkel {
namespace {

using test::addForms;
using test::mod;
using test::OwnStack;
using test::summary;
using test::Target;

mpz_class uniformSecret(test::TestRng& rng) { return 1 + mod(rng.bits(256), test::scalarN() - 1); }

MusigPublicKey compressedOf(const KeyPair& pair) {
  MusigPublicKey pk{};
  EXPECT_EQ(ECPubkeySerialize(pk, pair.publicKey(), ECCompressed), 33u);
  return pk;
}

// The nonce hash of NonceGen with the secret key and nothing else optional, finished with the byte i:
// k_i for i = 0, 1 and the blindings of their multiplications for 2, 3.
std::array<std::uint8_t, 32> nonceHash(const mpz_class& mixed, const MusigPublicKey& pk, std::uint8_t i) {
  bip340::TaggedHash hash(bip340::Tag::musigNonce);
  hash.update(test::toBytes32(mixed));
  const std::array<std::uint8_t, 1> pkLength{33};
  hash.update(pkLength);
  hash.update(pk);
  const std::array<std::uint8_t, 6> tail{0, 0, 0, 0, 0, 0};  // no aggregate key, no message, no extra
  hash.update(tail);
  hash.update(std::span(&i, 1));
  std::array<std::uint8_t, 32> out;
  hash.finalize(out);
  return out;
}

// The blinding and the Jacobian coordinates of k*G as NonceGen computes it.
void addProductForms(std::vector<Target>& targets, const mpz_class& k,
                     const std::array<std::uint8_t, 32>& blind) {
  FieldElement b;
  blindFromBytes(b, blind);
  const mpz_class v = test::fieldValue(b);
  addForms(targets, "blinding", v);
  addForms(targets, "blinding^2", mod(v * v, test::fieldP()));
  addForms(targets, "blinding^3", mod(v * v * v, test::fieldP()));
  GroupElementJacobian product;
  ecmultGenOver(product, test::scalarFromMpz(k), engineField(), b);
  test::addJacobianForms(targets, product);
}

TEST(MusigStackWipe, NonceGenerationAndPartialSigningLeaveNoTraceOfTheKeyOrTheNonces) {
  const mpz_class& n = test::scalarN();
  for (const std::uint64_t seed : {0x3271u, 0x3272u, 0x3273u}) {
    test::TestRng rng(seed);
    const mpz_class dPrime = uniformSecret(rng), rand = rng.bits(256);
    const auto randBytes = test::toBytes32(rand);
    const SecretKey sk = *SecretKey::fromBytes(test::toBytes32(dPrime));
    const KeyPair pair = *KeyPair::fromSecretKey(sk);
    const KeyPair other = *KeyPair::fromSecretKey(*SecretKey::fromBytes(test::toBytes32(uniformSecret(rng))));
    const std::vector<MusigPublicKey> keys{compressedOf(pair), compressedOf(other)};

    MusigSecretNonce secnonce;
    MusigPublicNonce pubnonce;
    MusigNonceInputs inputs;
    inputs.secretKey = &sk;
    MusigError fault;
    const OwnStack nonceStack([&] {
      fault =
          MusigNonceGen(secnonce, pubnonce, keys[0], inputs, std::span<const std::uint8_t, 32>(randBytes));
    });
    ASSERT_FALSE(fault);
    ASSERT_GT(nonceStack.used(), 0u);

    bip340::TaggedHash aux(bip340::Tag::musigAux);
    aux.update(randBytes);
    std::array<std::uint8_t, 32> auxHash;
    aux.finalize(auxHash);
    const mpz_class mixed = test::fromBytes(auxHash) ^ dPrime;
    const mpz_class k1 = mod(test::fromBytes(nonceHash(mixed, keys[0], 0)), n);
    const mpz_class k2 = mod(test::fromBytes(nonceHash(mixed, keys[0], 1)), n);
    // The nonces sought are those NonceGen made: their points are the public nonce's.
    ASSERT_EQ(test::curveMul(k1, test::curveG()).x, test::fromBytes(std::span(pubnonce.data).subspan(1, 32)));
    ASSERT_EQ(test::curveMul(k2, test::curveG()).x,
              test::fromBytes(std::span(pubnonce.data).subspan(34, 32)));
    std::vector<Target> nonceTargets;
    addForms(nonceTargets, "key", dPrime);
    addForms(nonceTargets, "rand", rand);
    addForms(nonceTargets, "sk xor hash_aux(rand)", mixed);
    addForms(nonceTargets, "k1", k1);
    addForms(nonceTargets, "k2", k2);
    addProductForms(nonceTargets, k1, nonceHash(mixed, keys[0], 2));
    addProductForms(nonceTargets, k2, nonceHash(mixed, keys[0], 3));
    const std::vector<std::string> nonceFound = nonceStack.find(nonceTargets);
    test::report("MusigNonceGen", nonceFound, nonceTargets.size());
    EXPECT_TRUE(nonceFound.empty()) << "left on the stack: " << summary(nonceFound);

    MusigSecretNonce otherNonce;
    MusigPublicNonce otherPub;
    ASSERT_FALSE(MusigNonceGen(otherNonce, otherPub, keys[1]));
    MusigKeyAggCache cache;
    ASSERT_FALSE(MusigKeyAgg(cache, keys));
    const std::array<MusigPublicNonce, 2> nonces{pubnonce, otherPub};
    MusigAggregateNonce aggnonce;
    ASSERT_FALSE(MusigNonceAgg(aggnonce, nonces));
    const std::vector<std::uint8_t> message(static_cast<std::size_t>(rng.word() % 80), 0x4D);
    MusigSession session;
    ASSERT_FALSE(MusigSessionStart(session, aggnonce, cache, message));

    MusigPartialSignature psig;
    const OwnStack signStack(
        [&] { fault = MusigPartialSign(psig, std::move(secnonce), pair, keys, session); });
    ASSERT_FALSE(fault);
    ASSERT_TRUE(MusigPartialSigVerify(psig, pubnonce, keys[0], session, 0));

    // The values of signing: k1, k2 negated as R's y is odd, d negated as g*gacc is -1, a the key's
    // coefficient (the first key is not the second key, so it is hashed).
    const mpz_class e = test::fromBytes(session.e), b = test::fromBytes(session.b);
    bip340::TaggedHash coefficient(bip340::Tag::musigKeyAggCoefficient);
    coefficient.update(session.keysHash);
    coefficient.update(keys[0]);
    std::array<std::uint8_t, 32> aBytes;
    coefficient.finalize(aBytes);
    const mpz_class a = mod(test::fromBytes(aBytes), n);
    const bool rOdd = (session.flags & 1) != 0, negated = (session.flags & 2) != 0;
    const mpz_class sk1 = rOdd ? mpz_class(n - k1) : k1, sk2 = rOdd ? mpz_class(n - k2) : k2;
    const mpz_class d = negated ? mpz_class(n - dPrime) : dPrime;
    std::vector<Target> signTargets;
    addForms(signTargets, "key", dPrime);
    addForms(signTargets, "signing key", d);
    addForms(signTargets, "k1", k1);
    addForms(signTargets, "k2", k2);
    addForms(signTargets, "signing k1", sk1);
    addForms(signTargets, "signing k2", sk2);
    addForms(signTargets, "e*a*d", mod(e * a * d, n));
    addForms(signTargets, "b*k2", mod(b * sk2, n));
    addForms(signTargets, "e*a*d + b*k2", mod(e * a * d + b * sk2, n));
    const std::vector<std::string> signFound = signStack.find(signTargets);
    test::report("MusigPartialSign", signFound, signTargets.size());
    EXPECT_TRUE(signFound.empty()) << "left on the stack: " << summary(signFound);
  }
}

// Deterministic signing holds the key, the key mixed with the randomness, and the nonces derived from
// them; the stack after it is searched for each.
TEST(MusigStackWipe, DeterministicSigningLeavesNoTraceOfTheKeyOrTheNonces) {
  const mpz_class& n = test::scalarN();
  for (const std::uint64_t seed : {0xD371u, 0xD372u}) {
    test::TestRng rng(seed);
    const mpz_class dPrime = uniformSecret(rng), rand = rng.bits(256);
    const auto randBytes = test::toBytes32(rand);
    const KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(test::toBytes32(dPrime)));
    const KeyPair other = *KeyPair::fromSecretKey(*SecretKey::fromBytes(test::toBytes32(uniformSecret(rng))));
    const std::vector<MusigPublicKey> keys{compressedOf(other), compressedOf(pair)};
    MusigSecretNonce otherNonce;
    MusigPublicNonce otherPub;
    ASSERT_FALSE(MusigNonceGen(otherNonce, otherPub, keys[0]));
    const MusigAggregateNonce others{otherPub.data};
    const std::vector<std::uint8_t> message(static_cast<std::size_t>(rng.word() % 80), 0x44);
    MusigPublicNonce pubnonce;
    MusigPartialSignature psig;
    MusigError fault;
    const OwnStack stack([&] {
      fault = MusigDeterministicSign(pubnonce, psig, pair, others, keys, {}, message,
                                     std::span<const std::uint8_t, 32>(randBytes));
    });
    ASSERT_FALSE(fault);

    MusigKeyAggCache cache;
    ASSERT_FALSE(MusigKeyAgg(cache, keys));
    XOnlyPublicKey aggregate;
    ASSERT_FALSE(MusigAggregateXOnly(aggregate, cache));
    bip340::TaggedHash aux(bip340::Tag::musigAux);
    aux.update(randBytes);
    std::array<std::uint8_t, 32> auxHash;
    aux.finalize(auxHash);
    const mpz_class mixed = test::fromBytes(auxHash) ^ dPrime;
    std::vector<Target> targets;
    addForms(targets, "key", dPrime);
    addForms(targets, "sk xor hash_aux(rand)", mixed);
    addForms(targets, "hash_aux(rand)", test::fromBytes(auxHash));
    for (std::uint8_t i = 0; i < 2; ++i) {
      bip340::TaggedHash hash(bip340::Tag::musigDeterministicNonce);
      hash.update(test::toBytes32(mixed));
      hash.update(others.data);
      hash.update(std::span(aggregate.data).first<32>());
      std::array<std::uint8_t, 8> length{};
      length[7] = static_cast<std::uint8_t>(message.size());
      hash.update(length);
      hash.update(message);
      hash.update(std::span(&i, 1));
      std::array<std::uint8_t, 32> k;
      hash.finalize(k);
      const mpz_class ki = mod(test::fromBytes(k), n);
      // The nonce sought is the one signing used: its point is the public nonce's.
      ASSERT_EQ(test::curveMul(ki, test::curveG()).x,
                test::fromBytes(std::span(pubnonce.data).subspan(33 * i + 1, 32)));
      addForms(targets, i == 0 ? "k1" : "k2", ki);
    }
    const std::vector<std::string> found = stack.find(targets);
    test::report("MusigDeterministicSign", found, targets.size());
    EXPECT_TRUE(found.empty()) << "left on the stack: " << summary(found);
  }
}

}  // namespace
}  // namespace tarkel
