// SPDX-License-Identifier: MIT
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/seckey.hpp>

#include <algorithm>

namespace tarkel {

Result<SecretKey> SecretKey::generate() noexcept {
  SecretKey key{Unfilled{}};
  // Whether a draw is a key is released: a refused draw is thrown away and says nothing of the next.
  do {
    if (const std::error_code ec = fillRandom(key.bytes_)) return ec;
  } while (!ECSeckeyVerify(key.bytes_));
  return key;
}

Result<SecretKey> SecretKey::fromBytes(std::span<const std::uint8_t> bytes) noexcept {
  if (const Verdict valid = ECSeckeyVerify(bytes); !valid) return valid.error();
  SecretKey key{Unfilled{}};
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  return key;
}

}  // namespace tarkel
