// SPDX-License-Identifier: MIT
// The constant-time vocabulary of tarkel/ct.hpp that the point and scalar code build on: the library's
// own byte wiping by pointer and length. The public span form is checked with the public types.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include <tarkel/ct.hpp>

namespace tarkel {
namespace {

TEST(Memclear, ZeroesExactlyTheGivenBytes) {
  std::array<std::uint8_t, 48> buf;
  buf.fill(0xA5);
  memclear(buf.data() + 8, 32);
  for (std::size_t i = 0; i < buf.size(); ++i) EXPECT_EQ(buf[i], (i >= 8 && i < 40) ? 0 : 0xA5) << i;
}

}  // namespace
}  // namespace tarkel
