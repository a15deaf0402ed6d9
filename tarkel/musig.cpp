// SPDX-License-Identifier: MIT
#include <tarkel/musig.hpp>

#include <algorithm>

#include <tarkel/blinding.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/ecmult_multi.hpp>
#include <tarkel/endian.hpp>
#include <tarkel/group.hpp>
#include <tarkel/musig_internal.hpp>
#include <tarkel/pubkey_internal.hpp>
#include <tarkel/random.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/schnorr_internal.hpp>

namespace tarkel {
namespace {

using bip340::Tag;
using bip340::TaggedHash;
using Bytes33 = std::span<const std::uint8_t, 33>;

// The first byte, 0x00, differs from both compressed prefixes, 0x02 and 0x03, so the encoding of
// infinity cannot be taken for that of a finite point.
constexpr std::array<std::uint8_t, 33> zeros33{};

// Offsets of the cache's fields.
constexpr std::size_t cacheGacc = 64, cacheTacc = 65, cacheHash = 97, cacheSecond = 129;
// Offsets of a secret nonce's fields.
constexpr std::size_t nonceK2 = 32, noncePk = 64, nonceR1 = 97, nonceR2 = 161;

// cpoint: the point of a compressed encoding, or false. Variable time.
bool cpoint(GroupElementAffine& p, Bytes33 bytes) noexcept {
  return !detail::pointFromCompressedVar(p, bytes);
}

// cpoint_ext: as cpoint, with 33 zeros for the point at infinity.
bool cpointExt(GroupElementAffine& p, Bytes33 bytes) noexcept {
  if (std::equal(bytes.begin(), bytes.end(), zeros33.begin())) {
    p.setInfinity();
    return true;
  }
  return cpoint(p, bytes);
}

// cpoint of count encodings, get(i) the i-th, into out[0..count), their square roots taken side by side
// (liftXLanes at a time): the index of the first that is no point, or count. Variable time.
template <class Get>
std::size_t cpointAll(std::span<GroupElementAffine> out, std::size_t count, Get get) noexcept {
  std::array<FieldElement, liftXLanes> xs;
  std::array<bool, liftXLanes> found;
  for (std::size_t at = 0; at < count; at += liftXLanes) {
    const std::size_t lanes = std::min(liftXLanes, count - at);
    // The lanes before the first bad encoding, so that a bad root before it is blamed first.
    std::size_t good = 0;
    // Stops at the first encoding with a wrong prefix or a non-canonical x. Lanes past it are not
    // read, since the result is the lowest bad index.
    while (good < lanes) {
      const Bytes33 bytes = get(at + good);
      if ((bytes[0] != 0x02 && bytes[0] != 0x03) || !isCanonicalFieldBytes(bytes.template subspan<1, 32>()))
        break;
      (void)xs[good].setB32(bytes.template subspan<1, 32>());
      ++good;
    }
    if (good > 0) {
      setXOAllVar(out.subspan(at, good), std::span(found).first(good), std::span(xs).first(good), false);
    }
    // The roots are asked for with even y, so prefix 0x03 takes the negated point. A missing root
    // returns before the malformed lane at good is reported: with good = 3 and no root in lane 1
    // the result is at + 1, not at + 3.
    for (std::size_t k = 0; k < good; ++k) {
      if (!found[k]) return at + k;
      if (get(at + k)[0] == 0x03) out[at + k].negate(out[at + k]);
    }
    if (good < lanes) return at + good;
  }
  return count;
}

// cbytes_ext: the compressed encoding of p, 33 zeros for infinity. p is normalized.
void cbytesExt(std::span<std::uint8_t, 33> out, GroupElementAffine& p) noexcept {
  if (p.infinity) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return;
  }
  // Parity and bytes must come from the reduced representatives; an unreduced y could show the
  // wrong low bit and so give the wrong prefix.
  p.x.normalize();
  p.y.normalize();
  out[0] = p.y.isOdd() ? 0x03 : 0x02;
  p.x.getB32(out.subspan<1, 32>());
}

void toStorage(AffinePointStorage& s, const GroupElementAffine& p) noexcept {
  p.x.toStorage(s.x);
  p.y.toStorage(s.y);
}

// The affine point of 64 bytes x || y that the library wrote.
GroupElementAffine pointOf(std::span<const std::uint8_t, 64> bytes) noexcept {
  GroupElementAffine p;
  (void)p.x.setB32(bytes.first<32>());
  (void)p.y.setB32(bytes.last<32>());
  // The 64 bytes have no form for infinity. Nothing is checked here, so a caller with bytes from
  // outside tests canonical form and the curve equation itself, as readCache does.
  p.infinity = false;
  return p;
}

// The cache's fields, read and checked.
struct CacheValues {
  // The aggregate key after the tweaks applied so far. With Q0 the sum of coefficient times key,
  // and g = -1 if gaccNegative, else 1, the three fields keep q = g*Q0 + tacc*G. MusigApplyTweak
  // preserves this relation, and the signs and the tweak term of a session are derived from it.
  GroupElementAffine q;
  bool gaccNegative = false;
  Scalar tacc;
};

// The functions that use a cache come through here, so its bytes are checked at each use and not
// just when parsed. The key list hash is taken as it stands, and the second key may be 33 zeros,
// which is what MusigKeyAgg leaves when all keys are equal. On false, v may be partly filled.
bool readCache(CacheValues& v, std::span<const std::uint8_t, MusigCacheSize> data) noexcept {
  const auto xBytes = data.first<32>();
  const auto yBytes = data.subspan<32, 32>();
  if (!isCanonicalFieldBytes(xBytes) || !isCanonicalFieldBytes(yBytes)) return false;
  v.q = pointOf(data.first<64>());
  if (!v.q.isValid()) return false;
  if (data[cacheGacc] > 1) return false;
  v.gaccNegative = data[cacheGacc] == 1;
  // setB32 reports a value outside the scalar range; such a tacc is refused, not reduced, so that
  // each state has one encoding.
  if (v.tacc.setB32(data.subspan<cacheTacc, 32>())) return false;
  GroupElementAffine second;
  return cpointExt(second, data.subspan<cacheSecond, 33>());
}

// Writes the fields that tweaking changes. The list hash and the second key stay in data as
// MusigKeyAgg placed them, so a tweaked cache still gives the coefficients of the original list.
// v.q must be finite, which both callers test first.
void writeCache(std::span<std::uint8_t, MusigCacheSize> data, CacheValues& v) noexcept {
  v.q.x.normalize();
  v.q.y.normalize();
  v.q.x.getB32(data.first<32>());
  v.q.y.getB32(data.subspan<32, 32>());
  data[cacheGacc] = v.gaccNegative ? 1 : 0;
  v.tacc.getB32(data.subspan<cacheTacc, 32>());
}

// KeyAggCoeffInternal: 1 for the second key, else hash_coefficient(L || pk) mod n.
void coefficient(Scalar& a, std::span<const std::uint8_t, 32> keysHash, Bytes33 secondKey,
                 Bytes33 pk) noexcept {
  // For the list A, A, B, C the second key is B: B gets 1, A and C get hashes. If all keys are
  // equal, secondKey is 33 zeros, which matches no valid encoding, and the key is hashed like the
  // others.
  if (std::equal(pk.begin(), pk.end(), secondKey.begin())) {
    a.setInt(1);
    return;
  }
  TaggedHash hash(Tag::musigKeyAggCoefficient);
  hash.update(keysHash);
  hash.update(pk);
  std::array<std::uint8_t, 32> digest;
  hash.finalize(digest);
  (void)a.setB32(digest);
}

// The digest depends on order and on repeats: A, B and B, A give different hashes and so different
// aggregate keys. signWith recomputes it to detect a list other than the session's.
void hashKeys(std::span<std::uint8_t, 32> out, std::span<const MusigPublicKey> keys) noexcept {
  TaggedHash hash(Tag::musigKeyAggList);
  for (const MusigPublicKey& k : keys) hash.update(k);
  hash.finalize(out);
}

// Multiplication of the generator by a secret scalar, blinded by blind; r affine, normalized. The
// product of a valid nonce is never at infinity and public once made.
void generatorPoint(GroupElementAffine& r, const Scalar& k,
                    std::span<const std::uint8_t, 32> blindBytes) noexcept {
  FieldElement blind;
  blindFromBytes(blind, blindBytes);
  EcmultGenContext gen;
  gen.initialized = true;
  GroupElementJacobian rj;
  gen.ecmultGen(rj, k, blind);
  detail::declassifyShape(rj);
  r.setGEJ(rj);
  r.x.normalize();
  r.y.normalize();
  // From here on code may branch on r, as cbytesExt does on the parity of y.
  declassify(&r, sizeof r);
  rj.clear();
  blind.clear();
}

// The secrets of a nonce derivation, wiped when it ends.
struct NonceSecrets {
  Scalar k1, k2;
  // rand is the hash input derived from the key or the randomness; h1 and h2 are the digests that
  // k1 and k2 are reduced from; b1 and b2 blind the multiplications k1*G and k2*G.
  std::array<std::uint8_t, 32> rand{}, h1{}, h2{}, b1{}, b2{};
  ~NonceSecrets() {
    k1.clear();
    k2.clear();
    memclear(rand);
    memclear(h1);
    memclear(h2);
    memclear(b1);
    memclear(b2);
  }
};

// Finishes a nonce hash whose input stands in prefix: k_i from the byte i - 1, and the blindings of
// the two multiplications from the bytes 2 and 3, which BIP 327 does not use. Returns whether both
// nonces are nonzero (public).
bool finishNonces(NonceSecrets& sec, const TaggedHash& prefix) noexcept {
  // The order fixes which suffix byte feeds which output: 0 gives h1, 1 gives h2, 2 gives b1, 3
  // gives b2. Swapping entries would change the nonces derived from the same inputs.
  std::array<std::span<std::uint8_t, 32>, 4> outs{sec.h1, sec.h2, sec.b1, sec.b2};
  for (std::uint8_t i = 0; i < 4; ++i) {
    // Copying the state absorbs the common input once for the four digests. Each copy carries
    // secret state, hence the wipe after use.
    TaggedHash h = prefix;
    h.update(std::span(&i, 1));
    h.finalize(outs[i]);
    memclear(&h, sizeof h);
  }
  (void)sec.k1.setB32(sec.h1);
  (void)sec.k2.setB32(sec.h2);
  // Combined without a branch: only whether either is zero is released.
  std::uint64_t zero = isZeroBit(sec.k1.d) | isZeroBit(sec.k2.d);
  declassify(&zero, sizeof zero);
  return zero == 0;
}

// Writes the secret nonce and public nonce of k1, k2 for pk.
void makeNonce(MusigSecretNonce& secnonce, MusigPublicNonce& pubnonce, NonceSecrets& sec,
               Bytes33 pk) noexcept {
  GroupElementAffine r1, r2;
  generatorPoint(r1, sec.k1, sec.b1);
  generatorPoint(r2, sec.k2, sec.b2);
  // The layout is k1 at 0, k2 at 32, pk at 64, R1 at 97 and R2 at 161, 225 bytes in all. pk ties
  // the nonce to one key, and the stored points let signWith check its result without multiplying
  // k1 and k2 by the generator again.
  const auto out = detail::MusigSecretNonceAccess::bytes(secnonce);
  sec.k1.getB32(out.first<32>());
  sec.k2.getB32(out.subspan<nonceK2, 32>());
  std::copy(pk.begin(), pk.end(), out.begin() + noncePk);
  r1.toBytes(out.subspan<nonceR1, 64>());
  r2.toBytes(out.subspan<nonceR2, 64>());
  cbytesExt(std::span(pubnonce.data).first<33>(), r1);
  cbytesExt(std::span(pubnonce.data).last<33>(), r2);
}

// Whether s*G == Re + e*a*g'*P, Re = +-(R1 + b*R2) as R's y is even or odd: the partial verification
// equation, checked as s*G - e*a*g'*P - sigma*b*R2 - sigma*R1 = infinity. Variable time.
bool partialEquation(const Scalar& s, const GroupElementAffine& r1, const GroupElementAffine& r2,
                     const GroupElementAffine& p, Bytes33 pk, const MusigSession& session) noexcept {
  Scalar a, e, b, t;
  coefficient(a, session.keysHash, session.secondKey, pk);
  (void)e.setB32(session.e);
  (void)b.setB32(session.b);
  const bool rOdd = (session.flags & 1) != 0;
  const bool keyNegated = (session.flags & 2) != 0;
  t.mul(e, a);
  // All terms stand on the side of s*G, so each sign is the reverse of the signer's: t becomes
  // -e*a for a key that is not negated and stays e*a for one that is. b and R1 follow the same
  // rule, negated when R has even y.
  if (!keyNegated) t.negate(t);
  if (!rOdd) b.negate(b);
  GroupElementJacobian x;
  // Computes t*P + b*R2 + s*G in one joint multiplication. R1 has the factor +-1, so an addition
  // is enough for it.
  ecmultTwoVar(x, p, t, r2, b, s);
  GroupElementAffine sr1 = r1;
  if (!rOdd) sr1.negate(sr1);
  x.addGeVar(x, sr1);
  return x.isInfinity();
}

}  // namespace

namespace detail {

// Expects k1 || k2 || pk, 32 + 32 + 33 bytes, and derives R1 and R2 from the scalars. If either
// scalar is refused, the bytes are still stored, with zeros for the points, and signWith later
// reports musigSecretNonceInvalid. pk is not checked here; signWith compares it with the key
// pair's.
void musigSecretNonceFromBytes(MusigSecretNonce& secnonce, std::span<const std::uint8_t, 97> bytes) noexcept {
  const auto out = MusigSecretNonceAccess::bytes(secnonce);
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::copy(bytes.begin(), bytes.end(), out.begin());
  Scalar k1, k2;
  const bool valid1 = k1.setB32Seckey(bytes.first<32>());
  const bool valid2 = k2.setB32Seckey(bytes.subspan<32, 32>());
  // The bitwise and avoids a branch on the first verdict alone; just the joint result is released.
  bool valid = valid1 & valid2;
  declassify(&valid, sizeof valid);
  if (valid) {
    const std::array<std::uint8_t, 32> noBlind{};
    GroupElementAffine r1, r2;
    generatorPoint(r1, k1, noBlind);
    generatorPoint(r2, k2, noBlind);
    r1.toBytes(out.subspan<nonceR1, 64>());
    r2.toBytes(out.subspan<nonceR2, 64>());
  }
  k1.clear();
  k2.clear();
}

}  // namespace detail

// Orders the encodings byte by byte, so by prefix first and then by x. Sorting has to come before
// MusigKeyAgg, because the list hash fixes the order for the whole session.
void MusigKeySort(std::span<MusigPublicKey> keys) noexcept { std::sort(keys.begin(), keys.end()); }

// Adds up coefficient times key over the list. The list hash and the second key must stand in data
// before the first coefficient is computed, since both enter it. A repeated key counts once per
// occurrence. cache is assigned at the end, so it keeps its old value on an error.
MusigError MusigKeyAgg(MusigKeyAggCache& cache, std::span<const MusigPublicKey> keys) noexcept {
  if (keys.empty()) return Errc::musigNoSigners;
  std::array<std::uint8_t, MusigCacheSize> data{};
  const auto keysHash = std::span(data).subspan<cacheHash, 32>();
  const auto second = std::span(data).subspan<cacheSecond, 33>();
  hashKeys(keysHash, keys);
  for (const MusigPublicKey& k : keys) {
    if (k != keys[0]) {
      std::copy(k.begin(), k.end(), second.begin());
      break;
    }
  }

  // The sum in pieces on the stack, each by Strauss's method.
  constexpr std::size_t piece = 64;
  std::array<MultiTerm, piece> terms;
  GroupElementJacobian sum, part;
  sum.setInfinity();
  std::array<GroupElementAffine, piece> points;
  // 150 keys are summed as pieces of 64, 64 and 22. Errors give the index in the whole list: entry
  // 3 of the second piece is reported as 67.
  for (std::size_t at = 0; at < keys.size(); at += piece) {
    const std::size_t count = std::min(piece, keys.size() - at);
    const std::size_t bad = cpointAll(points, count, [&](std::size_t i) { return Bytes33(keys[at + i]); });
    if (bad != count) {
      const MusigPublicKey& k = keys[at + bad];
      const std::error_code why =
          k[0] != 0x02 && k[0] != 0x03 ? Errc::invalidCompressedPrefix : Errc::invalidPublicKey;
      return MusigError(why, MusigInput::publicKey, at + bad);
    }
    for (std::size_t i = 0; i < count; ++i) {
      toStorage(terms[i].point, points[i]);
      coefficient(terms[i].scalar, keysHash, second, keys[at + i]);
    }
    ecmultMultiStraussVar(part, std::span(terms).first(count));
    sum.addVar(sum, part);
  }
  // The cache stores q as x || y, which cannot express infinity, so such a sum has to be refused
  // here.
  if (sum.isInfinity()) return Errc::musigAggregateKeyInfinity;
  CacheValues v;
  v.q.setGEJVar(sum);
  writeCache(data, v);
  cache.data = data;
  return {};
}

std::error_code MusigCacheParse(MusigKeyAggCache& cache, std::span<const std::uint8_t> input) noexcept {
  if (input.size() != MusigCacheSize) return Errc::musigCacheInvalid;
  CacheValues v;
  const auto fixed = input.first<MusigCacheSize>();
  // v serves for the check alone; the input is then copied unchanged, and a refused input leaves
  // cache as it was.
  if (!readCache(v, fixed)) return Errc::musigCacheInvalid;
  std::copy(fixed.begin(), fixed.end(), cache.data.begin());
  return {};
}

std::error_code MusigAggregateXOnly(XOnlyPublicKey& key, const MusigKeyAggCache& cache) noexcept {
  CacheValues v;
  if (!readCache(v, cache.data)) return Errc::musigCacheInvalid;
  v.q.x.normalize();
  v.q.y.normalize();
  // An x-only key stands for the point with even y. Just the local copy is negated: the cache
  // keeps its own y, whose parity MusigSessionStart needs for the signs.
  if (v.q.y.isOdd()) v.q.negate(v.q);
  v.q.toBytes(key.data);
  return {};
}

std::error_code MusigAggregatePlain(PublicKey& key, const MusigKeyAggCache& cache) noexcept {
  CacheValues v;
  if (!readCache(v, cache.data)) return Errc::musigCacheInvalid;
  v.q.toBytes(key.data);
  return {};
}

// Tweaks are applied one at a time and their order matters, because an x-only tweak looks at the
// parity left by those before it. On an error the cache is unchanged.
std::error_code MusigApplyTweak(MusigKeyAggCache& cache, const MusigTweak& tweak) noexcept {
  CacheValues v;
  if (!readCache(v, cache.data)) return Errc::musigCacheInvalid;
  Scalar t;
  if (t.setB32(tweak.tweak)) return Errc::tweakOutOfRange;
  v.q.x.normalize();
  v.q.y.normalize();
  // An x-only tweak is added to the point with even y. From q = g*Q0 + tacc*G follows -q = (-g)*Q0
  // + (-tacc)*G, so the point, the sign and tacc must flip together. A plain tweak takes q as it
  // is.
  if (tweak.mode == MusigTweakMode::xOnly && v.q.y.isOdd()) {
    v.q.negate(v.q);
    v.gaccNegative = !v.gaccNegative;
    v.tacc.negate(v.tacc);
  }
  GroupElementJacobian r;
  // r = q + t*G, which is why t is added to tacc below: the relation between q, the sign and tacc
  // then still holds.
  ecmultVar(r, v.q, ScalarOne, t);
  if (r.isInfinity()) return Errc::resultInfinity;
  v.q.setGEJVar(r);
  v.tacc.add(v.tacc, t);
  writeCache(cache.data, v);
  return {};
}

// Hashes the randomness, the key and the optional inputs into two nonces. The result is a function
// of these inputs, so a caller that passes rand must not repeat it: two signatures with one nonce
// and different challenges give away the secret key. The outputs are assigned at the end and stay
// as they were on an error.
MusigError MusigNonceGen(MusigSecretNonce& secnonce, MusigPublicNonce& pubnonce, const MusigPublicKey& pk,
                         const MusigNonceInputs& inputs,
                         std::optional<std::span<const std::uint8_t, 32>> rand) noexcept {
  NonceSecrets sec;
  if (rand) {
    std::copy(rand->begin(), rand->end(), sec.rand.begin());
  } else if (const std::error_code ec = fillRandom(sec.rand)) {
    return ec;
  }
  if (inputs.secretKey != nullptr) {
    const auto sk = inputs.secretKey->bytes();
    bool present = !ctEqual(sk, std::array<std::uint8_t, 32>{});
    declassify(&present, sizeof present);
    if (!present) return Errc::invalidPrivateKey;
    // rand becomes the secret key xor hash(rand), so the nonces depend on both. The digest can
    // overwrite its own input because that was absorbed before.
    TaggedHash aux(Tag::musigAux);
    aux.update(sec.rand);
    aux.finalize(sec.rand);
    for (std::size_t i = 0; i < 32; ++i) sec.rand[i] ^= sk[i];
  }

  TaggedHash hash(Tag::musigNonce);
  hash.update(sec.rand);
  // The lengths hashed before the fields keep the input unambiguous: bytes cannot move from one
  // field to the next without changing the hash.
  const std::uint8_t pkLength = 33;
  hash.update(std::span(&pkLength, 1));
  hash.update(pk);
  const std::uint8_t aggLength = inputs.aggregateKey ? 32 : 0;
  hash.update(std::span(&aggLength, 1));
  if (inputs.aggregateKey) hash.update(*inputs.aggregateKey);
  if (inputs.message) {
    // A message is hashed as the byte 1, its length in eight big-endian bytes, then its content;
    // 300 bytes give 01 00 00 00 00 00 00 01 2c. A missing message is the single byte 0, so it
    // differs from an empty one.
    std::array<std::uint8_t, 9> prefix{1};
    writeBigEndian(prefix.data() + 1, std::uint64_t{inputs.message->size()});
    hash.update(prefix);
    hash.update(*inputs.message);
  } else {
    const std::uint8_t absent = 0;
    hash.update(std::span(&absent, 1));
  }
  // Unlike the message, missing and empty extra input hash alike, as four zero bytes.
  const std::span<const std::uint8_t> extra =
      inputs.extraInput ? *inputs.extraInput : std::span<const std::uint8_t>{};
  std::array<std::uint8_t, 4> extraLength;
  writeBigEndian(extraLength.data(), static_cast<std::uint32_t>(extra.size()));
  hash.update(extraLength);
  hash.update(extra);
  const bool nonzero = finishNonces(sec, hash);
  memclear(&hash, sizeof hash);
  if (!nonzero) {
    wipeStack();
    return Errc::musigNonceZero;
  }
  MusigSecretNonce made;
  MusigPublicNonce madePub;
  makeNonce(made, madePub, sec, pk);
  secnonce = std::move(made);
  pubnonce = madePub;
  wipeStack();
  return {};
}

std::error_code MusigPublicNonceParse(MusigPublicNonce& pubnonce,
                                      std::span<const std::uint8_t> input) noexcept {
  if (input.size() != MusigNonceSize) return Errc::musigPublicNonceInvalid;
  GroupElementAffine p;
  // cpoint refuses 33 zeros, so a single signer's nonce cannot hold infinity, unlike an aggregate
  // nonce.
  if (!cpoint(p, input.first<33>()) || !cpoint(p, input.subspan<33, 33>()))
    return Errc::musigPublicNonceInvalid;
  std::copy(input.begin(), input.end(), pubnonce.data.begin());
  return {};
}

std::error_code MusigAggregateNonceParse(MusigAggregateNonce& aggnonce,
                                         std::span<const std::uint8_t> input) noexcept {
  if (input.size() != MusigNonceSize) return Errc::musigAggregateNonceInvalid;
  GroupElementAffine p;
  // Infinity is accepted here because the signers' nonces can cancel out, in which case
  // MusigNonceAgg writes 33 zeros.
  if (!cpointExt(p, input.first<33>()) || !cpointExt(p, input.subspan<33, 33>())) {
    return Errc::musigAggregateNonceInvalid;
  }
  std::copy(input.begin(), input.end(), aggnonce.data.begin());
  return {};
}

std::error_code MusigPartialSignatureParse(MusigPartialSignature& psig,
                                           std::span<const std::uint8_t> input) noexcept {
  Scalar s;
  // The size test stands first so that setB32 is not reached with input of another length.
  if (input.size() != MusigPartialSignatureSize || s.setB32(input))
    return Errc::musigPartialSignatureOutOfRange;
  std::copy(input.begin(), input.end(), psig.data.begin());
  return {};
}

MusigError MusigNonceAgg(MusigAggregateNonce& aggnonce,
                         std::span<const MusigPublicNonce> pubnonces) noexcept {
  if (pubnonces.empty()) return Errc::musigNoSigners;
  MusigAggregateNonce out;
  // Round j sums the points at byte 33*j of each nonce: R1 at 0, R2 at 33. All first halves are
  // read before any second half, so a bad R1 of signer 5 is reported ahead of a bad R2 of signer
  // 2.
  for (std::size_t j = 0; j < 2; ++j) {
    GroupElementJacobian sum;
    sum.setInfinity();
    for (std::size_t i = 0; i < pubnonces.size(); ++i) {
      GroupElementAffine p;
      if (!cpoint(p, std::span(pubnonces[i].data).subspan(33 * j).first<33>())) {
        return MusigError(Errc::musigPublicNonceInvalid, MusigInput::publicNonce, i);
      }
      sum.addGeVar(sum, p);
    }
    GroupElementAffine r;
    r.setGEJVar(sum);
    cbytesExt(std::span(out.data).subspan(33 * j).first<33>(), r);
  }
  aggnonce = out;
  return {};
}

// Fixes what all signers share: b, R = R1 + b*R2, the challenge e, the signs and the tweak term.
// Signers must start from the same aggregate nonce, cache and message, or their partial signatures
// do not add up. session is assigned last, with started set, which signing, verifying and
// aggregating test first.
MusigError MusigSessionStart(MusigSession& session, const MusigAggregateNonce& aggnonce,
                             const MusigKeyAggCache& cache, std::span<const std::uint8_t> message) noexcept {
  CacheValues v;
  if (!readCache(v, cache.data)) return Errc::musigCacheInvalid;
  GroupElementAffine r1, r2;
  if (!cpointExt(r1, std::span(aggnonce.data).first<33>()) ||
      !cpointExt(r2, std::span(aggnonce.data).last<33>())) {
    return MusigError(Errc::musigAggregateNonceInvalid, MusigInput::aggregateNonce);
  }
  MusigSession out;
  std::array<std::uint8_t, 32> qx;
  v.q.x.normalize();
  v.q.y.normalize();
  v.q.x.getB32(qx);
  TaggedHash hash(Tag::musigNonceCoef);
  hash.update(aggnonce.data);
  hash.update(qx);
  hash.update(message);
  hash.finalize(out.b);
  Scalar b, e, t;
  (void)b.setB32(out.b);
  // Written back so that out.b holds the scalar reduced modulo the group order instead of the raw
  // digest.
  b.getB32(out.b);

  GroupElementJacobian rj;
  ecmultVar(rj, r2, b, Scalar{});
  if (!r1.infinity) rj.addGeVar(rj, r1);
  // BIP 327 puts the generator in place of an R at infinity, so the session goes on with a finite
  // R.
  GroupElementAffine r = Generator;
  if (!rj.isInfinity()) r.setGEJVar(rj);
  r.x.normalize();
  r.y.normalize();
  r.x.getB32(out.rx);
  bip340::challenge(e, out.rx, qx, message);
  e.getB32(out.e);
  const bool qOdd = v.q.y.isOdd();
  // Bit 0 says that the nonces are negated (R has odd y), bit 1 that the keys are. Two key signs
  // cancel: an odd q with gaccNegative set leaves bit 1 clear. Even R, odd q and gaccNegative
  // false give 2.
  out.flags = static_cast<std::uint8_t>((r.y.isOdd() ? 1 : 0) | ((qOdd != v.gaccNegative) ? 2 : 0));
  // The tweaks' part of the signature, e*tacc, with the sign of q. No signer adds it;
  // MusigPartialSigAgg does so once for all.
  t.mul(e, v.tacc);
  if (qOdd) t.negate(t);
  t.getB32(out.tweakTerm);
  std::copy(cache.data.begin() + cacheHash, cache.data.begin() + cacheHash + 32, out.keysHash.begin());
  std::copy(cache.data.begin() + cacheSecond, cache.data.end(), out.secondKey.begin());
  out.started = true;
  session = out;
  return {};
}

namespace {

// The secrets of one partial signature, wiped when it ends.
struct SignSecrets {
  // A copy of the whole secret nonce in the layout of makeNonce; 32 + 32 + 33 + 64 + 64 = 225.
  std::array<std::uint8_t, 225> nonce{};
  Scalar k1, k2, d, s;
  ~SignSecrets() {
    memclear(nonce);
    k1.clear();
    k2.clear();
    d.clear();
    s.clear();
  }
};

// Computes s = k1 + b*k2 + e*a*d with the session's signs on k1, k2 and d, and writes psig once
// partialEquation accepts it. sec belongs to MusigPartialSign, so its secrets are wiped on every
// return from here.
MusigError signWith(MusigPartialSignature& psig, SignSecrets& sec, const KeyPair& pair,
                    std::span<const MusigPublicKey> keys, const MusigSession& session) noexcept {
  if (!session.started) return Errc::musigNoSigners;
  const bool valid1 = sec.k1.setB32Seckey(std::span(sec.nonce).first<32>());
  const bool valid2 = sec.k2.setB32Seckey(std::span(sec.nonce).subspan<nonceK2, 32>());
  bool valid = valid1 & valid2;
  declassify(&valid, sizeof valid);
  if (!valid) return Errc::musigSecretNonceInvalid;
  const auto pairBytes = pair.bytes();
  if (!detail::loadSeckey(sec.d, pairBytes.first<32>())) return Errc::invalidPrivateKey;

  // The public key of the pair is public: its encoding and its comparison with the nonce's.
  std::array<std::uint8_t, 64> pkBytes;
  std::copy(pairBytes.begin() + 32, pairBytes.end(), pkBytes.begin());
  declassify(pkBytes.data(), pkBytes.size());
  GroupElementAffine p = pointOf(pkBytes);
  MusigPublicKey pk;
  cbytesExt(pk, p);
  if (!std::equal(pk.begin(), pk.end(), sec.nonce.begin() + noncePk))
    return Errc::musigSecretNonceKeyMismatch;
  std::array<std::uint8_t, 32> keysHash;
  hashKeys(keysHash, keys);
  if (keysHash != session.keysHash) return Errc::musigKeysMismatch;
  // Needed on its own: coefficient yields a value for any key, so a signer outside the list would
  // otherwise get a partial signature that fits no aggregate.
  if (std::find(keys.begin(), keys.end(), pk) == keys.end()) return Errc::musigSignerNotAmongKeys;

  Scalar a, b, e, t;
  coefficient(a, session.keysHash, session.secondKey, pk);
  (void)b.setB32(session.b);
  (void)e.setB32(session.e);
  // Negating the scalars matches negating their points: flags 1 turns k1 and k2, 2 turns d, 3
  // turns all three. They are secret, so condNegate is used instead of a branch.
  sec.k1.condNegate(session.flags & 1);
  sec.k2.condNegate(session.flags & 1);
  sec.d.condNegate((session.flags >> 1) & 1);
  t.mul(e, a);
  sec.s.mul(t, sec.d);
  t.mul(b, sec.k2);
  sec.s.add(sec.s, t);
  sec.s.add(sec.s, sec.k1);
  // t last held b*k2, and b is public, so k2 could be computed from it.
  t.clear();

  // The check before release, on what is about to become public.
  std::array<std::uint8_t, 32> out;
  sec.s.getB32(out);
  declassify(out.data(), out.size());
  // The check reads the bytes that will be returned, not the scalar in sec, so an error in the
  // encoding would be caught as well.
  Scalar released;
  (void)released.setB32(out);
  std::array<std::uint8_t, 128> points;
  std::copy(sec.nonce.begin() + nonceR1, sec.nonce.end(), points.begin());
  declassify(points.data(), points.size());
  const GroupElementAffine r1 = pointOf(std::span(points).first<64>());
  const GroupElementAffine r2 = pointOf(std::span(points).last<64>());
  if (!partialEquation(released, r1, r2, p, pk, session)) return Errc::musigSignCheck;
  psig.data = out;
  return {};
}

}  // namespace

// Spends the nonce: its bytes are copied out and cleared before any check, so a failed call uses
// it up too, and a second call with it ends in musigSecretNonceInvalid once the session is found
// started.
MusigError MusigPartialSign(MusigPartialSignature& psig, MusigSecretNonce&& secnonce, const KeyPair& pair,
                            std::span<const MusigPublicKey> keys, const MusigSession& session) noexcept {
  MusigError result;
  {
    // The scope makes the destructor of sec run before wipeStack.
    SignSecrets sec;
    const auto held = detail::MusigSecretNonceAccess::bytes(secnonce);
    std::copy(held.begin(), held.end(), sec.nonce.begin());
    memclear(held);
    result = signWith(psig, sec, pair, keys, session);
  }
  wipeStack();
  return result;
}

// Checks one signer's share against the same equation that signWith applies before release. signer
// just labels the error and takes no part in the check.
MusigVerdict MusigPartialSigVerify(const MusigPartialSignature& psig, const MusigPublicNonce& pubnonce,
                                   const MusigPublicKey& pk, const MusigSession& session,
                                   std::size_t signer) noexcept {
  if (!session.started) return MusigVerdict(Errc::musigNoSigners);
  Scalar s;
  if (s.setB32(psig.data)) {
    return MusigVerdict({Errc::musigPartialSignatureOutOfRange, MusigInput::partialSignature, signer});
  }
  // R1, R2 and P lifted together.
  std::array<GroupElementAffine, 3> points;
  // Entries 0 and 1 are R1 and R2, at bytes 0 and 33 of the nonce, and entry 2 is pk. The result 3
  // means that all are points; the two tests below rely on this order.
  const std::size_t bad = cpointAll(points, 3, [&](std::size_t i) {
    return i < 2 ? Bytes33(std::span(pubnonce.data).subspan(33 * i).first<33>()) : Bytes33(pk);
  });
  if (bad < 2) return MusigVerdict({Errc::musigPublicNonceInvalid, MusigInput::publicNonce, signer});
  if (bad == 2) return MusigVerdict({Errc::invalidPublicKey, MusigInput::publicKey, signer});
  if (!partialEquation(s, points[0], points[1], points[2], pk, session)) {
    return MusigVerdict({Errc::musigPartialSignatureInvalid, MusigInput::partialSignature, signer});
  }
  return MusigVerdict(MusigError{});
}

MusigError MusigPartialSigAgg(SchnorrSignature& sig, std::span<const MusigPartialSignature> psigs,
                              const MusigSession& session) noexcept {
  if (psigs.empty() || !session.started) return Errc::musigNoSigners;
  // The sum starts from the tweak term, which no partial signature contains. The shares are tested
  // for range alone, so a wrong one shows when the final signature is verified;
  // MusigPartialSigVerify tells whose it is.
  Scalar s;
  (void)s.setB32(session.tweakTerm);
  for (std::size_t i = 0; i < psigs.size(); ++i) {
    Scalar si;
    if (si.setB32(psigs[i].data)) {
      return MusigError(Errc::musigPartialSignatureOutOfRange, MusigInput::partialSignature, i);
    }
    s.add(s, si);
  }
  std::copy(session.rx.begin(), session.rx.end(), sig.data.begin());
  s.getB32(std::span(sig.data).last<32>());
  return {};
}

namespace {

// The secret part of deterministic signing, in a frame of its own below MusigDeterministicSign's, so
// that every copy of the key and the nonces, spills included, lies where its wipeStack reaches.
[[gnu::noinline]] MusigError deterministicSignBelow(
    MusigPublicNonce& pubnonce, MusigPartialSignature& psig, const KeyPair& pair,
    const MusigAggregateNonce& aggothernonce, std::span<const MusigPublicKey> keys,
    std::span<const std::uint8_t> message, std::optional<std::span<const std::uint8_t, 32>> rand,
    const MusigKeyAggCache& cache, const XOnlyPublicKey& aggregate) noexcept {
  MusigError result;
  NonceSecrets sec;
  const auto sk = pair.bytes().first<32>();
  std::copy(sk.begin(), sk.end(), sec.rand.begin());
  // Without rand the hash input is the key itself; with it, the key xor hash(rand). Either way the
  // nonces depend on the key.
  if (rand) {
    std::array<std::uint8_t, 32> mask;
    TaggedHash aux(Tag::musigAux);
    aux.update(*rand);
    aux.finalize(mask);
    for (std::size_t i = 0; i < 32; ++i) sec.rand[i] ^= mask[i];
    memclear(mask);
  }
  // The others' nonces, the tweaked aggregate key and the message all enter the nonce hash. These
  // determine the challenge, so a changed challenge comes with fresh nonces, even without rand.
  TaggedHash hash(Tag::musigDeterministicNonce);
  hash.update(sec.rand);
  hash.update(aggothernonce.data);
  hash.update(std::span(aggregate.data).first<32>());
  std::array<std::uint8_t, 8> length;
  writeBigEndian(length.data(), std::uint64_t{message.size()});
  hash.update(length);
  hash.update(message);
  const bool nonzero = finishNonces(sec, hash);
  memclear(&hash, sizeof hash);
  if (!nonzero) {
    result = Errc::musigNonceZero;
  } else {
    // Loaded just to test the key before any nonce is made from it; MusigPartialSign loads it
    // again for signing.
    Scalar d;
    const bool keyValid = detail::loadSeckey(d, sk);
    d.clear();
    if (!keyValid) {
      result = Errc::invalidPrivateKey;
    } else {
      // The pair's public key, public, names the nonce's signer.
      std::array<std::uint8_t, 64> pkBytes;
      std::copy(pair.bytes().begin() + 32, pair.bytes().end(), pkBytes.begin());
      declassify(pkBytes.data(), pkBytes.size());
      GroupElementAffine p = pointOf(pkBytes);
      MusigPublicKey pk;
      cbytesExt(pk, p);
      MusigSecretNonce secnonce;
      MusigPublicNonce mine;
      makeNonce(secnonce, mine, sec, pk);
      GroupElementAffine other;
      // cpoint refuses infinity here. Both entries given to MusigNonceAgg are thus known to be
      // valid points, which is why its result can be dropped.
      if (!cpoint(other, std::span(aggothernonce.data).first<33>()) ||
          !cpoint(other, std::span(aggothernonce.data).last<33>())) {
        result = MusigError(Errc::musigAggregateNonceInvalid, MusigInput::aggregateNonce);
      } else {
        const std::array<MusigPublicNonce, 2> both{mine, MusigPublicNonce{aggothernonce.data}};
        MusigAggregateNonce aggnonce;
        MusigSession session;
        (void)MusigNonceAgg(aggnonce, both);
        if (const MusigError fault = MusigSessionStart(session, aggnonce, cache, message)) {
          result = fault;
        } else {
          MusigPartialSignature made;
          result = MusigPartialSign(made, std::move(secnonce), pair, keys, session);
          // The signature and the nonce that belongs to it are handed out together, or neither is.
          if (!result) {
            psig = made;
            pubnonce = mine;
          }
        }
      }
    }
  }
  return result;
}

}  // namespace

// Signs without stored nonce state, and so has to come last: it needs the aggregate of all the
// other signers' nonces. The cache is rebuilt from keys and tweaks, which must match the other
// signers' in content and order.
MusigError MusigDeterministicSign(MusigPublicNonce& pubnonce, MusigPartialSignature& psig,
                                  const KeyPair& pair, const MusigAggregateNonce& aggothernonce,
                                  std::span<const MusigPublicKey> keys, std::span<const MusigTweak> tweaks,
                                  std::span<const std::uint8_t> message,
                                  std::optional<std::span<const std::uint8_t, 32>> rand) noexcept {
  MusigKeyAggCache cache;
  if (const MusigError fault = MusigKeyAgg(cache, keys)) return fault;
  for (const MusigTweak& tweak : tweaks) {
    if (const std::error_code ec = MusigApplyTweak(cache, tweak)) return ec;
  }
  // Cannot fail here, since the cache was just written by MusigKeyAgg or MusigApplyTweak.
  XOnlyPublicKey aggregate;
  (void)MusigAggregateXOnly(aggregate, cache);

  const MusigError result =
      deterministicSignBelow(pubnonce, psig, pair, aggothernonce, keys, message, rand, cache, aggregate);
  wipeStack();
  return result;
}

}  // namespace tarkel
