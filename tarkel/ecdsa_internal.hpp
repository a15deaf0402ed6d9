// SPDX-License-Identifier: MIT
#pragma once
// What ECDSA's signing and verification share with the recoverable signatures.

#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/field.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel::detail {

// Signs as ECDSASign does, with its refusals, and when recoveryId is not null sets *recoveryId to the
// recovery id of the signature: bit 0 the parity of the y of the R that the low-s form goes with, bit 1
// whether R's x was n or more. Constant time in the key, the nonce and the extra entropy; sig and
// *recoveryId are unchanged on failure.
std::error_code ecdsaSign(const Context& ctx, ECDSASignature& sig, std::uint8_t* recoveryId,
                          const MessageDigest& digest, const SecretKey& seckey,
                          std::optional<std::span<const std::uint8_t, 32>> extraEntropy32) noexcept;

// The check that signing makes before it releases sig (r || s) with its recovery id: whether it is the
// signature of digest under the key's point for the nonce that the generator gives as its candidate
// number attempts, every input read afresh. Constant time in the key, the nonce and the signature; only
// the verdict is released. gen is the generator context. Apart, so that its cost can be measured.
bool ecdsaSignatureChecks(const EcmultGenContext& gen, std::span<const std::uint8_t, 64> sig,
                          std::uint64_t id, const MessageDigest& digest, const SecretKey& seckey,
                          std::optional<std::span<const std::uint8_t, 32>> extraEntropy32,
                          unsigned attempts) noexcept;

// p - n, below 2^129: an x of R at or above n is r + n only for r below this.
inline constexpr Scalar fieldPMinusOrder{{0x402DA1722FC9BAEE, 0x4551231950B75FC4, 1, 0}};

// n as a field element (n < p).
inline constexpr FieldElement fieldGroupOrder = fieldFromWords(scalarN3, scalarN2, scalarN1, scalarN0);

}  // namespace tarkel::detail
