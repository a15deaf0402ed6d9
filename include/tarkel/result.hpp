// SPDX-License-Identifier: MIT
#pragma once
// The answers of the functions that check something (Verdict) and of the factories that make a value
// only when the input allows (Result). Both read the right way round: true means yes, and the reason
// for a no stays available with its message.

#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include <tarkel/error.hpp>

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

}  // namespace tarkel
