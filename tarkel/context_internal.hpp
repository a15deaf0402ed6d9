// SPDX-License-Identifier: MIT
#pragma once
// The record behind the opaque Context, for the library and its checks.

#include <cstdint>
#include <memory>

#include <tarkel/context.hpp>
#include <tarkel/ecmult_gen.hpp>

namespace tarkel {

// flags as given at creation; ecmultGenCtx present exactly for a signing context not yet destroyed.
struct Context {
  std::uint64_t flags = 0;
  std::unique_ptr<EcmultGenContext> ecmultGenCtx;
};

// The bits of flags, as the flags field holds them.
[[nodiscard]] constexpr std::uint64_t bitsOf(ContextFlags flags) noexcept {
  return static_cast<std::uint64_t>(flags);
}

}  // namespace tarkel
