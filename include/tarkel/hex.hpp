// SPDX-License-Identifier: MIT
#pragma once
// Hex: bytes as two digits each, most significant first, and back. Constant time in the bytes and the
// digits, so that secret keys may pass through it; only the lengths and whether the text is valid hex
// are released.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tarkel/export.hpp>
#include <tarkel/result.hpp>

namespace tarkel {

// Writes the hex of bytes into out, two lowercase digits a byte, with no terminating zero. Refusal:
// Errc::hexOutputLength unless out holds exactly twice as many characters as bytes has bytes, out then
// unchanged. Constant time in the bytes: no branch and no table read depends on them. out must not
// overlap bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code hexEncode(std::span<char> out,
                                                      std::span<const std::uint8_t> bytes) noexcept;
// Returns the hex of bytes as hexEncode writes it. Constant time in the bytes, but the string is not
// wiped when it is freed: for a secret, write into a buffer of your own and wipe it with memclear.
[[nodiscard]] TARKEL_EXPORT std::string hexEncode(std::span<const std::uint8_t> bytes);

// Reads hex, digits of either case and nothing else (no prefix, no spaces), into out. Checked in this
// order: Errc::hexOddLength for an odd number of characters, Errc::hexOutputLength unless out holds
// exactly half as many bytes as hex has characters, Errc::hexInvalidDigit for a character that is no hex
// digit; on each, out holds zeros. Constant time in the digits: every character is read and decoded
// whatever the others hold, with no branch and no table read on them; only whether all were digits is
// released. out must not overlap hex.
[[nodiscard]] TARKEL_EXPORT std::error_code hexDecode(std::span<std::uint8_t> out,
                                                      std::string_view hex) noexcept;
// Returns the bytes of hex, read as hexDecode reads it, with its refusals but Errc::hexOutputLength.
// The vector is not wiped when it is freed: for a secret, decode into a buffer of your own.
[[nodiscard]] TARKEL_EXPORT Result<std::vector<std::uint8_t>> hexDecode(std::string_view hex);

}  // namespace tarkel
