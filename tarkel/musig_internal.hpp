// SPDX-License-Identifier: MIT
#pragma once
// The workings of MuSig2 behind <tarkel/musig.hpp> that the tests and the checkers reach: the bytes of
// a secret nonce, and a secret nonce made from the 97-byte form that BIP 327's vectors use.

#include <array>
#include <cstdint>
#include <span>

#include <tarkel/musig.hpp>

namespace tarkel::detail {

// The bytes of a secret nonce: k1 || k2 || pk || R1 || R2 (points as x || y).
struct MusigSecretNonceAccess {
  static std::span<std::uint8_t, 225> bytes(MusigSecretNonce& n) noexcept { return n.bytes_; }
  static std::span<const std::uint8_t, 225> bytes(const MusigSecretNonce& n) noexcept { return n.bytes_; }
};

// Sets secnonce from k1 || k2 || pk, its points computed from k1 and k2 where they are valid scalars
// (left zero otherwise, for signing to refuse). Constant time in k1 and k2.
void musigSecretNonceFromBytes(MusigSecretNonce& secnonce, std::span<const std::uint8_t, 97> bytes) noexcept;

}  // namespace tarkel::detail
