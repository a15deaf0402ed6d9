// SPDX-License-Identifier: MIT
// Make a secret key, derive its public key, serialize it compressed, parse it back and compare.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <tarkel/tarkel.hpp>

// Each step feeds the next, and a failed step prints its message to stderr and exits with 1, so
// later steps see only valid values; exit status 0 means the parsed key equals the derived one.
int main() {
  const auto secret = tarkel::SecretKey::generate();
  if (!secret) {
    std::fprintf(stderr, "no random source: %s\n", secret.error().message().c_str());
    return 1;
  }

  tarkel::PublicKey key;
  if (std::error_code ec = tarkel::ECPubkeyCreate(key, *secret)) {
    std::fprintf(stderr, "key derivation failed: %s\n", ec.message().c_str());
    return 1;
  }

  std::array<std::uint8_t, tarkel::ECPubkeyCompressedSize> encoded{};
  // Serialization reports failure by returning 0, not an error code; the empty span then passed on
  // is refused by the parse below.
  const std::size_t length = tarkel::ECPubkeySerialize(encoded, key, tarkel::ECCompressed);

  tarkel::PublicKey parsed;
  if (std::error_code ec = tarkel::ECPubkeyParse(parsed, std::span(encoded).first(length))) {
    std::fprintf(stderr, "parse failed: %s\n", ec.message().c_str());
    return 1;
  }

  std::printf("public key: ");
  for (std::size_t i = 0; i < length; ++i) std::printf("%02x", encoded[i]);
  // Equality follows the compressed encodings, x plus the parity of y.
  std::printf("\nround trip %s\n", key == parsed ? "equal" : "DIFFERENT");
  return key == parsed ? 0 : 1;
}
