// SPDX-License-Identifier: MIT
// MuSig2 (BIP 327): two signers aggregate their keys, exchange nonces, each signs a part, and the parts
// add up to one BIP 340 signature under the aggregate key. docs/usage.md shows these pieces; the
// program exits non-zero when any step fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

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

}  // namespace

int main() {
  constexpr std::size_t signers = 2;
  const std::string_view text = "spend the shared coins";
  const std::span message(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

  // Each signer has a key pair and sends the others its compressed public key.
  std::array<tarkel::Result<tarkel::KeyPair>, signers> pairs = {tarkel::KeyPair::generate(),
                                                                tarkel::KeyPair::generate()};
  std::array<tarkel::MusigPublicKey, signers> keys{};
  for (std::size_t i = 0; i < signers; ++i) {
    if (!pairs[i]) return fail("no random source", pairs[i].error());
    const auto compressed = tarkel::ECPubkeySerializeCompressed(pairs[i]->publicKey());
    if (!compressed) return fail("public key", compressed.error());
    keys[i] = *compressed;
  }

  // Everyone aggregates the same keys, in the same order, into the key that the signature verifies under.
  tarkel::MusigKeyAggCache cache;
  if (const tarkel::MusigError e = tarkel::MusigKeyAgg(cache, keys))
    return fail("key aggregation", e.error());
  tarkel::XOnlyPublicKey aggregate;
  if (std::error_code ec = tarkel::MusigAggregateXOnly(aggregate, cache)) return fail("aggregate key", ec);

  // Round one: each makes a nonce, keeps the secret half and sends the public one.
  std::array<tarkel::MusigSecretNonce, signers> secnonces;
  std::array<tarkel::MusigPublicNonce, signers> pubnonces;
  for (std::size_t i = 0; i < signers; ++i) {
    if (const tarkel::MusigError e = tarkel::MusigNonceGen(secnonces[i], pubnonces[i], keys[i])) {
      return fail("nonce", e.error());
    }
  }
  tarkel::MusigAggregateNonce aggnonce;
  if (const tarkel::MusigError e = tarkel::MusigNonceAgg(aggnonce, pubnonces))
    return fail("nonces", e.error());

  // Round two: each signs its part (giving up its secret nonce), and the parts are checked and added.
  tarkel::MusigSession signing;
  if (const tarkel::MusigError e = tarkel::MusigSessionStart(signing, aggnonce, cache, message)) {
    return fail("signing", e.error());
  }
  std::array<tarkel::MusigPartialSignature, signers> parts;
  for (std::size_t i = 0; i < signers; ++i) {
    if (const tarkel::MusigError e =
            tarkel::MusigPartialSign(parts[i], std::move(secnonces[i]), *pairs[i], keys, signing)) {
      return fail("partial signature", e.error());
    }
    if (!tarkel::MusigPartialSigVerify(parts[i], pubnonces[i], keys[i], signing, i)) return fail("bad part");
  }
  tarkel::SchnorrSignature sig;
  if (const tarkel::MusigError e = tarkel::MusigPartialSigAgg(sig, parts, signing))
    return fail("sum", e.error());

  // An ordinary BIP 340 signature, under the aggregate key.
  const tarkel::Verdict verdict = tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, message, aggregate);
  if (!verdict) return fail("the aggregate signature was refused", verdict.error());
  std::printf("two signers made one Schnorr signature\n");
  return 0;
}
