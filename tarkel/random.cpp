// SPDX-License-Identifier: MIT
#include <tarkel/random.hpp>

#include <algorithm>
#include <cerrno>

#include <sys/random.h>
#include <unistd.h>

namespace tarkel {

#ifdef __EMSCRIPTEN__
// WebAssembly has no getrandom; getentropy draws from the host's cryptographic source, 256 bytes at most
// a call.
std::error_code fillRandom(std::span<std::uint8_t> out) noexcept {
  constexpr std::size_t pieceMax = 256;
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t piece = std::min(pieceMax, out.size() - done);
    if (getentropy(out.data() + done, piece) != 0) return {errno, std::system_category()};
    done += piece;
  }
  return {};
}
#else
std::error_code fillRandom(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}
#endif

}  // namespace tarkel
