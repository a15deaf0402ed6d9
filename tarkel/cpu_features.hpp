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

// The 8-lane field in AVX-512 IFMA (tarkel/field_ifma.hpp) is compiled for x86-64 unless the build
// leaves it out (TARKEL_IFMA=OFF, which defines TARKEL_WITHOUT_IFMA) or builds the portable field.
#if defined(__x86_64__) && !defined(TARKEL_PORTABLE_FIELD) && !defined(TARKEL_WITHOUT_IFMA)
#define TARKEL_HAVE_FIELD_IFMA 1
#else
#define TARKEL_HAVE_FIELD_IFMA 0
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

// The environment setting that turns the 8-lane field off, read once at start-up; the portable field's
// setting turns it off too.
inline constexpr const char* noIfmaSetting = "TARKEL_NO_IFMA";

// Returns whether the processor executes AVX-512 F, VL and IFMA and the system saves the zmm and mask
// registers (xgetbv), as cpuid reports; false off x86-64. Runs cpuid: for start-up and tests only.
[[nodiscard]] bool cpuHasIfma() noexcept;

// Returns whether the 8-lane field should serve, given whether the processor has it and the values of
// noIfmaSetting and portableFieldSetting (null when unset): either on forces it off. Pure.
[[nodiscard]] bool fieldIfmaWanted(bool processorHasIt, const char* noIfma, const char* portable) noexcept;

#if TARKEL_HAVE_FIELD_IFMA
// fieldIfmaWanted(cpuHasIfma(), the two settings), fixed during static initialization; false before.
extern const bool fieldIfmaSelected;
#else
inline constexpr bool fieldIfmaSelected = false;
#endif

#if TARKEL_HAVE_FIELD_4X64
// field4x64Wanted(cpuHasMulxAdx(), the environment setting), fixed during static initialization. Read
// before that (from another static initializer) it is still zero, the portable path, which is always
// correct.
extern const bool field4x64Selected;
#else
inline constexpr bool field4x64Selected = false;
#endif

#ifdef TARKEL_VALGRIND_CT
// Only in the constant-time checker's copy of the library: valgrind's cpuid hides ADX, whose
// instructions memcheck runs all the same, so this setting (any value but "" and "0") selects the 4x64
// field whatever cpuid says. The checker sets it only where /proc/cpuinfo lists bmi2 and adx.
inline constexpr const char* ctcheckField4x64Setting = "TARKEL_CTCHECK_FIELD_4X64";
#endif

#if defined(__s390x__)
#ifdef __VX__
inline constexpr bool s390xVectorFacility = true;
#else
// Whether the processor has the vector facility (registers v0-v31), as the kernel reports it: the C
// library uses them there even in code built without them, and wipeStack clears them. Fixed during
// static initialization; read before that it is still false, and only f0-f7 are cleared.
extern const bool s390xVectorFacility;
#endif
#endif

// The field type that the multiplication engines run over: FieldElement, or FieldElement4x64.
enum class EngineField : unsigned char { fieldElement, field4x64 };

// The engines' field in this process: field4x64 exactly when field4x64Selected. One load.
inline EngineField engineField() noexcept {
  return field4x64Selected ? EngineField::field4x64 : EngineField::fieldElement;
}

}  // namespace tarkel
