// SPDX-License-Identifier: MIT
// libFuzzer's entry point, the same for every target: the whole input goes to the target's checks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarkel::fuzz::checkInput(std::span<const std::uint8_t>(data, size));
  return 0;
}
