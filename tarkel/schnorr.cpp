// SPDX-License-Identifier: MIT
#include <tarkel/schnorr.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include <tarkel/blinding.hpp>
#include <tarkel/context_internal.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/ecmult_multi.hpp>
#include <tarkel/endian.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/group.hpp>
#include <tarkel/schnorr_internal.hpp>
#include <tarkel/threads.hpp>
#include <tarkel/tweak.hpp>

namespace tarkel {
namespace bip340 {
namespace {

// SHA-256 of "BIP0340/aux", "BIP0340/nonce", "BIP0340/challenge" and of "tarkel/BIP0340/batch", the
// tag of the hash that seeds a batch's weights, and of "bip324_ellswift_xonly_ecdh"; in the order of Tag.
// Constant data rather than a hash per call.
constexpr std::array<std::array<std::uint8_t, 32>, 11> tagHashes = {{
    {0xF1, 0xEF, 0x4E, 0x5E, 0xC0, 0x63, 0xCA, 0xDA, 0x6D, 0x94, 0xCA, 0xFA, 0x9D, 0x98, 0x7E, 0xA0,
     0x69, 0x26, 0x58, 0x39, 0xEC, 0xC1, 0x1F, 0x97, 0x2D, 0x77, 0xA5, 0x2E, 0xD8, 0xC1, 0xCC, 0x90},
    {0x07, 0x49, 0x77, 0x34, 0xA7, 0x9B, 0xCB, 0x35, 0x5B, 0x9B, 0x8C, 0x7D, 0x03, 0x4F, 0x12, 0x1C,
     0xF4, 0x34, 0xD7, 0x3E, 0xF7, 0x2D, 0xDA, 0x19, 0x87, 0x00, 0x61, 0xFB, 0x52, 0xBF, 0xEB, 0x2F},
    {0x7B, 0xB5, 0x2D, 0x7A, 0x9F, 0xEF, 0x58, 0x32, 0x3E, 0xB1, 0xBF, 0x7A, 0x40, 0x7D, 0xB3, 0x82,
     0xD2, 0xF3, 0xF2, 0xD8, 0x1B, 0xB1, 0x22, 0x4F, 0x49, 0xFE, 0x51, 0x8F, 0x6D, 0x48, 0xD3, 0x7C},
    {0xF2, 0x95, 0xFC, 0xAC, 0xCC, 0x94, 0xF1, 0xCA, 0x19, 0x77, 0x4A, 0x11, 0x40, 0xCE, 0x6F, 0x2C,
     0x52, 0x9C, 0x5A, 0xAA, 0x2D, 0x76, 0xC7, 0x9C, 0x27, 0x3E, 0x44, 0x6B, 0x12, 0x4F, 0x66, 0x14},
    {0x98, 0xF1, 0x5C, 0xDA, 0x57, 0xC9, 0x3E, 0x51, 0xB1, 0xAF, 0xF0, 0x22, 0x21, 0x5C, 0xA6, 0x52,
     0x85, 0x5B, 0xC7, 0x91, 0xBA, 0xD2, 0x8D, 0x1E, 0xD7, 0x67, 0x4C, 0x99, 0x40, 0x04, 0xAE, 0x63},
    // MuSig2: "KeyAgg list", "KeyAgg coefficient", "MuSig/aux", "MuSig/nonce", "MuSig/noncecoef",
    // "MuSig/deterministic/nonce".
    {0x48, 0x1C, 0x97, 0x1C, 0x3C, 0x0B, 0x46, 0xD7, 0xF0, 0xB2, 0x75, 0xAE, 0x59, 0x8D, 0x4E, 0x2C,
     0x7E, 0xD7, 0x31, 0x9C, 0x59, 0x4A, 0x5C, 0x6E, 0xC7, 0x9E, 0xA0, 0xD4, 0x99, 0x02, 0x94, 0xF0},
    {0xBF, 0xC9, 0x04, 0x03, 0x4D, 0x1C, 0x88, 0xE8, 0xC8, 0x0E, 0x22, 0xE5, 0x3D, 0x24, 0x56, 0x6D,
     0x64, 0x82, 0x4E, 0xD6, 0x42, 0x72, 0x81, 0xC0, 0x91, 0x00, 0xF9, 0x4D, 0xCD, 0x52, 0xC9, 0x81},
    {0x40, 0x8F, 0x8C, 0x1F, 0x29, 0x24, 0x21, 0xB5, 0x56, 0x9E, 0xBC, 0x6C, 0xB5, 0xF2, 0xE2, 0x0C,
     0xF1, 0xE3, 0x84, 0x1B, 0x47, 0x43, 0x9F, 0xCC, 0x58, 0x7D, 0x20, 0xE3, 0xC1, 0x7F, 0x08, 0x37},
    {0xF8, 0xC1, 0x0C, 0xBC, 0x61, 0x4E, 0xD1, 0xA0, 0x84, 0xB4, 0x37, 0x05, 0x2B, 0x5D, 0x2C, 0x4B,
     0x50, 0x1A, 0x9D, 0xE7, 0xAA, 0xFB, 0xE3, 0x48, 0xAC, 0xE8, 0x02, 0x6C, 0xA7, 0xFC, 0xB1, 0x7B},
    {0x5A, 0x6D, 0x45, 0xF6, 0xDA, 0x29, 0xE6, 0x51, 0xCB, 0x1B, 0xA2, 0xB8, 0xAC, 0x2C, 0xDD, 0x4E,
     0xBC, 0x15, 0xC2, 0xFB, 0xB2, 0x89, 0xF0, 0xCC, 0x82, 0x1B, 0xBF, 0x0A, 0x34, 0x09, 0x5F, 0x32},
    {0xBD, 0x00, 0x88, 0x5D, 0xEC, 0x55, 0x1C, 0x85, 0x90, 0x99, 0x22, 0x6A, 0xAE, 0x8C, 0x84, 0x96,
     0x9E, 0x4C, 0x13, 0x15, 0xD2, 0xA3, 0xA1, 0xCB, 0x69, 0x91, 0xEE, 0xFE, 0x25, 0x67, 0xC5, 0x8A},
}};

// Whether 32 big-endian bytes are below p, and x their value.
bool belowP(FieldElement& x, std::span<const std::uint8_t, 32> bytes) noexcept {
  (void)x.setB32(bytes);
  return isCanonicalFieldBytes(bytes);
}

// Reads r (refused unless below p) and s (refused unless below n) of a signature.
std::error_code readSignature(FieldElement& r, Scalar& s, std::span<const std::uint8_t, 64> sig) noexcept {
  if (!belowP(r, sig.first<32>())) return Errc::schnorrRNotBelowP;
  if (s.setB32(sig.last<32>())) return Errc::schnorrSNotBelowN;
  return {};
}

void toStorage(AffinePointStorage& s, const GroupElementAffine& p) noexcept {
  p.x.toStorage(s.x);
  p.y.toStorage(s.y);
}

// The secret state of one signature, wiped when it ends, whichever way the signing left.
struct SigningSecrets {
  Scalar d, k;
  GroupElementJacobian rj;
  GroupElementAffine ra;
  std::array<std::uint8_t, 32> dBytes{}, t{}, nonceHash{}, blindBytes{};
  FieldElement blind;

  ~SigningSecrets() {
    memclear(blindBytes.data(), blindBytes.size());
    blind.clear();
    d.clear();
    k.clear();
    rj.clear();
    memclear(&ra, sizeof ra);
    memclear(dBytes.data(), dBytes.size());
    memclear(t.data(), t.size());
    memclear(nonceHash.data(), nonceHash.size());
  }
};

// The second half of the check before release: whether the nonce that s = k + e*d holds is the one
// that the nonce hash gives (or its negation, as R's parity asks), with the key read afresh. A nonce off
// by a known bit verifies, and beside the right signature gives the key away; verification cannot see
// it. Constant time in the key and the nonce; only the verdict is released. A frame of its own, below
// the caller's, so that its spills lie where the caller's wipeStack reaches them.
[[gnu::noinline]] bool nonceChecks(SigningSecrets& sec, const Scalar& s, const Scalar& e,
                                   std::span<const std::uint8_t, 32> seckey, bool oddKey) noexcept {
  Scalar d, t, negE, k;
  bool accepted = detail::loadSeckey(d, seckey);
  d.condNegate(static_cast<std::uint64_t>(oddKey));
  negE.negate(e);
  t.mul(negE, d);
  t.add(t, s);  // k, as s holds it
  (void)k.setB32(sec.nonceHash);
  const bool same = t.equal(k);
  k.negate(k);
  accepted &= same | t.equal(k);
  d.clear();
  t.clear();
  k.clear();
  // The verdict on a signature about to be released, or refused for a fault.
  declassify(&accepted, sizeof accepted);
  return accepted;
}

}  // namespace

TaggedHash::TaggedHash(Tag tag) noexcept {
  const auto& tagHash = tagHashes[static_cast<std::size_t>(tag)];
  hash_.update(tagHash);
  hash_.update(tagHash);
}

void nonceAndBlind(std::span<std::uint8_t, 32> nonce, std::span<std::uint8_t, 32> blind,
                   std::span<const std::uint8_t, 32> t, std::span<const std::uint8_t, 32> px,
                   std::span<const std::uint8_t> message) noexcept {
  TaggedHash hash(Tag::nonce);
  hash.update(t);
  hash.update(px);
  hash.update(message);
  TaggedHash longer = hash;
  hash.finalize(nonce);
  constexpr std::uint8_t separator = 1;
  longer.update(std::span(&separator, 1));
  longer.finalize(blind);
}

std::error_code liftX(GroupElementAffine& r, std::span<const std::uint8_t, 32> x) noexcept {
  FieldElement value;
  if (!belowP(value, x)) return Errc::xOnlyKeyOutOfRange;
  if (!r.setXOVar(value, false)) return Errc::xOnlyKeyNotOnCurve;
  return {};
}

void challenge(Scalar& e, std::span<const std::uint8_t, 32> r, std::span<const std::uint8_t, 32> px,
               std::span<const std::uint8_t> message) noexcept {
  TaggedHash hash(Tag::challenge);
  hash.update(r);
  hash.update(px);
  hash.update(message);
  std::array<std::uint8_t, 32> digest;
  hash.finalize(digest);
  (void)e.setB32(digest);
}

// R = s*G - e*P, valid when R is finite with an even y and x r. The checks before the multiplication:
// r's value, s, and -e for the key point.
std::error_code prepareVerify(FieldElement& r, Scalar& s, Scalar& minusE,
                              std::span<const std::uint8_t, 64> sig, std::span<const std::uint8_t> message,
                              const GroupElementAffine& key) noexcept {
  if (const std::error_code ec = readSignature(r, s, sig)) return ec;
  std::array<std::uint8_t, 32> px;
  key.x.getB32(px);
  challenge(minusE, sig.first<32>(), px, message);
  minusE.negate(minusE);
  return {};
}

// The checks after it. The x is compared first, as X = r*Z^2, so that most forgeries are refused
// without an inversion.
std::error_code finishVerify(const GroupElementJacobian& rj, const FieldElement& r) noexcept {
  if (rj.isInfinity()) return Errc::schnorrRInfinity;
  if (!rj.xEqualsVar(r)) return Errc::schnorrRMismatch;
  FieldElement zInv, zInv3, y;
  zInv.invVar(rj.z);
  zInv3.sqr(zInv);
  zInv3.mul(zInv3, zInv);
  y.mul(rj.y, zInv3);
  y.normalize();
  if (y.isOdd()) return Errc::schnorrROddY;
  return {};
}

std::error_code verify(std::span<const std::uint8_t, 64> sig, std::span<const std::uint8_t> message,
                       const GroupElementAffine& key) noexcept {
  FieldElement r;
  Scalar s, minusE;
  if (const std::error_code ec = prepareVerify(r, s, minusE, sig, message, key)) return ec;
  GroupElementJacobian rj;
  ecmultVar(rj, key, minusE, s);
  return finishVerify(rj, r);
}

// BIP 340's signing: d = d' or n - d' as P's y is even or odd, t = bytes(d) xor hash_aux(aux),
// k' = hash_nonce(t || bytes(P) || m) mod n, R = k'G, k = k' or n - k' as R's y is even or odd,
// e = hash_challenge(bytes(R) || bytes(P) || m) mod n, signature bytes(R) || bytes(k + e*d mod n).
std::error_code sign(const EcmultGenContext& gen, std::span<std::uint8_t, 64> sig,
                     std::span<const std::uint8_t> message, std::span<const std::uint8_t, 32> seckey,
                     const GroupElementAffine& key, std::span<const std::uint8_t, 32> aux) noexcept {
  SigningSecrets sec;
  if (!detail::loadSeckey(sec.d, seckey)) return Errc::invalidPrivateKey;
  // The parity of P is no secret, but it is computed from the key: a masked negation.
  FieldElement py = key.y;
  py.normalize();
  sec.d.condNegate(static_cast<std::uint64_t>(py.isOdd()));
  sec.d.getB32(sec.dBytes);

  TaggedHash auxHash(Tag::aux);
  auxHash.update(aux);
  auxHash.finalize(sec.t);
  for (std::size_t i = 0; i < sec.t.size(); ++i) sec.t[i] ^= sec.dBytes[i];

  std::array<std::uint8_t, 32> px;
  key.x.getB32(px);
  nonceAndBlind(sec.nonceHash, sec.blindBytes, sec.t, px, message);
  (void)sec.k.setB32(sec.nonceHash);
  bool zero = sec.k.isZero();
  declassify(&zero, sizeof zero);
  if (zero) {
    wipeStack();
    return Errc::schnorrNonceZero;
  }

  blindFromBytes(sec.blind, sec.blindBytes);
  gen.ecmultGen(sec.rj, sec.k, sec.blind);
  // Public by nature: R is never at infinity for k' in [1, n-1], and the bookkeeping of its
  // coordinates depends on nothing else.
  detail::declassifyShape(sec.rj);
  sec.ra.setGEJ(sec.rj);
  sec.ra.x.normalize();
  sec.ra.y.normalize();
  sec.k.condNegate(static_cast<std::uint64_t>(sec.ra.y.isOdd()));

  std::array<std::uint8_t, 64> out;
  const auto rx = std::span(out).first<32>();
  sec.ra.x.getB32(rx);
  Scalar e, s;
  challenge(e, rx, px, message);
  s.mul(e, sec.d);
  s.add(s, sec.k);
  s.getB32(std::span(out).last<32>());

  // The check before release, on what is about to become public: the signature and the key with an
  // even y.
  std::array<std::uint8_t, 64> released = out;
  declassify(released.data(), released.size());
  GroupElementAffine evenKey = key;
  declassify(&evenKey, sizeof evenKey);
  evenKey.x.normalize();
  evenKey.y.normalize();
  if (evenKey.y.isOdd()) evenKey.negate(evenKey);
  const std::error_code checked = verify(released, message, evenKey);
  const bool nonceChecked = nonceChecks(sec, s, e, seckey, py.isOdd());
  s.clear();
  if ((checked || !nonceChecked) && fault::checksDecide) {
    // A faulty signature beside a right one can give the key away.
    memclear(out.data(), out.size());
    memclear(released.data(), released.size());
    wipeStack();
    return Errc::schnorrSignCheck;
  }
  std::copy(out.begin(), out.end(), sig.begin());
  // What the hashes, the multiplication and the inversion left below this frame; the secrets in this
  // frame go with sec.
  wipeStack();
  return {};
}

// ---- Batch verification ----------------------------------------------------------------------------

namespace {

// The weights of a batch: a_0 = 1, and for i >= 1 the 16 bytes at (i % 2)*16 of
// SHA-256(seed || le64(i / 2)), read big-endian (0, with odds 2^-128, counts as 1). Weights of 128 bits
// bound a forged batch's odds of passing by 2^-128, the library's level of security, and leave every R
// one half of a split, so that a signature costs three halves instead of four.
class Weights {
 public:
  explicit Weights(std::span<const SchnorrBatchItem> items) noexcept {
    TaggedHash hash(Tag::batch);
    for (const SchnorrBatchItem& item : items) {
      hash.update(item.signature.data);
      hash.update(std::span(item.key.data).first<32>());
      std::array<std::uint8_t, 8> length;
      writeLittleEndian(length.data(), static_cast<std::uint64_t>(item.message.size()));
      hash.update(length);
      hash.update(item.message);
    }
    hash.finalize(seed_);
  }

  // a_i, for any i; read in order, each block is hashed once.
  Scalar at(std::size_t i) noexcept {
    Scalar a;
    if (i == 0) {
      a.setInt(1);
      return a;
    }
    if (i / 2 != blockIndex_) {
      blockIndex_ = i / 2;
      Sha256 hash;
      hash.update(seed_);
      std::array<std::uint8_t, 8> counter;
      writeLittleEndian(counter.data(), static_cast<std::uint64_t>(blockIndex_));
      hash.update(counter);
      hash.finalize(block_);
    }
    const std::uint8_t* half = block_.data() + 16 * (i % 2);
    a.d[1] = readBigEndian<std::uint64_t>(half);
    a.d[0] = readBigEndian<std::uint64_t>(half + 8);
    if (a.isZero()) a.setInt(1);
    return a;
  }

 private:
  std::array<std::uint8_t, 32> seed_{};
  std::array<std::uint8_t, 32> block_{};
  std::size_t blockIndex_ = ~std::size_t{0};
};

}  // namespace

std::error_code loadXOnly(GroupElementAffine& p, const XOnlyPublicKey& key) noexcept {
  p.fromBytes(key.data);
  if (p.isInfinity()) return Errc::invalidPublicKey;
  // A record the library made holds a reduced x and y on the curve with y even; raw bytes need not.
  std::array<std::uint8_t, 64> canonical;
  p.toBytes(canonical);
  if (canonical != key.data || !p.isValid()) return Errc::invalidPublicKey;
  p.x.normalize();
  p.y.normalize();
  if (p.y.isOdd()) return Errc::invalidPublicKey;
  return {};
}

namespace {

// The checks of one signature of a batch before its R is lifted: its key's point in p, r's value in rx
// and s, or the reason it fails, as verification gives them.
std::error_code loadBatchItem(GroupElementAffine& p, FieldElement& rx, Scalar& s,
                              const SchnorrBatchItem& item) noexcept {
  if (const std::error_code ec = loadXOnly(p, item.key)) return ec;
  return readSignature(rx, s, item.signature.data);
}

}  // namespace

// The terms of a piece: R_i with a_i and P_i with a_i*e_i for each signature, then G with -sum a_i*s_i,
// summed into total. The R of sixteen signatures at a time are lifted together; the first signature
// that fails gives its reason, as one by one.
std::error_code verifyBatch(std::span<const SchnorrBatchItem> items, std::span<MultiTerm> terms,
                            std::span<std::byte> scratch) {
  // The R lifted together: sixteen for the lanes of setXOManyVar.
  constexpr std::size_t liftMany = 16;
  if (terms.size() < 3) raiseFatal("batch needs terms for one signature");
  const std::size_t capacity = (terms.size() - 1) / 2;
  Weights weights(items);
  GroupElementJacobian total;
  total.setInfinity();
  for (std::size_t at = 0; at < items.size(); at += capacity) {
    const auto piece = items.subspan(at, std::min(capacity, items.size() - at));
    Scalar gScalar;
    for (std::size_t first = 0; first < piece.size(); first += liftMany) {
      const std::size_t count = std::min(liftMany, piece.size() - first);
      std::array<GroupElementAffine, liftMany> keys, rs;
      std::array<std::error_code, liftMany> failed;
      std::array<FieldElement, liftMany> rxs;
      std::array<Scalar, liftMany> ss;
      std::array<bool, liftMany> found;
      for (std::size_t k = 0; k < count; ++k)
        failed[k] = loadBatchItem(keys[k], rxs[k], ss[k], piece[first + k]);
      setXOManyVar(std::span(rs).first(count), std::span(found).first(count),
                   std::span<const FieldElement>(rxs).first(count), false);
      for (std::size_t k = 0; k < count; ++k) {
        if (failed[k]) return failed[k];
        if (!found[k]) return Errc::schnorrRNotOnCurve;
        const SchnorrBatchItem& item = piece[first + k];
        const std::size_t i = first + k;
        Scalar e, a = weights.at(at + i), ae, as;
        challenge(e, std::span(item.signature.data).first<32>(), std::span(item.key.data).first<32>(),
                  item.message);
        ae.mul(a, e);
        as.mul(a, ss[k]);
        gScalar.add(gScalar, as);
        toStorage(terms[2 * i].point, rs[k]);
        terms[2 * i].scalar = a;
        toStorage(terms[2 * i + 1].point, keys[k]);
        terms[2 * i + 1].scalar = ae;
      }
    }
    MultiTerm& g = terms[2 * piece.size()];
    toStorage(g.point, Generator);
    g.scalar.negate(gScalar);
    GroupElementJacobian sum;
    ecmultMultiVar(sum, terms.first(2 * piece.size() + 1), scratch);
    total.addJacobianVar(total, sum);
  }
  if (!total.isInfinity()) return Errc::schnorrBatchInvalid;
  return {};
}

}  // namespace bip340

// ---- The public interface ------------------------------------------------------------------------------

namespace {

// Signatures up to which a batch works on the stack alone: their terms are few enough for Strauss's
// method, which needs no scratch. Beyond, a piece of at most pieceFor(size) signatures at a time is
// allocated: 1,024, or 4,096 from 16,384 signatures on, where Pippenger's buckets serve more terms each.
constexpr std::size_t stackPiece = (multiStraussMaxTerms - 1) / 2;
constexpr std::size_t pieceFor(std::size_t batch) noexcept { return batch >= 16384 ? 4096 : 1024; }

// The point of x and y, 32 bytes each, as a key pair holds them: read without the test for all zero
// that fromBytes makes, which would branch on a secret-derived key.
GroupElementAffine pointOf(std::span<const std::uint8_t, 64> bytes) noexcept {
  GroupElementAffine p;
  (void)p.x.setB32(bytes.first<32>());
  (void)p.y.setB32(bytes.last<32>());
  p.infinity = false;
  return p;
}

// The x-only key of a point: x, and y negated when odd. Constant time, so that a key pair made from a
// secret does not branch on its parity.
void xOnlyOf(XOnlyPublicKey& key, const GroupElementAffine& point) noexcept {
  GroupElementAffine p = point;
  p.x.normalize();
  p.y.normalize();
  FieldElement negated;
  negated.negate(p.y, 1);
  negated.normalize();
  p.y.cmov(negated, static_cast<std::uint64_t>(p.y.isOdd()));
  p.toBytes(key.data);
}

}  // namespace

Result<KeyPair> KeyPair::fromSecretKey(const SecretKey& seckey) noexcept {
  Result<KeyPair> pair(KeyPair{Unfilled{}});
  PublicKey pub;
  if (const std::error_code ec = ECPubkeyCreate(pub, seckey)) return ec;
  const auto key = seckey.bytes();
  std::copy(key.begin(), key.end(), pair->bytes_.begin());
  std::copy(pub.data.begin(), pub.data.end(), pair->bytes_.begin() + 32);
  return pair;
}

Result<KeyPair> KeyPair::generate() noexcept {
  const Result<SecretKey> seckey = SecretKey::generate();
  if (!seckey) return seckey.error();
  return fromSecretKey(*seckey);
}

Result<SecretKey> KeyPair::secretKey() const noexcept { return SecretKey::fromBytes(bytes().first<32>()); }

PublicKey KeyPair::publicKey() const noexcept {
  PublicKey key;
  std::copy(bytes_.begin() + 32, bytes_.end(), key.data.begin());
  return key;
}

XOnlyPublicKey KeyPair::xOnlyPublicKey() const noexcept {
  XOnlyPublicKey key;
  xOnlyOf(key, pointOf(bytes().last<64>()));
  return key;
}

// The key negated when the public key's y is odd, then tweaked, and its pair made: each step
// constant time in the key and the tweak, as ECSeckeyNegate, ECSeckeyTweakAdd and fromSecretKey are.
std::error_code KeyPairXOnlyTweakAdd(KeyPair& pair,
                                     std::span<const std::uint8_t, SchnorrTweakSize> tweak) noexcept {
  Result<SecretKey> key = pair.secretKey();
  if (!key) return key.error();
  // The parity is a bit of the public key, public as the key is.
  bool odd = pair.oddY();
  declassify(&odd, sizeof odd);
  if (odd) key = ECSeckeyNegate(*key);
  if (!key) return key.error();
  const Result<SecretKey> tweaked = ECSeckeyTweakAdd(*key, tweak);
  if (!tweaked) return tweaked.error();
  Result<KeyPair> next = KeyPair::fromSecretKey(*tweaked);
  if (!next) return next.error();
  pair = std::move(*next);
  return {};
}

std::error_code XOnlyPubkeyParse(XOnlyPublicKey& key, std::span<const std::uint8_t> input) noexcept {
  if (input.size() != XOnlyPubkeySize) return Errc::xOnlyKeyLength;
  GroupElementAffine p;
  if (const std::error_code ec = bip340::liftX(p, input.first<32>())) return ec;
  p.toBytes(key.data);
  return {};
}

void XOnlyPubkeySerialize(std::span<std::uint8_t, 32> output, const XOnlyPublicKey& key) noexcept {
  std::copy_n(key.data.begin(), 32, output.begin());
}

std::error_code XOnlyPubkeyFromPubkey(XOnlyPublicKey& key, bool& oddY, const PublicKey& pubkey) noexcept {
  GroupElementAffine p;
  p.fromBytes(pubkey.data);
  if (p.isInfinity()) return Errc::pubkeyInfinity;
  if (!p.isValid()) return Errc::notOnCurve;
  p.y.normalize();
  oddY = p.y.isOdd();
  xOnlyOf(key, p);
  return {};
}

std::error_code XOnlyPubkeyTweakAdd(XOnlyPublicKey& out, bool& oddY, const XOnlyPublicKey& key,
                                    std::span<const std::uint8_t, SchnorrTweakSize> tweak) noexcept {
  GroupElementAffine p;
  if (const std::error_code ec = bip340::loadXOnly(p, key)) return ec;
  // The x-only key's point is held as a PublicKey holds one.
  PublicKey internal, tweaked;
  internal.data = key.data;
  if (const std::error_code ec = ECPubkeyTweakAdd(tweaked, internal, tweak)) return ec;
  return XOnlyPubkeyFromPubkey(out, oddY, tweaked);
}

Verdict XOnlyPubkeyTweakAddCheck(std::span<const std::uint8_t, 32> tweakedX, bool tweakedOddY,
                                 const XOnlyPublicKey& key,
                                 std::span<const std::uint8_t, 32> tweak) noexcept {
  XOnlyPublicKey tweaked;
  bool oddY = false;
  if (const std::error_code ec = XOnlyPubkeyTweakAdd(tweaked, oddY, key, tweak)) return Verdict(ec);
  if (!std::equal(tweakedX.begin(), tweakedX.end(), tweaked.data.begin()))
    return Verdict(Errc::tweakedKeyMismatch);
  if (oddY != tweakedOddY) return Verdict(Errc::tweakedKeyParity);
  return Verdict(std::error_code{});
}

std::error_code SchnorrSignatureParse(SchnorrSignature& sig, std::span<const std::uint8_t> input) noexcept {
  if (input.size() != SchnorrSignatureSize) return Errc::schnorrSignatureLength;
  std::copy(input.begin(), input.end(), sig.data.begin());
  return {};
}

std::error_code SchnorrSign(const Context& ctx, SchnorrSignature& sig, std::span<const std::uint8_t> message,
                            const KeyPair& pair,
                            std::optional<std::span<const std::uint8_t, 32>> auxRand) noexcept {
  if (!canSign(ctx) || !ctx.ecmultGenCtx->initialized) return Errc::contextCannotSign;
  constexpr std::array<std::uint8_t, 32> noAux{};
  const auto bytes = pair.bytes();
  return bip340::sign(*ctx.ecmultGenCtx, sig.data, message, bytes.first<32>(), pointOf(bytes.last<64>()),
                      auxRand ? *auxRand : std::span<const std::uint8_t, 32>(noAux));
}

namespace {

std::error_code verifyOne(const SchnorrBatchItem& item) noexcept {
  GroupElementAffine p;
  if (const std::error_code ec = bip340::loadXOnly(p, item.key)) return ec;
  return bip340::verify(item.signature.data, item.message, p);
}

// The batch on the stack up to stackPiece signatures, else in memory for a piece of at most piece (of
// pieceFor the whole batch's size, of which items may be a part), or on the stack in pieces of
// stackPiece when that memory is not to be had.
std::error_code verifyAll(std::span<const SchnorrBatchItem> items, std::size_t piece = 0) noexcept {
  if (piece == 0) piece = pieceFor(items.size());
  if (items.empty()) return {};
  if (items.size() == 1) return verifyOne(items[0]);
  std::array<MultiTerm, 2 * stackPiece + 1> stackTerms;
  if (items.size() > stackPiece) {
    const std::size_t termCount = 2 * std::min(items.size(), piece) + 1;
    const std::size_t scratchSize = ecmultMultiScratchSize(termCount);
    const std::unique_ptr<MultiTerm[]> terms(new (std::nothrow) MultiTerm[termCount]);
    const std::unique_ptr<std::byte[]> scratch(new (std::nothrow) std::byte[scratchSize]);
    if (terms && scratch) {
      return bip340::verifyBatch(items, std::span(terms.get(), termCount),
                                 std::span(scratch.get(), scratchSize));
    }
  }
  return bip340::verifyBatch(items, stackTerms, {});
}

}  // namespace

Verdict SchnorrVerify(const Context& ctx, const SchnorrSignature& sig, std::span<const std::uint8_t> message,
                      const XOnlyPublicKey& key) noexcept {
  if (!canVerify(ctx)) return Verdict(Errc::contextCannotVerify);
  return Verdict(verifyOne({sig, message, key}));
}

namespace {

// The batches of pieceFor(size) signatures (1,024, or 4,096 for a large batch) that a batch is
// verified as, for any number of threads: their bounds depend on the batch's size alone.
std::size_t batchCount(std::span<const SchnorrBatchItem> items) noexcept {
  const std::size_t piece = pieceFor(items.size());
  return (items.size() + piece - 1) / piece;
}

std::span<const SchnorrBatchItem> batchOf(std::span<const SchnorrBatchItem> items, std::size_t i) noexcept {
  const std::size_t piece = pieceFor(items.size()), at = i * piece;
  return items.subspan(at, std::min(piece, items.size() - at));
}

// The first of those batches that fails, and its reason; index batchCount and no reason when
// none does. A batch above one that has already failed is not verified, so that one thread stops at the
// first failure, as the batch did before it had threads.
struct FailedBatch {
  std::size_t index;
  std::error_code reason;
};

FailedBatch firstFailingBatch(std::span<const SchnorrBatchItem> items, Parallelism parallelism) noexcept {
  const std::size_t count = batchCount(items);
  if (count <= 1) return {0, verifyAll(items)};
  std::atomic<std::size_t> lowestFailed{count};
  std::mutex failedLock;
  FailedBatch first{count, {}};
  detail::runPieces(count, parallelism, [&](std::size_t i) {
    if (i > lowestFailed.load(std::memory_order_relaxed)) return;
    const std::error_code ec = verifyAll(batchOf(items, i), pieceFor(items.size()));
    if (!ec) return;
    const std::lock_guard<std::mutex> hold(failedLock);
    if (i < first.index) {
      first = {i, ec};
      lowestFailed.store(i, std::memory_order_relaxed);
    }
  });
  return first;
}

// The signatures of a piece of SchnorrVerifyMany: four runs of the lanes.
constexpr std::size_t manyPiece = 64;

// Verifies items into verdicts (one size, at most manyPiece): the checks one by one, the
// multiplications of the signatures that pass them together.
void verifyPiece(std::span<const SchnorrBatchItem> items, std::span<Verdict> verdicts) noexcept {
  std::array<GroupElementAffine, manyPiece> p;
  std::array<FieldElement, manyPiece> r;
  std::array<Scalar, manyPiece> s, minusE;
  std::array<GroupElementJacobian, manyPiece> rj;
  std::array<std::size_t, manyPiece> index;
  std::size_t count = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SchnorrBatchItem& item = items[i];
    std::error_code ec = bip340::loadXOnly(p[count], item.key);
    if (!ec)
      ec = bip340::prepareVerify(r[count], s[count], minusE[count], item.signature.data, item.message,
                                 p[count]);
    if (ec) {
      verdicts[i] = Verdict(ec);
    } else {
      index[count++] = i;
    }
  }
  ecmultVarMany(std::span(rj).first(count), std::span(p).first(count), std::span(minusE).first(count),
                std::span(s).first(count));
  // finishVerify's checks in its order, with one inversion for the z of every R whose x matches
  // (Montgomery's trick): y = Y/Z^3 for its parity.
  std::array<std::size_t, manyPiece> pending;
  std::array<FieldElement, manyPiece> prefix;
  std::size_t pendingCount = 0;
  FieldElement running = FieldElementOne;
  for (std::size_t k = 0; k < count; ++k) {
    if (rj[k].isInfinity()) {
      verdicts[index[k]] = Verdict(Errc::schnorrRInfinity);
    } else if (!rj[k].xEqualsVar(r[k])) {
      verdicts[index[k]] = Verdict(Errc::schnorrRMismatch);
    } else {
      prefix[pendingCount] = running;
      pending[pendingCount++] = k;
      running.mul(running, rj[k].z);
    }
  }
  FieldElement inverse;
  inverse.invVar(running);
  for (std::size_t j = pendingCount; j-- > 0;) {
    const GroupElementJacobian& point = rj[pending[j]];
    FieldElement zInv, zInv3, y;
    zInv.mul(inverse, prefix[j]);
    inverse.mul(inverse, point.z);
    zInv3.sqr(zInv);
    zInv3.mul(zInv3, zInv);
    y.mul(point.y, zInv3);
    y.normalize();
    verdicts[index[pending[j]]] =
        Verdict(y.isOdd() ? std::error_code(Errc::schnorrROddY) : std::error_code{});
  }
}

}  // namespace

std::error_code SchnorrVerifyMany(const Context& ctx, std::span<const SchnorrBatchItem> items,
                                  std::span<Verdict> verdicts, Parallelism parallelism) noexcept {
  if (verdicts.size() != items.size()) return Errc::verdictsSizeMismatch;
  if (!canVerify(ctx)) {
    std::fill(verdicts.begin(), verdicts.end(), Verdict(Errc::contextCannotVerify));
    return Errc::contextCannotVerify;
  }
  detail::runPiecesOf(items.size(), manyPiece, parallelism, [&](std::size_t start, std::size_t size) {
    verifyPiece(items.subspan(start, size), verdicts.subspan(start, size));
  });
  return {};
}

Verdict SchnorrVerifyBatch(const Context& ctx, std::span<const SchnorrBatchItem> items) noexcept {
  return SchnorrVerifyBatch(ctx, items, Parallelism{});
}

Verdict SchnorrVerifyBatch(const Context& ctx, std::span<const SchnorrBatchItem> items,
                           Parallelism parallelism) noexcept {
  if (!canVerify(ctx)) return Verdict(Errc::contextCannotVerify);
  return Verdict(firstFailingBatch(items, parallelism).reason);
}

Verdict SchnorrVerifyBatch(const Context& ctx, std::span<const SchnorrBatchItem> items,
                           std::size_t& firstInvalid) noexcept {
  return SchnorrVerifyBatch(ctx, items, firstInvalid, Parallelism{});
}

Verdict SchnorrVerifyBatch(const Context& ctx, std::span<const SchnorrBatchItem> items,
                           std::size_t& firstInvalid, Parallelism parallelism) noexcept {
  // The mark of a refusal that names no signature: no index, and never items.size(), the valid mark.
  constexpr std::size_t noSignature = SIZE_MAX;
  firstInvalid = noSignature;
  if (!canVerify(ctx)) return Verdict(Errc::contextCannotVerify);
  const FailedBatch whole = firstFailingBatch(items, parallelism);
  if (!whole.reason) {
    firstInvalid = items.size();
    return Verdict(whole.reason);
  }
  // The first invalid signature lies in [low, high), the first batch that fails: halve while a half
  // fails.
  std::size_t low = whole.index * pieceFor(items.size()), high = low + batchOf(items, whole.index).size();
  while (high - low > 8) {
    const std::size_t mid = low + (high - low) / 2;
    if (verifyAll(items.subspan(low, mid - low))) {
      high = mid;
    } else {
      low = mid;
    }
  }
  // One by one from low to the end, should a half have passed with an invalid signature in it (odds
  // 2^-128).
  for (std::size_t i = low; i < items.size(); ++i) {
    if (const std::error_code ec = verifyOne(items[i])) {
      firstInvalid = i;
      return Verdict(ec);
    }
  }
  return Verdict(whole.reason);
}

}  // namespace tarkel
