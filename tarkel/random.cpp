// SPDX-License-Identifier: MIT
#include <tarkel/random.hpp>

#include <cerrno>

#include <sys/random.h>

namespace tarkel {

// Fills a whole span from getrandom, looping over short reads; on failure a prefix may already be
// written.
std::error_code fillRandom(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // A signal interrupted the call; done is unchanged, so the same request is repeated.
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tarkel
