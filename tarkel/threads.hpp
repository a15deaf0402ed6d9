// SPDX-License-Identifier: MIT
#pragma once
// Running the pieces of one call on several threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/error.hpp>
#include <tarkel/parallel.hpp>
#include <tarkel/result.hpp>

namespace tarkel::detail {

// The number of threads that parallelism allows for pieces pieces: at least 1, at most pieces.
[[nodiscard]] inline std::size_t threadCount(Parallelism parallelism, std::size_t pieces) noexcept {
  std::size_t threads = parallelism.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(pieces, 1));
}

// Calls runPiece(i) once for every i below pieces, on up to threadCount(parallelism, pieces) threads,
// the caller's among them, and returns when all are done. Pieces are handed out in order as threads
// become free. A thread that cannot be started (no memory, no more threads) is done without: the
// caller's thread takes its share. runPiece must not throw.
template <class RunPiece>
void runPieces(std::size_t pieces, Parallelism parallelism, RunPiece&& runPiece) noexcept {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) runPiece(i);
  };
  const std::size_t helpers = threadCount(parallelism, pieces) - 1;
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) started.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for: the ones started and the caller's share the pieces.
  }
  work();
  for (auto& thread : started) thread.join();
}

// Verifies items into verdicts, one each, by verifyPiece(items, verdicts) over consecutive pieces of
// pieceSize items (the last one shorter), spread as runPieces spreads them. Refuses spans of different
// sizes with Errc::verdictsSizeMismatch, the verdicts untouched, and a context that cannot verify with
// Errc::contextCannotVerify, every verdict set to it.
template <class Item, class VerifyPiece>
std::error_code verifyManyInPieces(const Context& ctx, std::span<const Item> items,
                                   std::span<Verdict> verdicts, std::size_t pieceSize,
                                   Parallelism parallelism, VerifyPiece&& verifyPiece) noexcept {
  if (verdicts.size() != items.size()) return Errc::verdictsSizeMismatch;
  if (!canVerify(ctx)) {
    std::fill(verdicts.begin(), verdicts.end(), Verdict(Errc::contextCannotVerify));
    return Errc::contextCannotVerify;
  }
  runPieces((items.size() + pieceSize - 1) / pieceSize, parallelism, [&](std::size_t piece) {
    const std::size_t start = piece * pieceSize, size = std::min(pieceSize, items.size() - start);
    verifyPiece(items.subspan(start, size), verdicts.subspan(start, size));
  });
  return {};
}

}  // namespace tarkel::detail
