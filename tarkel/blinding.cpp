// SPDX-License-Identifier: MIT
#include <tarkel/blinding.hpp>

#include <cerrno>

#include <sys/random.h>
#include <unistd.h>

#include <tarkel/ct.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel {
namespace {

// 23 bytes, so that the seed, a 32-byte key and SHA-256's 9 bytes of padding fill one block: key
// derivation pays one compression for its blinding.
constexpr std::size_t seedSize = 23;

// Zero until the library is loaded, and only read afterwards: no initializer of another file's statics
// can find it half made, and a call before the draw blinds from the secret alone.
constinit std::array<std::uint8_t, seedSize> seed{};

// Drawn at load rather than on first use, so that no call has to test for it. Not blocking: a process
// started before the system's random source is ready blinds from its secrets alone.
#ifdef __EMSCRIPTEN__
// WebAssembly has no getrandom; the host's source behind getentropy is ready when the module loads.
[[gnu::constructor]] void drawSeed() noexcept {
  if (getentropy(seed.data(), seed.size()) != 0) memclear(seed.data(), seed.size());
}
#else
[[gnu::constructor]] void drawSeed() noexcept {
  std::size_t done = 0;
  while (done < seed.size()) {
    const ssize_t got = getrandom(seed.data() + done, seed.size() - done, GRND_NONBLOCK);
    if (got < 0) {
      if (errno == EINTR) continue;
      memclear(seed.data(), seed.size());
      return;
    }
    done += static_cast<std::size_t>(got);
  }
}
#endif

}  // namespace

void blindFromBytes(FieldElement& b, std::span<const std::uint8_t, 32> bytes) noexcept {
  (void)b.setB32(bytes);
  b.normalize();
  FieldElement one;
  one.setInt(1);
  b.cmov(one, b.isZeroValue());
}

void blindFromSecret(FieldElement& b, const Scalar& k, std::span<const std::uint8_t> extra) noexcept {
  std::array<std::uint8_t, 32> bytes;
  k.getB32(bytes);
  Sha256 hash;
  hash.update(seed);
  hash.update(bytes);
  hash.update(extra);
  hash.finalize(bytes);
  blindFromBytes(b, bytes);
  memclear(bytes.data(), bytes.size());
}

std::span<std::uint8_t> blindingSeed() noexcept { return seed; }

}  // namespace tarkel
