// SPDX-License-Identifier: MIT
// MuSig2's parsers under arbitrary input: public nonces, aggregate nonces, partial signatures and
// key-aggregation caches, each judged by ECPubkeyParse and a comparison with n; then nonce aggregation
// over the input's 66-byte pieces, which must blame the first piece that is no pair of points, and a
// session on whatever cache and aggregate nonce parsed, with partial verification of a piece.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tarkel/musig.hpp>
#include <tarkel/pubkey.hpp>

#include "fuzz_support.hpp"
#include "support/bytes.hpp"

namespace tarkel::fuzz {
namespace {

using test::groupOrderBytes;

bool isPoint(std::span<const std::uint8_t> compressed) {
  PublicKey key;
  return compressed.size() == 33 && (compressed[0] == 2 || compressed[0] == 3) &&
         !ECPubkeyParse(key, compressed);
}

bool isZero(std::span<const std::uint8_t> b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; });
}

bool belowN(std::span<const std::uint8_t> b) {
  return std::lexicographical_compare(b.begin(), b.end(), groupOrderBytes.begin(), groupOrderBytes.end());
}

// Whether 64 bytes are x || y of a point, by the uncompressed encoding.
bool isAffinePoint(std::span<const std::uint8_t> xy) {
  std::array<std::uint8_t, 65> encoded{4};
  std::copy(xy.begin(), xy.end(), encoded.begin() + 1);
  PublicKey key;
  return !ECPubkeyParse(key, encoded);
}

void checkParsers(std::span<const std::uint8_t> input) {
  MusigPublicNonce pubnonce;
  pubnonce.data.fill(0xA5);
  const bool nonceWanted = input.size() == 66 && isPoint(input.first(33)) && isPoint(input.subspan(33));
  const std::error_code nonceResult = MusigPublicNonceParse(pubnonce, input);
  TARKEL_FUZZ_CHECK(!nonceResult == nonceWanted);
  TARKEL_FUZZ_CHECK(nonceWanted ? std::equal(input.begin(), input.end(), pubnonce.data.begin())
                                : std::all_of(pubnonce.data.begin(), pubnonce.data.end(),
                                              [](std::uint8_t v) { return v == 0xA5; }));

  MusigAggregateNonce aggnonce;
  const auto halfOk = [](std::span<const std::uint8_t> h) { return isZero(h) || isPoint(h); };
  const bool aggWanted = input.size() == 66 && halfOk(input.first(33)) && halfOk(input.subspan(33));
  TARKEL_FUZZ_CHECK(!MusigAggregateNonceParse(aggnonce, input) == aggWanted);

  MusigPartialSignature psig;
  const bool psigWanted = input.size() == 32 && belowN(input);
  TARKEL_FUZZ_CHECK(!MusigPartialSignatureParse(psig, input) == psigWanted);

  MusigKeyAggCache cache;
  cache.data.fill(0x5A);
  const bool cacheWanted = input.size() == MusigCacheSize && isAffinePoint(input.first(64)) &&
                           input[64] <= 1 && belowN(input.subspan(65, 32)) &&
                           (isZero(input.subspan(129, 33)) || isPoint(input.subspan(129, 33)));
  const std::error_code cacheResult = MusigCacheParse(cache, input);
  TARKEL_FUZZ_CHECK(!cacheResult == cacheWanted);
  if (cacheResult) {
    TARKEL_FUZZ_CHECK(
        std::all_of(cache.data.begin(), cache.data.end(), [](std::uint8_t v) { return v == 0x5A; }));
    return;
  }
  XOnlyPublicKey xonly;
  PublicKey plain;
  TARKEL_FUZZ_CHECK(!MusigAggregateXOnly(xonly, cache) && !MusigAggregatePlain(plain, cache));
  // A tweak of the parsed cache, from the cache's own tacc bytes, either refuses or leaves a cache that
  // parses again.
  MusigTweak tweak;
  std::copy(input.begin() + 65, input.begin() + 97, tweak.tweak.begin());
  tweak.mode = input[0] & 1 ? MusigTweakMode::xOnly : MusigTweakMode::plain;
  MusigKeyAggCache tweaked = cache;
  if (!MusigApplyTweak(tweaked, tweak)) {
    MusigKeyAggCache again;
    TARKEL_FUZZ_CHECK(!MusigCacheParse(again, tweaked.data));
  }
}

void checkAggregation(std::span<const std::uint8_t> input) {
  std::vector<MusigPublicNonce> nonces;
  std::size_t firstBad = MusigError::noSigner;
  for (std::size_t at = 0; at + 66 <= input.size() && nonces.size() < 8; at += 66) {
    MusigPublicNonce n;
    std::copy(input.begin() + at, input.begin() + at + 66, n.data.begin());
    if (firstBad == MusigError::noSigner &&
        !(isPoint(input.subspan(at, 33)) && isPoint(input.subspan(at + 33, 33))))
      firstBad = nonces.size();
    nonces.push_back(n);
  }
  if (nonces.empty()) return;
  MusigAggregateNonce agg;
  const MusigError fault = MusigNonceAgg(agg, nonces);
  // The first half of every nonce is read before any second half.
  TARKEL_FUZZ_CHECK(static_cast<bool>(fault) == (firstBad != MusigError::noSigner));
  if (fault) {
    TARKEL_FUZZ_CHECK(fault.input() == MusigInput::publicNonce && fault.signer() < nonces.size());
    return;
  }
  MusigAggregateNonce reparsed;
  TARKEL_FUZZ_CHECK(!MusigAggregateNonceParse(reparsed, agg.data));
  // A session over the nonces with the key of the first nonce's first half as the only signer.
  MusigPublicKey key;
  std::copy(nonces[0].data.begin(), nonces[0].data.begin() + 33, key.begin());
  MusigKeyAggCache cache;
  const std::array<MusigPublicKey, 1> keys{key};
  TARKEL_FUZZ_CHECK(!MusigKeyAgg(cache, keys));
  MusigSession session;
  TARKEL_FUZZ_CHECK(!MusigSessionStart(session, agg, cache, input));
  MusigPartialSignature psig;
  std::copy(input.begin(), input.begin() + 32, psig.data.begin());
  const MusigVerdict verdict = MusigPartialSigVerify(psig, nonces[0], key, session, 0);
  TARKEL_FUZZ_CHECK(verdict || verdict.fault().input() == MusigInput::partialSignature);
  SchnorrSignature sig;
  const std::array<MusigPartialSignature, 1> psigs{psig};
  TARKEL_FUZZ_CHECK(static_cast<bool>(MusigPartialSigAgg(sig, psigs, session)) == !belowN(psig.data));
}

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  checkParsers(input);
  checkAggregation(input);
}

}  // namespace tarkel::fuzz
