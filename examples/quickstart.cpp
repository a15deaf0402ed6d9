// SPDX-License-Identifier: MIT
// A first program: two parties make keys, one signs a message and sends the signature as DER, the other
// parses and verifies it, and both agree on a shared secret.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <system_error>

#include <tarkel/tarkel.hpp>

namespace {

int fail(const char* what, std::error_code ec) {
  std::fprintf(stderr, "%s: %s\n", what, ec.message().c_str());
  return 1;
}

}  // namespace

int main() {
  // Each party makes a secret key and derives its public key.
  const auto alice = tarkel::SecretKey::generate();
  const auto bob = tarkel::SecretKey::generate();
  if (!alice) return fail("key generation", alice.error());
  if (!bob) return fail("key generation", bob.error());
  tarkel::PublicKey aliceKey, bobKey;
  if (std::error_code ec = tarkel::ECPubkeyCreate(aliceKey, *alice)) return fail("key derivation", ec);
  if (std::error_code ec = tarkel::ECPubkeyCreate(bobKey, *bob)) return fail("key derivation", ec);

  // Alice signs the SHA-256 hash of a message and sends the signature in DER.
  const std::string_view text = "pay Bob 10 coins";
  const std::span message(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::ECDSASignature sig;
  if (std::error_code ec = tarkel::ECDSASign(*ctx, sig, tarkel::sha256(message), *alice)) {
    return fail("signing", ec);
  }
  std::array<std::uint8_t, tarkel::ECDSASignatureDERMaxSize> der{};
  const std::size_t derLength = tarkel::ECDSASignatureSerializeDER(der, sig);

  // Bob parses what arrived and verifies it against the message and Alice's public key.
  tarkel::ECDSASignature received;
  if (std::error_code ec = tarkel::ECDSASignatureParseDER(received, std::span(der).first(derLength))) {
    return fail("parsing the signature", ec);
  }
  const tarkel::Verdict verdict =
      tarkel::ECDSAVerify(*tarkel::ContextStatic, received, tarkel::sha256(message), aliceKey);
  if (!verdict) return fail("verification", verdict.error());

  // Each combines its own secret key with the other's public key, and both get the same secret.
  tarkel::SharedSecret aliceShared, bobShared;
  if (std::error_code ec = tarkel::ECDH(aliceShared, bobKey, *alice)) return fail("key agreement", ec);
  if (std::error_code ec = tarkel::ECDH(bobShared, aliceKey, *bob)) return fail("key agreement", ec);
  std::printf("signature valid, shared secrets %s\n", aliceShared == bobShared ? "agree" : "DIFFER");
  return aliceShared == bobShared ? 0 : 1;
}
