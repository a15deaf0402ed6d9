// SPDX-License-Identifier: MIT
#pragma once
// Public keys as points, for the operations that compute with them.

#include <system_error>

#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>

namespace tarkel::detail {

// Sets point to the point of key: Errc::pubkeyInfinity for the key at infinity, Errc::notOnCurve for
// bytes the library did not write that name no point of the curve. Variable time: the key is public.
std::error_code loadPublicKeyVar(GroupElementAffine& point, const PublicKey& key) noexcept;

// Writes the affine form of r into key; Errc::resultInfinity, key unchanged, when r is at infinity.
// Variable time: the point is public.
std::error_code storePublicKeyVar(PublicKey& key, const GroupElementJacobian& r) noexcept;

}  // namespace tarkel::detail
