// SPDX-License-Identifier: MIT
// libgcrypt: its mpi_ec points for the point operations and encodings, its public-key interface
// (S-expressions, parsed anew by every call, as libgcrypt works) for signatures and ECDH. It has no
// two-scalar multiplication, so that operation is absent for it. Nor has it a compressed encoder for
// this curve: the compressed encodings are its affine coordinates, the x and the parity of y, packed here.

#include <gcrypt.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench_peers.hpp"

namespace tarkel::bench {
namespace {

// The curve as libgcrypt names it: by its object identifier.
constexpr const char* curveOid = "1.3.132.0.10";

void require(gcry_error_t err, const char* what) {
  if (err) throw std::runtime_error(std::string("libgcrypt failed: ") + what + ": " + gcry_strerror(err));
}

struct Release {
  void operator()(gcry_mpi_t p) const noexcept { gcry_mpi_release(p); }
  void operator()(gcry_mpi_point_t p) const noexcept { gcry_mpi_point_release(p); }
  void operator()(gcry_sexp_t p) const noexcept { gcry_sexp_release(p); }
  void operator()(gcry_ctx_t p) const noexcept { gcry_ctx_release(p); }
};
using Mpi = std::unique_ptr<gcry_mpi, Release>;
using EcPoint = std::unique_ptr<gcry_mpi_point, Release>;
using Sexp = std::unique_ptr<gcry_sexp, Release>;
using Context = std::unique_ptr<gcry_context, Release>;

// The big-endian integer of b.
Mpi mpi(std::span<const std::uint8_t> b) {
  gcry_mpi_t m = nullptr;
  require(gcry_mpi_scan(&m, GCRYMPI_FMT_USG, b.data(), b.size(), nullptr), "gcry_mpi_scan");
  return Mpi(m);
}

// v, which must lie in [0, 2^256), as big-endian bytes into the 32 at out; libgcrypt writes no zeros ahead.
void put32(std::uint8_t* out, gcry_mpi_t v) {
  std::size_t size = 0;
  require(gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &size, v), "gcry_mpi_print");
  if (size > 32) throw std::runtime_error("libgcrypt gave more than 32 bytes");
  std::fill_n(out, 32 - size, 0);
  require(gcry_mpi_print(GCRYMPI_FMT_USG, out + 32 - size, size, &size, v), "gcry_mpi_print");
}

// A key whose format names the curve (%s) and then holds value (%b).
Sexp key(const char* format, std::span<const std::uint8_t> value) {
  gcry_sexp_t s = nullptr;
  require(gcry_sexp_build(&s, nullptr, format, curveOid, static_cast<int>(value.size()), value.data()),
          format);
  return Sexp(s);
}

// An input whose format holds value (%b) alone.
Sexp data(const char* format, std::span<const std::uint8_t> value) {
  gcry_sexp_t s = nullptr;
  require(gcry_sexp_build(&s, nullptr, format, static_cast<int>(value.size()), value.data()), format);
  return Sexp(s);
}

// The data of the named element of s, such as (r <bytes>) in a signature.
std::span<const std::uint8_t> element(gcry_sexp_t s, const char* name, Sexp& holder) {
  holder.reset(gcry_sexp_find_token(s, name, 0));
  std::size_t size = 0;
  const char* data = holder ? gcry_sexp_nth_data(holder.get(), 1, &size) : nullptr;
  if (data == nullptr) throw std::runtime_error(std::string("libgcrypt's answer lacks ") + name);
  return {reinterpret_cast<const std::uint8_t*>(data), size};
}

class Curve {
 public:
  Curve() {
    gcry_ctx_t ctx = nullptr;
    require(gcry_mpi_ec_new(&ctx, nullptr, curveOid), "gcry_mpi_ec_new");
    ctx_.reset(ctx);
  }

  gcry_ctx_t ctx() const { return ctx_.get(); }
  EcPoint point() const { return EcPoint(gcry_mpi_point_new(0)); }
  EcPoint generator() const { return EcPoint(gcry_mpi_ec_get_point("g", ctx(), 1)); }

  EcPoint decode(std::span<const std::uint8_t> encoding) const {
    const Mpi value = mpi(encoding);
    EcPoint p = point();
    require(gcry_mpi_ec_decode_point(p.get(), value.get(), ctx()), "gcry_mpi_ec_decode_point");
    return p;
  }

  // p made affine (its z set to 1), as libgcrypt's additions leave it projective.
  void makeAffine(gcry_mpi_point_t p) {
    affine(p);
    gcry_mpi_point_set(p, x_.get(), y_.get(), one_.get());
  }

  void encodeCompressed(Encoding& out, gcry_mpi_point_t p) {
    affine(p);
    out[0] = gcry_mpi_test_bit(y_.get(), 0) ? 0x03 : 0x02;
    put32(out.data() + 1, x_.get());
  }

  Bytes encodeCompressed(gcry_mpi_point_t p) {
    Encoding out{};
    encodeCompressed(out, p);
    return Bytes(out.begin(), out.end());
  }

 private:
  void affine(gcry_mpi_point_t p) {
    if (gcry_mpi_ec_get_affine(x_.get(), y_.get(), p, ctx()) != 0)
      throw std::runtime_error("point at infinity");
  }

  Context ctx_;
  Mpi x_{gcry_mpi_new(0)}, y_{gcry_mpi_new(0)}, one_{gcry_mpi_set_ui(nullptr, 1)};
};

class GcryptPeer final : public Peer {
 public:
  // libgcrypt must be initialised before any other call; the peer is made before main. The benchmark
  // keeps no secret worth locking in memory, so secure memory is left off, as most programs leave it.
  GcryptPeer() {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr)
      throw std::runtime_error("libgcrypt is older than its header");
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }

  bool offers(Operation op) const override {
    return op != Operation::MultiScalarMul && op != Operation::Recover && op != Operation::PubkeyTweakAdd;
  }

  void keyFromSecret(benchmark::State& state) override {
    Curve c;
    const EcPoint g = c.generator(), pub = c.point();
    const Mpi k = mpi(benchSecret);
    Encoding out{};
    const auto derive = [&] {
      gcry_mpi_ec_mul(pub.get(), k.get(), g.get(), c.ctx());
      c.encodeCompressed(out, pub.get());
      benchmark::DoNotOptimize(out);
    };
    checkThenTime(
        state, derive, [&] { return same(out, expectedKey()); }, "wrong key");
  }

  // From the bytes, as the other peers parse: the integer libgcrypt takes is made inside the loop.
  void parseCompressed(benchmark::State& state) override {
    Curve c;
    const Encoding in = encoding(expectedKey());
    if (c.encodeCompressed(c.decode(in).get()) != expectedKey()) {
      state.SkipWithError("parse does not round-trip");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(in);
      const EcPoint p = c.decode(in);
      benchmark::DoNotOptimize(p.get());
    }
  }

  void serializeCompressed(benchmark::State& state) override {
    Curve c;
    const EcPoint p = c.decode(keyUncompressed());
    Encoding out{};
    c.encodeCompressed(out, p.get());
    if (!same(out, expectedKey())) {
      state.SkipWithError("wrong encoding");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(p.get());
      c.encodeCompressed(out, p.get());
      benchmark::DoNotOptimize(out);
    }
  }

  // Into a second point and back, so that no call is asked to write over its own input.
  void doublePoint(benchmark::State& state) override {
    Curve c;
    EcPoint p = c.generator(), next = c.point();
    gcry_mpi_ec_dup(next.get(), p.get(), c.ctx());
    if (c.encodeCompressed(next.get()) != expectedDouble()) {
      state.SkipWithError("libgcrypt doubling disagrees");
      return;
    }
    for (auto _ : state) {
      gcry_mpi_ec_dup(next.get(), p.get(), c.ctx());
      std::swap(p, next);
      benchmark::DoNotOptimize(p.get());
    }
  }

  void addAffine(benchmark::State& state) override {
    Curve c;
    const EcPoint g = c.generator();
    EcPoint acc = c.point(), next = c.point();
    gcry_mpi_ec_dup(acc.get(), g.get(), c.ctx());
    c.makeAffine(acc.get());
    gcry_mpi_ec_add(next.get(), acc.get(), g.get(), c.ctx());
    if (c.encodeCompressed(next.get()) != expectedSum()) {
      state.SkipWithError("libgcrypt addition disagrees");
      return;
    }
    for (auto _ : state) {
      gcry_mpi_ec_add(next.get(), acc.get(), g.get(), c.ctx());
      c.makeAffine(next.get());
      std::swap(acc, next);
      benchmark::DoNotOptimize(acc.get());
    }
  }

  // The key as its uncompressed encoding, the digest as given ("raw").
  void verify(benchmark::State& state) override {
    const Sexp pub = key("(public-key (ecc (curve %s) (q %b)))", keyUncompressed());
    const Sexp digest = data("(data (flags raw) (value %b))", benchDigest);
    const Bytes64& rs = benchSignature();
    gcry_sexp_t s = nullptr;
    require(
        gcry_sexp_build(&s, nullptr, "(sig-val (ecdsa (r %b) (s %b)))", 32, rs.data(), 32, rs.data() + 32),
        "gcry_sexp_build");
    const Sexp sig(s);
    if (gcry_pk_verify(sig.get(), digest.get(), pub.get()) != 0) {
      state.SkipWithError("libgcrypt does not verify the signature");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(gcry_pk_verify(sig.get(), digest.get(), pub.get()));
  }

  // ECDH is libgcrypt's decryption: the secret times the point e, returned as its encoding.
  void ecdh(benchmark::State& state) override {
    const Sexp secret = key("(private-key (ecc (curve %s) (d %b)))", benchSecret);
    const Sexp peerPoint = data("(enc-val (ecdh (e %b)))", peerKeyUncompressed());
    Sexp result, value;
    const auto agree = [&] {
      gcry_sexp_t r = nullptr;
      require(gcry_pk_decrypt(&r, peerPoint.get(), secret.get()), "gcry_pk_decrypt");
      result.reset(r);
      benchmark::DoNotOptimize(result.get());
    };
    const auto right = [&] {
      const std::span<const std::uint8_t> point = element(result.get(), "value", value);
      return point.size() == 65 && same(point.subspan(1, 32), expectedShared());
    };
    checkThenTime(state, agree, right, "shared secret differs from tarkel's");
  }

  // RFC 6979 nonces over the digest as given: equal to tarkel's up to the sign of s.
  void sign(benchmark::State& state) override {
    const Sexp secret = key("(private-key (ecc (curve %s) (d %b)))", benchSecret);
    const Sexp digest = data("(data (flags rfc6979) (hash sha256 %b))", benchDigest);
    Sexp sig;
    const auto signDigest = [&] {
      gcry_sexp_t s = nullptr;
      require(gcry_pk_sign(&s, digest.get(), secret.get()), "gcry_pk_sign");
      sig.reset(s);
      benchmark::DoNotOptimize(sig.get());
    };
    const auto right = [&] {
      Bytes64 rs{};
      Sexp holder;
      for (const auto& [name, offset] : {std::pair{"r", 0}, std::pair{"s", 32}}) {
        const Mpi v = mpi(element(sig.get(), name, holder));
        put32(rs.data() + offset, v.get());
      }
      return isTarkelsSignature(rs);
    };
    checkThenTime(state, signDigest, right, "libgcrypt's signature differs from tarkel's");
  }
};

const PeerRegistration registration("gcrypt", std::make_unique<GcryptPeer>());

}  // namespace
}  // namespace tarkel::bench
