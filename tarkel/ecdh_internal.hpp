// SPDX-License-Identifier: MIT
#pragma once
// The one core of every ECDH form, the plain ones and the one over ElligatorSwift encodings.

#include <array>
#include <cstdint>

#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel::detail {

// The shared point k*P, affine, as 32 big-endian bytes each of x and y.
struct SharedCoordinates {
  std::array<std::uint8_t, 32> x{}, y{};
  // Wipes both.
  ~SharedCoordinates();
};

// Sets out to k*point for k in [1, n-1] and a finite point on the curve. Constant time in k; the
// arithmetic's intermediates are wiped, the stack below is the caller's to wipe (wipeStack).
void sharedPoint(SharedCoordinates& out, const GroupElementAffine& point, const Scalar& k);

}  // namespace tarkel::detail
