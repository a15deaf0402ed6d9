// SPDX-License-Identifier: MIT
#pragma once
// The fault hook of the fault campaign (faultcheck/), and the switch of its control. Only the library
// copy that faultcheck/ builds defines TARKEL_FAULT_HOOK; everywhere else TARKEL_FAULT compiles to
// nothing and the checks before release are always on.

#include <cstddef>
#include <cstdint>

namespace tarkel::fault {

// Whether the checks before release decide: false only in the campaign's control copy, which computes
// them as the library does but releases whatever the signing or multiplication made.
#ifdef TARKEL_FAULT_NO_CHECKS
inline constexpr bool checksDecide = false;
#else
inline constexpr bool checksDecide = true;
#endif

#ifdef TARKEL_FAULT_HOOK
// The campaign's plan: operations counted since the last reset, the count at which one bit of that
// operation's result flips (0: never), and which bit (bit % 64 of limb limb % the limb count).
struct Plan {
  std::uint64_t count = 0;
  std::uint64_t target = 0;
  unsigned limb = 0;
  unsigned bit = 0;
};
inline Plan plan;

// Counts one operation whose result is the limbs [words, words + count); flips the planned bit there
// when it is the planned one.
inline void hit(std::uint64_t* words, std::size_t count) noexcept {
  if (++plan.count == plan.target) words[plan.limb % count] ^= std::uint64_t{1} << (plan.bit % 64);
}
#define TARKEL_FAULT(limbs) ::tarkel::fault::hit((limbs).data(), (limbs).size())
#else
#define TARKEL_FAULT(limbs) static_cast<void>(0)
#endif

}  // namespace tarkel::fault
