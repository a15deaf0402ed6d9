// SPDX-License-Identifier: MIT
#include <tarkel/context.hpp>

#include <cerrno>

#include <sys/random.h>

namespace tarkel {
namespace {

constinit const Context staticContext{ContextVerify, nullptr};

}  // namespace

const Context* const ContextStatic = &staticContext;

std::unique_ptr<Context> ContextCreate(std::uint64_t flags) {
  auto ctx = std::make_unique<Context>();
  ctx->flags = flags;
  if ((flags & ContextSign) != 0) ctx->ecmultGenCtx = NewEcmultGenContext();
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
    memclear(drawn.data(), drawn.size());
    return ec;
  }
  if (seed32->size() != 32) return Errc::seedLength;
  return {};
}

bool canSign(const Context* ctx) noexcept {
  return ctx != nullptr && (ctx->flags & ContextSign) != 0 && ctx->ecmultGenCtx != nullptr;
}

bool canVerify(const Context* ctx) noexcept { return ctx != nullptr && (ctx->flags & ContextVerify) != 0; }

std::error_code fillRandom(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tarkel
