// SPDX-License-Identifier: MIT
// Make secret keys, sign a message and its digest, verify the signature in its DER and compact encodings,
// bring a signature made elsewhere to its low-s form and agree on a shared secret. docs/usage.md shows these
// pieces; the program exits non-zero when any step does not give what it should.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <system_error>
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

// SHA-256 of "message to sign", as OpenSSL computes it.
constexpr std::array<std::uint8_t, tarkel::MessageDigestSize> digest = {
    0x38, 0x19, 0xff, 0x1b, 0x51, 0x25, 0xe1, 0x41, 0x02, 0xae, 0x42, 0x99, 0x29, 0xe8, 0x15, 0xd6,
    0xfa, 0xda, 0x75, 0x8d, 0x4a, 0x68, 0x86, 0xa0, 0x3b, 0x1b, 0x1c, 0x64, 0xac, 0xa3, 0xa5, 0x3a};

// Made with OpenSSL for the digest above: a public key and a signature by it whose s lies in the upper
// half, in DER; and the same signature with s replaced by n - s, which OpenSSL also accepts.
constexpr std::array<std::uint8_t, tarkel::ECPubkeyCompressedSize> peerKey = {
    0x03, 0x72, 0xe0, 0x66, 0x9e, 0x40, 0xc7, 0xe8, 0x76, 0xfb, 0x5b, 0x5a, 0x01, 0x0e, 0x67, 0xfa, 0x34,
    0xda, 0x66, 0x7e, 0xc3, 0xda, 0xfd, 0x6e, 0x85, 0x11, 0x98, 0xb1, 0x5a, 0xab, 0x7f, 0x98, 0x9f};
constexpr std::array<std::uint8_t, 72> peerHighDer = {
    0x30, 0x46, 0x02, 0x21, 0x00, 0xe7, 0x94, 0x1f, 0x7e, 0x59, 0xff, 0x91, 0x5e, 0xce, 0x0e,
    0xcd, 0xf5, 0x03, 0x05, 0xd3, 0x3a, 0xb9, 0x16, 0xc8, 0x8d, 0xa8, 0x77, 0xe7, 0x60, 0x30,
    0x56, 0x4f, 0x7c, 0x67, 0x50, 0x91, 0x4e, 0x02, 0x21, 0x00, 0xcc, 0xa2, 0x98, 0xc0, 0x3a,
    0x58, 0x5b, 0x60, 0xa2, 0xeb, 0x54, 0x4b, 0x42, 0x1d, 0xa3, 0x54, 0x5a, 0xb8, 0xb2, 0x22,
    0xc3, 0x5f, 0x06, 0xea, 0x3f, 0xe2, 0x1a, 0x97, 0xca, 0xa2, 0xcd, 0x0c};
constexpr std::array<std::uint8_t, 71> peerLowDer = {
    0x30, 0x45, 0x02, 0x21, 0x00, 0xe7, 0x94, 0x1f, 0x7e, 0x59, 0xff, 0x91, 0x5e, 0xce, 0x0e,
    0xcd, 0xf5, 0x03, 0x05, 0xd3, 0x3a, 0xb9, 0x16, 0xc8, 0x8d, 0xa8, 0x77, 0xe7, 0x60, 0x30,
    0x56, 0x4f, 0x7c, 0x67, 0x50, 0x91, 0x4e, 0x02, 0x20, 0x33, 0x5d, 0x67, 0x3f, 0xc5, 0xa7,
    0xa4, 0x9f, 0x5d, 0x14, 0xab, 0xb4, 0xbd, 0xe2, 0x5c, 0xaa, 0x5f, 0xf6, 0x2a, 0xc3, 0xeb,
    0xe9, 0x99, 0x51, 0x7f, 0xf0, 0x43, 0xf5, 0x05, 0x93, 0x74, 0x35};

int checkSecretBytes() {
  // Bytes from outside (a key store, a test vector) become a key only through the checked conversion.
  const std::array<std::uint8_t, tarkel::ECSeckeySize> zero{};
  const auto refused = tarkel::SecretKey::fromBytes(zero);
  if (refused) return fail("the key 0 was accepted");
  std::printf("32 zero bytes: %s\n", refused.error().message().c_str());
  return 0;
}

int signAndVerify(const tarkel::SecretKey& secret, const tarkel::PublicKey& key) {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::ECDSASignature sig;
  if (std::error_code ec = tarkel::ECDSASign(*ctx, sig, digest, secret)) return fail("signing", ec);

  std::array<std::uint8_t, tarkel::ECDSASignatureDERMaxSize> der{};
  const std::size_t derLength = tarkel::ECDSASignatureSerializeDER(der, sig);
  std::array<std::uint8_t, tarkel::ECDSASignatureCompactSize> compact{};
  if (tarkel::ECDSASignatureSerializeCompact(compact, sig) != compact.size()) {
    return fail("compact form not written");
  }

  // The verifier's side: parse what it received, then verify against the signer's public key.
  tarkel::ECDSASignature received;
  if (std::error_code ec = tarkel::ECDSASignatureParseDER(received, std::span(der).first(derLength))) {
    return fail("DER signature not parsed", ec);
  }
  if (const tarkel::Verdict verdict = tarkel::ECDSAVerify(*tarkel::ContextStatic, received, digest, key);
      !verdict) {
    return fail("DER signature refused", verdict.error());
  }

  if (std::error_code ec = tarkel::ECDSASignatureParseCompact(received, compact)) {
    return fail("compact signature not parsed", ec);
  }
  if (!tarkel::ECDSAVerify(*tarkel::ContextStatic, received, digest, key)) {
    return fail("compact signature refused");
  }

  // The nonce comes from the key and the digest alone: signing again gives the same signature.
  tarkel::ECDSASignature again;
  if (std::error_code ec = tarkel::ECDSASign(*ctx, again, digest, secret)) return fail("signing", ec);
  if (again.data != sig.data) return fail("signing the same digest twice gave two signatures");

  // Signed by the library, s is already in the lower half.
  tarkel::ECDSASignature normalized;
  if (tarkel::ECDSASignatureNormalize(normalized, sig)) return fail("a fresh signature had a high s");

  // The same signature does not hold for another digest.
  std::array<std::uint8_t, tarkel::MessageDigestSize> otherDigest = digest;
  otherDigest[31] ^= 1;
  const tarkel::Verdict other = tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, otherDigest, key);
  if (other || other.error() != tarkel::Errc::invalidSignature) {
    return fail("a signature verified for a digest it was not made for");
  }
  return 0;
}

int signMessage(const tarkel::SecretKey& secret, const tarkel::PublicKey& key) {
  const std::string_view text = "message to sign";
  const std::vector<std::uint8_t> message(text.begin(), text.end());
  if (tarkel::sha256(message) != digest) return fail("SHA-256 of the message is not the digest above");

  // Hash and sign in one line, hash and verify in another.
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::ECDSASignature sig;
  if (std::error_code ec = tarkel::ECDSASign(*ctx, sig, tarkel::sha256(message), secret)) {
    return fail("signing", ec);
  }
  if (!tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, tarkel::sha256(message), key)) {
    return fail("message signature refused");
  }

  // A message that arrives in pieces is hashed as it comes.
  tarkel::Sha256 hash;
  hash.update(std::span(message).first(8));
  hash.update(std::span(message).subspan(8));
  if (!tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, hash.finalize(), key)) {
    return fail("signature of the message hashed in pieces refused");
  }
  return 0;
}

int signWithEntropy(const tarkel::SecretKey& secret, const tarkel::PublicKey& key) {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  std::array<std::uint8_t, 32> extra{};
  if (std::error_code ec = tarkel::fillRandom(extra)) return fail("no random source", ec);
  tarkel::ECDSASignature sig;
  if (std::error_code ec = tarkel::ECDSASign(*ctx, sig, digest, secret, extra)) return fail("signing", ec);

  tarkel::ECDSASignature plain;
  if (std::error_code ec = tarkel::ECDSASign(*ctx, plain, digest, secret)) return fail("signing", ec);
  if (sig.data == plain.data) return fail("the extra entropy did not change the signature");
  if (!tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key)) {
    return fail("signature with extra entropy refused");
  }
  return 0;
}

int normalizePeerSignature() {
  tarkel::PublicKey key;
  if (std::error_code ec = tarkel::ECPubkeyParse(key, peerKey)) return fail("peer key not parsed", ec);

  tarkel::ECDSASignature sig;
  if (std::error_code ec = tarkel::ECDSASignatureParseDER(sig, peerHighDer)) {
    return fail("peer signature not parsed", ec);
  }
  const bool wasHigh = tarkel::ECDSASignatureNormalize(sig, sig);

  if (!wasHigh) return fail("the peer's high s was not replaced");
  std::array<std::uint8_t, tarkel::ECDSASignatureDERMaxSize> der{};
  const std::size_t derLength = tarkel::ECDSASignatureSerializeDER(der, sig);
  if (!std::ranges::equal(std::span(der).first(derLength), peerLowDer)) {
    return fail("normalizing gave another s than n - s");
  }
  if (tarkel::ECDSASignatureNormalize(sig, sig)) return fail("normalizing twice changed the signature again");
  if (!tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key)) {
    return fail("normalized peer signature refused");
  }
  return 0;
}

int agree(const tarkel::SecretKey& aliceSecret, const tarkel::PublicKey& aliceKey,
          const tarkel::SecretKey& bobSecret, const tarkel::PublicKey& bobKey) {
  // Each side combines its own secret key with the other's public key.
  tarkel::SharedSecret aliceShared, bobShared;
  if (std::error_code ec = tarkel::ECDH(aliceShared, bobKey, aliceSecret)) return fail("ECDH", ec);
  if (std::error_code ec = tarkel::ECDH(bobShared, aliceKey, bobSecret)) return fail("ECDH", ec);
  if (aliceShared != bobShared) return fail("the two sides of ECDH disagree");

  // The key at infinity has no shared secret with anyone.
  tarkel::SharedSecret unused;
  if (tarkel::ECDH(unused, tarkel::PublicKey{}, aliceSecret) != tarkel::Errc::pubkeyInfinity) {
    return fail("ECDH accepted the key at infinity");
  }
  return 0;
}

}  // namespace

int main() {
  // A secret key for each side, from the system's random source, and its public key.
  const auto alice = tarkel::SecretKey::generate();
  const auto bob = tarkel::SecretKey::generate();
  if (!alice) return fail("no random source", alice.error());
  if (!bob) return fail("no random source", bob.error());
  tarkel::PublicKey aliceKey, bobKey;
  if (std::error_code ec = tarkel::ECPubkeyCreate(aliceKey, *alice)) return fail("key derivation", ec);
  if (std::error_code ec = tarkel::ECPubkeyCreate(bobKey, *bob)) return fail("key derivation", ec);

  int failed = checkSecretBytes();
  failed |= signAndVerify(*alice, aliceKey);
  failed |= signMessage(*alice, aliceKey);
  failed |= signWithEntropy(*alice, aliceKey);
  failed |= normalizePeerSignature();
  failed |= agree(*alice, aliceKey, *bob, bobKey);
  if (failed == 0) std::printf("signatures, low-s form and ECDH as they should be\n");
  return failed;
}
