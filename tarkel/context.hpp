// SPDX-License-Identifier: MIT
#pragma once
// Library contexts: capability records saying whether a caller may sign and verify.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/ecmult_gen.hpp>
#include <tarkel/export.hpp>

namespace tarkel {

inline constexpr std::uint64_t ContextNone = 0;
inline constexpr std::uint64_t ContextSign = 1;
inline constexpr std::uint64_t ContextVerify = 2;

// flags as given at creation; ecmultGenCtx present exactly for a signing context not yet destroyed.
struct Context {
  std::uint64_t flags = 0;
  std::unique_ptr<EcmultGenContext> ecmultGenCtx;
};

// Returns a new context with flags stored unchanged; a generator context is made when ContextSign is set.
[[nodiscard]] TARKEL_EXPORT std::unique_ptr<Context> ContextCreate(std::uint64_t flags);
// Empties ctx in place (flags 0, generator context released); the record stays readable.
// Accepts nullptr.
TARKEL_EXPORT void ContextDestroy(Context* ctx) noexcept;
// Checks a randomization request; the context is never changed. nullptr gives Errc::nullContext; an
// absent seed draws 32 bytes from the system's secure random source (its errno on failure, in the
// system category); a present seed of another length than 32 gives Errc::seedLength.
[[nodiscard]] TARKEL_EXPORT std::error_code ContextRandomize(
    Context* ctx, std::optional<std::span<const std::uint8_t>> seed32) noexcept;
// Whether ctx is present, has the ContextSign bit and a generator context.
[[nodiscard]] TARKEL_EXPORT bool canSign(const Context* ctx) noexcept;
// Whether ctx is present and has the ContextVerify bit.
[[nodiscard]] TARKEL_EXPORT bool canVerify(const Context* ctx) noexcept;

// A verify-only context in static storage.
TARKEL_EXPORT extern const Context* const ContextStatic;

// Fills out from the operating system's secure random source; returns its errno on failure.
[[nodiscard]] TARKEL_EXPORT std::error_code fillRandom(std::span<std::uint8_t> out) noexcept;

}  // namespace tarkel
