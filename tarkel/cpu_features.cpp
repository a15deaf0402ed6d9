// SPDX-License-Identifier: MIT
#include <tarkel/cpu_features.hpp>

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__s390x__) && !defined(__VX__)
#include <sys/auxv.h>
#endif

namespace tarkel {
namespace {

// Whether an environment setting is on: set to anything but "" and "0".
bool settingOn(const char* setting) noexcept {
  return setting != nullptr && setting[0] != '\0' && std::strcmp(setting, "0") != 0;
}

}  // namespace

bool cpuHasMulxAdx() noexcept {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;  // no leaf 7
  return (b & bit_BMI2) != 0 && (b & bit_ADX) != 0;
#else
  return false;
#endif
}

bool cpuHasIfma() noexcept {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  if ((b & bit_AVX512F) == 0 || (b & bit_AVX512IFMA) == 0 || (b & bit_AVX512VL) == 0) return false;
  // XCR0: the xmm, ymm, mask and both halves of the zmm state saved by the system.
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  constexpr unsigned zmmState = 0xE6;
  return (lo & zmmState) == zmmState;
#else
  return false;
#endif
}

bool fieldIfmaWanted(bool processorHasIt, const char* noIfma, const char* portable) noexcept {
  return processorHasIt && !settingOn(noIfma) && !settingOn(portable);
}

bool field4x64Wanted(bool processorHasIt, const char* setting) noexcept {
  return processorHasIt && !settingOn(setting);
}

#if TARKEL_HAVE_FIELD_IFMA
const bool fieldIfmaSelected =
    fieldIfmaWanted(cpuHasIfma(), std::getenv(noIfmaSetting), std::getenv(portableFieldSetting));
#endif

#if TARKEL_HAVE_FIELD_4X64
// A constant fixed at start-up rather than a function-local static: reading it is one load, with no
// guard to test on every call.
#ifdef TARKEL_VALGRIND_CT
const bool field4x64Selected = settingOn(std::getenv(ctcheckField4x64Setting)) ||
                               field4x64Wanted(cpuHasMulxAdx(), std::getenv(portableFieldSetting));
#else
const bool field4x64Selected = field4x64Wanted(cpuHasMulxAdx(), std::getenv(portableFieldSetting));
#endif
#endif

#if defined(__s390x__) && !defined(__VX__)
const bool s390xVectorFacility = (getauxval(AT_HWCAP) & HWCAP_S390_VX) != 0;
#endif

}  // namespace tarkel
