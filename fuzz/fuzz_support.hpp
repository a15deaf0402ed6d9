// SPDX-License-Identifier: MIT
#pragma once
// What the fuzz targets share: the one entry point, a check that stays on in release builds, and a
// reader of the fuzz input that never runs out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace tarkel::fuzz {

// A target's checks on one input, the whole of it as libFuzzer or the replay gives it. Each target
// defines it; fuzz_entry.cpp hands it every input.
void checkInput(std::span<const std::uint8_t> input);

// A finding: says which property broke and where, then aborts so that libFuzzer (or the replay) keeps
// the input.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::abort();
}

#define TARKEL_FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::tarkel::fuzz::fail(#cond, __FILE__, __LINE__))

// Reads the input front to back; past its end every byte reads as zero, so that any input decodes and
// a short input means small values.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> input) : input_(input) {}

  std::uint8_t byte() noexcept { return pos_ < input_.size() ? input_[pos_++] : (++pos_, 0); }

  // Eight bytes, the first the least significant.
  std::uint64_t u64() noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{byte()} << (8 * i);
    return v;
  }

  template <std::size_t N>
  std::array<std::uint8_t, N> bytes() noexcept {
    std::array<std::uint8_t, N> b;
    for (auto& v : b) v = byte();
    return b;
  }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t pos_ = 0;
};

}  // namespace tarkel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
