// SPDX-License-Identifier: MIT
// ElligatorSwift decoding under arbitrary input: the first 64 bytes are an encoding, which must decode
// to the x that the map written apart over GMP gives, as the record of a point on the curve with an even
// y; the next byte picks a case of the inverse at that u, whose t (when there is one) must decode back
// to the same x (unless decoding remaps it); the 32 after are randomness for encoding that x afresh, which
// must decode to it too.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include <tarkel/ellswift.hpp>
#include <tarkel/ellswift_internal.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/schnorr.hpp>

#include "fuzz_support.hpp"
#include "support/ellswift_oracle.hpp"

namespace tarkel::fuzz {
namespace {

std::array<std::uint8_t, 32> xOf(const XOnlyPublicKey& key) {
  std::array<std::uint8_t, 32> x;
  XOnlyPubkeySerialize(x, key);
  return x;
}

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  Reader in(input);
  const EllSwiftPublicKey encoding{in.bytes<64>()};
  const unsigned branch = in.byte() & 7u;
  const auto randomness = in.bytes<32>();

  XOnlyPublicKey key;
  EllSwiftDecode(key, encoding);
  const auto x = xOf(key);
  TARKEL_FUZZ_CHECK(test::fromBytes(x) ==
                    test::xswiftec(test::fromBytes(std::span(encoding.data).first<32>()),
                                   test::fromBytes(std::span(encoding.data).last<32>())));
  XOnlyPublicKey parsed;
  TARKEL_FUZZ_CHECK(!XOnlyPubkeyParse(parsed, x) && parsed.data == key.data);

  FieldElement u, xf, t;
  (void)u.setB32(std::span(encoding.data).first<32>());
  (void)xf.setB32(x);
  u.normalize();
  // Decoding reads u = 0, t = 0 and u^3 + t^2 + 7 = 0 as other inputs, so a t of those maps elsewhere.
  const auto remapped = [&](const FieldElement& tf) {
    std::array<std::uint8_t, 32> ub, tb;
    u.getB32(ub);
    tf.getB32(tb);
    const mpz_class uv = test::fromBytes(ub), tv = test::fromBytes(tb);
    return uv == 0 || tv == 0 || test::mod(uv * uv * uv + tv * tv + 7, test::fieldP()) == 0;
  };
  if (ellswift::inverse(t, xf, u, branch) && !remapped(t)) {
    EllSwiftPublicKey back;
    u.getB32(std::span(back.data).first<32>());
    t.getB32(std::span(back.data).last<32>());
    XOnlyPublicKey again;
    EllSwiftDecode(again, back);
    TARKEL_FUZZ_CHECK(again.data == key.data);
  }

  PublicKey pub;
  pub.data = key.data;
  EllSwiftPublicKey fresh;
  TARKEL_FUZZ_CHECK(!EllSwiftEncode(fresh, pub, randomness));
  XOnlyPublicKey again;
  EllSwiftDecode(again, fresh);
  TARKEL_FUZZ_CHECK(again.data == key.data);
}

}  // namespace tarkel::fuzz
