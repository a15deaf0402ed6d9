// SPDX-License-Identifier: MIT
#pragma once
// The maps of ElligatorSwift behind <tarkel/ellswift.hpp>, on field elements, for the tests.

#include <tarkel/field.hpp>
#include <tarkel/group.hpp>

namespace tarkel::ellswift {

// Sets r to a point whose x is XSwiftEC(u, t), u and t of any magnitude (their values mod p); its y is
// either root. Variable time.
void decode(GroupElementAffine& r, const FieldElement& u, const FieldElement& t) noexcept;

// Sets t to XSwiftECInv(x, u, branch) and returns true, or returns false (the standard's None) and leaves
// t unchanged; branch is 0 to 7, x and u of any magnitude, t canonical. Variable time.
bool inverse(FieldElement& t, const FieldElement& x, const FieldElement& u, unsigned branch) noexcept;

}  // namespace tarkel::ellswift
