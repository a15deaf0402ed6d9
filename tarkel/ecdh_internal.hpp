// SPDX-License-Identifier: MIT
#pragma once
// The one core of every ECDH form, the plain ones and the one over ElligatorSwift encodings.

#include <array>
#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel::detail {

// The shared point k*P, affine, as 32 big-endian bytes each of x and y.
struct SharedCoordinates {
  std::array<std::uint8_t, 32> x{}, y{};
  // Wipes both.
  ~SharedCoordinates();
};

// Sets out to k*point for k in [1, n-1], read from seckey, and a finite point on the curve; returns
// whether the product passed its check before release (false: a fault, out is not to be released).
// Constant time in k; only the verdict is released. The arithmetic's intermediates are wiped, the stack
// below is the caller's to wipe (wipeStack).
[[nodiscard]] bool sharedPoint(SharedCoordinates& out, const GroupElementAffine& point, const Scalar& k,
                               std::span<const std::uint8_t, 32> seckey);

// Sets out to the shared point of seckey's key and a finite point on the curve, through sharedPoint:
// Errc::invalidPrivateKey for a moved-from key, Errc::resultCheckFailed when the product fails its
// check, out not to be released then. Constant time in the key; the stack below is the caller's to wipe.
std::error_code sharedPointOfKey(SharedCoordinates& out, const GroupElementAffine& point,
                                 const SecretKey& seckey) noexcept;

}  // namespace tarkel::detail
