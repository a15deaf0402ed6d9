// SPDX-License-Identifier: MIT
#include <tarkel/ecdsa.hpp>

#include <algorithm>

#include <tarkel/blinding.hpp>
#include <tarkel/context_internal.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/der.hpp>
#include <tarkel/ecdsa_internal.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/group.hpp>
#include <tarkel/nonce.hpp>
#include <tarkel/pubkey_internal.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/threads.hpp>

namespace tarkel {
namespace {

constexpr std::uint8_t derSequenceTag = 0x30;
constexpr std::uint8_t derIntegerTag = 0x02;

// The signature parser's codes for the headers of its SEQUENCE and INTEGERs.
constexpr der::HeaderErrors sequenceErrors{Errc::derTruncated, Errc::derNotSequence, Errc::derLength};
constexpr der::HeaderErrors integerErrors{Errc::derTruncated, Errc::derNotInteger, Errc::derLength};

// Reads a non-negative DER INTEGER of at most 32 bytes of value into out, right-aligned.
std::error_code readInteger(std::span<const std::uint8_t> in, std::size_t& pos,
                            std::span<std::uint8_t, 32> out) noexcept {
  std::size_t length = 0;
  if (const std::error_code ec = der::readHeader(in, pos, derIntegerTag, integerErrors, length)) return ec;
  if (length == 0) return Errc::derEmptyInteger;
  auto value = in.subspan(pos, length);
  pos += length;
  if ((value[0] & 0x80) != 0) return Errc::derNegativeInteger;
  if (value.size() > 1 && value[0] == 0) {
    // A zero byte is only there to keep a set top bit from reading as the sign.
    if ((value[1] & 0x80) == 0) return Errc::derLeadingZero;
    value = value.subspan(1);
  }
  if (value.size() > 32) return Errc::derIntegerTooLarge;
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::copy(value.begin(), value.end(), out.end() - static_cast<std::ptrdiff_t>(value.size()));
  return {};
}

// The significant bytes of a 32-byte big-endian value (at least one), and whether the DER content
// needs a zero byte in front of them to stay non-negative.
struct DerInteger {
  std::span<const std::uint8_t> bytes;
  bool pad;

  explicit DerInteger(std::span<const std::uint8_t, 32> v) noexcept {
    std::size_t skip = 0;
    while (skip < 31 && v[skip] == 0) ++skip;
    bytes = v.subspan(skip);
    pad = (bytes[0] & 0x80) != 0;
  }
  [[nodiscard]] std::size_t contentLength() const noexcept { return bytes.size() + (pad ? 1 : 0); }

  std::uint8_t* write(std::uint8_t* p) const noexcept {
    *p++ = derIntegerTag;
    *p++ = static_cast<std::uint8_t>(contentLength());
    if (pad) *p++ = 0;
    return std::copy(bytes.begin(), bytes.end(), p);
  }
};

// (n - 1)/2, the largest s that is its own low-s form.
constexpr Scalar scalarHalfOrder{
    {0xDFE92F46681B20A0, 0x5D576E7357A4501D, 0xFFFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF}};

// Whether s is above (n - 1)/2, so that n - s is the low-s form. Constant time, for the s of signing.
bool isHighS(const Scalar& s) noexcept { return scalarHalfOrder.lessThan(s); }

}  // namespace

std::error_code ECDSASignatureParseCompact(ECDSASignature& sig,
                                           std::span<const std::uint8_t> input) noexcept {
  if (input.size() != sig.data.size()) return Errc::signatureCompactLength;
  std::copy(input.begin(), input.end(), sig.data.begin());
  return {};
}

std::error_code ECDSASignatureParseDER(ECDSASignature& sig, std::span<const std::uint8_t> input) noexcept {
  std::size_t pos = 0, length = 0;
  if (const std::error_code ec = der::readHeader(input, pos, derSequenceTag, sequenceErrors, length))
    return ec;
  const auto content = input.subspan(pos, length);
  ECDSASignature parsed;
  std::size_t inner = 0;
  if (const std::error_code ec = readInteger(content, inner, std::span(parsed.data).first<32>())) return ec;
  if (const std::error_code ec = readInteger(content, inner, std::span(parsed.data).last<32>())) return ec;
  if (inner != content.size() || pos + length != input.size()) return Errc::derTrailingBytes;
  sig = parsed;
  return {};
}

std::size_t ECDSASignatureSerializeCompact(std::span<std::uint8_t> output,
                                           const ECDSASignature& sig) noexcept {
  if (output.size() < sig.data.size()) return 0;
  std::copy(sig.data.begin(), sig.data.end(), output.begin());
  return sig.data.size();
}

std::size_t ECDSASignatureSerializeDER(std::span<std::uint8_t> output, const ECDSASignature& sig) noexcept {
  // A copy, since output may overlap sig and its header goes in before the integers.
  const ECDSASignature in = sig;
  const DerInteger r(std::span(in.data).first<32>());
  const DerInteger s(std::span(in.data).last<32>());
  const std::size_t contentLength = 2 + r.contentLength() + 2 + s.contentLength();
  const std::size_t total = 2 + contentLength;
  if (output.size() < total) return 0;
  std::uint8_t* p = output.data();
  *p++ = derSequenceTag;
  *p++ = static_cast<std::uint8_t>(contentLength);
  p = r.write(p);
  s.write(p);
  return total;
}

bool ECDSASignatureNormalize(ECDSASignature& out, const ECDSASignature& in) noexcept {
  Scalar s;
  const bool overflow = s.setB32(std::span(in.data).last<32>());
  out = in;
  if (overflow) return false;
  if (!isHighS(s)) return false;
  s.negate(s);
  s.getB32(std::span(out.data).last<32>());
  return true;
}

// SEC 1, 4.1.4: e = digest mod n, u1 = e/s, u2 = r/s, R = u1*G + u2*Q, valid when x(R) = r mod n.
namespace {

// The checks before the multiplication: the key's point in q, r, s and e = digest mod n, or the reason
// the signature cannot hold.
std::error_code parseVerify(GroupElementAffine& q, Scalar& r, Scalar& s, Scalar& e, const ECDSASignature& sig,
                            const MessageDigest& digest, const PublicKey& pubkey) noexcept {
  if (const std::error_code ec = detail::loadPublicKeyVar(q, pubkey)) return ec;
  const bool rOverflow = r.setB32(std::span(sig.data).first<32>());
  const bool sOverflow = s.setB32(std::span(sig.data).last<32>());
  if (rOverflow || sOverflow || r.isZero() || s.isZero()) return Errc::invalidSignature;
  (void)e.setB32(digest.bytes());
  return {};
}

// parseVerify, then u1 = e/s and u2 = r/s.
std::error_code prepareVerify(GroupElementAffine& q, Scalar& u1, Scalar& u2, const ECDSASignature& sig,
                              const MessageDigest& digest, const PublicKey& pubkey) noexcept {
  Scalar r, s, e, w;
  if (const std::error_code ec = parseVerify(q, r, s, e, sig, digest, pubkey)) return ec;
  w.inverseVar(s);
  u1.mul(e, w);
  u2.mul(r, w);
  return {};
}

// The check after it: whether R = u1*G + u2*Q is finite with x(R) = r mod n.
std::error_code finishVerify(const GroupElementJacobian& rj, const ECDSASignature& sig) noexcept {
  if (rj.isInfinity()) return Errc::invalidSignature;

  // x(R) < p, so x(R) mod n = r means x(R) = r, or x(R) = r + n when that is below p.
  Scalar r;
  (void)r.setB32(std::span(sig.data).first<32>());
  FieldElement xr;
  (void)xr.setB32(std::span(sig.data).first<32>());  // r, below n
  if (rj.xEqualsVar(xr)) return {};
  if (r.lessThan(detail::fieldPMinusOrder)) {
    xr.add(detail::fieldGroupOrder);  // r + n
    if (rj.xEqualsVar(xr)) return {};
  }
  return Errc::invalidSignature;
}

std::error_code verifyReason(const Context& ctx, const ECDSASignature& sig, const MessageDigest& digest,
                             const PublicKey& pubkey) noexcept {
  if (!canVerify(ctx)) return Errc::contextCannotVerify;
  GroupElementAffine q;
  Scalar u1, u2;
  if (const std::error_code ec = prepareVerify(q, u1, u2, sig, digest, pubkey)) return ec;
  GroupElementJacobian rj;
  ecmultVar(rj, q, u2, u1);
  return finishVerify(rj, sig);
}

// The signatures of a piece of ECDSAVerifyMany: four runs of the lanes.
constexpr std::size_t manyPiece = 64;

// Verifies items into verdicts (one size, at most manyPiece): the checks one by one, the
// multiplications of the signatures that pass them together.
void verifyPiece(std::span<const ECDSAVerifyItem> items, std::span<Verdict> verdicts) noexcept {
  std::array<GroupElementAffine, manyPiece> q;
  std::array<Scalar, manyPiece> u1, u2, prefix;
  std::array<GroupElementJacobian, manyPiece> rj;
  std::array<std::size_t, manyPiece> index;
  std::size_t count = 0;
  // u1 = e/s and u2 = r/s with one inversion for every s (Montgomery's trick): u1 holds e and u2 r
  // until then, prefix the product of the s before.
  std::array<Scalar, manyPiece> s;
  Scalar running;
  running.setInt(1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ECDSAVerifyItem& item = items[i];
    if (const std::error_code ec =
            parseVerify(q[count], u2[count], s[count], u1[count], item.signature, item.digest, item.key)) {
      verdicts[i] = Verdict(ec);
    } else {
      prefix[count] = running;
      running.mul(running, s[count]);
      index[count++] = i;
    }
  }
  Scalar inverse;
  inverse.inverseVar(running);
  for (std::size_t k = count; k-- > 0;) {
    Scalar w;
    w.mul(inverse, prefix[k]);  // 1/s[k]
    inverse.mul(inverse, s[k]);
    u1[k].mul(u1[k], w);
    u2[k].mul(u2[k], w);
  }
  ecmultVarMany(std::span(rj).first(count), std::span(q).first(count), std::span(u2).first(count),
                std::span(u1).first(count));
  for (std::size_t k = 0; k < count; ++k)
    verdicts[index[k]] = Verdict(finishVerify(rj[k], items[index[k]].signature));
}

}  // namespace

Verdict ECDSAVerify(const Context& ctx, const ECDSASignature& sig, const MessageDigest& digest,
                    const PublicKey& pubkey) noexcept {
  return Verdict(verifyReason(ctx, sig, digest, pubkey));
}

std::error_code ECDSAVerifyMany(const Context& ctx, std::span<const ECDSAVerifyItem> items,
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

// Signing. Everything below runs in constant time in the secret key and the nonce.

namespace {

// The secret state of one signature, wiped when it ends, whichever way the signing left.
struct SigningSecrets {
  Scalar x, k, kInv, s;
  GroupElementJacobian rj;
  GroupElementAffine ra;
  std::array<std::uint8_t, 32> rBytes{}, blindBytes{};
  FieldElement blind;

  ~SigningSecrets() {
    memclear(blindBytes.data(), sizeof blindBytes);
    blind.clear();
    x.clear();
    k.clear();
    kInv.clear();
    s.clear();
    rj.clear();
    memclear(&ra, sizeof ra);
    memclear(rBytes.data(), sizeof rBytes);
  }
};

// Whether p is at infinity or has z = 0, the mark a multiplication leaves on a fault. A frame of its own,
// so that its copy of z lies below the caller's frame, where the caller's wipeStack reaches it.
[[gnu::noinline]] bool isFaultMark(const GroupElementJacobian& p) noexcept {
  return (static_cast<std::uint64_t>(p.infinity) | p.z.isZeroValue()) != 0;
}

// The check before release: whether sig (r || s) with recovery id is the signature of digest under
// Q = d*G for the nonce k the generator gives as its candidate number attempts. Every input is read
// afresh (the key, the digest, the nonce from its generator), so that a fault in what signing read or
// computed shows: s*k = e + r*d, or -(e + r*d) for the low-s form that signs with -k, in scalars, and
// x(t*G) = r with the parity of id for t = k or -k, whichever s goes with; the nonce read afresh is
// the one multiplied, since a nonce off by a known bit gives a valid signature that, beside the right
// one, gives the key away. Constant time in the key, the nonce and the signature, which stays secret
// until it passes; only the verdict is released. A frame of its own, below the caller's, so that its
// spills lie where the caller's wipeStack reaches them.
[[gnu::noinline]] bool signatureChecks(const EcmultGenContext& gen, std::span<const std::uint8_t, 64> sig,
                                       std::uint64_t id, const MessageDigest& digest, const SecretKey& seckey,
                                       std::optional<std::span<const std::uint8_t, 32>> extraEntropy32,
                                       unsigned attempts) noexcept {
  Scalar r, s, e, rhs;
  const std::uint64_t inRange =
      1 ^ (static_cast<std::uint64_t>(r.setB32(sig.first<32>())) |
           static_cast<std::uint64_t>(s.setB32(sig.last<32>())) | static_cast<std::uint64_t>(r.isZero()) |
           static_cast<std::uint64_t>(s.isZero()) | static_cast<std::uint64_t>(isHighS(s)));
  (void)e.setB32(digest.bytes());

  SigningSecrets sec;
  const auto keyValid = static_cast<std::uint64_t>(sec.x.setB32Seckey(seckey.bytes()));
  {
    NonceGenerator nonces(seckey.bytes(), digest.bytes(), extraEntropy32);
    for (unsigned i = 0; i < attempts; ++i) nonces.next(sec.k);
    // Blinded as signing blinds R, from the stream read afresh.
    nonces.extraBlock(sec.blindBytes);
    blindFromBytes(sec.blind, sec.blindBytes);
  }
  rhs.mul(r, sec.x);
  rhs.add(rhs, e);  // e + r*d
  sec.s.mul(s, sec.k);
  sec.kInv.negate(rhs);
  const auto negated = static_cast<std::uint64_t>(sec.s.equal(sec.kInv));
  const std::uint64_t equationHolds = static_cast<std::uint64_t>(sec.s.equal(rhs)) | negated;
  sec.s = sec.k;
  sec.s.condNegate(negated);  // t

  gen.ecmultGen(sec.rj, sec.s, sec.blind);
  // Public by nature, as in signing: the infinity flag (a fault of the recoding leaves z = 0 instead)
  // and the bookkeeping of the coordinates.
  detail::declassifyShape(sec.rj);
  const auto finite = static_cast<std::uint64_t>(!isFaultMark(sec.rj));
  sec.ra.setGEJ(sec.rj);
  sec.ra.x.normalize();
  sec.ra.y.normalize();
  FieldElement xr, xrHigh;
  (void)xr.setB32(sig.first<32>());
  xrHigh = xr;
  xrHigh.add(detail::fieldGroupOrder);
  xr.normalize();
  xrHigh.normalize();
  // By the limbs alone, so that the bookkeeping stays public.
  tarkel::cmov(xr.n, xrHigh.n, id >> 1);
  const auto xMatches = static_cast<std::uint64_t>(sec.ra.x.equal(xr));
  const auto parityMatches = 1 ^ ((static_cast<std::uint64_t>(sec.ra.y.isOdd()) ^ id) & 1);
  bool accepted = (inRange & keyValid & equationHolds & finite & xMatches & parityMatches) != 0;
  for (Scalar* c : {&r, &s, &e, &rhs}) c->clear();
  xr.clear();
  xrHigh.clear();
  // The verdict on a signature about to be released, or refused for a fault.
  declassify(&accepted, sizeof accepted);
  return accepted;
}

}  // namespace

bool detail::ecdsaSignatureChecks(const EcmultGenContext& gen, std::span<const std::uint8_t, 64> sig,
                                  std::uint64_t id, const MessageDigest& digest, const SecretKey& seckey,
                                  std::optional<std::span<const std::uint8_t, 32>> extraEntropy32,
                                  unsigned attempts) noexcept {
  const bool accepted = signatureChecks(gen, sig, id, digest, seckey, extraEntropy32, attempts);
  wipeStack();
  return accepted;
}

std::error_code detail::ecdsaSign(const Context& ctx, ECDSASignature& sig, std::uint8_t* recoveryId,
                                  const MessageDigest& digest, const SecretKey& seckey,
                                  std::optional<std::span<const std::uint8_t, 32>> extraEntropy32) noexcept {
  if (!canSign(ctx) || !ctx.ecmultGenCtx->initialized) return Errc::contextCannotSign;

  SigningSecrets sec;
  // A SecretKey is valid unless it was moved from.
  if (!detail::loadSeckey(sec.x, seckey.bytes())) return Errc::invalidPrivateKey;

  // SEC 1, 4.1.3, step 5: e is the digest as an integer, reduced mod n (256 bits, nothing truncated).
  Scalar e;
  e.setB32(digest.bytes());

  NonceGenerator nonces(seckey.bytes(), digest.bytes(), extraEntropy32);

  Scalar r;
  std::uint64_t id = 0;
  unsigned attempts = 0;
  for (;;) {
    nonces.next(sec.k);
    ++attempts;
    // Step 1: R = kG, blinded by the nonce stream's next block, so that the signature stays the RFC's.
    nonces.extraBlock(sec.blindBytes);
    blindFromBytes(sec.blind, sec.blindBytes);
    ctx.ecmultGenCtx->ecmultGen(sec.rj, sec.k, sec.blind);
    // Public by nature: R is never at infinity for k in [1, n-1], and the bookkeeping of its
    // coordinates depends on nothing else.
    detail::declassifyShape(sec.rj);
    // Only a fault gives z = 0 (the multiplication's check of its recoding leads there): refused here,
    // not taken as r = 0 and signed again with the next candidate. The refusal of that check, public
    // as every refusal is.
    bool faulted = isFaultMark(sec.rj);
    declassify(&faulted, sizeof faulted);
    if (faulted && fault::checksDecide) {
      wipeStack();
      return Errc::signatureCheckFailed;
    }
    sec.ra.setGEJ(sec.rj);
    // Step 4: r = x_R mod n.
    sec.ra.x.normalize();
    sec.ra.x.getB32(sec.rBytes);
    const auto xReduced = static_cast<std::uint64_t>(r.setB32(sec.rBytes));
    // Step 6: s = k^-1 (e + r*d) mod n, d the secret key.
    sec.kInv.inverse(sec.k);
    sec.s.mul(r, sec.x);
    sec.s.add(sec.s, e);
    sec.s.mul(sec.s, sec.kInv);
    // The low-s form: n - s for s > (n-1)/2, which signs with -k and so with -R.
    const auto high = static_cast<std::uint64_t>(isHighS(sec.s));
    sec.s.condNegate(high);
    // The recovery id of (r, s): the parity of the y of the R that s goes with, and whether x_R >= n.
    sec.ra.y.normalize();
    id = (static_cast<std::uint64_t>(sec.ra.y.isOdd()) ^ high) | (xReduced << 1);
    // Public by nature: r and s become the signature; a zero one (probability about 2^-255) sends the
    // generator on to its next candidate (RFC 6979, section 3.2, step h.3).
    const bool rZero = r.isZero(), sZero = sec.s.isZero();
    bool zero = rZero | sZero;
    declassify(&zero, sizeof zero);
    if (!zero) break;
  }

  std::array<std::uint8_t, 64> out;
  r.getB32(std::span(out).first<32>());
  sec.s.getB32(std::span(out).last<32>());
  const bool checked = signatureChecks(*ctx.ecmultGenCtx, out, id, digest, seckey, extraEntropy32, attempts);
  if (!checked && fault::checksDecide) {
    // A faulty signature beside a right one can give the key away.
    memclear(out.data(), out.size());
    wipeStack();
    return Errc::signatureCheckFailed;
  }
  // The one release of the signature and its id, once checked: nothing here branches on them, so they
  // stay as secret as the key until the caller has them.
  std::copy(out.begin(), out.end(), sig.data.begin());
  if (recoveryId != nullptr) *recoveryId = static_cast<std::uint8_t>(id);
  // What the nonce, the multiplication, the inversions, the scalar products and the check left below
  // this frame; the secrets in this frame go with sec and nonces.
  wipeStack();
  return {};
}

std::error_code ECDSASign(const Context& ctx, ECDSASignature& sig, const MessageDigest& digest,
                          const SecretKey& seckey,
                          std::optional<std::span<const std::uint8_t, 32>> extraEntropy32) noexcept {
  return detail::ecdsaSign(ctx, sig, nullptr, digest, seckey, extraEntropy32);
}

}  // namespace tarkel
