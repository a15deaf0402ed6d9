// SPDX-License-Identifier: MIT
#include <tarkel/seckey.hpp>

#include <algorithm>

#include <tarkel/ct.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>

namespace tarkel {

// Both factories write the key straight into the result they return, which lies in the caller's frame
// (one named result and one return, so that it is not moved on the way out), and end with wipeStack: no
// copy of the key is left on the stack below the caller, nor in the registers that the caller's next
// call through the PLT would save there.

Result<SecretKey> SecretKey::generate() noexcept {
  Result<SecretKey> key(SecretKey{Unfilled{}});
  // Whether a draw is a key is released: a refused draw is thrown away and says nothing of the next.
  for (;;) {
    if (const std::error_code ec = fillRandom(key->bytes_)) {
      key = ec;
      break;
    }
    if (ECSeckeyVerify(key->bytes_)) break;
  }
  wipeStack();
  return key;
}

Result<SecretKey> SecretKey::fromBytes(std::span<const std::uint8_t> bytes) noexcept {
  Result<SecretKey> key(SecretKey{Unfilled{}});
  if (const Verdict valid = ECSeckeyVerify(bytes)) {
    std::copy(bytes.begin(), bytes.end(), key->bytes_.begin());
  } else {
    key = valid.error();
  }
  wipeStack();
  return key;
}

}  // namespace tarkel
