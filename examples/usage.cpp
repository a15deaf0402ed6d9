// SPDX-License-Identifier: MIT
// Derive a public key from a 32-byte secret, serialize it compressed, parse it back and compare.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <tarkel/tarkel.hpp>

int main() {
  std::array<std::uint8_t, 32> secret{};
  if (std::error_code ec = tarkel::fillRandom(secret)) {
    std::fprintf(stderr, "no random source: %s\n", ec.message().c_str());
    return 1;
  }

  tarkel::PublicKey key;
  if (std::error_code ec = tarkel::ECPubkeyCreate(key, secret)) {
    std::fprintf(stderr, "key derivation failed: %s\n", ec.message().c_str());
    return 1;
  }
  tarkel::memclear(secret.data(), secret.size());

  std::array<std::uint8_t, 33> encoded{};
  const std::size_t length = tarkel::ECPubkeySerialize(encoded, key, tarkel::ECCompressed);

  tarkel::PublicKey parsed;
  if (std::error_code ec = tarkel::ECPubkeyParse(parsed, std::span(encoded).first(length))) {
    std::fprintf(stderr, "parse failed: %s\n", ec.message().c_str());
    return 1;
  }

  std::printf("public key: ");
  for (std::size_t i = 0; i < length; ++i) std::printf("%02x", encoded[i]);
  std::printf("\nround trip %s\n", key == parsed ? "equal" : "DIFFERENT");
  return key == parsed ? 0 : 1;
}
