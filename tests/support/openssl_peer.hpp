// SPDX-License-Identifier: MIT
#pragma once
// OpenSSL's libcrypto as a peer: owning handles for its objects, big-integer conversions, and the curve
// (asked for by object identifier) with the operations the cross-checks, the fuzz target and the peer
// benchmarks put to it. A failing OpenSSL call is a fault of the program, not a verdict: it throws.
//
// The EC_KEY interface is deprecated in OpenSSL 3 but is the direct form of "this digest, this key";
// the peer target defines OPENSSL_SUPPRESS_DEPRECATED for whatever includes this header.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include <tarkel/error.hpp>

#include "bytes.hpp"

namespace tarkel::test::openssl {

using Bytes64 = std::array<std::uint8_t, 64>;  // r || s

inline void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

struct Free {
  void operator()(BIGNUM* p) const noexcept { BN_free(p); }
  void operator()(BN_CTX* p) const noexcept { BN_CTX_free(p); }
  void operator()(EC_GROUP* p) const noexcept { EC_GROUP_free(p); }
  void operator()(EC_POINT* p) const noexcept { EC_POINT_free(p); }
  void operator()(EC_KEY* p) const noexcept { EC_KEY_free(p); }
  void operator()(ECDSA_SIG* p) const noexcept { ECDSA_SIG_free(p); }
  void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
  void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
  void operator()(OSSL_ENCODER_CTX* p) const noexcept { OSSL_ENCODER_CTX_free(p); }
  void operator()(OSSL_DECODER_CTX* p) const noexcept { OSSL_DECODER_CTX_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;
using Bn = Owned<BIGNUM>;
using Point = Owned<EC_POINT>;
using Key = Owned<EC_KEY>;
using Sig = Owned<ECDSA_SIG>;
using Pkey = Owned<EVP_PKEY>;

// OpenSSL's number for the curve.
inline int curveNid() { return OBJ_txt2nid("1.3.132.0.10"); }

inline Bn bnNew() {
  Bn b(BN_new());
  require(b != nullptr, "BN_new");
  return b;
}

inline Bn bnWord(std::uint64_t w) {
  Bn b = bnNew();
  require(BN_set_word(b.get(), w) == 1, "BN_set_word");
  return b;
}

// The big-endian integer of b.
inline Bn bnBytes(std::span<const std::uint8_t> b) {
  Bn r(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
  require(r != nullptr, "BN_bin2bn");
  return r;
}

// b, which must lie in [0, 2^256), as 32 big-endian bytes.
inline Bytes32 bytes32(const BIGNUM* b) {
  Bytes32 r{};
  require(BN_bn2binpad(b, r.data(), 32) == 32, "BN_bn2binpad");
  return r;
}

inline Bytes64 signatureBytes(const BIGNUM* r, const BIGNUM* s) {
  Bytes64 out;
  const Bytes32 rb = bytes32(r), sb = bytes32(s);
  std::copy(rb.begin(), rb.end(), out.begin());
  std::copy(sb.begin(), sb.end(), out.begin() + 32);
  return out;
}

inline Bytes64 signatureBytes(const ECDSA_SIG* sig) {
  const BIGNUM *r = nullptr, *s = nullptr;
  ECDSA_SIG_get0(sig, &r, &s);
  return signatureBytes(r, s);
}

// The signature of r || s, r and s as they are, not reduced.
inline Sig signatureOf(std::span<const std::uint8_t, 64> rs) {
  Sig sig(ECDSA_SIG_new());
  Bn r = bnBytes(rs.first<32>()), s = bnBytes(rs.last<32>());
  require(sig != nullptr && ECDSA_SIG_set0(sig.get(), r.get(), s.get()) == 1, "ECDSA_SIG_set0");
  (void)r.release(), (void)s.release();
  return sig;
}

// The curve with a big-number context for its calls; p and n as OpenSSL's integers.
class Curve {
 public:
  Curve()
      : group_(EC_GROUP_new_by_curve_name(curveNid())),
        ctx_(BN_CTX_new()),
        p_(bnBytes(fieldPrimeBytes)),
        n_(bnBytes(groupOrderBytes)) {
    require(group_ != nullptr && ctx_ != nullptr, "the curve is not available");
  }

  [[nodiscard]] const EC_GROUP* group() const { return group_.get(); }
  [[nodiscard]] BN_CTX* ctx() const { return ctx_.get(); }
  [[nodiscard]] const BIGNUM* p() const { return p_.get(); }
  [[nodiscard]] const BIGNUM* n() const { return n_.get(); }

  // Whether the big-endian v is a secret key, in [1, n-1].
  [[nodiscard]] bool isSecret(std::span<const std::uint8_t> v) const {
    const Bn b = bnBytes(v);
    return !BN_is_zero(b.get()) && BN_cmp(b.get(), n()) < 0;
  }

  [[nodiscard]] Point point() const {
    Point q(EC_POINT_new(group()));
    require(q != nullptr, "EC_POINT_new");
    return q;
  }

  [[nodiscard]] Point generator() const {
    Point g = point();
    require(EC_POINT_copy(g.get(), EC_GROUP_get0_generator(group())) == 1, "EC_POINT_copy");
    return g;
  }

  // k*G.
  [[nodiscard]] Point multiplyG(const BIGNUM* k) const {
    Point q = point();
    require(EC_POINT_mul(group(), q.get(), k, nullptr, nullptr, ctx()) == 1, "EC_POINT_mul");
    return q;
  }

  // a + b.
  [[nodiscard]] Point add(const EC_POINT* a, const EC_POINT* b) const {
    Point r = point();
    require(EC_POINT_add(group(), r.get(), a, b, ctx()) == 1, "EC_POINT_add");
    return r;
  }

  // -a.
  [[nodiscard]] Point negate(const EC_POINT* a) const {
    Point r = point();
    require(EC_POINT_copy(r.get(), a) == 1 && EC_POINT_invert(group(), r.get(), ctx()) == 1,
            "EC_POINT_invert");
    return r;
  }

  // g*G + k*q, in one EC_POINT_mul.
  [[nodiscard]] Point multiply(const BIGNUM* g, const EC_POINT* q, const BIGNUM* k) const {
    Point r = point();
    require(EC_POINT_mul(group(), r.get(), g, q, k, ctx()) == 1, "EC_POINT_mul");
    return r;
  }

  [[nodiscard]] bool isInfinity(const EC_POINT* a) const { return EC_POINT_is_at_infinity(group(), a) == 1; }

  // The point with this x (below p) and a y of the given parity, or nothing when x^3 + 7 is no square.
  [[nodiscard]] std::optional<Point> lift(const BIGNUM* x, bool odd) const {
    Point r = point();
    const bool ok = EC_POINT_set_compressed_coordinates(group(), r.get(), x, odd ? 1 : 0, ctx()) == 1;
    ERR_clear_error();
    if (!ok) return std::nullopt;
    return r;
  }

  // a mod n, a^-1 mod n, a*b mod n, a + b mod n, n - a: BN's modular arithmetic over the order.
  [[nodiscard]] Bn modN(const BIGNUM* a) const {
    Bn r = bnNew();
    require(BN_nnmod(r.get(), a, n(), ctx()) == 1, "BN_nnmod");
    return r;
  }
  [[nodiscard]] Bn inverseModN(const BIGNUM* a) const {
    Bn r = bnNew();
    require(BN_mod_inverse(r.get(), a, n(), ctx()) != nullptr, "BN_mod_inverse");
    return r;
  }
  [[nodiscard]] Bn mulModN(const BIGNUM* a, const BIGNUM* b) const {
    Bn r = bnNew();
    require(BN_mod_mul(r.get(), a, b, n(), ctx()) == 1, "BN_mod_mul");
    return r;
  }
  [[nodiscard]] Bn addModN(const BIGNUM* a, const BIGNUM* b) const {
    Bn r = bnNew();
    require(BN_mod_add(r.get(), a, b, n(), ctx()) == 1, "BN_mod_add");
    return r;
  }
  [[nodiscard]] Bn negateModN(const BIGNUM* a) const {
    Bn r = bnNew();
    require(BN_mod_sub(r.get(), n(), a, n(), ctx()) == 1, "BN_mod_sub");
    return r;
  }

  // What recovery gives: the key, or the refusal that names why there is none (r or s outside
  // [1, n-1], x = r + j*n not below p, no point with that x, the key at infinity) in tarkel's codes.
  struct Recovered {
    std::optional<Point> key;
    tarkel::Errc refusal{};
  };

  // The public key of a signature by SEC 1, 4.1.6, on OpenSSL's arithmetic: x = r + (id >> 1)*n,
  // R = (x, y) with y of parity id & 1, e = digest, Q = r^-1 (s*R - e*G); or why there is none.
  [[nodiscard]] Recovered recover(std::span<const std::uint8_t, 64> rs, int id,
                                  std::span<const std::uint8_t, 32> digest) const {
    const Bn r = bnBytes(rs.first<32>()), s = bnBytes(rs.last<32>()), e = bnBytes(digest);
    for (const BIGNUM* v : {r.get(), s.get()}) {
      if (BN_is_zero(v) || BN_cmp(v, n()) >= 0) return {std::nullopt, tarkel::Errc::invalidSignature};
    }
    Bn x = bnNew();
    require(BN_copy(x.get(), r.get()) != nullptr, "BN_copy");
    if ((id & 2) != 0) require(BN_add(x.get(), x.get(), n()) == 1, "BN_add");
    if (BN_cmp(x.get(), p()) >= 0) return {std::nullopt, tarkel::Errc::recoveryXRange};
    std::optional<Point> bigR = lift(x.get(), (id & 1) != 0);
    if (!bigR) return {std::nullopt, tarkel::Errc::recoveryNotOnCurve};
    const Bn rInv = inverseModN(r.get());
    // Q = (-e/r)*G + (s/r)*R
    const Bn u1 = negateModN(mulModN(modN(e.get()).get(), rInv.get()).get());
    const Bn u2 = mulModN(s.get(), rInv.get());
    Point q = multiply(u1.get(), bigR->get(), u2.get());
    if (isInfinity(q.get())) return {std::nullopt, tarkel::Errc::resultInfinity};
    return {std::move(q), {}};
  }

  // The point that input decodes to, or nothing when OpenSSL does not take it for a public key: it
  // must decode, lie on the curve, and not be the point at infinity (which OpenSSL decodes from 0x00).
  [[nodiscard]] std::optional<Point> publicPoint(std::span<const std::uint8_t> input) const {
    Point q = point();
    const bool ok = EC_POINT_oct2point(group(), q.get(), input.data(), input.size(), ctx()) == 1 &&
                    EC_POINT_is_on_curve(group(), q.get(), ctx()) == 1 &&
                    EC_POINT_is_at_infinity(group(), q.get()) == 0;
    ERR_clear_error();
    if (!ok) return std::nullopt;
    return q;
  }

  // The SEC 1 encoding of q, 33 or 65 bytes.
  [[nodiscard]] Bytes encode(const EC_POINT* q, bool compressed) const {
    Bytes e(compressed ? 33 : 65);
    require(EC_POINT_point2oct(group(), q,
                               compressed ? POINT_CONVERSION_COMPRESSED : POINT_CONVERSION_UNCOMPRESSED,
                               e.data(), e.size(), ctx()) == e.size(),
            "EC_POINT_point2oct");
    return e;
  }

  // The SEC 1 encoding of the public point of k.
  [[nodiscard]] Bytes encode(const EC_KEY* k, bool compressed) const {
    return encode(EC_KEY_get0_public_key(k), compressed);
  }

  // The SEC 1 encoding of secret*G, the secret read as a big-endian integer.
  [[nodiscard]] Bytes publicKeyOf(std::span<const std::uint8_t> secret, bool compressed) const {
    return encode(multiplyG(bnBytes(secret).get()).get(), compressed);
  }

  // The key of q alone, for verification.
  [[nodiscard]] Key publicKey(const EC_POINT* q) const {
    Key k(EC_KEY_new());
    require(k != nullptr && EC_KEY_set_group(k.get(), group()) == 1, "EC_KEY_new");
    require(EC_KEY_set_public_key(k.get(), q) == 1, "EC_KEY_set_public_key");
    return k;
  }

  // The key of a secret in [1, n-1], with its public point derived by OpenSSL.
  [[nodiscard]] Key key(const BIGNUM* secret) const {
    Key k = publicKey(multiplyG(secret).get());
    require(EC_KEY_set_private_key(k.get(), secret) == 1, "EC_KEY_set_private_key");
    return k;
  }

  [[nodiscard]] Key key(std::span<const std::uint8_t> secret) const { return key(bnBytes(secret).get()); }

  // OpenSSL's signature on digest, with its own random nonce.
  [[nodiscard]] Bytes64 sign(const EC_KEY* k, std::span<const std::uint8_t, 32> digest) const {
    const Sig sig(ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), const_cast<EC_KEY*>(k)));
    require(sig != nullptr, "ECDSA_do_sign");
    return signatureBytes(sig.get());
  }

  // OpenSSL's verdict on sig for the key k, the digest taken as it is.
  [[nodiscard]] bool verify(const EC_KEY* k, std::span<const std::uint8_t, 32> digest,
                            std::span<const std::uint8_t, 64> sig) const {
    const int v = ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), signatureOf(sig).get(),
                                  const_cast<EC_KEY*>(k));
    ERR_clear_error();
    return v == 1;
  }

  // The verdict for the key of this encoding, or nothing when OpenSSL takes it for no public key.
  [[nodiscard]] std::optional<bool> verify(std::span<const std::uint8_t> pubkey,
                                           std::span<const std::uint8_t, 32> digest,
                                           std::span<const std::uint8_t, 64> sig) const {
    const std::optional<Point> q = publicPoint(pubkey);
    if (!q) return std::nullopt;
    return verify(publicKey(q->get()).get(), digest, sig);
  }

  // The raw shared secret, the x of secret*Q, for the point Q of encoding (33 or 65 bytes).
  [[nodiscard]] Bytes32 ecdh(std::span<const std::uint8_t, 32> secret,
                             std::span<const std::uint8_t> encoding) const {
    const Key k(EC_KEY_new_by_curve_name(curveNid()));
    require(k != nullptr && EC_KEY_set_private_key(k.get(), bnBytes(secret).get()) == 1,
            "EC_KEY_set_private_key");
    const Point q = point();
    require(EC_POINT_oct2point(group(), q.get(), encoding.data(), encoding.size(), ctx()) == 1,
            "EC_POINT_oct2point");
    Bytes32 out{};
    require(ECDH_compute_key(out.data(), out.size(), q.get(), k.get(), nullptr) == 32, "ECDH_compute_key");
    return out;
  }

 private:
  Owned<EC_GROUP> group_;
  Owned<BN_CTX> ctx_;
  Bn p_, n_;
};

// One curve for the whole run, as libFuzzer and the test programs call from a single thread.
inline const Curve& curve() {
  static const Curve instance;
  return instance;
}

// A uniform secret key: 32 random bytes, drawn again until they lie in [1, n-1].
inline Bytes32 randomSecret(std::mt19937_64& rng) {
  for (;;) {
    const Bytes32 s = random32(rng);
    if (curve().isSecret(s)) return s;
  }
}

// OpenSSL's reading of a DER signature: accepted when d2i_ECDSA_SIG decodes it and i2d_ECDSA_SIG
// writes back exactly the same bytes; then sig holds r and s when both fit 32 bytes.
struct DerReading {
  bool accepted = false;
  bool fits = false;
  Bytes64 sig{};
};

inline DerReading readDer(std::span<const std::uint8_t> input) {
  DerReading out;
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
  if (out.accepted && out.fits) out.sig = signatureBytes(r, s);
  return out;
}

inline Bytes32 sha256(std::span<const std::uint8_t> data) {
  Bytes32 d;
  unsigned int len = 0;
  require(EVP_Digest(data.data(), data.size(), d.data(), &len, EVP_sha256(), nullptr) == 1 && len == d.size(),
          "EVP_Digest");
  return d;
}

// The digest of data by md in outputSize bytes: the digest's own size, or any size for an XOF.
inline Bytes digest(const EVP_MD* md, std::span<const std::uint8_t> data, std::size_t outputSize) {
  const Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  require(ctx != nullptr && md != nullptr, "EVP_MD_CTX_new");
  require(EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1, "EVP_DigestInit_ex");
  require(EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1, "EVP_DigestUpdate");
  Bytes out(outputSize);
  if ((EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0) {
    require(EVP_DigestFinalXOF(ctx.get(), out.data(), out.size()) == 1, "EVP_DigestFinalXOF");
  } else {
    unsigned int len = 0;
    require(static_cast<std::size_t>(EVP_MD_get_size(md)) == outputSize, "digest size");
    require(EVP_DigestFinal_ex(ctx.get(), out.data(), &len) == 1 && len == outputSize, "EVP_DigestFinal_ex");
  }
  return out;
}

inline Bytes32 hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Bytes32 d;
  unsigned int len = 0;
  // OpenSSL reads no key byte for an empty key, but wants a non-null pointer.
  static const std::uint8_t none = 0;
  require(HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), data.data(),
               data.size(), d.data(), &len) != nullptr &&
              len == d.size(),
          "HMAC");
  return d;
}

// ---- Keys as OpenSSL 3's provider interface holds them, for the key-file cross-checks.

// OpenSSL's short name for the curve, which the provider interface asks for.
inline std::string curveName() { return OBJ_nid2sn(curveNid()); }

// Makes OpenSSL write key's point compressed or uncompressed.
inline void setPointForm(EVP_PKEY* key, bool compressed) {
  require(EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                         compressed ? "compressed" : "uncompressed") == 1,
          "point conversion form");
}

inline Pkey generateKey(bool compressed) {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curveName().c_str()));
  require(key != nullptr, "EVP_PKEY_Q_keygen");
  setPointForm(key.get(), compressed);
  return key;
}

// The file of key as OpenSSL's encoder writes it: format "DER" or "PEM", structure "type-specific"
// (ECPrivateKey), "PrivateKeyInfo" or "SubjectPublicKeyInfo".
inline Bytes encodeKey(EVP_PKEY* key, const char* format, const char* structure) {
  const int selection =
      std::string(structure) == "SubjectPublicKeyInfo" ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
  const Owned<OSSL_ENCODER_CTX> ctx(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, format, structure, nullptr));
  require(ctx != nullptr && OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) > 0,
          "OSSL_ENCODER_CTX_new_for_pkey");
  unsigned char* data = nullptr;
  std::size_t length = 0;
  require(OSSL_ENCODER_to_data(ctx.get(), &data, &length) == 1, "OSSL_ENCODER_to_data");
  Bytes out(data, data + length);
  OPENSSL_clear_free(data, length);
  return out;
}

// The key OpenSSL's decoder reads from file, or null when it refuses it.
inline Pkey decodeKey(std::span<const std::uint8_t> file, const char* format, bool secret) {
  EVP_PKEY* key = nullptr;
  const Owned<OSSL_DECODER_CTX> ctx(OSSL_DECODER_CTX_new_for_pkey(
      &key, format, nullptr, "EC", secret ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
  require(ctx != nullptr, "OSSL_DECODER_CTX_new_for_pkey");
  const unsigned char* data = file.data();
  std::size_t length = file.size();
  if (OSSL_DECODER_from_data(ctx.get(), &data, &length) != 1 || length != 0) {
    ERR_clear_error();
    EVP_PKEY_free(key);
    return nullptr;
  }
  return Pkey(key);
}

// What OpenSSL holds in a key: its curve's name, the secret (empty for a public key) and the point
// uncompressed.
struct KeyContents {
  std::string curve;
  Bytes secret;
  Bytes point;
};

inline KeyContents contentsOf(const EVP_PKEY* key, bool secret) {
  const auto param = [&](const char* name) {
    BIGNUM* raw = nullptr;
    require(EVP_PKEY_get_bn_param(key, name, &raw) == 1, name);
    const Bn bn(raw);
    const Bytes32 b = bytes32(bn.get());
    return Bytes(b.begin(), b.end());
  };
  KeyContents c;
  char name[64] = {};
  require(EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, nullptr) == 1,
          "group name");
  c.curve = name;
  if (secret) c.secret = param(OSSL_PKEY_PARAM_PRIV_KEY);
  c.point = {0x04};
  for (const char* coordinate : {OSSL_PKEY_PARAM_EC_PUB_X, OSSL_PKEY_PARAM_EC_PUB_Y}) {
    const Bytes v = param(coordinate);
    c.point.insert(c.point.end(), v.begin(), v.end());
  }
  return c;
}

// A DER signature of digest by key.
inline Bytes signDigest(EVP_PKEY* key, std::span<const std::uint8_t> digest) {
  const Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  require(ctx != nullptr && EVP_PKEY_sign_init(ctx.get()) == 1, "EVP_PKEY_sign_init");
  std::size_t length = 0;
  require(EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) == 1,
          "EVP_PKEY_sign size");
  Bytes sig(length);
  require(EVP_PKEY_sign(ctx.get(), sig.data(), &length, digest.data(), digest.size()) == 1, "EVP_PKEY_sign");
  sig.resize(length);
  return sig;
}

// Whether der is a valid signature of digest by key.
inline bool verifyDigest(EVP_PKEY* key, std::span<const std::uint8_t> der,
                         std::span<const std::uint8_t> digest) {
  const Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  require(ctx != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1, "EVP_PKEY_verify_init");
  const int verdict = EVP_PKEY_verify(ctx.get(), der.data(), der.size(), digest.data(), digest.size());
  ERR_clear_error();
  return verdict == 1;
}

}  // namespace tarkel::test::openssl
