// SPDX-License-Identifier: MIT
#pragma once
// Running the pieces of one call on several threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include <tarkel/parallel.hpp>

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

// Calls runPiece(start, size) for the consecutive pieces of pieceSize of count items (the last one
// shorter), as runPieces spreads them.
template <class RunPiece>
void runPiecesOf(std::size_t count, std::size_t pieceSize, Parallelism parallelism,
                 RunPiece&& runPiece) noexcept {
  runPieces((count + pieceSize - 1) / pieceSize, parallelism, [&](std::size_t piece) {
    const std::size_t start = piece * pieceSize;
    runPiece(start, std::min(pieceSize, count - start));
  });
}

}  // namespace tarkel::detail
