// SPDX-License-Identifier: MIT
#pragma once
// Library contexts: capability records saying whether a caller may sign and verify. A context is
// opaque: callers hold it through the std::unique_ptr that ContextCreate returns and pass it on as
// *ctx (signing and verification take a reference, so no null context reaches them), and only the
// library reads what it holds.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>

namespace tarkel {

// Capability flags, their own type so that neither a number nor a serialization selector passes for
// them; combined with |.
enum class ContextFlags : std::uint64_t {};
inline constexpr ContextFlags ContextNone{0};    // no capability
inline constexpr ContextFlags ContextSign{1};    // may sign; ContextCreate makes the signing state
inline constexpr ContextFlags ContextVerify{2};  // may verify

// Both sets of flags.
[[nodiscard]] constexpr ContextFlags operator|(ContextFlags a, ContextFlags b) noexcept {
  return ContextFlags{static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b)};
}

// A context: the flags given at creation and, for a signing context, the state that signing needs.
struct Context;

}  // namespace tarkel

// Releases a context made by ContextCreate. Out of line, so that std::unique_ptr<Context> can end a
// context whose record its holder never sees.
namespace std {
template <>
struct default_delete<tarkel::Context> {
  constexpr default_delete() noexcept = default;
  TARKEL_EXPORT void operator()(tarkel::Context* ctx) const noexcept;
};
}  // namespace std

namespace tarkel {

// Returns a new context with flags stored unchanged; the signing state is made when ContextSign is set.
// Bits other than ContextSign and ContextVerify are kept and grant nothing.
[[nodiscard]] TARKEL_EXPORT std::unique_ptr<Context> ContextCreate(std::uint64_t flags);
// The same for typed flags: ContextCreate(ContextSign | ContextVerify).
[[nodiscard]] inline std::unique_ptr<Context> ContextCreate(ContextFlags flags) {
  return ContextCreate(static_cast<std::uint64_t>(flags));
}
// Empties ctx in place (flags 0, signing state released); the record stays readable. Accepts nullptr.
TARKEL_EXPORT void ContextDestroy(Context* ctx) noexcept;
// Checks a randomization request and changes nothing, in the context or elsewhere, so a context may be
// randomized while other threads use it. nullptr gives Errc::nullContext; an absent seed draws 32 bytes
// from the system's secure random source and drops them (its errno on failure, in the system category);
// a present seed of another length than 32 gives Errc::seedLength.
[[nodiscard]] TARKEL_EXPORT std::error_code ContextRandomize(
    Context* ctx, std::optional<std::span<const std::uint8_t>> seed32) noexcept;
// The same for a context held by reference: ContextRandomize(*ctx, seed).
[[nodiscard]] inline std::error_code ContextRandomize(
    Context& ctx, std::optional<std::span<const std::uint8_t>> seed32) noexcept {
  return ContextRandomize(&ctx, seed32);
}
// Whether ctx is present, has the ContextSign bit and its signing state.
[[nodiscard]] TARKEL_EXPORT bool canSign(const Context* ctx) noexcept;
// Whether ctx has the ContextSign bit and its signing state.
[[nodiscard]] inline bool canSign(const Context& ctx) noexcept { return canSign(&ctx); }
// Whether ctx is present and has the ContextVerify bit.
[[nodiscard]] TARKEL_EXPORT bool canVerify(const Context* ctx) noexcept;
// Whether ctx has the ContextVerify bit.
[[nodiscard]] inline bool canVerify(const Context& ctx) noexcept { return canVerify(&ctx); }

// A verify-only context in static storage; pass it on as *ContextStatic.
TARKEL_EXPORT extern const Context* const ContextStatic;

}  // namespace tarkel
