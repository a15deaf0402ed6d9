// SPDX-License-Identifier: MIT
// Uses the public interface only: derives a key, round-trips both encodings, and checks that a bad
// encoding is refused. Exits non-zero on any mismatch.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <tarkel/tarkel.hpp>

namespace {

bool roundTrip(const tarkel::PublicKey& key, std::span<std::uint8_t> buffer, std::size_t expectedLength,
               bool compressed) {
  const auto length = static_cast<std::size_t>(
      tarkel::ECPubkeySerialize(buffer, key, compressed ? tarkel::ECCompressed : tarkel::ECUncompressed));
  tarkel::PublicKey parsed;
  if (length != expectedLength || tarkel::ECPubkeyParse(parsed, buffer.first(length))) return false;
  return tarkel::ECPubkeyCmp(key, parsed) == 0;
}

}  // namespace

int main() {
  const auto secret = tarkel::SecretKey::generate();
  if (!secret) return 1;
  tarkel::PublicKey key;
  if (const std::error_code created = tarkel::ECPubkeyCreate(key, *secret)) {
    std::fprintf(stderr, "key derivation failed: %s\n", created.message().c_str());
    return 1;
  }

  std::array<std::uint8_t, tarkel::ECPubkeyUncompressedSize> buffer{};
  const bool compressedOk = roundTrip(key, buffer, tarkel::ECPubkeyCompressedSize, true);
  const bool uncompressedOk = roundTrip(key, buffer, tarkel::ECPubkeyUncompressedSize, false);

  // A compressed encoding of x = 0 is no point of the curve: 0^3 + 7 is not a square.
  std::array<std::uint8_t, tarkel::ECPubkeyCompressedSize> bad{0x02};
  tarkel::PublicKey untouched = key;
  const std::error_code refused = tarkel::ECPubkeyParse(untouched, bad);
  const bool refusedOk = refused && tarkel::ECPubkeyCmp(untouched, key) == 0;

  std::printf("compressed %s, uncompressed %s, bad encoding %s (%s)\n", compressedOk ? "ok" : "FAILED",
              uncompressedOk ? "ok" : "FAILED", refusedOk ? "refused" : "NOT REFUSED",
              refused.message().c_str());
  return compressedOk && uncompressedOk && refusedOk ? 0 : 1;
}
