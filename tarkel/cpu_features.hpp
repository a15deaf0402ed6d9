// SPDX-License-Identifier: MIT
#pragma once
// The processor features that choose an arithmetic path. The choice is made once, before main, and is
// read-only afterwards: no data ever steers it, and no lazily initialized state is shared.

// The 4x64 field (tarkel/field_4x64.hpp) is compiled only for x86-64 and only without the build
// switch TARKEL_PORTABLE_FIELD, which leaves the library without any inline assembly.
#if defined(__x86_64__) && !defined(TARKEL_PORTABLE_FIELD)
#define TARKEL_HAVE_FIELD_4X64 1
#else
#define TARKEL_HAVE_FIELD_4X64 0
#endif

namespace tarkel {

// The environment setting that forces the portable field path, read once at start-up.
inline constexpr const char* portableFieldSetting = "TARKEL_PORTABLE_FIELD";

// Returns whether the processor executes mulx (BMI2) and adcx/adox (ADX), as cpuid reports; false
// off x86-64. Runs cpuid on every call, which costs far more than a field product: for start-up and
// tests only.
[[nodiscard]] bool cpuHasMulxAdx() noexcept;

// Returns whether the 4x64 field should serve, given whether the processor has its instructions and
// the value of the environment setting (null when unset): any value but "" and "0" forces the
// portable path. Pure.
[[nodiscard]] bool field4x64Wanted(bool processorHasIt, const char* setting) noexcept;

#if TARKEL_HAVE_FIELD_4X64
// field4x64Wanted(cpuHasMulxAdx(), the environment setting), fixed during static initialization. Read
// before that (from another static initializer) it is still zero, the portable path, which is always
// correct.
extern const bool field4x64Selected;
#else
inline constexpr bool field4x64Selected = false;
#endif

}  // namespace tarkel
