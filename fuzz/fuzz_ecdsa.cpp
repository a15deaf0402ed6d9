// SPDX-License-Identifier: MIT
// Signatures under arbitrary input, against OpenSSL's libcrypto. The whole input goes to the DER and
// compact parsers: the DER parser accepts exactly what OpenSSL decodes and re-encodes byte for byte
// (integers of at most 32 bytes), and what it accepts serializes back to the input. The input also
// drives a verification that OpenSSL judges too: either raw bytes as signature, digest and key, or a
// signature computed from a secret and nonce in the input, then left alone or tampered with.

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>

#include "fuzz_support.hpp"
#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "support/records.hpp"

namespace tarkel::fuzz {
namespace {

using test::Bytes32;
using test::sentinelSignature;
using test::openssl::Bn;
using test::openssl::bnBytes;
using test::openssl::curve;
using test::openssl::Point;
using test::openssl::require;

void checkParsers(std::span<const std::uint8_t> input) {
  ECDSASignature sig = sentinelSignature();
  const std::error_code ec = ECDSASignatureParseDER(sig, input);

  // OpenSSL's reading: decoded, and re-encoded to exactly the input.
  const test::openssl::DerReading peer = test::openssl::readDer(input);
  const bool peerAccepts = peer.accepted, fits = peer.fits;
  if (peerAccepts && fits && !ec) TARKEL_FUZZ_CHECK(peer.sig == sig.data);

  if (ec) {
    TARKEL_FUZZ_CHECK(&ec.category() == &errorCategory());
    TARKEL_FUZZ_CHECK(sig.data == sentinelSignature().data);
    // Refused: OpenSSL refuses too, or takes it with an integer longer than 32 bytes.
    TARKEL_FUZZ_CHECK(!peerAccepts || (!fits && ec == make_error_code(Errc::derIntegerTooLarge)));
  } else {
    TARKEL_FUZZ_CHECK(peerAccepts && fits);
    std::array<std::uint8_t, ECDSASignatureDERMaxSize + 8> out;
    out.fill(0xA7);
    const std::size_t length = ECDSASignatureSerializeDER(out, sig);
    TARKEL_FUZZ_CHECK(length == input.size() && std::equal(input.begin(), input.end(), out.begin()));
    TARKEL_FUZZ_CHECK(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(length), out.end(),
                                  [](std::uint8_t b) { return b == 0xA7; }));
  }

  ECDSASignature compact = sentinelSignature();
  const std::error_code cec = ECDSASignatureParseCompact(compact, input);
  TARKEL_FUZZ_CHECK(!cec == (input.size() == 64));
  if (cec) TARKEL_FUZZ_CHECK(compact.data == sentinelSignature().data);
}

void checkVerify(std::span<const std::uint8_t, 33> pubkey, const Bytes32& digest, const ECDSASignature& sig,
                 int mustBe) {
  PublicKey key;
  const std::error_code parsed = ECPubkeyParse(key, pubkey);
  // OpenSSL's verdict, or -1 when it takes the encoding for no key.
  const std::optional<bool> verdict = curve().verify(pubkey, digest, sig.data);
  const int want = verdict ? (*verdict ? 1 : 0) : -1;
  TARKEL_FUZZ_CHECK(!parsed == (want >= 0));
  if (parsed) return;
  const Verdict valid = ECDSAVerify(*ContextStatic, sig, digest, key);
  TARKEL_FUZZ_CHECK(valid || valid.error() == make_error_code(Errc::invalidSignature));
  TARKEL_FUZZ_CHECK((valid ? 1 : 0) == want);
  if (mustBe >= 0) TARKEL_FUZZ_CHECK(want == mustBe);
}

// A signature (SEC 1, 4.1.3) by the secret d with the nonce k, both reduced mod n and made non-zero,
// and the compressed key of d; false when r or s comes out 0.
bool signWithPeer(const Bytes32& dBytes, const Bytes32& kBytes, const Bytes32& digest, ECDSASignature& sig,
                  std::array<std::uint8_t, 33>& pubkey) {
  const test::openssl::Curve& c = curve();
  const Bn d = bnBytes(dBytes), k = bnBytes(kBytes), e = bnBytes(digest), x = test::openssl::bnNew(),
           r = test::openssl::bnNew(), s = test::openssl::bnNew();
  require(BN_nnmod(d.get(), d.get(), c.n(), c.ctx()) == 1 && BN_nnmod(k.get(), k.get(), c.n(), c.ctx()) == 1,
          "BN_nnmod");
  if (BN_is_zero(d.get())) require(BN_one(d.get()) == 1, "BN_one");
  if (BN_is_zero(k.get())) require(BN_one(k.get()) == 1, "BN_one");
  const Point bigR = c.multiplyG(k.get());
  require(EC_POINT_get_affine_coordinates(c.group(), bigR.get(), x.get(), nullptr, c.ctx()) == 1,
          "EC_POINT_get_affine_coordinates");
  require(BN_nnmod(r.get(), x.get(), c.n(), c.ctx()) == 1, "BN_nnmod");
  // s = (e + r*d)/k mod n
  require(BN_mod_mul(s.get(), r.get(), d.get(), c.n(), c.ctx()) == 1 &&
              BN_mod_add(s.get(), s.get(), e.get(), c.n(), c.ctx()) == 1,
          "BN_mod_mul");
  require(BN_mod_inverse(k.get(), k.get(), c.n(), c.ctx()) != nullptr &&
              BN_mod_mul(s.get(), s.get(), k.get(), c.n(), c.ctx()) == 1,
          "BN_mod_inverse");
  sig.data = test::openssl::signatureBytes(r.get(), s.get());
  const test::Bytes q = c.encode(c.multiplyG(d.get()).get(), true);
  std::copy(q.begin(), q.end(), pubkey.begin());
  return !BN_is_zero(r.get()) && !BN_is_zero(s.get());
}

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  checkParsers(input);

  Reader in(input);
  const std::uint8_t mode = in.byte();
  if (mode % 2 == 0) {
    // Raw: anything as signature and digest, against the point of an x with a parity.
    ECDSASignature sig;
    sig.data = in.bytes<64>();
    const Bytes32 digest = in.bytes<32>();
    std::array<std::uint8_t, 33> pubkey;
    pubkey[0] = static_cast<std::uint8_t>(0x02 | (mode >> 1 & 1));
    const Bytes32 x = in.bytes<32>();
    std::copy(x.begin(), x.end(), pubkey.begin() + 1);
    checkVerify(pubkey, digest, sig, -1);
    return;
  }

  // Signed: a valid signature, then one change chosen by the input.
  const Bytes32 d = in.bytes<32>(), k = in.bytes<32>();
  Bytes32 digest = in.bytes<32>();
  ECDSASignature sig;
  std::array<std::uint8_t, 33> pubkey;
  if (!signWithPeer(d, k, digest, sig, pubkey)) return;
  const std::uint8_t where = in.byte();
  const auto mask = static_cast<std::uint8_t>(1u << (where % 8));
  int mustBe = 0;
  switch ((mode >> 1) % 6) {
    case 0:
      mustBe = 1;
      break;
    case 1: {  // the other half of s verifies as well
      mustBe = 1;
      const Bn s = bnBytes(std::span(sig.data).last<32>());
      require(BN_sub(s.get(), curve().n(), s.get()) == 1, "BN_sub");
      const Bytes32 high = test::openssl::bytes32(s.get());
      std::copy(high.begin(), high.end(), sig.data.begin() + 32);
      break;
    }
    case 2:
      sig.data[where / 8] ^= mask;  // a bit of r
      break;
    case 3:
      sig.data[32 + where / 8] ^= mask;  // a bit of s
      break;
    case 4:
      digest[where / 8] ^= mask;
      break;
    default:
      pubkey[1 + where / 8] ^= mask;  // another key, or none
      mustBe = -1;
  }
  checkVerify(pubkey, digest, sig, mustBe);
}

}  // namespace tarkel::fuzz
