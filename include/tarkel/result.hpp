// SPDX-License-Identifier: MIT
#pragma once
// The answers of the functions that check something (Verdict) and of the factories that make a value
// only when the input allows (Result). Both read the right way round: true means yes, and the reason
// for a no stays available with its message.
//
// One answer for each kind of question:
//   - "is this valid?" (a signature, a secret key, a tweaked key) answers a Verdict;
//   - "make me a value from these inputs" (a key, a recovered key, an encoding) answers a Result<T>;
//   - an operation that writes into an output the caller passes (the forms of 0.2, kept because code
//     that holds its outputs in place relies on them) answers a std::error_code, empty on success.
// Where an input can fail several checks, the one reported is the first in the order that the
// function's comment lists its refusals in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include <tarkel/error.hpp>
#include <tarkel/export.hpp>

namespace tarkel {

// The answer to a question such as "is this signature valid?". True exactly when the answer is yes;
// error() is empty then, and the reason otherwise. Neither made from nor turned into a
// std::error_code implicitly, so code written for an empty-error-means-yes result does not compile.
class [[nodiscard]] Verdict {
 public:
  // No, for Errc::notVerified: a verdict that nothing has answered yet, as in a span for
  // ECDSAVerifyMany or SchnorrVerifyMany to fill, never reads as yes.
  Verdict() noexcept : reason_(Errc::notVerified) {}
  // Yes when reason is empty, else no for that reason.
  explicit Verdict(std::error_code reason) noexcept : reason_(reason) {}

  // Whether the answer is yes.
  explicit operator bool() const noexcept { return !reason_; }
  // Whether the answer is yes.
  [[nodiscard]] bool valid() const noexcept { return !reason_; }
  // Empty for yes; otherwise why not, with its message.
  [[nodiscard]] std::error_code error() const noexcept { return reason_; }

 private:
  std::error_code reason_;
};

// A value of T, or the reason there is none. True when it holds the value. Reading the value of an
// empty result throws FatalError, so a refused input is never used as if it had been accepted.
template <class T>
class [[nodiscard]] Result {
 public:
  // Holds value, moved in.
  Result(T&& value) noexcept(std::is_nothrow_move_constructible_v<T>) : value_(std::move(value)) {}
  // Holds a copy of value.
  Result(const T& value) noexcept(std::is_nothrow_copy_constructible_v<T>) : value_(value) {}
  // Holds no value, for reason, which must not be empty.
  Result(std::error_code reason) noexcept : reason_(reason) {}
  // Holds no value, for the tarkel code reason.
  Result(Errc reason) noexcept : reason_(reason) {}

  // Whether it holds the value.
  explicit operator bool() const noexcept { return value_.has_value(); }
  // Empty when it holds the value; otherwise why it does not.
  [[nodiscard]] std::error_code error() const noexcept { return reason_; }

  // The value; throws FatalError when there is none.
  [[nodiscard]] T& operator*() & { return checked(); }
  // The value; throws FatalError when there is none.
  [[nodiscard]] const T& operator*() const& { return checked(); }
  // The value, to be moved from; throws FatalError when there is none.
  [[nodiscard]] T&& operator*() && { return std::move(checked()); }
  // The value's members; throws FatalError when there is none.
  [[nodiscard]] T* operator->() { return &checked(); }
  // The value's members; throws FatalError when there is none.
  [[nodiscard]] const T* operator->() const { return &checked(); }

 private:
  T& checked() {
    if (!value_) throw FatalError("result holds no value");
    return *value_;
  }
  const T& checked() const {
    if (!value_) throw FatalError("result holds no value");
    return *value_;
  }

  std::optional<T> value_;
  std::error_code reason_;
};

// Borrows bytes as exactly N bytes, the checked run-time form of a fixed-length input; wrongLength for
// any other length. Nothing is copied: the span returned is bytes itself, and must not outlive it.
template <std::size_t N>
[[nodiscard]] Result<std::span<const std::uint8_t, N>> fixedBytes(std::span<const std::uint8_t> bytes,
                                                                  Errc wrongLength) noexcept {
  if (bytes.size() != N) return wrongLength;
  return bytes.first<N>();
}

// A buffer of bytes whose length its type fixes (std::array<std::uint8_t, N>, std::uint8_t[N],
// std::span<std::uint8_t, N>, const or not); a std::vector or a std::span of run-time length is not one.
template <class Bytes>
concept FixedLengthBytes = requires(Bytes& bytes) {
  std::span(bytes);
}
&&decltype(std::span(std::declval<Bytes&>()))::extent != std::dynamic_extent;

// A FixedLengthBytes buffer of fewer than N bytes. The functions that write a value of N bytes are
// deleted for such an output, so that a buffer too short for every value does not compile; one of
// run-time length is checked at run time. Code written for 0.2 that relies on the run-time refusal of a
// short fixed-length buffer compiles again with TARKEL_LEGACY_ARRAY_FORMS defined, for this release.
template <class Bytes, std::size_t N>
concept FixedBytesShorterThan = FixedLengthBytes<Bytes> &&
    (decltype(std::span(std::declval<Bytes&>()))::extent < N);

}  // namespace tarkel
