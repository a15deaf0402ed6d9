// SPDX-License-Identifier: MIT
// tarkel's ECDSA verification and signature encodings against OpenSSL's libcrypto as an independent
// peer: signatures OpenSSL makes verify, and on random, modified and edge signatures the two verdicts
// agree; a DER string is accepted by tarkel exactly when OpenSSL decodes it and re-encodes the same bytes.
//
// Known difference, asserted as such: OpenSSL decodes INTEGERs of any size, tarkel refuses values of
// more than 32 bytes ("integer larger than 32 bytes"), which no signature of the curve needs.

// The EC_KEY interface is deprecated in OpenSSL 3 but is the direct way to sign and verify a digest.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <tarkel/tarkel.hpp>

#include "openssl_support.hpp"

namespace tarkel {
namespace {

using crosscheck::Bn;
using crosscheck::bnBytes;
using crosscheck::bnHex;
using crosscheck::bnNew;
using crosscheck::bnWord;
using crosscheck::Bytes;
using crosscheck::Bytes32;
using crosscheck::bytes32;
using crosscheck::curveNid;
using crosscheck::fieldPrimeHex;
using crosscheck::fromHex;
using crosscheck::groupOrderHex;
using crosscheck::hex;
using crosscheck::Key;
using crosscheck::Point;
using crosscheck::require;
using crosscheck::Sig;

// What was cross-checked, for the summary line.
struct Tally {
  std::size_t signatures = 0;  // verdicts compared
  std::size_t agreements = 0;
  std::size_t disagreements = 0;
  std::size_t bothValid = 0;
  std::size_t keysRefusedByBoth = 0;
  std::size_t der = 0;
  std::size_t derBothAccepted = 0;
  std::size_t derBothRefused = 0;
  std::size_t derLargeIntegers = 0;
  std::size_t derDisagreements = 0;
};
Tally tally;

// OpenSSL's view of the curve, asked for by object identifier.
class Peer {
 public:
  Peer() : group_(EC_GROUP_new_by_curve_name(curveNid())), ctx_(BN_CTX_new()) {
    require(group_ != nullptr && ctx_ != nullptr, "the curve is not available");
    n_ = bnHex(groupOrderHex);
    p_ = bnHex(fieldPrimeHex);
  }
  ~Peer() {
    EC_GROUP_free(group_);
    BN_CTX_free(ctx_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  [[nodiscard]] const EC_GROUP* group() const { return group_; }
  [[nodiscard]] BN_CTX* ctx() const { return ctx_; }
  [[nodiscard]] const BIGNUM* n() const { return n_.get(); }
  [[nodiscard]] const BIGNUM* p() const { return p_.get(); }

  [[nodiscard]] Point point() const {
    Point q(EC_POINT_new(group_));
    require(q != nullptr, "EC_POINT_new");
    return q;
  }

  // The key of a secret in [1, n-1].
  [[nodiscard]] Key key(const BIGNUM* secret) const {
    Key k(EC_KEY_new());
    require(k != nullptr && EC_KEY_set_group(k.get(), group_) == 1, "EC_KEY_new");
    require(EC_KEY_set_private_key(k.get(), secret) == 1, "EC_KEY_set_private_key");
    const Point q = point();
    require(EC_POINT_mul(group_, q.get(), secret, nullptr, nullptr, ctx_) == 1, "EC_POINT_mul");
    require(EC_KEY_set_public_key(k.get(), q.get()) == 1, "EC_KEY_set_public_key");
    return k;
  }

  // The uncompressed encoding of q.
  [[nodiscard]] Bytes encode(const EC_POINT* q) const {
    Bytes e(65);
    require(EC_POINT_point2oct(group_, q, POINT_CONVERSION_UNCOMPRESSED, e.data(), e.size(), ctx_) == 65,
            "EC_POINT_point2oct");
    return e;
  }

  // r || s of OpenSSL's signature on digest.
  [[nodiscard]] ECDSASignature sign(const EC_KEY* k, const Bytes32& digest) const {
    const Sig sig(ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), const_cast<EC_KEY*>(k)));
    require(sig != nullptr, "ECDSA_do_sign");
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    ECDSASignature out;
    const Bytes32 rb = bytes32(r), sb = bytes32(s);
    std::copy(rb.begin(), rb.end(), out.data.begin());
    std::copy(sb.begin(), sb.end(), out.data.begin() + 32);
    return out;
  }

  // OpenSSL's verdict on sig (r || s) for the key of this encoding, or nothing when OpenSSL takes the
  // encoding for no public key.
  [[nodiscard]] std::optional<bool> verify(std::span<const std::uint8_t> pubkey, const Bytes32& digest,
                                           const ECDSASignature& sig) const {
    const Point q = point();
    if (EC_POINT_oct2point(group_, q.get(), pubkey.data(), pubkey.size(), ctx_) != 1 ||
        EC_POINT_is_on_curve(group_, q.get(), ctx_) != 1 || EC_POINT_is_at_infinity(group_, q.get()) == 1) {
      ERR_clear_error();
      return std::nullopt;
    }
    Key k(EC_KEY_new());
    require(k != nullptr && EC_KEY_set_group(k.get(), group_) == 1, "EC_KEY_new");
    require(EC_KEY_set_public_key(k.get(), q.get()) == 1, "EC_KEY_set_public_key");
    Sig s(ECDSA_SIG_new());
    Bn r = bnBytes(std::span(sig.data).first(32)), sv = bnBytes(std::span(sig.data).last(32));
    require(s != nullptr && ECDSA_SIG_set0(s.get(), r.get(), sv.get()) == 1, "ECDSA_SIG_set0");
    (void)r.release();
    (void)sv.release();
    const int v = ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), s.get(), k.get());
    ERR_clear_error();
    return v == 1;
  }

 private:
  EC_GROUP* group_;
  BN_CTX* ctx_;
  Bn n_, p_;
};

const Peer& peer() {
  static const Peer instance;
  return instance;
}

Bytes32 random32(std::mt19937_64& rng) {
  Bytes32 r;
  for (auto& v : r) v = static_cast<std::uint8_t>(rng());
  return r;
}

// A value in [1, bound), slightly biased, which does not matter here.
Bn randomBelow(std::mt19937_64& rng, const BIGNUM* bound) {
  for (;;) {
    Bn v = bnBytes(random32(rng));
    require(BN_nnmod(v.get(), v.get(), bound, peer().ctx()) == 1, "BN_nnmod");
    if (!BN_is_zero(v.get())) return v;
  }
}

ECDSASignature signatureOf(const BIGNUM* r, const BIGNUM* s) {
  ECDSASignature sig;
  const Bytes32 rb = bytes32(r), sb = bytes32(s);
  std::copy(rb.begin(), rb.end(), sig.data.begin());
  std::copy(sb.begin(), sb.end(), sig.data.begin() + 32);
  return sig;
}

// Compares the two verdicts on sig for the key of this encoding. A key that neither library accepts is
// counted as such; one accepted by one library only is a disagreement.
void crossVerify(std::span<const std::uint8_t> pubkey, const Bytes32& digest, const ECDSASignature& sig,
                 std::optional<bool> expected = std::nullopt) {
  PublicKey key;
  const std::error_code parsed = ECPubkeyParse(key, pubkey);
  const std::optional<bool> want = peer().verify(pubkey, digest, sig);
  if (parsed && !want) {
    ++tally.keysRefusedByBoth;
    return;
  }
  ++tally.signatures;
  const std::string what = "key " + hex(pubkey) + ", digest " + hex(digest) + ", signature " + hex(sig.data);
  if (parsed || !want) {
    ++tally.disagreements;
    ADD_FAILURE() << "the key is accepted by one library only (" << parsed.message() << "): " << what;
    return;
  }
  const std::error_code ec = ECDSAVerify(ContextStatic, sig, digest, key);
  if (ec && ec != make_error_code(Errc::invalidSignature)) ADD_FAILURE() << ec.message() << ": " << what;
  const bool got = !ec;
  if (got == *want) {
    ++tally.agreements;
    if (got) ++tally.bothValid;
  } else {
    ++tally.disagreements;
    ADD_FAILURE() << "tarkel says " << (got ? "valid" : "invalid") << ", OpenSSL the other: " << what;
  }
  if (expected) {
    EXPECT_EQ(got, *expected) << what;
  }
}

struct Signer {
  Key key;
  Bytes pubkey;  // uncompressed
};

Signer signer(std::mt19937_64& rng) {
  const Bn d = randomBelow(rng, peer().n());
  Signer s{peer().key(d.get()), {}};
  s.pubkey = peer().encode(EC_KEY_get0_public_key(s.key.get()));
  return s;
}

TEST(ECDSAVerify, PeerSignaturesVerifyInBothHalves) {
  std::mt19937_64 rng(0xEC5A0001);
  for (int i = 0; i < 600; ++i) {
    const Signer k = signer(rng);
    const Bytes32 digest = random32(rng);
    const ECDSASignature sig = peer().sign(k.key.get(), digest);
    crossVerify(k.pubkey, digest, sig, true);
    ECDSASignature other;
    const bool changed = ECDSASignatureNormalize(other, sig);
    if (!changed) {  // sig is low: make the high form
      const Bn s = bnBytes(std::span(sig.data).last(32)), high = bnNew();
      require(BN_sub(high.get(), peer().n(), s.get()) == 1, "BN_sub");
      other = signatureOf(bnBytes(std::span(sig.data).first(32)).get(), high.get());
    }
    crossVerify(k.pubkey, digest, other, true);
    // The compressed encoding of the same key gives the same verdicts.
    Bytes compressed(k.pubkey.begin(), k.pubkey.begin() + 33);
    compressed[0] = static_cast<std::uint8_t>(0x02 | (k.pubkey[64] & 1));
    crossVerify(compressed, digest, sig, true);
    if (HasFailure()) return;
  }
}

TEST(ECDSAVerify, ModifiedSignaturesGetTheSameVerdict) {
  std::mt19937_64 rng(0xEC5A0002);
  for (int i = 0; i < 600; ++i) {
    const Signer k = signer(rng);
    Bytes32 digest = random32(rng);
    const ECDSASignature sig = peer().sign(k.key.get(), digest);
    for (int part = 0; part < 4; ++part) {
      const std::size_t bit = rng() % 256;
      const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
      ECDSASignature badSig = sig;
      Bytes32 badDigest = digest;
      Bytes badKey = k.pubkey;
      switch (part) {
        case 0:
          badSig.data[bit / 8] ^= mask;
          break;
        case 1:
          badSig.data[32 + bit / 8] ^= mask;
          break;
        case 2:
          badDigest[bit / 8] ^= mask;
          break;
        default:
          // A bit of x in the compressed form: about half of these are no point at all.
          badKey.resize(33);
          badKey[0] = static_cast<std::uint8_t>(0x02 | (k.pubkey[64] & 1));
          badKey[1 + bit / 8] ^= mask;
      }
      crossVerify(badKey, badDigest, badSig);
    }
    if (HasFailure()) return;
  }
}

// r or s at the ends of the range and just outside it, and signatures on the digests that reduce
// mod n to the edges.
TEST(ECDSAVerify, EdgeSignaturesGetTheSameVerdict) {
  std::mt19937_64 rng(0xEC5A0003);
  const BIGNUM* n = peer().n();
  std::vector<Bn> edges;
  edges.push_back(bnWord(0));
  edges.push_back(bnWord(1));
  for (const std::uint64_t d : {1, 0}) {
    Bn v = bnNew();
    require(BN_sub(v.get(), n, bnWord(d).get()) == 1, "BN_sub");
    edges.push_back(std::move(v));
  }
  {
    Bn v = bnNew();
    require(BN_add(v.get(), n, bnWord(1).get()) == 1, "BN_add");
    edges.push_back(std::move(v));
  }
  const Bytes32 allOnes = [] {
    Bytes32 b;
    b.fill(0xFF);
    return b;
  }();

  std::vector<Bytes32> digests = {Bytes32{}, bytes32(edges[2].get()), bytes32(n), allOnes, random32(rng)};
  for (const Bytes32& digest : digests) {
    const Signer k = signer(rng);
    const ECDSASignature sig = peer().sign(k.key.get(), digest);
    crossVerify(k.pubkey, digest, sig, true);
    const Bn r = bnBytes(std::span(sig.data).first(32)), s = bnBytes(std::span(sig.data).last(32));
    for (const Bn& e : edges) {
      crossVerify(k.pubkey, digest, signatureOf(e.get(), s.get()), false);
      crossVerify(k.pubkey, digest, signatureOf(r.get(), e.get()), false);
      for (const Bn& f : edges) crossVerify(k.pubkey, digest, signatureOf(e.get(), f.get()), false);
    }
    crossVerify(k.pubkey, digest, signatureOf(r.get(), s.get()), true);
  }
}

// R with x in [n, p), so that r = x - n: the key is made to fit, Q = (R - u1*G)/u2 with u1 = e/s and
// u2 = r/s, since no discrete log of such an R is known.
TEST(ECDSAVerify, XOfRAtOrAboveNAgrees) {
  std::mt19937_64 rng(0xEC5A0004);
  const Peer& pe = peer();
  BN_CTX* ctx = pe.ctx();
  const Bn range = bnNew();
  require(BN_sub(range.get(), pe.p(), pe.n()) == 1, "BN_sub");
  int made = 0;
  for (int attempt = 0; made < 64 && attempt < 1000; ++attempt) {
    const Bn offset = randomBelow(rng, range.get());
    const Bn x = bnNew();
    require(BN_add(x.get(), pe.n(), offset.get()) == 1, "BN_add");
    const Point bigR = pe.point();
    if (EC_POINT_set_compressed_coordinates(pe.group(), bigR.get(), x.get(), static_cast<int>(rng() & 1),
                                            ctx) != 1) {
      ERR_clear_error();
      continue;
    }
    ++made;
    const Bn& r = offset;
    const Bn s = randomBelow(rng, pe.n());
    const Bytes32 digest = random32(rng);
    const Bn e = bnBytes(digest), sInv = bnNew(), u1 = bnNew(), u2 = bnNew(), u2Inv = bnNew(),
             minusU1 = bnNew();
    require(BN_mod_inverse(sInv.get(), s.get(), pe.n(), ctx) != nullptr, "BN_mod_inverse");
    require(BN_mod_mul(u1.get(), e.get(), sInv.get(), pe.n(), ctx) == 1, "BN_mod_mul");
    require(BN_mod_mul(u2.get(), r.get(), sInv.get(), pe.n(), ctx) == 1, "BN_mod_mul");
    require(BN_mod_inverse(u2Inv.get(), u2.get(), pe.n(), ctx) != nullptr, "BN_mod_inverse");
    require(BN_mod_sub(minusU1.get(), pe.n(), u1.get(), pe.n(), ctx) == 1, "BN_mod_sub");
    // Q = u2^-1 * R - u2^-1 * u1 * G
    const Bn gScalar = bnNew();
    require(BN_mod_mul(gScalar.get(), minusU1.get(), u2Inv.get(), pe.n(), ctx) == 1, "BN_mod_mul");
    const Point q = pe.point();
    require(EC_POINT_mul(pe.group(), q.get(), gScalar.get(), bigR.get(), u2Inv.get(), ctx) == 1,
            "EC_POINT_mul");
    crossVerify(pe.encode(q.get()), digest, signatureOf(r.get(), s.get()), true);
    crossVerify(pe.encode(q.get()), digest, signatureOf(x.get(), s.get()), false);
  }
  EXPECT_EQ(made, 64);
}

// ---- DER ------------------------------------------------------------------------------------------

// OpenSSL's reading of a DER string: r and s when d2i_ECDSA_SIG decodes it and i2d_ECDSA_SIG writes
// back exactly the same bytes.
struct PeerDer {
  bool accepted = false;
  bool fits = false;  // both integers at most 32 bytes
  ECDSASignature sig;
};

PeerDer peerDer(std::span<const std::uint8_t> input) {
  PeerDer out;
  const unsigned char* p = input.data();
  const Sig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(input.size())));
  ERR_clear_error();
  if (!sig) return out;
  unsigned char* encoded = nullptr;
  const int length = i2d_ECDSA_SIG(sig.get(), &encoded);
  out.accepted = length >= 0 && static_cast<std::size_t>(length) == input.size() &&
                 std::equal(input.begin(), input.end(), encoded);
  OPENSSL_free(encoded);
  const BIGNUM *r = nullptr, *s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  out.fits = BN_num_bytes(r) <= 32 && BN_num_bytes(s) <= 32;
  if (out.accepted && out.fits) out.sig = signatureOf(r, s);
  return out;
}

void crossDer(std::span<const std::uint8_t> input) {
  ++tally.der;
  const PeerDer want = peerDer(input);
  ECDSASignature sig;
  sig.data.fill(0x5A);
  const ECDSASignature before = sig;
  const std::error_code ec = ECDSASignatureParseDER(sig, input);
  if (ec) {
    EXPECT_EQ(sig.data, before.data) << "a refused parse changed the record: " << hex(input);
  }
  if (want.accepted && !want.fits) {
    ++tally.derLargeIntegers;
    EXPECT_EQ(ec, make_error_code(Errc::derIntegerTooLarge)) << ec.message() << ": " << hex(input);
    return;
  }
  if (want.accepted && !ec) {
    ++tally.derBothAccepted;
    EXPECT_EQ(hex(sig.data), hex(want.sig.data)) << hex(input);
    std::array<std::uint8_t, ECDSASignatureDERMaxSize> out{};
    const std::size_t length = ECDSASignatureSerializeDER(out, sig);
    EXPECT_EQ(hex(std::span(out).first(length)), hex(input));
    return;
  }
  if (!want.accepted && ec) {
    ++tally.derBothRefused;
    return;
  }
  ++tally.derDisagreements;
  ADD_FAILURE() << "tarkel " << (ec ? "refuses (" + ec.message() + ")" : std::string("accepts"))
                << ", OpenSSL " << (want.accepted ? "accepts" : "refuses") << ": " << hex(input);
}

// Hand-made strings: the length forms, leading zeros, signs, trailing bytes and truncations that a
// strict parser must tell apart.
std::vector<std::string> handMadeDer() {
  const std::string one = "020101", ff32(64, 'f'), z31(62, '0');
  return {"3006" + one + one,
          "3006020100020100",
          "3046022100" + ff32 + "022100" + ff32,
          "30440220" + std::string(64, '7') + "0220" + std::string(64, '7'),
          "3026022101" + ff32 + one,
          "3026" + one + "022101" + ff32,
          "30480222017f" + ff32 + "022200ff" + ff32,
          "3031022c01" + std::string(86, '3') + one,
          "30270222000080" + z31 + one,
          "30250220" + ff32 + one,
          "",
          "30",
          "3000",
          "3003" + one,
          "3007" + one + one,
          "3005" + one + one,
          "3006020501020101",
          "300402010102",
          "3081",
          "308180" + one + one,
          "3106" + one + one,
          "a006" + one + one,
          "3006030101" + one,
          "3080" + one + one + "0000",
          "308106" + one + one,
          "30820006" + one + one,
          "300702810101" + one,
          "3006028001" + one,
          "30050200" + one,
          "3006020180" + one,
          "3006" + one + "0201ff",
          "300702020001" + one,
          "300702020000020101",
          "300702020080" + one,
          "3008" + one + "0203000080",
          "3006" + one + one + "00",
          "3008" + one + one + "0500",
          "3009" + one + one + one,
          "3007" + one + "02020100",
          "300702020100" + one};
}

TEST(ECDSADer, HandMadeStringsAndEveryTruncationAgree) {
  for (const std::string& h : handMadeDer()) {
    const Bytes input = fromHex(h);
    for (std::size_t length = 0; length <= input.size(); ++length) crossDer(std::span(input).first(length));
  }
}

// DER of random signatures of every length class, their truncations, and mutations: a byte changed,
// dropped or inserted anywhere, which hits every header byte as often as the values.
TEST(ECDSADer, RandomAndMutatedEncodingsAgree) {
  std::mt19937_64 rng(0xEC5A0005);
  for (int i = 0; i < 4000; ++i) {
    ECDSASignature sig;
    for (auto& b : sig.data) b = static_cast<std::uint8_t>(rng());
    // Leading zero bytes of every count, so that all integer lengths from 1 to 33 occur.
    std::fill_n(sig.data.begin(), rng() % 33, 0);
    std::fill_n(sig.data.begin() + 32, rng() % 33, 0);
    std::array<std::uint8_t, ECDSASignatureDERMaxSize> buf{};
    const std::size_t length = ECDSASignatureSerializeDER(buf, sig);
    const Bytes der(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(length));
    crossDer(der);
    crossDer(std::span(der).first(rng() % length));

    Bytes changed = der;
    changed[rng() % changed.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    crossDer(changed);
    Bytes dropped = der;
    dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(rng() % dropped.size()));
    crossDer(dropped);
    Bytes inserted = der;
    inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(rng() % (inserted.size() + 1)),
                    static_cast<std::uint8_t>(rng()));
    crossDer(inserted);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tarkel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const tarkel::Tally& t = tarkel::tally;
  std::printf(
      "tarkel_ecdsa_crosscheck: %zu signature verdicts compared with OpenSSL (%zu agreements, %zu of them "
      "valid; %zu disagreements), %zu modified keys refused by both; %zu DER strings (%zu accepted by both, "
      "%zu refused by both, %zu with integers over 32 bytes accepted by OpenSSL only, %zu disagreements)\n",
      t.signatures, t.agreements, t.bothValid, t.disagreements, t.keysRefusedByBoth, t.der, t.derBothAccepted,
      t.derBothRefused, t.derLargeIntegers, t.derDisagreements);
  return status;
}
