// SPDX-License-Identifier: MIT
// mbed TLS 2's libmbedcrypto: its ecp group for the multiplications and encodings, its ECDSA and ECDH
// functions over that group. It reads only uncompressed points and has no public doubling or addition,
// so those three operations are absent for it.

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "bench_peers.hpp"

namespace tarkel::bench {
namespace {

// Times mbed TLS's multiplications, encoding, ECDSA and ECDH on the shared benchmark inputs, with
// small owner types around the library's C contexts. A nonzero status passed to require becomes an
// exception, and owners already built are freed as it unwinds. Each benchmark loads its own Group
// and reads its points and scalars from bytes before timing, so no library context is shared
// between benchmarks. The operation then goes with its check to checkThenTime, or is checked once
// before a loop in the method itself.
void require(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("mbed TLS failed: ") + what);
}

// mbed TLS's id for the curve, found by its object identifier 1.3.132.0.10.
mbedtls_ecp_group_id curveId() {
  // The body of the DER encoding, without tag and length. The first two arcs share a byte, 1 * 40
  // + 3 = 0x2B, and 132 needs two bytes in base 128: 0x81, 0x04 for 1 * 128 + 4.
  constexpr std::uint8_t oid[] = {0x2B, 0x81, 0x04, 0x00, 0x0A};
  // The library's list ends with an entry whose id is MBEDTLS_ECP_DP_NONE.
  for (const mbedtls_ecp_curve_info* c = mbedtls_ecp_curve_list(); c->grp_id != MBEDTLS_ECP_DP_NONE; ++c) {
    const char* der = nullptr;
    std::size_t size = 0;
    // A curve with no known identifier makes the lookup fail; the test then stops before reading
    // der and the search moves on.
    if (mbedtls_oid_get_oid_by_ec_grp(c->grp_id, &der, &size) == 0 &&
        same({reinterpret_cast<const std::uint8_t*>(der), size}, oid)) {
      return c->grp_id;
    }
  }
  throw std::runtime_error("mbed TLS was built without the curve");
}

// Owners of mbed TLS's contexts, which are initialised and freed in place and never copied.
struct Group {
  mbedtls_ecp_group g;
  Group() {
    mbedtls_ecp_group_init(&g);
    require(mbedtls_ecp_group_load(&g, curveId()), "mbedtls_ecp_group_load");
  }
  // A member-wise copy would share the pointers inside g, and both destructors would free them.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  ~Group() { mbedtls_ecp_group_free(&g); }
};

struct Mpi {
  mbedtls_mpi v;
  Mpi() { mbedtls_mpi_init(&v); }
  // Delegating to Mpi() completes the object before the read, so the destructor still frees v if
  // require throws.
  explicit Mpi(std::span<const std::uint8_t> bigEndian) : Mpi() {
    require(mbedtls_mpi_read_binary(&v, bigEndian.data(), bigEndian.size()), "mbedtls_mpi_read_binary");
  }
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
  ~Mpi() { mbedtls_mpi_free(&v); }
};

struct Point {
  mbedtls_ecp_point p;
  Point() { mbedtls_ecp_point_init(&p); }
  // Delegates for the same reason as Mpi: p is freed even when the encoding is refused.
  Point(const Group& group, std::span<const std::uint8_t> encoding) : Point() {
    require(mbedtls_ecp_point_read_binary(&group.g, &p, encoding.data(), encoding.size()),
            "mbedtls_ecp_point_read_binary");
  }
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
  ~Point() { mbedtls_ecp_point_free(&p); }
};

// The generator that mbed TLS's multiplications draw their blinding from, as its documentation asks.
struct Random {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  Random() {
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
    // The drbg keeps a pointer to entropy for later reseeding, so the two must live together and
    // stay at one address. No personalisation string is given.
    require(mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0),
            "mbedtls_ctr_drbg_seed");
  }
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;
  ~Random() {
    // Freed in reverse order of setup, since the drbg refers to entropy.
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
};

void encodeCompressed(Encoding& out, const Group& group, const Point& point) {
  std::size_t size = 0;
  // The parity prefix and x are taken from the stored coordinates as they are, so the point must
  // have z = 1, as the library's multiplications leave it.
  require(mbedtls_ecp_point_write_binary(&group.g, &point.p, MBEDTLS_ECP_PF_COMPRESSED, &size, out.data(),
                                         out.size()),
          "mbedtls_ecp_point_write_binary");
}

// Pads with zeros on the left to 32 bytes, so the value 1 becomes 31 zero bytes and then 0x01. A
// value too large for 32 bytes throws.
Bytes32 bytes32(const Mpi& v) {
  Bytes32 out{};
  require(mbedtls_mpi_write_binary(&v.v, out.data(), out.size()), "mbedtls_mpi_write_binary");
  return out;
}

class MbedtlsPeer final : public Peer {
 public:
  // The operations refused here are those that this class does not override, so a method added
  // below needs its entry removed.
  bool offers(Operation op) const override {
    return op != Operation::ParseCompressed && op != Operation::Double && op != Operation::AddAffine &&
           op != Operation::Recover && op != Operation::PubkeyTweakAdd;
  }

  // The group keeps its table of multiples of G after the first multiplication, the check.
  void keyFromSecret(benchmark::State& state) override {
    // Not const, because the multiplication stores its table in the group.
    Group group;
    Random rng;
    const Mpi k(benchSecret);
    Point pub;
    Encoding out{};
    const auto derive = [&] {
      // The generator blinds the computation and leaves the product unchanged, so the result can
      // be compared with a fixed key.
      require(mbedtls_ecp_mul(&group.g, &pub.p, &k.v, &group.g.G, mbedtls_ctr_drbg_random, &rng.drbg),
              "mbedtls_ecp_mul");
      encodeCompressed(out, group, pub);
      benchmark::DoNotOptimize(out);
    };
    checkThenTime(
        state, derive, [&] { return same(out, expectedKey()); }, "wrong key");
  }

  void serializeCompressed(benchmark::State& state) override {
    const Group group;
    const Point p(group, keyUncompressed());
    Encoding out{};
    encodeCompressed(out, group, p);
    if (!same(out, expectedKey())) {
      state.SkipWithError("wrong encoding");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(p.p);
      encodeCompressed(out, group, p);
      benchmark::DoNotOptimize(out);
    }
  }

  void verify(benchmark::State& state) override {
    Group group;
    const Point q(group, keyUncompressed());
    const std::span<const std::uint8_t, 64> sig = benchSignature();
    // The signature is r and then s, 32 big-endian bytes each; the fixed-size span lets the
    // compiler check both halves.
    const Mpi r(sig.first<32>()), s(sig.last<32>());
    const auto check = [&] {
      // The status is returned rather than given to require, so a rejected signature skips the
      // benchmark instead of throwing.
      return mbedtls_ecdsa_verify(&group.g, benchDigest.data(), benchDigest.size(), &q.p, &r.v, &s.v);
    };
    if (check() != 0) {
      state.SkipWithError("mbed TLS does not verify the signature");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(check());
  }

  void multiScalarMul(benchmark::State& state) override {
    Group group;
    const Point q(group, keyUncompressed());
    const Mpi na(benchScalarA), ng(benchScalarG);
    Point r;
    Encoding out{};
    const auto multiply = [&] {
      // Computes ng times G plus na times q; each scalar comes before its own point.
      require(mbedtls_ecp_muladd(&group.g, &r.p, &ng.v, &group.g.G, &na.v, &q.p), "mbedtls_ecp_muladd");
      benchmark::DoNotOptimize(r.p);
    };
    // Encoding happens only in the check, so the timed part is the multiplication alone.
    const auto right = [&] {
      encodeCompressed(out, group, r);
      return same(out, expectedMultiScalar());
    };
    checkThenTime(state, multiply, right, "mbed TLS product disagrees");
  }

  void ecdh(benchmark::State& state) override {
    Group group;
    Random rng;
    const Point peerPoint(group, peerKeyUncompressed());
    const Mpi d(benchSecret);
    Mpi shared;
    const auto agree = [&] {
      // Leaves the x coordinate of d times the peer's point in shared, as an integer; turning it
      // into bytes is left to the check.
      require(mbedtls_ecdh_compute_shared(&group.g, &shared.v, &peerPoint.p, &d.v, mbedtls_ctr_drbg_random,
                                          &rng.drbg),
              "mbedtls_ecdh_compute_shared");
      benchmark::DoNotOptimize(shared.v);
    };
    checkThenTime(
        state, agree, [&] { return bytes32(shared) == expectedShared(); },
        "shared secret differs from tarkel's");
  }

  // RFC 6979 nonces over the digest as given: equal to tarkel's up to the sign of s.
  void sign(benchmark::State& state) override {
    Group group;
    Random rng;
    const Mpi d(benchSecret);
    Mpi r, s;
    const auto signDigest = [&] {
      // MBEDTLS_MD_SHA256 names the hash for deriving the nonce; the digest is not hashed again.
      // The generator serves blinding, so the signature stays the same in every round.
      require(mbedtls_ecdsa_sign_det_ext(&group.g, &r.v, &s.v, &d.v, benchDigest.data(), benchDigest.size(),
                                         MBEDTLS_MD_SHA256, mbedtls_ctr_drbg_random, &rng.drbg),
              "mbedtls_ecdsa_sign_det_ext");
      benchmark::DoNotOptimize(s.v);
    };
    const auto right = [&] {
      Bytes64 sig{};
      // Both integers are padded to full width before joining, so that s always starts at byte 32
      // even when r has leading zeros.
      const Bytes32 rBytes = bytes32(r), sBytes = bytes32(s);
      std::copy(rBytes.begin(), rBytes.end(), sig.begin());
      std::copy(sBytes.begin(), sBytes.end(), sig.begin() + 32);
      return isTarkelsSignature(sig);
    };
    checkThenTime(state, signDigest, right, "mbed TLS's signature differs from tarkel's");
  }
};

const PeerRegistration registration("mbedtls", std::make_unique<MbedtlsPeer>());

}  // namespace
}  // namespace tarkel::bench
