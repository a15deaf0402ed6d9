// SPDX-License-Identifier: MIT
#pragma once
// The public-key operations timed side by side in tarkel and in other libraries. Each library is one
// adapter, a Peer, in a file of its own (peer_<library>.cpp) that registers itself by name; its
// benchmarks are named BM_<Operation>/<library>, so that bench/ratios.py can pair them. bench_peers.cpp
// holds the one list of operations and registers every operation each peer offers.
//
// Every operation prepares its inputs outside the timed loop, and before (or after) timing checks its
// result against tarkel's below, so that all libraries are timed on the same work; a disagreement or a
// failed setup is reported with state.SkipWithError (a thrown exception counts as one).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <tarkel/group.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel::bench {

using Bytes = std::vector<std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;
using Bytes65 = std::array<std::uint8_t, 65>;
using Encoding = std::array<std::uint8_t, 33>;  // compressed, what the timed loops write

// The operations timed, one benchmark each per peer.
enum class Operation {
  KeyFromSecret,
  ParseCompressed,
  SerializeCompressed,
  Double,
  AddAffine,
  Verify,
  MultiScalarMul,
  ECDH,
  Sign,
  Recover,
  PubkeyTweakAdd,
  SchnorrSign,
  SchnorrVerify,
  SchnorrBatch64,
  SchnorrBatch1024,
  ECDSAVerifyMany64,
  SchnorrVerifyMany64,
};

class Peer {
 public:
  virtual ~Peer() = default;

  // Whether the library has the operation. What it lacks is left out of the run rather than built from
  // other calls, which would time the adapter, not the library; the adapter then need not define it.
  virtual bool offers(Operation) const { return true; }

  // The compressed public key of benchSecret.
  virtual void keyFromSecret(benchmark::State& state) { notOffered(state); }
  // expectedKey() parsed into the library's own form, and that form encoded compressed.
  virtual void parseCompressed(benchmark::State& state) { notOffered(state); }
  virtual void serializeCompressed(benchmark::State& state) { notOffered(state); }
  // Repeated doubling from G, in place.
  virtual void doublePoint(benchmark::State& state) { notOffered(state); }
  // Repeated addition of G to a running sum that starts at 2G; a peer whose sum comes out projective
  // makes it affine each time.
  virtual void addAffine(benchmark::State& state) { notOffered(state); }
  // benchSignature() on benchDigest by the key of benchSecret.
  virtual void verify(benchmark::State& state) { notOffered(state); }
  // benchScalarA * Q + benchScalarG * G for the key Q of benchSecret.
  virtual void multiScalarMul(benchmark::State& state) { notOffered(state); }
  // The x of benchSecret times the key of benchPeerSecret, that key already parsed.
  virtual void ecdh(benchmark::State& state) { notOffered(state); }
  // A signature on benchDigest by benchSecret.
  virtual void sign(benchmark::State& state) { notOffered(state); }
  // The key of benchSecret recovered from benchRecoverableSignature() on benchDigest.
  virtual void recover(benchmark::State& state) { notOffered(state); }
  // The key of benchSecret plus benchScalarG * G, that key already parsed.
  virtual void pubkeyTweakAdd(benchmark::State& state) { notOffered(state); }

  // BIP 340, which none of the other libraries here has, nor batches of signatures: timed for tarkel
  // alone. A signature on benchDigest (as a 32-byte message) from a key pair of benchSecret, checked
  // before release as the library does; that signature verified under the x-only key; a batch of 64 or
  // 1,024 signatures, each by its own key on its own message, verified at once (the report's time is
  // for the batch).
  virtual void schnorrSign(benchmark::State& state) { notOffered(state); }
  virtual void schnorrVerify(benchmark::State& state) { notOffered(state); }
  virtual void schnorrBatch64(benchmark::State& state) { notOffered(state); }
  virtual void schnorrBatch1024(benchmark::State& state) { notOffered(state); }
  // 64 signatures, each by its own key on its own message, verified at once with one verdict each, in
  // ECDSA and in BIP 340 (the report's time is for the 64).
  virtual void ecdsaVerifyMany64(benchmark::State& state) { notOffered(state); }
  virtual void schnorrVerifyMany64(benchmark::State& state) { notOffered(state); }

 private:
  // Reached only when offers() claims what the adapter does not define.
  static void notOffered(benchmark::State& state) { state.SkipWithError("not offered by this library"); }
};

// Adds a peer under the name its benchmarks carry; an adapter holds one as a namespace-scope constant.
struct PeerRegistration {
  PeerRegistration(const char* name, std::unique_ptr<Peer> peer);
};

// ---- The inputs, and tarkel's results that every peer's are checked against ------------------------

// Arbitrary full-length values, far from 0 and n.
inline constexpr Bytes32 benchSecret = {0x3A, 0x1F, 0x92, 0xC4, 0x5B, 0xE0, 0x77, 0x08, 0xD6, 0x4E, 0xA3,
                                        0x19, 0x6C, 0xF5, 0x2B, 0x80, 0x91, 0x0D, 0xE8, 0x35, 0x7A, 0xC2,
                                        0x4F, 0x66, 0xB3, 0x58, 0x0A, 0xEF, 0x24, 0x9D, 0x71, 0xC6};
inline constexpr Bytes32 benchPeerSecret = {0xC1, 0x7E, 0x05, 0x9B, 0x42, 0xD8, 0x6F, 0x13, 0xA4, 0x3B, 0xE2,
                                            0x90, 0x57, 0x0C, 0xBD, 0x68, 0x2F, 0xF4, 0x81, 0x1A, 0x76, 0xC9,
                                            0x3D, 0x50, 0xEB, 0x04, 0x9F, 0x62, 0xB7, 0x28, 0xDA, 0x45};
inline constexpr Bytes32 benchDigest = {0xC4, 0x51, 0x0E, 0x93, 0x2A, 0x7F, 0x68, 0xD1, 0x3B, 0xE6, 0x05,
                                        0x9C, 0x47, 0xB2, 0x8D, 0x1A, 0xF3, 0x60, 0x2E, 0x99, 0x14, 0xCB,
                                        0x57, 0x8A, 0x6D, 0x03, 0xE8, 0x31, 0xBC, 0x42, 0x7E, 0x95};
inline constexpr Bytes32 benchScalarA = {0x8E, 0x27, 0xD4, 0x61, 0x1B, 0xF0, 0x9A, 0x35, 0xC2, 0x4F, 0x78,
                                         0x06, 0xE3, 0x5D, 0xA1, 0x9B, 0x62, 0x0C, 0xB7, 0x48, 0xF5, 0x2E,
                                         0x83, 0x1D, 0x96, 0x7A, 0x40, 0xCF, 0x13, 0xE8, 0x55, 0xB1};
inline constexpr Bytes32 benchScalarG = {0x17, 0xA9, 0x3C, 0xE2, 0x50, 0x8B, 0x6F, 0xD4, 0x01, 0x7E, 0xC5,
                                         0x92, 0x2B, 0xF8, 0x64, 0x3A, 0xDD, 0x09, 0x86, 0x5B, 0xE4, 0x31,
                                         0xAF, 0x72, 0x1C, 0xC0, 0x4D, 0x97, 0x68, 0x25, 0xFA, 0x03};

inline bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The first 33 bytes of a compressed encoding; zeros where it is shorter.
inline Encoding encoding(std::span<const std::uint8_t> b) {
  Encoding e{};
  std::copy_n(b.begin(), std::min(b.size(), e.size()), e.begin());
  return e;
}

// Runs work once and times it only when right() then holds, else reports error and times nothing: the
// timed loop repeats exactly the work that was checked. work keeps its result from the optimizer.
template <class Work, class Right>
void checkThenTime(benchmark::State& state, Work work, Right right, const char* error) {
  work();
  if (!right()) {
    state.SkipWithError(error);
    return;
  }
  for (auto _ : state) work();
}

// The compressed encoding of a tarkel Jacobian point, through the public-key encoder.
Bytes encodeTarkel(const GroupElementJacobian& p);

const SecretKey& benchSecretKey();   // benchSecret as a key
const Bytes& expectedKey();          // benchSecret's key, compressed
const Bytes& keyUncompressed();      // benchSecret's key, uncompressed, for peers that read no other form
const Bytes& expectedDouble();       // 2G, compressed
const Bytes& expectedSum();          // 3G, compressed
const Bytes& expectedMultiScalar();  // what multiScalarMul computes, compressed
const Bytes& peerKeyUncompressed();  // benchPeerSecret's key, uncompressed: what ECDH is given
const Bytes32& expectedShared();     // what ecdh computes
const Bytes64& benchSignature();     // tarkel's signature (r || s) on benchDigest by benchSecret
const Bytes65& benchRecoverableSignature();  // the same signature followed by its recovery id
const Bytes& expectedTweakAdd();             // what pubkeyTweakAdd computes, compressed
bool verifiesWithTarkel(std::span<const std::uint8_t, 64> sig);  // on benchDigest by benchSecret's key
// Whether sig (r || s) is benchSignature() up to the sign of s: what an RFC 6979 signer that does not
// insist on the low s writes. False for any length but 64.
bool isTarkelsSignature(std::span<const std::uint8_t> sig);

}  // namespace tarkel::bench
