// SPDX-License-Identifier: MIT
#pragma once
// The SHA-256 compression function over whole 64-byte blocks, in its two forms, so that both can be
// tested on any machine that has the extensions; Sha256 picks one at start-up.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarkel::sha256_internal {

// FIPS 180-4, section 6.2.2, in portable code.
void compressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                      std::size_t count) noexcept;
// Whether the processor has the x86 SHA extensions (and SSSE3, SSE4.1).
bool hasShaExtensions() noexcept;
// The same function by the SHA extensions; only where hasShaExtensions().
void compressShaExtensions(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                           std::size_t count) noexcept;

}  // namespace tarkel::sha256_internal
