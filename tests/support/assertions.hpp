// SPDX-License-Identifier: MIT
#pragma once
// GoogleTest predicates over tarkel's records: the same record bit for bit, the promises of the
// bookkeeping kept, and a fatal error with its message.

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

#include <tarkel/error.hpp>
#include <tarkel/field.hpp>
#include <tarkel/group.hpp>

#include "gmp_oracle.hpp"

namespace tarkel::test {

// Limbs and bookkeeping the same.
inline ::testing::AssertionResult identical(const FieldElement& got, const FieldElement& want) {
  if (got.n == want.n && got.magnitude == want.magnitude && got.normalized == want.normalized) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << describe(got) << "\nwant " << describe(want);
}

// Field by field, bookkeeping included.
inline ::testing::AssertionResult sameRecord(const GroupElementJacobian& got,
                                             const GroupElementJacobian& want) {
  if (identical(got.x, want.x) && identical(got.y, want.y) && identical(got.z, want.z) &&
      got.infinity == want.infinity) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got x " << describe(got.x) << "; y " << describe(got.y) << "; z " << describe(got.z)
         << "; infinity " << got.infinity << "\nwant x " << describe(want.x) << "; y " << describe(want.y)
         << "; z " << describe(want.z) << "; infinity " << want.infinity;
}

inline ::testing::AssertionResult sameRecord(const GroupElementAffine& got, const GroupElementAffine& want) {
  if (identical(got.x, want.x) && identical(got.y, want.y) && got.infinity == want.infinity) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got x " << describe(got.x) << "; y " << describe(got.y) << "; infinity " << got.infinity
         << "\nwant x " << describe(want.x) << "; y " << describe(want.y) << "; infinity " << want.infinity;
}

// The element keeps the promises of its bookkeeping (see brokenPromise).
inline ::testing::AssertionResult keepsPromises(const FieldElement& a) {
  const std::string broken = brokenPromise(a);
  if (broken.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << broken;
}

// Success when f raises tarkel::FatalError with exactly the given message.
template <class F>
::testing::AssertionResult raisesFatal(F&& f, std::string_view message) {
  try {
    f();
  } catch (const FatalError& e) {
    if (e.what() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << e.what() << "\", expected \"" << message << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "raised a non-fatal exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "raised nothing, expected \"" << message << "\"";
}

}  // namespace tarkel::test
