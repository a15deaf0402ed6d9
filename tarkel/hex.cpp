// SPDX-License-Identifier: MIT
#include <tarkel/hex.hpp>

#include <tarkel/ct.hpp>

namespace tarkel {

namespace {

// The lowercase digit of the nibble v (0 to 15): '0' + v, and 39 more from 'a' on, by a mask from the
// sign of 9 - v rather than a branch or a table.
char digitOf(std::uint32_t v) noexcept {
  const std::uint32_t above9 = static_cast<std::uint32_t>(valueBarrier((9 - std::uint64_t{v}) >> 63));
  const std::uint32_t digit = v + '0' + ((std::uint32_t{0} - above9) & 39);
#ifdef TARKEL_CTCHECK_CONTROL_LEAK
  // Only in the constant-time checker's control build: a table read at the secret index, the leak that
  // the checker must report here. Its zeros leave the digit as it is.
  static const volatile std::uint8_t zeros[16] = {};
  return static_cast<char>(digit + zeros[v & 15]);
#else
  return static_cast<char>(digit);
#endif
}

// All ones when lo <= c <= hi, else zero, for c, lo and hi below 256: both differences are negative
// exactly then, and their sign bits meet.
std::uint32_t inRange(std::uint32_t c, std::uint32_t lo, std::uint32_t hi) noexcept {
  const std::uint32_t below = (lo - 1 - c) & (c - (hi + 1));
  return std::uint32_t{0} - static_cast<std::uint32_t>(valueBarrier(below >> 31));
}

// The value of the hex digit c in the low four bits, and bit 8 set when c is no digit.
std::uint32_t valueOf(char ch) noexcept {
  const std::uint32_t c = static_cast<unsigned char>(ch);
  const std::uint32_t digit = inRange(c, '0', '9');
  const std::uint32_t lower = inRange(c, 'a', 'f');
  const std::uint32_t upper = inRange(c, 'A', 'F');
  const std::uint32_t value = (digit & (c - '0')) | (lower & (c - 'a' + 10)) | (upper & (c - 'A' + 10));
  return (value & 0xf) | (~(digit | lower | upper) & 0x100);
}

}  // namespace

std::error_code hexEncode(std::span<char> out, std::span<const std::uint8_t> bytes) noexcept {
  if (out.size() != 2 * bytes.size()) return Errc::hexOutputLength;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digitOf(std::uint32_t{bytes[i]} >> 4);
    out[2 * i + 1] = digitOf(std::uint32_t{bytes[i]} & 0xf);
  }
  return {};
}

std::string hexEncode(std::span<const std::uint8_t> bytes) {
  std::string text(2 * bytes.size(), '\0');
  static_cast<void>(hexEncode(text, bytes));
  return text;
}

std::error_code hexDecode(std::span<std::uint8_t> out, std::string_view hex) noexcept {
  if (hex.size() % 2 != 0) {
    memclear(out.data(), out.size());
    return Errc::hexOddLength;
  }
  if (2 * out.size() != hex.size()) {
    memclear(out.data(), out.size());
    return Errc::hexOutputLength;
  }
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t high = valueOf(hex[2 * i]);
    const std::uint32_t low = valueOf(hex[2 * i + 1]);
    bad |= (high | low) >> 8;
    out[i] = static_cast<std::uint8_t>((high << 4) | (low & 0xf));
  }
  // Whether the text was hex is the one fact released.
  declassify(&bad, sizeof bad);
  if (bad != 0) {
    memclear(out.data(), out.size());
    return Errc::hexInvalidDigit;
  }
  return {};
}

Result<std::vector<std::uint8_t>> hexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) return Errc::hexOddLength;
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  if (const std::error_code ec = hexDecode(bytes, hex)) return ec;
  return bytes;
}

}  // namespace tarkel
