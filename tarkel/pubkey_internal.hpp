// SPDX-License-Identifier: MIT
#pragma once
// Public keys as points, for the operations that compute with them.

#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>

namespace tarkel::detail {

// Sets point to the point of key: Errc::pubkeyInfinity for the key at infinity, Errc::notOnCurve for
// bytes the library did not write that name no point of the curve. Variable time: the key is public.
std::error_code loadPublicKeyVar(GroupElementAffine& point, const PublicKey& key) noexcept;

// Sets point to the point of a 33-byte compressed encoding (SEC 1 2.3.4): Errc::invalidCompressedPrefix
// unless the prefix is 0x02 or 0x03, Errc::invalidPublicKey for an x of p or more (SEC 1 2.3.6: every
// accepted key has one encoding) or an x of no point. Variable time: the encoding is public.
std::error_code pointFromCompressedVar(GroupElementAffine& point,
                                       std::span<const std::uint8_t, 33> input) noexcept;

// Writes the affine form of r into key; Errc::resultInfinity, key unchanged, when r is at infinity.
// Variable time: the point is public.
std::error_code storePublicKeyVar(PublicKey& key, const GroupElementJacobian& r) noexcept;

}  // namespace tarkel::detail
