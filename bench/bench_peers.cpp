// SPDX-License-Identifier: MIT
// The peer benchmarks: the one list of operations, the registry of peers that the adapters fill, tarkel's
// reference results, and the main of tarkel_bench, which registers every operation each peer offers
// before the run.

#include "bench_peers.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/tweak.hpp>

namespace tarkel::bench {
namespace {

// The operations in the order a run reports them, each under the name its benchmarks carry, and
// whether only tarkel has it among the libraries here (BIP 340 and batches).
struct OperationEntry {
  Operation operation;
  const char* name;
  // A call through this pointer is still virtual, so naming the base method here runs the
  // adapter's override.
  void (Peer::*run)(benchmark::State&);
  bool tarkelOnly = false;
};
// A new operation needs a row here as well as its enumerator and Peer method; without the row it
// is not registered.
constexpr OperationEntry operations[] = {
    {Operation::KeyFromSecret, "KeyFromSecret", &Peer::keyFromSecret},
    {Operation::ParseCompressed, "ParseCompressed", &Peer::parseCompressed},
    {Operation::SerializeCompressed, "SerializeCompressed", &Peer::serializeCompressed},
    {Operation::Double, "Double", &Peer::doublePoint},
    {Operation::AddAffine, "AddAffine", &Peer::addAffine},
    {Operation::Verify, "Verify", &Peer::verify},
    {Operation::MultiScalarMul, "MultiScalarMul", &Peer::multiScalarMul},
    {Operation::ECDH, "ECDH", &Peer::ecdh},
    {Operation::Sign, "Sign", &Peer::sign},
    {Operation::Recover, "Recover", &Peer::recover},
    {Operation::PubkeyTweakAdd, "PubkeyTweakAdd", &Peer::pubkeyTweakAdd},
    {Operation::SchnorrSign, "SchnorrSign", &Peer::schnorrSign, true},
    {Operation::SchnorrVerify, "SchnorrVerify", &Peer::schnorrVerify, true},
    {Operation::SchnorrBatch64, "SchnorrBatch64", &Peer::schnorrBatch64, true},
    {Operation::SchnorrBatch1024, "SchnorrBatch1024", &Peer::schnorrBatch1024, true},
    {Operation::ECDSAVerifyMany64, "ECDSAVerifyMany64", &Peer::ecdsaVerifyMany64, true},
    {Operation::SchnorrVerifyMany64, "SchnorrVerifyMany64", &Peer::schnorrVerifyMany64, true},
};

struct RegisteredPeer {
  std::string name;
  std::unique_ptr<Peer> peer;
};

// Filled while the adapters' registrations are constructed, before main.
std::vector<RegisteredPeer>& peers() {
  // A function-local static is constructed on first use, so an adapter in another translation unit
  // can register before this one's globals are initialized.
  static std::vector<RegisteredPeer> all;
  return all;
}

void registerPeerBenchmarks() {
  // tarkel first, then the peers by name, so that a run reads as a comparison whatever the link order.
  std::sort(peers().begin(), peers().end(), [](const RegisteredPeer& a, const RegisteredPeer& b) {
    // false orders before true, so (false, "tarkel") comes before (true, "cryptopp"), and the
    // remaining peers fall back to comparing names.
    return std::make_pair(a.name != "tarkel", a.name) < std::make_pair(b.name != "tarkel", b.name);
  });
  for (const OperationEntry& op : operations) {
    for (const RegisteredPeer& p : peers()) {
      // This has to be tested apart from offers(), which answers true by default: the Crypto++
      // adapter excludes only Recover and PubkeyTweakAdd, and would otherwise be registered for
      // SchnorrSign and report an error.
      if (op.tarkelOnly && p.name != "tarkel") continue;
      if (!p.peer->offers(op.operation)) continue;
      // The lambda outlives this loop, so it captures the Peer's address and not the loop
      // reference. The registry owns the object until the program exits, and moving its unique_ptr
      // would not move the Peer.
      Peer* peer = p.peer.get();
      const auto run = op.run;
      benchmark::RegisterBenchmark(("BM_" + std::string(op.name) + "/" + p.name).c_str(),
                                   [peer, run](benchmark::State& state) {
                                     // Adapters throw when setup fails, as do the reference
                                     // results below. Catching here ends only the benchmark
                                     // concerned and lets the run go on.
                                     try {
                                       (peer->*run)(state);
                                     } catch (const std::exception& e) {
                                       state.SkipWithError(e.what());
                                     }
                                   });
    }
  }
}

PublicKey keyOf(std::span<const std::uint8_t, 32> secret) {
  PublicKey key;
  if (ECPubkeyCreate(key, std::span<const std::uint8_t>(secret)))
    throw std::logic_error("a benchmark secret was refused");
  return key;
}

Bytes serialize(const PublicKey& key, ECFlag flags) {
  Bytes out(65);
  // 65 bytes fit the longer, uncompressed form. The call returns the length written, so a
  // compressed key is cut to 33 bytes, and comparisons with a peer's output then cover length as
  // well as content.
  out.resize(ECPubkeySerialize(out, key, flags));
  return out;
}

GroupElementJacobian generatorJacobian() {
  GroupElementJacobian g;
  g.setGE(Generator);
  return g;
}

}  // namespace

PeerRegistration::PeerRegistration(const char* name, std::unique_ptr<Peer> peer) {
  peers().push_back({name, std::move(peer)});
}

Bytes encodeTarkel(const GroupElementJacobian& p) {
  GroupElementAffine a;
  // One point has many Jacobian representations. Going to affine first gives a single encoding,
  // which can be compared byte by byte.
  a.setGEJ(p);
  PublicKey key;
  a.toBytes(key.data);
  return serialize(key, ECCompressed);
}

const SecretKey& benchSecretKey() {
  // Dereferencing without a test relies on benchSecret lying between 1 and n - 1; a replacement
  // constant must too.
  static const SecretKey key = *SecretKey::fromBytes(benchSecret);
  return key;
}

const Bytes& expectedKey() {
  // Computed on the first call and kept. An adapter should therefore fetch it before its timed
  // loop, or the first pass would include the derivation.
  static const Bytes key = serialize(keyOf(benchSecret), ECCompressed);
  return key;
}

const Bytes& expectedDouble() {
  static const Bytes twoG = [] {
    GroupElementJacobian g = generatorJacobian();
    g.double_(g);
    return encodeTarkel(g);
  }();
  return twoG;
}

const Bytes& expectedSum() {
  static const Bytes threeG = [] {
    const GroupElementJacobian g = generatorJacobian();
    GroupElementJacobian twoG, sum;
    twoG.double_(g);
    // 2G + G gives 3G, the same first step that a peer's addAffine takes from its starting sum.
    sum.addVar(twoG, g);
    return encodeTarkel(sum);
  }();
  return threeG;
}

const Bytes& expectedMultiScalar() {
  static const Bytes product = [] {
    GroupElementAffine q;
    q.fromBytes(keyOf(benchSecret).data);
    Scalar na, ng;
    (void)na.setB32(benchScalarA);
    (void)ng.setB32(benchScalarG);
    GroupElementJacobian r;
    // The first scalar multiplies q and the second G. Swapping them gives a different point, and
    // some libraries take them the other way round, as Crypto++'s cascade call does with (ng, na).
    ecmultVar(r, q, na, ng);
    return encodeTarkel(r);
  }();
  return product;
}

const Bytes& keyUncompressed() {
  static const Bytes key = serialize(keyOf(benchSecret), ECUncompressed);
  return key;
}

const Bytes& peerKeyUncompressed() {
  static const Bytes key = serialize(keyOf(benchPeerSecret), ECUncompressed);
  return key;
}

const Bytes32& expectedShared() {
  static const Bytes32 shared = [] {
    SharedSecret out;
    // A true result is a refusal. The throw leaves the static uninitialized, so the next caller
    // tries again instead of reading an empty secret.
    if (ECDH(out, keyOf(benchPeerSecret), benchSecretKey())) {
      throw std::logic_error("ECDH refused the benchmark keys");
    }
    Bytes32 bytes;
    std::ranges::copy(out.bytes(), bytes.begin());
    return bytes;
  }();
  return shared;
}

const Bytes64& benchSignature() {
  static const Bytes64 sig = [] {
    const auto ctx = ContextCreate(ContextSign);
    ECDSASignature s;
    if (ECDSASign(*ctx, s, benchDigest, benchSecretKey())) throw std::logic_error("signing failed");
    return s.data;
  }();
  return sig;
}

const Bytes65& benchRecoverableSignature() {
  static const Bytes65 sig = [] {
    const auto ctx = ContextCreate(ContextSign);
    ECDSARecoverableSignature s;
    if (ECDSASignRecoverable(*ctx, s, benchDigest, benchSecretKey()))
      throw std::logic_error("signing failed");
    // The range ends after 64 bytes, so r and s are compared and the recovery id in the last byte
    // is left out. Equality requires both signing calls to arrive at the same nonce for this key
    // and digest.
    if (!std::equal(benchSignature().begin(), benchSignature().end(), s.data.begin()))
      throw std::logic_error("the recoverable signature differs from the plain one");
    return s.data;
  }();
  return sig;
}

const Bytes& expectedTweakAdd() {
  static const Bytes key = [] {
    PublicKey tweaked;
    if (ECPubkeyTweakAdd(tweaked, keyOf(benchSecret), benchScalarG)) throw std::logic_error("tweak refused");
    return serialize(tweaked, ECCompressed);
  }();
  return key;
}

bool verifiesWithTarkel(std::span<const std::uint8_t, 64> sig) {
  ECDSASignature s;
  std::copy(sig.begin(), sig.end(), s.data.begin());
  // The key is derived again on each call, so this check belongs outside timed loops.
  return ECDSAVerify(*ContextStatic, s, benchDigest, keyOf(benchSecret)).valid();
}

bool isTarkelsSignature(std::span<const std::uint8_t> sig) {
  ECDSASignature given, low;
  // The length is tested first because the copy below is bounded only by sig and would run past
  // the 64-byte array.
  if (sig.size() != given.data.size()) return false;
  std::copy(sig.begin(), sig.end(), given.data.begin());
  (void)ECDSASignatureNormalize(low, given);
  return low.data == benchSignature();
}

}  // namespace tarkel::bench

int main(int argc, char** argv) {
  // The adapters' namespace-scope constants have filled the registry by now. Registration must
  // come before the run, which covers only benchmarks already known.
  tarkel::bench::registerPeerBenchmarks();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it understands, so anything left is a mistyped option, and the
  // program exits with 1 before timing. A benchmark skipped with an error shows only in the
  // report; the exit status stays 0.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
