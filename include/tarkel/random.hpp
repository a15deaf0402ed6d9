// SPDX-License-Identifier: MIT
#pragma once
// Random bytes from the operating system's secure random source.

#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>

namespace tarkel {

// Fills out from the operating system's secure random source; returns its errno on failure.
[[nodiscard]] TARKEL_EXPORT std::error_code fillRandom(std::span<std::uint8_t> out) noexcept;

}  // namespace tarkel
