// SPDX-License-Identifier: MIT
#pragma once
// Key agreement: the shared secret of a secret key and a public key.

#include <cstddef>
#include <cstdint>
#include <system_error>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/wipe.hpp>

namespace tarkel {

// Bytes of an ECDH shared secret.
inline constexpr std::size_t SharedSecretSize = 32;

class SharedSecret;

// Writes into output the 32-byte big-endian x coordinate of k*P, for the secret key k and the point P
// of pubkey (SEC 1 3.3.1, the raw shared secret). Constant time in k; every intermediate is wiped. On
// failure returns the reason and leaves output unchanged: "public key at infinity", "public key not on
// curve", "invalid private key" (a moved-from key). Checked: a k*P off the curve, at infinity or not
// equal to a second product gives Errc::resultCheckFailed (a fault), not a wrong secret.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDH(SharedSecret& output, const PublicKey& pubkey,
                                                 const SecretKey& seckey) noexcept;

// The output of ECDH: secret, and not yet a key (derive keys from it with a key derivation function).
// Zeros until ECDH writes it; wiped when destroyed and when moved from, never copied; == compares in
// constant time.
class SharedSecret : public SecretBytes<SharedSecret, SharedSecretSize> {
 public:
  SharedSecret() noexcept = default;

 private:
  friend std::error_code ECDH(SharedSecret& output, const PublicKey& pubkey,
                              const SecretKey& seckey) noexcept;
};

}  // namespace tarkel
