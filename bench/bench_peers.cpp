// SPDX-License-Identifier: MIT
// The public-key operations side by side with the same work done by OpenSSL and (when found) Botan.
// Names are BM_<Operation>/<library>, so bench/ratios.py can pair them. Inputs are prepared outside the
// timed loop; the point operations work in place, so every iteration starts from a new point. Before
// timing, each peer's result is checked against tarkel's, so that all of them are timed on the same work.

// EC_POINT_make_affine is deprecated in OpenSSL 3 but is still the direct form of "make this affine".
#define OPENSSL_SUPPRESS_DEPRECATED

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#ifdef TARKEL_HAVE_BOTAN
#include <botan/auto_rng.h>
#include <botan/bigint.h>
#include <botan/ec_group.h>
#include <botan/ecdh.h>
#include <botan/ecdsa.h>
#include <botan/oids.h>
#include <botan/point_gfp.h>
#include <botan/pubkey.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>

namespace {

using Encoding = std::array<std::uint8_t, 33>;

// An arbitrary full-length secret, far from 0 and n.
constexpr std::array<std::uint8_t, 32> benchSecret = {
    0x3A, 0x1F, 0x92, 0xC4, 0x5B, 0xE0, 0x77, 0x08, 0xD6, 0x4E, 0xA3, 0x19, 0x6C, 0xF5, 0x2B, 0x80,
    0x91, 0x0D, 0xE8, 0x35, 0x7A, 0xC2, 0x4F, 0x66, 0xB3, 0x58, 0x0A, 0xEF, 0x24, 0x9D, 0x71, 0xC6};

// The compressed encoding of a tarkel Jacobian point, through the public-key encoder.
Encoding encodeTarkel(const tarkel::GroupElementJacobian& p) {
  tarkel::GroupElementAffine a;
  a.setGEJ(p);
  tarkel::PublicKey key;
  a.toBytes(key.data);
  Encoding out{};
  (void)tarkel::ECPubkeySerialize(out, key, tarkel::ECCompressed);
  return out;
}

Encoding expectedKey() {
  tarkel::PublicKey key;
  (void)tarkel::ECPubkeyCreate(key, benchSecret);
  Encoding out{};
  (void)tarkel::ECPubkeySerialize(out, key, tarkel::ECCompressed);
  return out;
}

tarkel::GroupElementJacobian generatorJacobian() {
  tarkel::GroupElementJacobian g;
  g.setGE(tarkel::Generator);
  return g;
}

// 2G and 3G encoded, the results of one doubling and one addition from the starting points below.
Encoding expectedDouble() {
  tarkel::GroupElementJacobian g = generatorJacobian();
  g.double_(g);
  return encodeTarkel(g);
}

Encoding expectedSum() {
  const tarkel::GroupElementJacobian g = generatorJacobian();
  tarkel::GroupElementJacobian twoG;
  twoG.double_(g);
  tarkel::GroupElementJacobian sum;
  sum.addVar(twoG, g);
  return encodeTarkel(sum);
}

// ---- tarkel -----------------------------------------------------------------------------------------

void keyFromSecretTarkel(benchmark::State& state) {
  Encoding out{};
  for (auto _ : state) {
    tarkel::PublicKey key;
    (void)tarkel::ECPubkeyCreate(key, benchSecret);
    benchmark::DoNotOptimize(tarkel::ECPubkeySerialize(out, key, tarkel::ECCompressed));
    benchmark::DoNotOptimize(out);
  }
  if (out != expectedKey()) state.SkipWithError("wrong key");
}

void parseCompressedTarkel(benchmark::State& state) {
  const Encoding in = expectedKey();
  tarkel::PublicKey key;
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    benchmark::DoNotOptimize(tarkel::ECPubkeyParse(key, in));
    benchmark::DoNotOptimize(key);
  }
  Encoding back{};
  (void)tarkel::ECPubkeySerialize(back, key, tarkel::ECCompressed);
  if (back != in) state.SkipWithError("parse does not round-trip");
}

void serializeCompressedTarkel(benchmark::State& state) {
  const Encoding want = expectedKey();
  tarkel::PublicKey key;
  if (tarkel::ECPubkeyParse(key, want)) {
    state.SkipWithError("parse failed");
    return;
  }
  Encoding out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(tarkel::ECPubkeySerialize(out, key, tarkel::ECCompressed));
    benchmark::DoNotOptimize(out);
  }
  if (out != want) state.SkipWithError("wrong encoding");
}

void doubleTarkel(benchmark::State& state) {
  tarkel::GroupElementJacobian p = generatorJacobian();
  for (auto _ : state) {
    p.double_(p);
    benchmark::DoNotOptimize(p);
  }
}

void addAffineTarkel(benchmark::State& state) {
  const tarkel::GroupElementJacobian g = generatorJacobian();
  tarkel::GroupElementJacobian acc;
  acc.double_(g);
  for (auto _ : state) {
    acc.addVar(acc, g);
    benchmark::DoNotOptimize(acc);
  }
}

// A signature by benchSecret on a fixed digest, and the scalars of a multiplication na*Q + ng*G. The
// signature is made by OpenSSL when the first verification benchmark starts.
constexpr std::array<std::uint8_t, 32> benchDigest = {
    0xC4, 0x51, 0x0E, 0x93, 0x2A, 0x7F, 0x68, 0xD1, 0x3B, 0xE6, 0x05, 0x9C, 0x47, 0xB2, 0x8D, 0x1A,
    0xF3, 0x60, 0x2E, 0x99, 0x14, 0xCB, 0x57, 0x8A, 0x6D, 0x03, 0xE8, 0x31, 0xBC, 0x42, 0x7E, 0x95};
constexpr std::array<std::uint8_t, 32> benchScalarA = {
    0x8E, 0x27, 0xD4, 0x61, 0x1B, 0xF0, 0x9A, 0x35, 0xC2, 0x4F, 0x78, 0x06, 0xE3, 0x5D, 0xA1, 0x9B,
    0x62, 0x0C, 0xB7, 0x48, 0xF5, 0x2E, 0x83, 0x1D, 0x96, 0x7A, 0x40, 0xCF, 0x13, 0xE8, 0x55, 0xB1};
constexpr std::array<std::uint8_t, 32> benchScalarG = {
    0x17, 0xA9, 0x3C, 0xE2, 0x50, 0x8B, 0x6F, 0xD4, 0x01, 0x7E, 0xC5, 0x92, 0x2B, 0xF8, 0x64, 0x3A,
    0xDD, 0x09, 0x86, 0x5B, 0xE4, 0x31, 0xAF, 0x72, 0x1C, 0xC0, 0x4D, 0x97, 0x68, 0x25, 0xFA, 0x03};

struct SignedDigest {
  tarkel::ECDSASignature sig;  // r || s
  bool ok = false;
};
const SignedDigest& benchSignature();

tarkel::PublicKey benchPublicKey() {
  tarkel::PublicKey key;
  (void)tarkel::ECPubkeyCreate(key, benchSecret);
  return key;
}

tarkel::GroupElementAffine benchPoint() {
  tarkel::GroupElementAffine a;
  a.fromBytes(benchPublicKey().data);
  return a;
}

// na*Q + ng*G by tarkel, the result every peer's multiplication is checked against.
Encoding expectedMultiScalar() {
  tarkel::Scalar na, ng;
  (void)na.setB32(benchScalarA);
  (void)ng.setB32(benchScalarG);
  tarkel::GroupElementJacobian r;
  tarkel::ecmultVar(r, benchPoint(), na, ng);
  return encodeTarkel(r);
}

void verifyTarkel(benchmark::State& state) {
  const SignedDigest& s = benchSignature();
  const tarkel::PublicKey key = benchPublicKey();
  if (!s.ok || tarkel::ECDSAVerify(tarkel::ContextStatic, s.sig, benchDigest, key)) {
    state.SkipWithError("the peer's signature does not verify");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarkel::ECDSAVerify(tarkel::ContextStatic, s.sig, benchDigest, key));
  }
}

void multiScalarTarkel(benchmark::State& state) {
  const tarkel::GroupElementAffine a = benchPoint();
  tarkel::Scalar na, ng;
  (void)na.setB32(benchScalarA);
  (void)ng.setB32(benchScalarG);
  tarkel::GroupElementJacobian r;
  for (auto _ : state) {
    tarkel::ecmultVar(r, a, na, ng);
    benchmark::DoNotOptimize(r);
  }
  if (encodeTarkel(r) != expectedMultiScalar()) state.SkipWithError("wrong product");
}

// ---- OpenSSL ----------------------------------------------------------------------------------------

struct OsslFree {
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
template <class T>
using Ossl = std::unique_ptr<T, OsslFree>;

// The curve, its generator and a context reused by every call of one benchmark.
struct OsslCurve {
  Ossl<BN_CTX> ctx{BN_CTX_new()};
  Ossl<EC_GROUP> group{EC_GROUP_new_by_curve_name(OBJ_txt2nid("1.3.132.0.10"))};

  bool ok() const { return ctx && group; }
  Ossl<EC_POINT> point() const { return Ossl<EC_POINT>(EC_POINT_new(group.get())); }
  Ossl<EC_POINT> generator() const {
    Ossl<EC_POINT> g = point();
    if (g && EC_POINT_copy(g.get(), EC_GROUP_get0_generator(group.get())) != 1) g.reset();
    return g;
  }
  Encoding encode(const EC_POINT* p) const {
    Encoding out{};
    (void)EC_POINT_point2oct(group.get(), p, POINT_CONVERSION_COMPRESSED, out.data(), out.size(), ctx.get());
    return out;
  }
};

void keyFromSecretOpenssl(benchmark::State& state) {
  OsslCurve c;
  Ossl<BIGNUM> k(BN_bin2bn(benchSecret.data(), static_cast<int>(benchSecret.size()), nullptr));
  Ossl<EC_POINT> pub = c.point();
  if (!c.ok() || !k || !pub) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  Encoding out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(EC_POINT_mul(c.group.get(), pub.get(), k.get(), nullptr, nullptr, c.ctx.get()));
    benchmark::DoNotOptimize(EC_POINT_point2oct(c.group.get(), pub.get(), POINT_CONVERSION_COMPRESSED,
                                                out.data(), out.size(), c.ctx.get()));
    benchmark::DoNotOptimize(out);
  }
  if (out != expectedKey()) state.SkipWithError("wrong key");
}

void parseCompressedOpenssl(benchmark::State& state) {
  OsslCurve c;
  Ossl<EC_POINT> p = c.point();
  if (!c.ok() || !p) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  const Encoding in = expectedKey();
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    benchmark::DoNotOptimize(EC_POINT_oct2point(c.group.get(), p.get(), in.data(), in.size(), c.ctx.get()));
    benchmark::DoNotOptimize(p.get());
  }
  if (c.encode(p.get()) != in) state.SkipWithError("parse does not round-trip");
}

void serializeCompressedOpenssl(benchmark::State& state) {
  OsslCurve c;
  Ossl<EC_POINT> p = c.point();
  const Encoding want = expectedKey();
  if (!c.ok() || !p ||
      EC_POINT_oct2point(c.group.get(), p.get(), want.data(), want.size(), c.ctx.get()) != 1) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  Encoding out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.get());
    benchmark::DoNotOptimize(EC_POINT_point2oct(c.group.get(), p.get(), POINT_CONVERSION_COMPRESSED,
                                                out.data(), out.size(), c.ctx.get()));
    benchmark::DoNotOptimize(out);
  }
  if (out != want) state.SkipWithError("wrong encoding");
}

void doubleOpenssl(benchmark::State& state) {
  OsslCurve c;
  Ossl<EC_POINT> p = c.generator();
  Ossl<EC_POINT> check = c.point();
  if (!c.ok() || !p || !check || EC_POINT_dbl(c.group.get(), check.get(), p.get(), c.ctx.get()) != 1 ||
      c.encode(check.get()) != expectedDouble()) {
    state.SkipWithError("OpenSSL doubling disagrees or failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(EC_POINT_dbl(c.group.get(), p.get(), p.get(), c.ctx.get()));
    benchmark::DoNotOptimize(p.get());
  }
}

void addAffineOpenssl(benchmark::State& state) {
  OsslCurve c;
  Ossl<EC_POINT> g = c.generator();
  Ossl<EC_POINT> acc = c.point();
  if (!c.ok() || !g || !acc || EC_POINT_dbl(c.group.get(), acc.get(), g.get(), c.ctx.get()) != 1 ||
      EC_POINT_make_affine(c.group.get(), acc.get(), c.ctx.get()) != 1) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  Ossl<EC_POINT> check = c.point();
  if (!check || EC_POINT_add(c.group.get(), check.get(), acc.get(), g.get(), c.ctx.get()) != 1 ||
      c.encode(check.get()) != expectedSum()) {
    state.SkipWithError("OpenSSL addition disagrees or failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(EC_POINT_add(c.group.get(), acc.get(), acc.get(), g.get(), c.ctx.get()));
    benchmark::DoNotOptimize(EC_POINT_make_affine(c.group.get(), acc.get(), c.ctx.get()));
    benchmark::DoNotOptimize(acc.get());
  }
}

struct OsslKeyFree {
  void operator()(EC_KEY* p) const { EC_KEY_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

// benchSecret as an OpenSSL key with its public point.
std::unique_ptr<EC_KEY, OsslKeyFree> osslBenchKey(const OsslCurve& c) {
  std::unique_ptr<EC_KEY, OsslKeyFree> key(EC_KEY_new());
  Ossl<BIGNUM> d(BN_bin2bn(benchSecret.data(), static_cast<int>(benchSecret.size()), nullptr));
  Ossl<EC_POINT> pub = c.point();
  if (!key || !d || !pub || EC_KEY_set_group(key.get(), c.group.get()) != 1 ||
      EC_KEY_set_private_key(key.get(), d.get()) != 1 ||
      EC_POINT_mul(c.group.get(), pub.get(), d.get(), nullptr, nullptr, c.ctx.get()) != 1 ||
      EC_KEY_set_public_key(key.get(), pub.get()) != 1) {
    key.reset();
  }
  return key;
}

const SignedDigest& benchSignature() {
  static const SignedDigest made = [] {
    SignedDigest s;
    OsslCurve c;
    auto key = c.ok() ? osslBenchKey(c) : nullptr;
    if (!key) return s;
    std::unique_ptr<ECDSA_SIG, OsslKeyFree> sig(
        ECDSA_do_sign(benchDigest.data(), static_cast<int>(benchDigest.size()), key.get()));
    if (!sig) return s;
    const BIGNUM *r = nullptr, *sv = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &sv);
    s.ok = BN_bn2binpad(r, s.sig.data.data(), 32) == 32 && BN_bn2binpad(sv, s.sig.data.data() + 32, 32) == 32;
    return s;
  }();
  return made;
}

void verifyOpenssl(benchmark::State& state) {
  OsslCurve c;
  auto key = c.ok() ? osslBenchKey(c) : nullptr;
  const SignedDigest& s = benchSignature();
  std::unique_ptr<ECDSA_SIG, OsslKeyFree> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(s.sig.data.data(), 32, nullptr);
  BIGNUM* sv = BN_bin2bn(s.sig.data.data() + 32, 32, nullptr);
  if (!key || !sig || !r || !sv || ECDSA_SIG_set0(sig.get(), r, sv) != 1 || !s.ok) {
    BN_free(r);
    BN_free(sv);
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  const int n = static_cast<int>(benchDigest.size());
  if (ECDSA_do_verify(benchDigest.data(), n, sig.get(), key.get()) != 1) {
    state.SkipWithError("OpenSSL does not verify its own signature");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDSA_do_verify(benchDigest.data(), n, sig.get(), key.get()));
  }
}

void multiScalarOpenssl(benchmark::State& state) {
  OsslCurve c;
  auto key = c.ok() ? osslBenchKey(c) : nullptr;
  Ossl<BIGNUM> na(BN_bin2bn(benchScalarA.data(), static_cast<int>(benchScalarA.size()), nullptr));
  Ossl<BIGNUM> ng(BN_bin2bn(benchScalarG.data(), static_cast<int>(benchScalarG.size()), nullptr));
  Ossl<EC_POINT> r = c.point();
  if (!key || !na || !ng || !r) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  const EC_POINT* q = EC_KEY_get0_public_key(key.get());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EC_POINT_mul(c.group.get(), r.get(), ng.get(), q, na.get(), c.ctx.get()));
    benchmark::DoNotOptimize(r.get());
  }
  if (c.encode(r.get()) != expectedMultiScalar()) state.SkipWithError("OpenSSL product disagrees");
}

// ---- Botan ------------------------------------------------------------------------------------------

#ifdef TARKEL_HAVE_BOTAN

const Botan::EC_Group& botanCurve() {
  static const Botan::EC_Group group(Botan::OID::from_string("1.3.132.0.10"));
  return group;
}

Encoding encodeBotan(const Botan::PointGFp& p) {
  const std::vector<std::uint8_t> v = p.encode(Botan::PointGFp::COMPRESSED);
  Encoding out{};
  if (v.size() == out.size()) std::copy(v.begin(), v.end(), out.begin());
  return out;
}

void keyFromSecretBotan(benchmark::State& state) {
  const Botan::EC_Group& group = botanCurve();
  const Botan::BigInt k(benchSecret.data(), benchSecret.size());
  Botan::AutoSeeded_RNG rng;
  std::vector<Botan::BigInt> ws;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    const Botan::PointGFp pub = group.blinded_base_point_multiply(k, rng, ws);
    out = pub.encode(Botan::PointGFp::COMPRESSED);
    benchmark::DoNotOptimize(out.data());
  }
  const Encoding want = expectedKey();
  if (out != std::vector<std::uint8_t>(want.begin(), want.end())) state.SkipWithError("wrong key");
}

void parseCompressedBotan(benchmark::State& state) {
  const Botan::EC_Group& group = botanCurve();
  const Encoding in = expectedKey();
  Botan::PointGFp p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    p = group.OS2ECP(in.data(), in.size());
    benchmark::DoNotOptimize(p);
  }
  if (encodeBotan(p) != in) state.SkipWithError("parse does not round-trip");
}

void serializeCompressedBotan(benchmark::State& state) {
  const Botan::EC_Group& group = botanCurve();
  const Encoding want = expectedKey();
  const Botan::PointGFp p = group.OS2ECP(want.data(), want.size());
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    out = p.encode(Botan::PointGFp::COMPRESSED);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != std::vector<std::uint8_t>(want.begin(), want.end())) state.SkipWithError("wrong encoding");
}

void doubleBotan(benchmark::State& state) {
  Botan::PointGFp p = botanCurve().get_base_point();
  std::vector<Botan::BigInt> ws(Botan::PointGFp::WORKSPACE_SIZE);
  Botan::PointGFp check = p;
  check.mult2(ws);
  if (encodeBotan(check) != expectedDouble()) {
    state.SkipWithError("Botan doubling disagrees");
    return;
  }
  for (auto _ : state) {
    p.mult2(ws);
    benchmark::DoNotOptimize(p);
  }
}

void addAffineBotan(benchmark::State& state) {
  const Botan::PointGFp g = botanCurve().get_base_point();
  std::vector<Botan::BigInt> ws(Botan::PointGFp::WORKSPACE_SIZE);
  Botan::PointGFp acc = g;
  acc.mult2(ws);
  acc.force_affine();
  Botan::PointGFp check = acc;
  check.add(g, ws);
  if (encodeBotan(check) != expectedSum()) {
    state.SkipWithError("Botan addition disagrees");
    return;
  }
  for (auto _ : state) {
    acc.add(g, ws);
    acc.force_affine();
    benchmark::DoNotOptimize(acc);
  }
}

Botan::PointGFp botanBenchPoint() {
  const Encoding q = encodeTarkel([] {
    tarkel::GroupElementJacobian j;
    j.setGE(benchPoint());
    return j;
  }());
  return botanCurve().OS2ECP(q.data(), q.size());
}

void verifyBotan(benchmark::State& state) {
  const SignedDigest& s = benchSignature();
  const Botan::ECDSA_PublicKey key(botanCurve(), botanBenchPoint());
  Botan::PK_Verifier verifier(key, "Raw");
  if (!s.ok || !verifier.verify_message(benchDigest.data(), benchDigest.size(), s.sig.data.data(),
                                        s.sig.data.size())) {
    state.SkipWithError("Botan does not verify the signature");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(verifier.verify_message(benchDigest.data(), benchDigest.size(),
                                                     s.sig.data.data(), s.sig.data.size()));
  }
}

void multiScalarBotan(benchmark::State& state) {
  const Botan::EC_Group& group = botanCurve();
  const Botan::PointGFp q = botanBenchPoint();
  const Botan::BigInt na(benchScalarA.data(), benchScalarA.size());
  const Botan::BigInt ng(benchScalarG.data(), benchScalarG.size());
  Botan::PointGFp r;
  for (auto _ : state) {
    r = group.point_multiply(ng, q, na);
    benchmark::DoNotOptimize(r);
  }
  if (encodeBotan(r) != expectedMultiScalar()) state.SkipWithError("Botan product disagrees");
}

#endif  // TARKEL_HAVE_BOTAN

}  // namespace

// Grouped by operation, tarkel first, so that a run reads as a comparison.
BENCHMARK(keyFromSecretTarkel)->Name("BM_KeyFromSecret/tarkel");
BENCHMARK(keyFromSecretOpenssl)->Name("BM_KeyFromSecret/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(keyFromSecretBotan)->Name("BM_KeyFromSecret/botan");
#endif
BENCHMARK(parseCompressedTarkel)->Name("BM_ParseCompressed/tarkel");
BENCHMARK(parseCompressedOpenssl)->Name("BM_ParseCompressed/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(parseCompressedBotan)->Name("BM_ParseCompressed/botan");
#endif
BENCHMARK(serializeCompressedTarkel)->Name("BM_SerializeCompressed/tarkel");
BENCHMARK(serializeCompressedOpenssl)->Name("BM_SerializeCompressed/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(serializeCompressedBotan)->Name("BM_SerializeCompressed/botan");
#endif
BENCHMARK(doubleTarkel)->Name("BM_Double/tarkel");
BENCHMARK(doubleOpenssl)->Name("BM_Double/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(doubleBotan)->Name("BM_Double/botan");
#endif
BENCHMARK(addAffineTarkel)->Name("BM_AddAffine/tarkel");
BENCHMARK(addAffineOpenssl)->Name("BM_AddAffine/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(addAffineBotan)->Name("BM_AddAffine/botan");
#endif
BENCHMARK(verifyTarkel)->Name("BM_Verify/tarkel");
BENCHMARK(verifyOpenssl)->Name("BM_Verify/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(verifyBotan)->Name("BM_Verify/botan");
#endif
BENCHMARK(multiScalarTarkel)->Name("BM_MultiScalarMul/tarkel");
BENCHMARK(multiScalarOpenssl)->Name("BM_MultiScalarMul/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(multiScalarBotan)->Name("BM_MultiScalarMul/botan");
#endif

// ---- Key agreement ------------------------------------------------------------------------------------
// The raw shared secret (the x of k*P) of benchSecret and the public key of another secret, which each
// library holds already parsed: tarkel as a PublicKey, OpenSSL as an EC_POINT, Botan as the uncompressed
// encoding that its key agreement takes.

namespace {

constexpr std::array<std::uint8_t, 32> benchPeerSecret = {
    0xC1, 0x7E, 0x05, 0x9B, 0x42, 0xD8, 0x6F, 0x13, 0xA4, 0x3B, 0xE2, 0x90, 0x57, 0x0C, 0xBD, 0x68,
    0x2F, 0xF4, 0x81, 0x1A, 0x76, 0xC9, 0x3D, 0x50, 0xEB, 0x04, 0x9F, 0x62, 0xB7, 0x28, 0xDA, 0x45};

using Secret = std::array<std::uint8_t, 32>;

std::array<std::uint8_t, 65> peerPublicUncompressed() {
  tarkel::PublicKey key;
  (void)tarkel::ECPubkeyCreate(key, benchPeerSecret);
  std::array<std::uint8_t, 65> out{};
  (void)tarkel::ECPubkeySerialize(out, key, tarkel::ECUncompressed);
  return out;
}

Secret expectedShared() {
  tarkel::PublicKey key;
  (void)tarkel::ECPubkeyCreate(key, benchPeerSecret);
  Secret out{};
  (void)tarkel::ECDH(out, key, benchSecret);
  return out;
}

void ecdhTarkel(benchmark::State& state) {
  tarkel::PublicKey peerKey;
  if (tarkel::ECPubkeyCreate(peerKey, benchPeerSecret)) {
    state.SkipWithError("key derivation failed");
    return;
  }
  Secret out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarkel::ECDH(out, peerKey, benchSecret));
    benchmark::DoNotOptimize(out);
  }
  // tarkel's own answer is checked against OpenSSL's in the other benchmark and in the cross-check.
  if (out != expectedShared()) state.SkipWithError("wrong shared secret");
}

void ecdhOpenssl(benchmark::State& state) {
  OsslCurve c;
  struct KeyFree {
    void operator()(EC_KEY* p) const { EC_KEY_free(p); }
  };
  std::unique_ptr<EC_KEY, KeyFree> key(EC_KEY_new_by_curve_name(OBJ_txt2nid("1.3.132.0.10")));
  Ossl<BIGNUM> k(BN_bin2bn(benchSecret.data(), static_cast<int>(benchSecret.size()), nullptr));
  Ossl<EC_POINT> peerPoint = c.point();
  const auto peerBytes = peerPublicUncompressed();
  const bool ready = c.ok() && key && k && peerPoint && EC_KEY_set_private_key(key.get(), k.get()) == 1;
  if (!ready || EC_POINT_oct2point(c.group.get(), peerPoint.get(), peerBytes.data(), peerBytes.size(),
                                   c.ctx.get()) != 1) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  Secret out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDH_compute_key(out.data(), out.size(), peerPoint.get(), key.get(), nullptr));
    benchmark::DoNotOptimize(out);
  }
  if (out != expectedShared()) state.SkipWithError("shared secret differs from tarkel's");
}

#ifdef TARKEL_HAVE_BOTAN
void ecdhBotan(benchmark::State& state) {
  Botan::AutoSeeded_RNG rng;
  const Botan::ECDH_PrivateKey key(rng, botanCurve(), Botan::BigInt(benchSecret.data(), benchSecret.size()));
  const Botan::PK_Key_Agreement agreement(key, rng, "Raw");
  const auto peerBytes = peerPublicUncompressed();
  Botan::secure_vector<std::uint8_t> out;
  for (auto _ : state) {
    out = agreement.derive_key(32, peerBytes.data(), peerBytes.size()).bits_of();
    benchmark::DoNotOptimize(out.data());
  }
  const Secret want = expectedShared();
  if (!std::equal(out.begin(), out.end(), want.begin(), want.end()))
    state.SkipWithError("shared secret differs from tarkel's");
}
#endif  // TARKEL_HAVE_BOTAN

}  // namespace

BENCHMARK(ecdhTarkel)->Name("BM_ECDH/tarkel");
BENCHMARK(ecdhOpenssl)->Name("BM_ECDH/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(ecdhBotan)->Name("BM_ECDH/botan");
#endif

// ---- signing a digest -------------------------------------------------------------------------------
// Each library signs benchDigest with benchSecret. tarkel's signature must verify; OpenSSL's (with
// its random nonce) must verify with tarkel; Botan's, with RFC 6979 nonces over the digest as given
// ("Raw(SHA-256)"), must equal tarkel's up to the sign of s.

namespace {

bool verifiesWithTarkel(const tarkel::ECDSASignature& sig) {
  return !tarkel::ECDSAVerify(tarkel::ContextStatic, sig, benchDigest, benchPublicKey());
}

tarkel::ECDSASignature signatureTarkel() {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::ECDSASignature sig;
  (void)tarkel::ECDSASign(ctx.get(), sig, benchDigest, benchSecret);
  return sig;
}

void signTarkel(benchmark::State& state) {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::ECDSASignature sig;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarkel::ECDSASign(ctx.get(), sig, benchDigest, benchSecret));
    benchmark::DoNotOptimize(sig);
  }
  if (!verifiesWithTarkel(sig)) state.SkipWithError("signature does not verify");
}

void signOpenssl(benchmark::State& state) {
  OsslCurve c;
  auto key = c.ok() ? osslBenchKey(c) : nullptr;
  if (!key) {
    state.SkipWithError("OpenSSL setup failed");
    return;
  }
  std::unique_ptr<ECDSA_SIG, OsslKeyFree> sig;
  for (auto _ : state) {
    sig.reset(ECDSA_do_sign(benchDigest.data(), static_cast<int>(benchDigest.size()), key.get()));
    benchmark::DoNotOptimize(sig.get());
  }
  tarkel::ECDSASignature got;
  if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), got.data.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), got.data.data() + 32, 32) != 32 || !verifiesWithTarkel(got)) {
    state.SkipWithError("OpenSSL's signature does not verify");
  }
}

#ifdef TARKEL_HAVE_BOTAN

void signBotan(benchmark::State& state) {
  Botan::AutoSeeded_RNG rng;
  const Botan::ECDSA_PrivateKey key(rng, botanCurve(), Botan::BigInt(benchSecret.data(), benchSecret.size()));
  Botan::PK_Signer signer(key, rng, "Raw(SHA-256)");
  std::vector<std::uint8_t> sig;
  for (auto _ : state) {
    sig = signer.sign_message(benchDigest.data(), benchDigest.size(), rng);
    benchmark::DoNotOptimize(sig.data());
  }
  tarkel::ECDSASignature got, low;
  if (sig.size() != got.data.size()) {
    state.SkipWithError("Botan's signature has the wrong size");
    return;
  }
  std::copy(sig.begin(), sig.end(), got.data.begin());
  (void)tarkel::ECDSASignatureNormalize(low, got);
  if (low.data != signatureTarkel().data) state.SkipWithError("Botan's signature differs from tarkel's");
}
#endif  // TARKEL_HAVE_BOTAN

}  // namespace

BENCHMARK(signTarkel)->Name("BM_Sign/tarkel");
BENCHMARK(signOpenssl)->Name("BM_Sign/openssl");
#ifdef TARKEL_HAVE_BOTAN
BENCHMARK(signBotan)->Name("BM_Sign/botan");
#endif
