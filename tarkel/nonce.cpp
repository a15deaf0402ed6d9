// SPDX-License-Identifier: MIT
#include <tarkel/nonce.hpp>

#include <tarkel/ct.hpp>

namespace tarkel {

// RFC 6979, section 3.2, steps b to g; qlen = hlen = 256, so int2octets(x) is the key's own 32 bytes.
NonceGenerator::NonceGenerator(std::span<const std::uint8_t, 32> seckey,
                               std::span<const std::uint8_t, 32> digest,
                               std::optional<std::span<const std::uint8_t, 32>> extra) noexcept
    : k_(std::array<std::uint8_t, 32>{}) {  // c. K = 0x00 0x00 ... 0x00
  v_.fill(0x01);                            // b. V = 0x01 0x01 ... 0x01

  // bits2octets(h1) = int2octets(bits2int(h1) mod q), one subtraction of n at most.
  Scalar h;
  h.setB32(digest);
  std::array<std::uint8_t, 32> h1;
  h.getB32(h1);
  h.clear();

  const std::span<const std::uint8_t> parts[] = {
      seckey, h1, extra ? std::span<const std::uint8_t>(*extra) : std::span<const std::uint8_t>()};
  reseed(0x00, parts);  // d, e
  reseed(0x01, parts);  // f, g
  memclear(h1.data(), sizeof h1);
}

void NonceGenerator::updateV() noexcept {
  k_.update(v_);
  k_.finalize(v_);
}

void NonceGenerator::reseed(std::uint8_t sep, std::span<const std::span<const std::uint8_t>> rest) noexcept {
  k_.update(v_);
  k_.update(std::span(&sep, 1));
  for (const auto part : rest) k_.update(part);
  std::array<std::uint8_t, 32> key;
  k_.finalize(key);
  k_.setKey(key);
  memclear(key.data(), sizeof key);
  updateV();
}

// Step h with tlen = qlen: one V = HMAC_K(V) makes T, and k = bits2int(T) is T itself.
void NonceGenerator::next(Scalar& k) noexcept {
  for (;;) {
    if (started_) reseed(0x00, {});  // h.3
    started_ = true;
    updateV();
    bool valid = k.setB32Seckey(v_);
    // Public by nature: an out-of-range candidate is thrown away and says nothing of the one kept.
    declassify(&valid, sizeof valid);
    if (valid) return;
  }
}

void NonceGenerator::extraBlock(std::span<std::uint8_t, 32> out) noexcept {
  k_.update(v_);
  k_.finalize(out);
}

}  // namespace tarkel
