// SPDX-License-Identifier: MIT
#pragma once
// What ECDSA's signing and verification share with the recoverable signatures.

#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel::detail {

// Signs as ECDSASign does, with its refusals, and when recoveryId is not null sets *recoveryId to the
// recovery id of the signature: bit 0 the parity of the y of the R that the low-s form goes with, bit 1
// whether R's x was n or more. Constant time in the key, the nonce and the extra entropy; sig and
// *recoveryId are unchanged on failure.
std::error_code ecdsaSign(const Context* ctx, ECDSASignature& sig, std::uint8_t* recoveryId,
                          std::span<const std::uint8_t> digest32, std::span<const std::uint8_t> seckey,
                          std::optional<std::span<const std::uint8_t>> extraEntropy32) noexcept;

// Sets sum = r + n as a 256-bit integer, not reduced (so sum is no scalar below n), and returns true
// when that is below p: the other x of a point that gives r. Returns false, sum unchanged, when r + n
// is p or more. Variable time: r is public.
bool plusOrderBelowPVar(Scalar& sum, const Scalar& r) noexcept;

}  // namespace tarkel::detail
