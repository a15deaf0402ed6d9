// SPDX-License-Identifier: MIT
// Signatures under arbitrary input, against OpenSSL's libcrypto. The whole input goes to the DER and
// compact parsers: the DER parser accepts exactly what OpenSSL decodes and re-encodes byte for byte
// (integers of at most 32 bytes), and what it accepts serializes back to the input. The input also
// drives a verification that OpenSSL judges too: either raw bytes as signature, digest and key, or a
// signature computed from a secret and nonce in the input, then left alone or tampered with.

// The EC_KEY interface is deprecated in OpenSSL 3 but is the direct way to verify a digest.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>

#include "fuzz_support.hpp"

namespace tarkel::fuzz {
namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

struct Peer {
  EC_GROUP* group = EC_GROUP_new_by_curve_name(OBJ_txt2nid("1.3.132.0.10"));
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* n = nullptr;

  Peer() {
    TARKEL_FUZZ_CHECK(group != nullptr && ctx != nullptr);
    TARKEL_FUZZ_CHECK(BN_hex2bn(&n, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141") != 0);
  }
};

// Kept for the whole run, as libFuzzer calls the target many times in one process.
const Peer& peer() {
  static const Peer instance;
  return instance;
}

ECDSASignature sentinel() {
  ECDSASignature s;
  for (std::size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<std::uint8_t>(0x96 ^ (i * 23));
  return s;
}

void checkParsers(std::span<const std::uint8_t> input) {
  ECDSASignature sig = sentinel();
  const std::error_code ec = ECDSASignatureParseDER(sig, input);

  // OpenSSL's reading: decoded, and re-encoded to exactly the input.
  const unsigned char* p = input.data();
  ECDSA_SIG* peerSig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(input.size()));
  bool peerAccepts = false, fits = false;
  if (peerSig != nullptr) {
    unsigned char* encoded = nullptr;
    const int length = i2d_ECDSA_SIG(peerSig, &encoded);
    peerAccepts = length >= 0 && static_cast<std::size_t>(length) == input.size() &&
                  std::equal(input.begin(), input.end(), encoded);
    OPENSSL_free(encoded);
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(peerSig, &r, &s);
    fits = BN_num_bytes(r) <= 32 && BN_num_bytes(s) <= 32;
    if (peerAccepts && fits && !ec) {
      Bytes32 rb, sb;
      TARKEL_FUZZ_CHECK(BN_bn2binpad(r, rb.data(), 32) == 32 && BN_bn2binpad(s, sb.data(), 32) == 32);
      TARKEL_FUZZ_CHECK(std::equal(rb.begin(), rb.end(), sig.data.begin()));
      TARKEL_FUZZ_CHECK(std::equal(sb.begin(), sb.end(), sig.data.begin() + 32));
    }
    ECDSA_SIG_free(peerSig);
  }
  ERR_clear_error();

  if (ec) {
    TARKEL_FUZZ_CHECK(&ec.category() == &errorCategory());
    TARKEL_FUZZ_CHECK(sig.data == sentinel().data);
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

  ECDSASignature compact = sentinel();
  const std::error_code cec = ECDSASignatureParseCompact(compact, input);
  TARKEL_FUZZ_CHECK(!cec == (input.size() == 64));
  if (cec) TARKEL_FUZZ_CHECK(compact.data == sentinel().data);
}

// OpenSSL's verdict on sig for the key of a 33-byte encoding, or -1 when it takes it for no key.
int peerVerify(std::span<const std::uint8_t, 33> pubkey, const Bytes32& digest, const ECDSASignature& sig) {
  const Peer& pe = peer();
  EC_POINT* q = EC_POINT_new(pe.group);
  EC_KEY* key = EC_KEY_new();
  ECDSA_SIG* s = ECDSA_SIG_new();
  TARKEL_FUZZ_CHECK(q != nullptr && key != nullptr && s != nullptr);
  int verdict = -1;
  if (EC_POINT_oct2point(pe.group, q, pubkey.data(), pubkey.size(), pe.ctx) == 1 &&
      EC_KEY_set_group(key, pe.group) == 1 && EC_KEY_set_public_key(key, q) == 1) {
    BIGNUM* r = BN_bin2bn(sig.data.data(), 32, nullptr);
    BIGNUM* sv = BN_bin2bn(sig.data.data() + 32, 32, nullptr);
    TARKEL_FUZZ_CHECK(r != nullptr && sv != nullptr && ECDSA_SIG_set0(s, r, sv) == 1);
    verdict = ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), s, key) == 1 ? 1 : 0;
  }
  ERR_clear_error();
  ECDSA_SIG_free(s);
  EC_KEY_free(key);
  EC_POINT_free(q);
  return verdict;
}

void checkVerify(std::span<const std::uint8_t, 33> pubkey, const Bytes32& digest, const ECDSASignature& sig,
                 int mustBe) {
  PublicKey key;
  const std::error_code parsed = ECPubkeyParse(key, pubkey);
  const int want = peerVerify(pubkey, digest, sig);
  TARKEL_FUZZ_CHECK(!parsed == (want >= 0));
  if (parsed) return;
  const std::error_code ec = ECDSAVerify(ContextStatic, sig, digest, key);
  TARKEL_FUZZ_CHECK(!ec || ec == make_error_code(Errc::invalidSignature));
  TARKEL_FUZZ_CHECK((ec ? 0 : 1) == want);
  if (mustBe >= 0) TARKEL_FUZZ_CHECK(want == mustBe);
}

// A signature (SEC 1, 4.1.3) by the secret d with the nonce k, both reduced mod n and made non-zero,
// and the compressed key of d; false when r or s comes out 0.
bool signWithPeer(const Bytes32& dBytes, const Bytes32& kBytes, const Bytes32& digest, ECDSASignature& sig,
                  std::array<std::uint8_t, 33>& pubkey) {
  const Peer& pe = peer();
  BIGNUM *d = BN_bin2bn(dBytes.data(), 32, nullptr), *k = BN_bin2bn(kBytes.data(), 32, nullptr);
  BIGNUM *e = BN_bin2bn(digest.data(), 32, nullptr), *x = BN_new(), *r = BN_new(), *s = BN_new();
  EC_POINT *bigR = EC_POINT_new(pe.group), *q = EC_POINT_new(pe.group);
  TARKEL_FUZZ_CHECK(d && k && e && x && r && s && bigR && q);
  TARKEL_FUZZ_CHECK(BN_nnmod(d, d, pe.n, pe.ctx) == 1 && BN_nnmod(k, k, pe.n, pe.ctx) == 1);
  if (BN_is_zero(d)) TARKEL_FUZZ_CHECK(BN_one(d) == 1);
  if (BN_is_zero(k)) TARKEL_FUZZ_CHECK(BN_one(k) == 1);
  TARKEL_FUZZ_CHECK(EC_POINT_mul(pe.group, bigR, k, nullptr, nullptr, pe.ctx) == 1);
  TARKEL_FUZZ_CHECK(EC_POINT_get_affine_coordinates(pe.group, bigR, x, nullptr, pe.ctx) == 1);
  TARKEL_FUZZ_CHECK(BN_nnmod(r, x, pe.n, pe.ctx) == 1);
  // s = (e + r*d)/k mod n
  TARKEL_FUZZ_CHECK(BN_mod_mul(s, r, d, pe.n, pe.ctx) == 1 && BN_mod_add(s, s, e, pe.n, pe.ctx) == 1);
  TARKEL_FUZZ_CHECK(BN_mod_inverse(k, k, pe.n, pe.ctx) != nullptr && BN_mod_mul(s, s, k, pe.n, pe.ctx) == 1);
  const bool ok = !BN_is_zero(r) && !BN_is_zero(s);
  TARKEL_FUZZ_CHECK(BN_bn2binpad(r, sig.data.data(), 32) == 32 &&
                    BN_bn2binpad(s, sig.data.data() + 32, 32) == 32);
  TARKEL_FUZZ_CHECK(EC_POINT_mul(pe.group, q, d, nullptr, nullptr, pe.ctx) == 1);
  TARKEL_FUZZ_CHECK(EC_POINT_point2oct(pe.group, q, POINT_CONVERSION_COMPRESSED, pubkey.data(), 33, pe.ctx) ==
                    33);
  BN_free(d), BN_free(k), BN_free(e), BN_free(x), BN_free(r), BN_free(s);
  EC_POINT_free(bigR), EC_POINT_free(q);
  return ok;
}

}  // namespace
}  // namespace tarkel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarkel;
  using namespace tarkel::fuzz;
  const std::span<const std::uint8_t> input(data, size);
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
    return 0;
  }

  // Signed: a valid signature, then one change chosen by the input.
  const Bytes32 d = in.bytes<32>(), k = in.bytes<32>();
  Bytes32 digest = in.bytes<32>();
  ECDSASignature sig;
  std::array<std::uint8_t, 33> pubkey;
  if (!signWithPeer(d, k, digest, sig, pubkey)) return 0;
  const std::uint8_t where = in.byte();
  const auto mask = static_cast<std::uint8_t>(1u << (where % 8));
  int mustBe = 0;
  switch ((mode >> 1) % 6) {
    case 0:
      mustBe = 1;
      break;
    case 1: {  // the other half of s verifies as well
      mustBe = 1;
      BIGNUM* s = BN_bin2bn(sig.data.data() + 32, 32, nullptr);
      TARKEL_FUZZ_CHECK(s != nullptr && BN_sub(s, peer().n, s) == 1);
      TARKEL_FUZZ_CHECK(BN_bn2binpad(s, sig.data.data() + 32, 32) == 32);
      BN_free(s);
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
  return 0;
}
