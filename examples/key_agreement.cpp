// SPDX-License-Identifier: MIT
// Key agreement in every form: the shared x, the whole shared point, its SHA-256 or a hash of one's own,
// and BIP 324's ElligatorSwift, whose public keys look like random bytes. docs/usage.md shows these
// pieces; the program exits non-zero when the two sides disagree.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <system_error>

#include <tarkel/tarkel.hpp>

namespace {

int fail(const char* what, std::error_code ec) {
  std::fprintf(stderr, "%s: %s\n", what, ec.message().c_str());
  return 1;
}

int fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

}  // namespace

int main() {
  const auto alice = tarkel::SecretKey::generate();
  const auto bob = tarkel::SecretKey::generate();
  if (!alice || !bob) return fail("no random source");
  tarkel::PublicKey aliceKey, bobKey;
  if (std::error_code ec = tarkel::ECPubkeyCreate(aliceKey, *alice)) return fail("key derivation", ec);
  if (std::error_code ec = tarkel::ECPubkeyCreate(bobKey, *bob)) return fail("key derivation", ec);

  // The shared point compressed (33 bytes), and its SHA-256 (the form BOLT 8 uses).
  tarkel::SharedPoint alicePoint, bobPoint;
  if (std::error_code ec = tarkel::ECDHPoint(alicePoint, bobKey, *alice)) return fail("ECDH", ec);
  if (std::error_code ec = tarkel::ECDHPoint(bobPoint, aliceKey, *bob)) return fail("ECDH", ec);
  tarkel::SharedHash aliceHash, bobHash;
  if (std::error_code ec = tarkel::ECDHHashed(aliceHash, bobKey, *alice)) return fail("ECDH", ec);
  if (std::error_code ec = tarkel::ECDHHashed(bobHash, aliceKey, *bob)) return fail("ECDH", ec);
  if (alicePoint != bobPoint || aliceHash != bobHash) return fail("the two sides disagree");

  // A hash of one's own over the shared x and y: here the first 16 bytes of x xor y.
  const auto fold = [](std::span<std::uint8_t, tarkel::SharedHashMaxSize> out,
                       std::span<const std::uint8_t, 32> x,
                       std::span<const std::uint8_t, 32> y) -> std::size_t {
    for (std::size_t i = 0; i < 16; ++i) out[i] = x[i] ^ y[i];
    return 16;
  };
  tarkel::SharedHash folded;
  if (std::error_code ec = tarkel::ECDHHashed(folded, bobKey, *alice, fold)) return fail("ECDH", ec);
  if (folded.digest().size() != 16) return fail("the hash wrote another length");

  // ElligatorSwift: each side sends 64 bytes that look random, and both derive BIP 324's secret.
  tarkel::EllSwiftPublicKey aliceSwift, bobSwift;
  if (std::error_code ec = tarkel::EllSwiftCreate(aliceSwift, *alice)) return fail("encoding", ec);
  if (std::error_code ec = tarkel::EllSwiftCreate(bobSwift, *bob)) return fail("encoding", ec);
  tarkel::SharedSecret aliceSecret, bobSecret;
  if (std::error_code ec =
          tarkel::EllSwiftECDH(aliceSecret, bobSwift, aliceSwift, *alice, tarkel::EllSwiftRole::initiator)) {
    return fail("ElligatorSwift ECDH", ec);
  }
  if (std::error_code ec =
          tarkel::EllSwiftECDH(bobSecret, aliceSwift, bobSwift, *bob, tarkel::EllSwiftRole::responder)) {
    return fail("ElligatorSwift ECDH", ec);
  }
  if (aliceSecret != bobSecret) return fail("the two sides of ElligatorSwift disagree");

  // Anyone can read an encoding back as the x-only key it stands for.
  tarkel::XOnlyPublicKey decoded, expected;
  bool oddY = false;
  tarkel::EllSwiftDecode(decoded, aliceSwift);
  if (std::error_code ec = tarkel::XOnlyPubkeyFromPubkey(expected, oddY, aliceKey)) return fail("x-only", ec);
  if (decoded.data != expected.data) return fail("the encoding decodes to another key");

  std::printf("every form of key agreement agrees\n");
  return 0;
}
