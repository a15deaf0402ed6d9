// SPDX-License-Identifier: MIT
#pragma once
// The header of a DER element, as the signature and key-file parsers read it: the tag and a length in
// the one form X.690 allows. Each parser names its faults in its own codes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>

#include <tarkel/error.hpp>

namespace tarkel::der {

// The codes a reader returns for a header that runs past its input, carries another tag, or has a
// length in a form DER does not write.
struct HeaderErrors {
  Errc truncated;
  Errc wrongTag;
  Errc length;
};

// Reads the tag and length of the element at in[pos], which must carry tag, and leaves pos at its
// content, which must lie inside in. Long-form lengths are read so that their minimality can be
// judged: one that would fit the short form, or has a leading zero byte, is refused (X.690, 10.1), and
// so is the indefinite form. pos and length are unspecified after an error. Variable time.
inline std::error_code readHeader(std::span<const std::uint8_t> in, std::size_t& pos, std::uint8_t tag,
                                  const HeaderErrors& errors, std::size_t& length) noexcept {
  if (pos >= in.size()) return errors.truncated;
  if (in[pos] != tag) return errors.wrongTag;
  if (++pos >= in.size()) return errors.truncated;
  const std::uint8_t first = in[pos++];
  if (first < 0x80) {
    length = first;
  } else {
    const std::size_t count = first & 0x7F;
    if (count == 0) return errors.length;  // the indefinite form
    if (count > in.size() - pos) return errors.truncated;
    if (in[pos] == 0) return errors.length;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (length > (std::numeric_limits<std::size_t>::max() >> 8)) return errors.truncated;
      length = (length << 8) | in[pos++];
    }
    if (length < 0x80) return errors.length;
  }
  if (length > in.size() - pos) return errors.truncated;
  return {};
}

}  // namespace tarkel::der
