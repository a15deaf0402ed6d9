// SPDX-License-Identifier: MIT
// What every OpenSSL cross-check program needs: byte strings and their hex, the curve's constants and
// identifier, owning handles for OpenSSL's objects and the big-integer conversions.
//
// A program that uses the EC_KEY interface defines OPENSSL_SUPPRESS_DEPRECATED before including this
// header; only then is the EC_KEY handle declared.

#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/objects.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace crosscheck {

using Bytes = std::vector<std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;

inline constexpr const char* fieldPrimeHex =
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F";
inline constexpr const char* groupOrderHex =
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141";

// OpenSSL's number for the curve, which it is asked for by object identifier.
inline int curveNid() { return OBJ_txt2nid("1.3.132.0.10"); }

// b in lower-case hex; "(empty)" for no bytes, so that a message never ends in nothing.
inline std::string hex(std::span<const std::uint8_t> b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (const std::uint8_t v : b) s += {digits[v >> 4], digits[v & 15]};
  return s.empty() ? "(empty)" : s;
}

// The bytes of hex digits h; a trailing odd digit is ignored.
inline Bytes fromHex(const std::string& h) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  }
  return b;
}

// Throws unless ok: a failing OpenSSL call is a fault of the program, not a verdict.
inline void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

struct Free {
  void operator()(BIGNUM* p) const noexcept { BN_free(p); }
  void operator()(BN_CTX* p) const noexcept { BN_CTX_free(p); }
  void operator()(EC_GROUP* p) const noexcept { EC_GROUP_free(p); }
  void operator()(EC_POINT* p) const noexcept { EC_POINT_free(p); }
  void operator()(ECDSA_SIG* p) const noexcept { ECDSA_SIG_free(p); }
#ifdef OPENSSL_SUPPRESS_DEPRECATED
  void operator()(EC_KEY* p) const noexcept { EC_KEY_free(p); }
#endif
};
template <class T>
using Owned = std::unique_ptr<T, Free>;
using Bn = Owned<BIGNUM>;
using Point = Owned<EC_POINT>;
using Sig = Owned<ECDSA_SIG>;
#ifdef OPENSSL_SUPPRESS_DEPRECATED
using Key = Owned<EC_KEY>;
#endif

inline Bn bnNew() {
  Bn b(BN_new());
  require(b != nullptr, "BN_new");
  return b;
}

inline Bn bnHex(const char* h) {
  BIGNUM* b = nullptr;
  require(BN_hex2bn(&b, h) != 0, "BN_hex2bn");
  return Bn(b);
}

inline Bn bnWord(std::uint64_t w) {
  Bn b = bnNew();
  require(BN_set_word(b.get(), w) == 1, "BN_set_word");
  return b;
}

inline Bn bnBytes(std::span<const std::uint8_t> b) {
  Bn r(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
  require(r != nullptr, "BN_bin2bn");
  return r;
}

// b, which must lie in [0, 2^256), as 32 big-endian bytes.
inline Bytes32 bytes32(const BIGNUM* b) {
  Bytes32 r{};
  require(BN_bn2binpad(b, r.data(), 32) == 32, "BN_bn2binpad");
  return r;
}

}  // namespace crosscheck
