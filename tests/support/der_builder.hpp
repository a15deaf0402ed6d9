// SPDX-License-Identifier: MIT
#pragma once
// A small DER builder: elements with minimal lengths, so that a test can swap one element of a
// structure and keep the rest valid, and the object identifiers the key files use.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "bytes.hpp"

namespace tarkel::test {

// The parts one after the other.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The element of tag holding content, its length in the shortest form.
inline Bytes tlv(std::uint8_t tag, const Bytes& content) {
  const std::size_t size = content.size();
  Bytes out{tag};
  if (size < 0x80) {
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xFF) {
    out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xFFFF) {
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(size >> 8));
    out.push_back(static_cast<std::uint8_t>(size));
  } else {
    throw std::invalid_argument("tlv: content longer than 65535 bytes");
  }
  return cat({out, content});
}

// A BIT STRING with no unused bits holding the encoded point.
inline Bytes bitString(const Bytes& point) { return tlv(0x03, cat({{0}, point})); }

inline const Bytes curveOid = fromHex("06052b8104000a");            // 1.3.132.0.10
inline const Bytes otherCurveOid = fromHex("06052b81040022");       // 1.3.132.0.34, a 384-bit curve
inline const Bytes ecPublicKeyOid = fromHex("06072a8648ce3d0201");  // 1.2.840.10045.2.1
inline const Bytes rsaOid = fromHex("06092a864886f70d010101");      // 1.2.840.113549.1.1.1
inline const Bytes derNull = fromHex("0500");

}  // namespace tarkel::test
