// SPDX-License-Identifier: MIT
// BIP 340: a key pair signs messages, the signatures verify one by one, as a batch and many at once
// with a verdict each, a batch with a forged signature names it, and a taproot output key (BIP 341) is signed for by the tweaked key pair.
// docs/usage.md shows these pieces; the program exits non-zero when any step does not give what it
// should.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/tarkel.hpp>

namespace {

int fail(const char* what, std::error_code ec) {
  std::fprintf(stderr, "%s: %s\n", what, ec.message().c_str());
  return 1;
}

int fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int signAndVerify() {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  // A key pair signs; verifiers get its 32-byte x-only public key.
  const auto pair = tarkel::KeyPair::generate();
  if (!pair) return fail("no random source", pair.error());
  const tarkel::XOnlyPublicKey key = pair->xOnlyPublicKey();
  std::array<std::uint8_t, tarkel::XOnlyPubkeySize> keyBytes{};
  tarkel::XOnlyPubkeySerialize(keyBytes, key);

  // Sign messages of any length, each with 32 fresh bytes of auxiliary randomness.
  const std::array<std::string_view, 3> messages = {"first", "second", "a third, longer message"};
  std::vector<tarkel::SchnorrSignature> sigs(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    std::array<std::uint8_t, tarkel::SchnorrAuxSize> aux{};
    if (std::error_code ec = tarkel::fillRandom(aux)) return fail("no random source", ec);
    if (std::error_code ec = tarkel::SchnorrSign(*ctx, sigs[i], bytesOf(messages[i]), *pair, aux)) {
      return fail("signing", ec);
    }
  }

  // The verifier parses the key it was given and checks one signature.
  tarkel::XOnlyPublicKey signer;
  if (std::error_code ec = tarkel::XOnlyPubkeyParse(signer, keyBytes)) return fail("key not parsed", ec);
  const tarkel::Verdict one =
      tarkel::SchnorrVerify(*tarkel::ContextStatic, sigs[0], bytesOf(messages[0]), signer);
  if (!one) return fail("signature refused", one.error());

  // Many signatures at once: cheaper than one by one, and the same answer.
  std::vector<tarkel::SchnorrBatchItem> batch;
  for (std::size_t i = 0; i < messages.size(); ++i) batch.push_back({sigs[i], bytesOf(messages[i]), signer});
  const tarkel::Verdict all = tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, batch);
  if (!all) return fail("batch refused", all.error());

  // A batch that fails can name the first signature that does not verify.
  batch[1].signature.data[10] ^= 1;
  std::size_t firstInvalid = 0;
  const tarkel::Verdict forged = tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, batch, firstInvalid);
  if (forged || firstInvalid != 1) return fail("the forged signature was not found");

  // Many at once, a verdict for each, on up to four threads.
  std::vector<tarkel::Verdict> verdicts(batch.size());
  if (std::error_code ec = tarkel::SchnorrVerifyMany(*tarkel::ContextStatic, batch, verdicts, {4}))
    return fail("verification refused", ec);
  if (!verdicts[0] || verdicts[1]) return fail("the verdicts are wrong");
  // The same batch on up to four threads: the same answer as on one.
  if (tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, batch, tarkel::Parallelism{4}))
    return fail("the threaded batch took the forged signature");
  return 0;
}

int taproot() {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  auto pair = tarkel::KeyPair::generate();
  if (!pair) return fail("no random source", pair.error());
  const tarkel::XOnlyPublicKey internal = pair->xOnlyPublicKey();

  // Two scripts in a tree; its Merkle root is committed to by the output key.
  const std::array<std::uint8_t, 2> scriptA = {0x51, 0x87};
  const std::array<std::uint8_t, 3> scriptB = {0x52, 0x52, 0x87};
  const tarkel::TapTree leafA = tarkel::TapTree::leaf(scriptA);
  const tarkel::TapTree leafB = tarkel::TapTree::leaf(scriptB);
  const tarkel::TapTree tree = tarkel::TapTree::branch(leafA, leafB);
  std::array<std::uint8_t, tarkel::TapHashSize> root{};
  if (std::error_code ec = tarkel::TapTreeMerkleRoot(root, tree)) return fail("script tree", ec);

  // The output key, and the same tweak applied to the key pair, which then signs for the output key.
  tarkel::XOnlyPublicKey output;
  bool oddY = false;
  if (std::error_code ec = tarkel::TaprootOutputKey(output, oddY, internal, root))
    return fail("output key", ec);
  if (std::error_code ec = tarkel::KeyPairTaprootTweak(*pair, root)) return fail("key pair tweak", ec);
  const std::array<std::uint8_t, 32> sighash{};  // the transaction's digest, in a real spend
  tarkel::SchnorrSignature sig;
  if (std::error_code ec = tarkel::SchnorrSign(*ctx, sig, sighash, *pair)) return fail("signing", ec);
  if (!tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, sighash, output))
    return fail("key-path spend refused");
  return 0;
}

}  // namespace

int main() {
  if (const int failed = signAndVerify()) return failed;
  if (const int failed = taproot()) return failed;
  std::printf("Schnorr signatures, a batch and a taproot spend verified\n");
  return 0;
}
