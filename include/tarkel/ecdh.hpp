// SPDX-License-Identifier: MIT
#pragma once
// Key agreement: the shared secret of a secret key and a public key, as its x, as the whole point, or
// hashed.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/wipe.hpp>

namespace tarkel {

// Bytes of an ECDH shared secret.
inline constexpr std::size_t SharedSecretSize = 32;
// Bytes of a shared point, compressed: 0x02 or 0x03 for the parity of y, then x.
inline constexpr std::size_t SharedPointSize = 33;
// The most bytes a hash of the shared point may write.
inline constexpr std::size_t SharedHashMaxSize = 64;

class SharedSecret;
class SharedPoint;
class SharedHash;
struct EllSwiftPublicKey;
enum class EllSwiftRole : unsigned char;

// Writes into output the 32-byte big-endian x coordinate of k*P, for the secret key k and the point P
// of pubkey (SEC 1 3.3.1, the raw shared secret). Constant time in k; every intermediate is wiped. On
// failure returns the reason and leaves output unchanged, in the order checked: "public key at
// infinity", "public key not on curve", "invalid private key" (a moved-from key), then the check. Checked: a
// k*P off the curve, at infinity, or not equal to a second product for k read afresh (which alone catches a
// fault that skips or repeats a step of the multiplication) gives Errc::resultCheckFailed (a fault), not a
// wrong secret.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDH(SharedSecret& output, const PublicKey& pubkey,
                                                 const SecretKey& seckey) noexcept;

// Writes into output the shared point k*P compressed (33 bytes), for k and P as ECDH. Constant time in
// k; every intermediate is wiped. The reasons of ECDH on failure, and its check; output unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDHPoint(SharedPoint& output, const PublicKey& pubkey,
                                                      const SecretKey& seckey) noexcept;

// A hash of the shared point for ECDHHashed: writes into out its digest of the 32-byte big-endian x and
// y, data being what the caller passed along, and returns how many bytes it wrote (1 to 64; any other
// count is a failure). x and y are secret: the function must not keep them.
using ECDHHashFunction = std::size_t (*)(std::span<std::uint8_t, SharedHashMaxSize> out,
                                         std::span<const std::uint8_t, 32> x,
                                         std::span<const std::uint8_t, 32> y, void* data);

// Writes into output hash(x, y, data) of the shared point k*P, for k and P as ECDH: the library's
// copies of x and y are wiped after the call. Constant time in k, so far as hash is. The reasons of ECDH and
// its check (before hash sees the point), or "ECDH hash function failed" for a count outside 1 to 64; output
// unchanged on failure.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDHHashedWith(SharedHash& output, const PublicKey& pubkey,
                                                           const SecretKey& seckey, ECDHHashFunction hash,
                                                           void* data) noexcept;

// Writes into output the SHA-256 of the compressed shared point k*P (the 32 bytes that BOLT 8's
// handshake uses). Constant time in k; every intermediate is wiped. The reasons of ECDH and its check on
// failure, output unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDHHashed(SharedHash& output, const PublicKey& pubkey,
                                                       const SecretKey& seckey) noexcept;

// ECDHHashedWith for any callable hash(out, x, y) returning the count of bytes it wrote into out, with
// no allocation and no copy of hash: the callable is reached through one plain function pointer.
template <class Hash>
requires requires(Hash& h, std::span<std::uint8_t, SharedHashMaxSize> out,
                  std::span<const std::uint8_t, 32> c) {
  { h(out, c, c) } -> std::convertible_to<std::size_t>;
}
[[nodiscard]] std::error_code ECDHHashed(SharedHash& output, const PublicKey& pubkey, const SecretKey& seckey,
                                         Hash&& hash) noexcept {
  using Callable = std::remove_reference_t<Hash>;
  const ECDHHashFunction call = [](std::span<std::uint8_t, SharedHashMaxSize> out,
                                   std::span<const std::uint8_t, 32> x, std::span<const std::uint8_t, 32> y,
                                   void* data) -> std::size_t {
    return (*static_cast<Callable*>(data))(out, x, y);
  };
  return ECDHHashedWith(output, pubkey, seckey, call, const_cast<void*>(static_cast<const void*>(&hash)));
}

// The output of ECDH: secret, and not yet a key (derive keys from it with a key derivation function).
// Zeros until ECDH writes it; wiped when destroyed and when moved from, never copied; == compares in
// constant time.
class SharedSecret : public SecretBytes<SharedSecret, SharedSecretSize> {
 public:
  SharedSecret() noexcept = default;

 private:
  friend std::error_code ECDH(SharedSecret& output, const PublicKey& pubkey,
                              const SecretKey& seckey) noexcept;
  friend std::error_code EllSwiftECDH(SharedSecret& output, const EllSwiftPublicKey& theirs,
                                      const EllSwiftPublicKey& ours, const SecretKey& seckey,
                                      EllSwiftRole role) noexcept;
  friend std::error_code EllSwiftECDHXOnly(SharedSecret& output, const EllSwiftPublicKey& theirs,
                                           const SecretKey& seckey) noexcept;
};

// The output of ECDHPoint: the shared point compressed, secret as SharedSecret is and kept the same way.
class SharedPoint : public SecretBytes<SharedPoint, SharedPointSize> {
 public:
  SharedPoint() noexcept = default;

 private:
  friend std::error_code ECDHPoint(SharedPoint& output, const PublicKey& pubkey,
                                   const SecretKey& seckey) noexcept;
};

// The output of ECDHHashed: up to 64 bytes of digest, secret as SharedSecret is and kept the same way;
// digest() gives the bytes the hash wrote; zeros follow them. == compares all 64 bytes in constant time.
class SharedHash : public SecretBytes<SharedHash, SharedHashMaxSize> {
 public:
  SharedHash() noexcept = default;
  // Takes the digest of other and wipes it there.
  SharedHash(SharedHash&& other) noexcept : SecretBytes(std::move(other)), size_(other.size_) {
    other.size_ = 0;
  }
  // Takes the digest of other and wipes it there; moving into itself changes nothing.
  SharedHash& operator=(SharedHash&& other) noexcept {
    if (this != &other) {
      SecretBytes::operator=(std::move(other));
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  // Wipes the digest (the base wipes the bytes).
  ~SharedHash() = default;
  // The bytes the hash wrote: none until ECDHHashed succeeds.
  [[nodiscard]] std::span<const std::uint8_t> digest() const noexcept { return bytes().first(size_); }

 private:
  friend std::error_code ECDHHashedWith(SharedHash& output, const PublicKey& pubkey, const SecretKey& seckey,
                                        ECDHHashFunction hash, void* data) noexcept;
  std::size_t size_ = 0;  // bytes of the digest
};

}  // namespace tarkel
