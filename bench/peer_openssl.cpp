// SPDX-License-Identifier: MIT
// OpenSSL's libcrypto: EC_POINT for the point operations and encodings, EC_KEY for signatures and ECDH.

#include <memory>

#include "bench_peers.hpp"
#include "support/openssl_peer.hpp"

namespace tarkel::bench {
namespace {

namespace openssl = test::openssl;
using openssl::Bn;
using openssl::bnBytes;
using openssl::curve;
using openssl::Point;

// Times libcrypto on the shared benchmark inputs and compares its answers with the expected ones,
// so a fast but wrong result is reported as an error. A benchmark method builds its keys, points
// and numbers first, leaving little but the libcrypto calls in the timed loop. The object from
// curve() supplies the group and the BN_CTX scratch space that the point calls share. Where the
// loop feeds its output back in as input, the check runs beforehand on a separate point; otherwise
// a fixed answer can be compared after the loop.
class OpensslPeer final : public Peer {
 public:
  // OpenSSL has no key recovery of its own.
  bool offers(Operation op) const override { return op != Operation::Recover; }

  void keyFromSecret(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const Bn k = bnBytes(benchSecret);
    const Point pub = c.point();
    Encoding out{};
    for (auto _ : state) {
      // With a null point and a null second factor, EC_POINT_mul computes k*G alone. The status
      // goes only to DoNotOptimize, so a failure has to show in the comparison of out after the
      // loop.
      benchmark::DoNotOptimize(EC_POINT_mul(c.group(), pub.get(), k.get(), nullptr, nullptr, c.ctx()));
      benchmark::DoNotOptimize(EC_POINT_point2oct(c.group(), pub.get(), POINT_CONVERSION_COMPRESSED,
                                                  out.data(), out.size(), c.ctx()));
      benchmark::DoNotOptimize(out);
    }
    if (!same(out, expectedKey())) state.SkipWithError("wrong key");
  }

  void parseCompressed(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const Point p = c.point();
    const Encoding in = encoding(expectedKey());
    for (auto _ : state) {
      benchmark::DoNotOptimize(in);
      // The compressed form holds x and the parity of y, so the call must solve the curve equation
      // for y; that square root is part of the time measured.
      benchmark::DoNotOptimize(EC_POINT_oct2point(c.group(), p.get(), in.data(), in.size(), c.ctx()));
      benchmark::DoNotOptimize(p.get());
    }
    if (c.encode(p.get(), true) != expectedKey()) state.SkipWithError("parse does not round-trip");
  }

  void serializeCompressed(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const Point p = c.point();
    const Bytes& want = expectedKey();
    // Decoding the expected encoding before the loop gives the check a known answer: serializing
    // this point must return the same bytes.
    openssl::require(EC_POINT_oct2point(c.group(), p.get(), want.data(), want.size(), c.ctx()) == 1,
                     "EC_POINT_oct2point");
    Encoding out{};
    for (auto _ : state) {
      benchmark::DoNotOptimize(p.get());
      benchmark::DoNotOptimize(EC_POINT_point2oct(c.group(), p.get(), POINT_CONVERSION_COMPRESSED, out.data(),
                                                  out.size(), c.ctx()));
      benchmark::DoNotOptimize(out);
    }
    if (!same(out, want)) state.SkipWithError("wrong encoding");
  }

  void doublePoint(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    // The trial doubling writes to check, so p is still G when timing starts.
    const Point p = c.generator(), check = c.point();
    if (EC_POINT_dbl(c.group(), check.get(), p.get(), c.ctx()) != 1 ||
        c.encode(check.get(), true) != expectedDouble()) {
      state.SkipWithError("OpenSSL doubling disagrees or failed");
      return;
    }
    for (auto _ : state) {
      // Doubling in place makes each pass depend on the one before: p becomes 2G, 4G, 8G and so
      // on. Its final value varies with the number of passes, so no fixed answer could be compared
      // after the loop.
      benchmark::DoNotOptimize(EC_POINT_dbl(c.group(), p.get(), p.get(), c.ctx()));
      benchmark::DoNotOptimize(p.get());
    }
  }

  void addAffine(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const Point g = c.generator(), acc = c.point(), check = c.point();
    // acc starts at 2G because G + G would be a doubling rather than an addition of two different
    // points.
    openssl::require(EC_POINT_dbl(c.group(), acc.get(), g.get(), c.ctx()) == 1 &&
                         EC_POINT_make_affine(c.group(), acc.get(), c.ctx()) == 1,
                     "EC_POINT_dbl");
    // The trial sum is 2G + G = 3G. It goes to check, which leaves acc at 2G for the loop.
    if (EC_POINT_add(c.group(), check.get(), acc.get(), g.get(), c.ctx()) != 1 ||
        c.encode(check.get(), true) != expectedSum()) {
      state.SkipWithError("OpenSSL addition disagrees or failed");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(EC_POINT_add(c.group(), acc.get(), acc.get(), g.get(), c.ctx()));
      // Returning acc to affine form after every addition gives the next one an affine input
      // again. The cost of this step is inside the measured time, and acc runs through 3G, 4G, 5G.
      benchmark::DoNotOptimize(EC_POINT_make_affine(c.group(), acc.get(), c.ctx()));
      benchmark::DoNotOptimize(acc.get());
    }
  }

  void verify(benchmark::State& state) override {
    const openssl::Key key = curve().key(benchSecret);
    const openssl::Sig sig = openssl::signatureOf(benchSignature());
    const int n = static_cast<int>(benchDigest.size());
    // ECDSA_do_verify returns 1 for a valid signature, 0 for an invalid one and -1 on error, so
    // only a comparison with 1 separates success from both other cases.
    if (ECDSA_do_verify(benchDigest.data(), n, sig.get(), key.get()) != 1) {
      state.SkipWithError("OpenSSL does not verify the signature");
      return;
    }
    for (auto _ : state)
      benchmark::DoNotOptimize(ECDSA_do_verify(benchDigest.data(), n, sig.get(), key.get()));
  }

  void multiScalarMul(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const openssl::Key key = c.key(benchSecret);
    const Bn na = bnBytes(benchScalarA), ng = bnBytes(benchScalarG);
    const Point r = c.point();
    // q is borrowed from key and not freed here; key must live as long as q is used.
    const EC_POINT* q = EC_KEY_get0_public_key(key.get());
    for (auto _ : state) {
      // The first scalar belongs to the generator and the second to q, so this is ng*G + na*Q.
      // Swapping them gives a different point.
      benchmark::DoNotOptimize(EC_POINT_mul(c.group(), r.get(), ng.get(), q, na.get(), c.ctx()));
      benchmark::DoNotOptimize(r.get());
    }
    if (c.encode(r.get(), true) != expectedMultiScalar()) state.SkipWithError("OpenSSL product disagrees");
  }

  // The peer's key held as an EC_POINT, the secret as an EC_KEY.
  void ecdh(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const openssl::Key key(EC_KEY_new_by_curve_name(openssl::curveNid()));
    // EC_KEY_set_private_key copies the number, so the temporary from bnBytes may end with this
    // statement. No public key is set, as the exchange needs only the secret scalar and the other
    // side's point.
    openssl::require(key != nullptr && EC_KEY_set_private_key(key.get(), bnBytes(benchSecret).get()) == 1,
                     "EC_KEY_set_private_key");
    const Point peerPoint = c.point();
    const Bytes& peerBytes = peerKeyUncompressed();
    openssl::require(
        EC_POINT_oct2point(c.group(), peerPoint.get(), peerBytes.data(), peerBytes.size(), c.ctx()) == 1,
        "EC_POINT_oct2point");
    Bytes32 out{};
    for (auto _ : state) {
      // With a null key derivation function the output is the bare x coordinate, 32 bytes here,
      // without a hash.
      benchmark::DoNotOptimize(ECDH_compute_key(out.data(), out.size(), peerPoint.get(), key.get(), nullptr));
      benchmark::DoNotOptimize(out);
    }
    if (out != expectedShared()) state.SkipWithError("shared secret differs from tarkel's");
  }

  // With OpenSSL's random nonce: the signature must verify with tarkel.
  void sign(benchmark::State& state) override {
    const openssl::Key key = curve().key(benchSecret);
    openssl::Sig sig;
    for (auto _ : state) {
      // reset frees the signature of the previous pass, so that release is timed along with the
      // signing.
      sig.reset(ECDSA_do_sign(benchDigest.data(), static_cast<int>(benchDigest.size()), key.get()));
      benchmark::DoNotOptimize(sig.get());
    }
    // A random nonce makes every signature different, so the last one is verified instead of
    // compared with fixed bytes. The null test comes first because ECDSA_do_sign returns null on
    // failure.
    if (!sig || !verifiesWithTarkel(openssl::signatureBytes(sig.get()))) {
      state.SkipWithError("OpenSSL's signature does not verify");
    }
  }

  // The same work as tarkel's: benchScalarG*G + 1*Q in one EC_POINT_mul, Q already an EC_POINT.
  void pubkeyTweakAdd(benchmark::State& state) override {
    const openssl::Curve& c = curve();
    const openssl::Key key = c.key(benchSecret);
    const Bn t = bnBytes(benchScalarG), one = openssl::bnWord(1);
    const Point r = c.point();
    const EC_POINT* q = EC_KEY_get0_public_key(key.get());
    for (auto _ : state) {
      // t multiplies the generator and one multiplies q, which gives t*G + Q from a single call.
      benchmark::DoNotOptimize(EC_POINT_mul(c.group(), r.get(), t.get(), q, one.get(), c.ctx()));
      benchmark::DoNotOptimize(r.get());
    }
    if (c.encode(r.get(), true) != expectedTweakAdd()) state.SkipWithError("OpenSSL's sum disagrees");
  }
};

// This object is built during static initialization, before main, and is handed ownership of the
// peer.
const PeerRegistration registration("openssl", std::make_unique<OpensslPeer>());

}  // namespace
}  // namespace tarkel::bench
