// SPDX-License-Identifier: MIT
// BIP 340 verification under arbitrary input, against a reference written here on the GMP curve of the
// tests: lift_x by the square root mod p, R = s*G - e*P by the reference's double-and-add, and the
// tagged challenge hash from SHA-256 of the tag itself. The input is raw bytes or a signature by a
// secret in the input, left alone or changed (schnorr_inputs.hpp); the whole input also goes to the
// parsers of keys and signatures.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <tarkel/error.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/sha256.hpp>

#include "fuzz_support.hpp"
#include "schnorr_inputs.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel::fuzz {
namespace {

using test::CurvePoint;
using test::fieldP;
using test::scalarN;

// int(hash_challenge(r || px || message)) mod n, the tag's hash made here.
mpz_class referenceChallenge(std::span<const std::uint8_t> r, std::span<const std::uint8_t> px,
                             std::span<const std::uint8_t> message) {
  constexpr std::string_view tag = "BIP0340/challenge";
  const auto tagHash = sha256(std::span(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
  Sha256 h;
  h.update(tagHash);
  h.update(tagHash);
  h.update(r);
  h.update(px);
  h.update(message);
  return test::mod(test::fromBytes(h.finalize()), scalarN());
}

// BIP 340's Verify, step by step; x-only keys that lift_x refuses give false.
bool referenceVerify(const SchnorrInput& item) {
  const mpz_class x = test::fromBytes(item.key);
  if (x >= fieldP() || !test::isSquareModP(test::curveRhs(x))) return false;
  const CurvePoint p = test::liftX(x, false);
  const auto rBytes = std::span(item.signature.data).first<32>();
  const mpz_class r = test::fromBytes(rBytes), s = test::fromBytes(std::span(item.signature.data).last<32>());
  if (r >= fieldP() || s >= scalarN()) return false;
  const mpz_class e = referenceChallenge(rBytes, item.key, item.message);
  const CurvePoint big = test::curveAdd(test::curveMul(s, test::curveG()), test::curveMul(scalarN() - e, p));
  return !big.infinity && mpz_even_p(big.y.get_mpz_t()) != 0 && big.x == r;
}

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  // The parsers on the whole input: they take exactly 32 and 64 bytes, and what they refuse leaves the
  // record as it was.
  XOnlyPublicKey parsed;
  parsed.data.fill(0xA5);
  const std::error_code keyEc = XOnlyPubkeyParse(parsed, input);
  TARKEL_FUZZ_CHECK(!keyEc || &keyEc.category() == &errorCategory());
  if (keyEc) {
    TARKEL_FUZZ_CHECK(
        std::all_of(parsed.data.begin(), parsed.data.end(), [](std::uint8_t b) { return b == 0xA5; }));
  } else {
    std::array<std::uint8_t, 32> back;
    XOnlyPubkeySerialize(back, parsed);
    TARKEL_FUZZ_CHECK(input.size() == 32 && std::equal(back.begin(), back.end(), input.begin()));
  }
  SchnorrSignature sig;
  TARKEL_FUZZ_CHECK(!SchnorrSignatureParse(sig, input) == (input.size() == 64));

  Reader in(input);
  const SchnorrInput item = readSchnorrInput(in);
  const bool want = referenceVerify(item);
  if (item.mustBe >= 0) TARKEL_FUZZ_CHECK(want == (item.mustBe == 1));
  XOnlyPublicKey key;
  const std::error_code parseEc = XOnlyPubkeyParse(key, item.key);
  std::error_code ec = parseEc;
  if (!parseEc) ec = SchnorrVerify(*ContextStatic, item.signature, item.message, key).error();
  TARKEL_FUZZ_CHECK(!ec == want);
  TARKEL_FUZZ_CHECK(!ec || &ec.category() == &errorCategory());
}

}  // namespace tarkel::fuzz
