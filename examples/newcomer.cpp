// SPDX-License-Identifier: MIT
// What a newcomer does first: two keys, their key files, an ECDSA signature sent as DER and verified, a
// shared secret, Schnorr signatures verified as a batch, and a signer's key recovered from a signature.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tarkel/tarkel.hpp>

namespace {

int fail(const char* what, std::error_code ec = {}) {
  std::fprintf(stderr, "%s: %s\n", what, ec.message().c_str());
  return 1;
}

}  // namespace

int main() {
  // Two keys; Alice's goes to a PEM file and comes back from it, Bob's public key is printed in hex.
  const auto alice = tarkel::SecretKey::generate(), bob = tarkel::SecretKey::generate();
  if (!alice || !bob) return fail("no random source");
  tarkel::PublicKey aliceKey, bobKey;
  if (auto ec = tarkel::ECPubkeyCreate(aliceKey, *alice)) return fail("key", ec);
  if (auto ec = tarkel::ECPubkeyCreate(bobKey, *bob)) return fail("key", ec);
  const auto file = tarkel::ECSeckeyExportPEM(*alice);
  if (!file) return fail("key file", file.error());
  const auto reread = tarkel::ECSeckeyImport(file->contents());
  if (!reread || !(*reread == *alice)) return fail("key file read back", reread.error());
  const auto publicFile = tarkel::ECPubkeyExportPEM(aliceKey, tarkel::ECCompressed);
  if (!publicFile) return fail("public key file", publicFile.error());
  std::printf("%sBob: %s\n", publicFile->c_str(),
              tarkel::hexEncode(*tarkel::ECPubkeySerializeCompressed(bobKey)).c_str());

  // Alice signs a message's digest and sends the signature as DER; Bob parses and verifies it.
  const std::string_view text = "pay Bob 10 coins";
  const std::span message(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const auto digest = tarkel::sha256(message);
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign | tarkel::ContextVerify);
  tarkel::ECDSASignature sig, received;
  if (auto ec = tarkel::ECDSASign(*ctx, sig, digest, *alice)) return fail("signing", ec);
  const tarkel::ECDSASignatureDER der = tarkel::ECDSASignatureSerializeDER(sig);
  if (auto ec = tarkel::ECDSASignatureParseDER(received, der.bytes())) return fail("DER", ec);
  if (auto v = tarkel::ECDSAVerify(*ctx, received, digest, aliceKey); !v) return fail("verify", v.error());

  // Both sides reach the same shared secret.
  tarkel::SharedSecret aliceShared, bobShared;
  if (auto ec = tarkel::ECDH(aliceShared, bobKey, *alice)) return fail("ECDH", ec);
  if (auto ec = tarkel::ECDH(bobShared, aliceKey, *bob)) return fail("ECDH", ec);
  if (aliceShared != bobShared) return fail("ECDH disagrees");

  // Schnorr: each key signs the message, and the two signatures are verified as one batch.
  std::vector<tarkel::SchnorrBatchItem> batch;
  for (const tarkel::SecretKey* key : {&*alice, &*bob}) {
    const auto pair = tarkel::KeyPair::fromSecretKey(*key);
    if (!pair) return fail("key pair", pair.error());
    tarkel::SchnorrSignature schnorr;
    if (auto ec = tarkel::SchnorrSign(*ctx, schnorr, message, *pair)) return fail("Schnorr", ec);
    batch.push_back({schnorr, message, pair->xOnlyPublicKey()});
  }
  if (auto v = tarkel::SchnorrVerifyBatch(*ctx, batch); !v) return fail("batch", v.error());

  // A recoverable signature carries Alice's key with it.
  tarkel::ECDSARecoverableSignature recoverable;
  if (auto ec = tarkel::ECDSASignRecoverable(*ctx, recoverable, digest, *alice)) return fail("signing", ec);
  const auto signer = tarkel::ECDSARecover(*ctx, recoverable, digest);
  if (!signer || *signer != aliceKey) return fail("recovery", signer.error());
  std::printf("all done\n");
  return 0;
}
