// SPDX-License-Identifier: MIT
#include <tarkel/context_internal.hpp>

#include <array>

#include <tarkel/error.hpp>
#include <tarkel/random.hpp>
#include <tarkel/wipe.hpp>

// Creates, empties and queries the records that say whether a caller may sign or verify.
// ContextCreate attaches a generator context only for signing, and canSign asks for both flag and
// generator, so it turns false after ContextDestroy. That call leaves the record allocated; this
// deleter frees it.
void std::default_delete<tarkel::Context>::operator()(tarkel::Context* ctx) const noexcept { delete ctx; }

namespace tarkel {
namespace {

// Initialized at compile time, so static initializers elsewhere can already use it. Without a
// generator context it can never sign.
constinit const Context staticContext{bitsOf(ContextVerify), nullptr};

}  // namespace

const Context* const ContextStatic = &staticContext;

std::unique_ptr<Context> ContextCreate(std::uint64_t flags) {
  auto ctx = std::make_unique<Context>();
  ctx->flags = flags;
  if ((flags & bitsOf(ContextSign)) != 0) ctx->ecmultGenCtx = NewEcmultGenContext();
  return ctx;
}

void ContextDestroy(Context* ctx) noexcept {
  if (ctx == nullptr) return;
  if (ctx->ecmultGenCtx) ctx->ecmultGenCtx->initialized = false;
  ctx->flags = 0;
  ctx->ecmultGenCtx.reset();
}

std::error_code ContextRandomize(Context* ctx, std::optional<std::span<const std::uint8_t>> seed32) noexcept {
  if (ctx == nullptr) return Errc::nullContext;
  if (!seed32) {
    // The draw is made and dropped: randomization changes nothing the context holds.
    std::array<std::uint8_t, 32> drawn{};
    const std::error_code ec = fillRandom(drawn);
    // Wiped on failure too, since part of the buffer may already be filled.
    memclear(drawn);
    return ec;
  }
  if (seed32->size() != 32) return Errc::seedLength;
  return {};
}

bool canSign(const Context* ctx) noexcept {
  return ctx != nullptr && (ctx->flags & bitsOf(ContextSign)) != 0 && ctx->ecmultGenCtx != nullptr;
}

bool canVerify(const Context* ctx) noexcept {
  return ctx != nullptr && (ctx->flags & bitsOf(ContextVerify)) != 0;
}

}  // namespace tarkel
