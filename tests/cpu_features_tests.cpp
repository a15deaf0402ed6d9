// SPDX-License-Identifier: MIT
// The processor feature check that chooses the 4x64 field, against the kernel's flags, and the
// environment setting that keeps the portable field. ctest also runs these with the setting in the
// environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <tarkel/cpu_features.hpp>

#include "support/processor.hpp"

namespace tarkel {
namespace {

using test::cpuinfoFlags;
using test::kernelReportsMulxAdx;
using test::runningOnValgrind;

TEST(CpuFeatures, ProbeAgreesWithTheKernel) {
#if !defined(__x86_64__)
  // Nothing to find off x86-64, whatever /proc/cpuinfo says (under qemu-user it is the host's).
  EXPECT_FALSE(cpuHasMulxAdx());
  return;
#endif
  if (cpuinfoFlags().empty()) GTEST_SKIP() << "no flags in /proc/cpuinfo to compare with";
  if (runningOnValgrind()) GTEST_SKIP() << "valgrind answers cpuid with its own features";
  EXPECT_EQ(cpuHasMulxAdx(), kernelReportsMulxAdx());
}

TEST(CpuFeatures, EnvironmentSettingForcesThePortablePath) {
  struct Case {
    const char* setting;
    bool processor;
    bool want;
  };
  const Case cases[] = {{nullptr, true, true},   {"", true, true},     {"0", true, true},
                        {"1", true, false},      {"yes", true, false}, {"00", true, false},
                        {nullptr, false, false}, {"0", false, false},  {"1", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(field4x64Wanted(c.processor, c.setting), c.want)
        << "processor " << c.processor << ", setting " << (c.setting ? c.setting : "(unset)");
  }
}

// Also run by ctest with the setting in the environment, where it must come out portable.
TEST(CpuFeatures, StartUpChoiceFollowsProcessorAndSetting) {
#if TARKEL_HAVE_FIELD_4X64
  EXPECT_EQ(field4x64Selected, field4x64Wanted(cpuHasMulxAdx(), std::getenv(portableFieldSetting)));
#else
  EXPECT_FALSE(field4x64Selected) << "a portable build never selects the 4x64 field";
#endif
  const char* setting = std::getenv(portableFieldSetting);
  if (setting != nullptr && std::string(setting) == "1") {
    EXPECT_FALSE(field4x64Selected);
  }
}

// The lanes: off when either setting is on, or without the processor's IFMA; the settings read as the
// portable one is.
TEST(CpuFeatures, LanesWantedOnlyWithIfmaAndNeitherSetting) {
  struct Case {
    bool processor;
    const char* noIfma;
    const char* portable;
    bool want;
  };
  const Case cases[] = {{true, nullptr, nullptr, true}, {true, "", "0", true},
                        {true, "1", nullptr, false},    {true, nullptr, "1", false},
                        {true, "yes", "", false},       {false, nullptr, nullptr, false},
                        {false, "0", "0", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(fieldIfmaWanted(c.processor, c.noIfma, c.portable), c.want)
        << "processor " << c.processor << ", " << (c.noIfma ? c.noIfma : "(unset)") << ", "
        << (c.portable ? c.portable : "(unset)");
  }
}

// Also run by ctest with either setting in the environment, where the lanes must be off.
TEST(CpuFeatures, LanesChosenAtStartUpByProcessorAndSettings) {
#if TARKEL_HAVE_FIELD_IFMA
  EXPECT_EQ(fieldIfmaSelected,
            fieldIfmaWanted(cpuHasIfma(), std::getenv(noIfmaSetting), std::getenv(portableFieldSetting)));
#else
  EXPECT_FALSE(fieldIfmaSelected) << "a build without the lanes never selects them";
#endif
  for (const char* name : {noIfmaSetting, portableFieldSetting}) {
    const char* setting = std::getenv(name);
    if (setting != nullptr && std::string(setting) == "1") {
      EXPECT_FALSE(fieldIfmaSelected) << name;
    }
  }
}

}  // namespace
}  // namespace tarkel
