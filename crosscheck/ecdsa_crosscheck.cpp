// SPDX-License-Identifier: MIT
// tarkel's ECDSA verification and signature encodings against OpenSSL's libcrypto as an independent
// peer: signatures OpenSSL makes verify, and on random, modified and edge signatures the two verdicts
// agree; a DER string is accepted by tarkel exactly when OpenSSL decodes it and re-encodes the same bytes.
//
// Known difference, asserted as such: OpenSSL decodes INTEGERs of any size, tarkel refuses values of
// more than 32 bytes ("integer larger than 32 bytes"), which no signature of the curve needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "support/records.hpp"
#include "tally.hpp"

namespace tarkel {
namespace {

using crosscheck::tally;
using test::Bytes;
using test::Bytes32;
using test::fromHex;
using test::hex;
using test::random32;
using test::sentinelSignature;
using test::openssl::Bn;
using test::openssl::bnBytes;
using test::openssl::bnNew;
using test::openssl::bnWord;
using test::openssl::bytes32;
using test::openssl::curve;
using test::openssl::Key;
using test::openssl::Point;
using test::openssl::require;

// A value in [1, bound), slightly biased, which does not matter here.
Bn randomBelow(std::mt19937_64& rng, const BIGNUM* bound) {
  for (;;) {
    Bn v = bnBytes(random32(rng));
    require(BN_nnmod(v.get(), v.get(), bound, curve().ctx()) == 1, "BN_nnmod");
    if (!BN_is_zero(v.get())) return v;
  }
}

ECDSASignature signatureOf(const BIGNUM* r, const BIGNUM* s) { return {test::openssl::signatureBytes(r, s)}; }

// Compares the two verdicts on sig for the key of this encoding. A key that neither library accepts is
// counted as such; one accepted by one library only is a disagreement.
void crossVerify(std::span<const std::uint8_t> pubkey, const Bytes32& digest, const ECDSASignature& sig,
                 std::optional<bool> expected = std::nullopt) {
  PublicKey key;
  const std::error_code parsed = ECPubkeyParse(key, pubkey);
  const std::optional<bool> want = curve().verify(pubkey, digest, sig.data);
  if (parsed && !want) {
    ++tally.keysRefusedByBoth;
    return;
  }
  ++tally.verdicts;
  const std::string what = "key " + hex(pubkey) + ", digest " + hex(digest) + ", signature " + hex(sig.data);
  if (parsed || !want) {
    ++tally.verdictDisagreements;
    ADD_FAILURE() << "the key is accepted by one library only (" << parsed.message() << "): " << what;
    return;
  }
  const Verdict verdict = ECDSAVerify(*ContextStatic, sig, digest, key);
  if (!verdict && verdict.error() != make_error_code(Errc::invalidSignature)) {
    ADD_FAILURE() << verdict.error().message() << ": " << what;
  }
  const bool got = verdict.valid();
  if (got == *want) {
    ++tally.verdictAgreements;
    if (got) ++tally.verdictsValid;
  } else {
    ++tally.verdictDisagreements;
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
  const Bn d = randomBelow(rng, curve().n());
  Signer s{curve().key(d.get()), {}};
  s.pubkey = curve().encode(s.key.get(), false);
  return s;
}

TEST(ECDSAVerify, PeerSignaturesVerifyInBothHalves) {
  std::mt19937_64 rng(0xEC5A0001);
  for (int i = 0; i < 600; ++i) {
    const Signer k = signer(rng);
    const Bytes32 digest = random32(rng);
    const ECDSASignature sig{curve().sign(k.key.get(), digest)};
    crossVerify(k.pubkey, digest, sig, true);
    ECDSASignature other;
    const bool changed = ECDSASignatureNormalize(other, sig);
    if (!changed) {  // sig is low: make the high form
      const Bn s = bnBytes(std::span(sig.data).last(32)), high = bnNew();
      require(BN_sub(high.get(), curve().n(), s.get()) == 1, "BN_sub");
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
    const ECDSASignature sig{curve().sign(k.key.get(), digest)};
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
  const BIGNUM* n = curve().n();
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
    const ECDSASignature sig{curve().sign(k.key.get(), digest)};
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
  const test::openssl::Curve& pe = curve();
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
    const Bytes encoded = pe.encode(q.get(), false);
    crossVerify(encoded, digest, signatureOf(r.get(), s.get()), true);
    crossVerify(encoded, digest, signatureOf(x.get(), s.get()), false);
  }
  EXPECT_EQ(made, 64);
}

// ---- DER ------------------------------------------------------------------------------------------

void crossDer(std::span<const std::uint8_t> input) {
  ++tally.der;
  const test::openssl::DerReading want = test::openssl::readDer(input);
  ECDSASignature sig = sentinelSignature();
  const std::error_code ec = ECDSASignatureParseDER(sig, input);
  if (ec) {
    EXPECT_EQ(sig.data, sentinelSignature().data) << "a refused parse changed the record: " << hex(input);
  }
  if (want.accepted && !want.fits) {
    ++tally.derLargeIntegers;
    EXPECT_EQ(ec, make_error_code(Errc::derIntegerTooLarge)) << ec.message() << ": " << hex(input);
    return;
  }
  if (want.accepted && !ec) {
    ++tally.derBothAccepted;
    EXPECT_EQ(hex(sig.data), hex(want.sig)) << hex(input);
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
