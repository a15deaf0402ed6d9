// SPDX-License-Identifier: MIT
#pragma once
// Whether this processor runs the 4x64 field: as cpuid says, or as the kernel says under valgrind,
// whose cpuid hides ADX although it runs the instructions.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include <tarkel/cpu_features.hpp>

namespace tarkel::test {

// The flags line of /proc/cpuinfo as a set of words, or empty when there is none.
inline std::vector<std::string> cpuinfoFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::vector<std::string> flags;
    for (std::string w; words >> w;) flags.push_back(w);
    return flags;
  }
  return {};
}

inline bool kernelReportsMulxAdx() {
  const auto flags = cpuinfoFlags();
  const auto has = [&](const char* f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };
  return has("bmi2") && has("adx");
}

inline bool runningOnValgrind() {
#if __has_include(<valgrind/valgrind.h>)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// Whether the 4x64 field is built and this processor runs it.
inline bool field4x64Runs() { return TARKEL_HAVE_FIELD_4X64 && (cpuHasMulxAdx() || kernelReportsMulxAdx()); }

}  // namespace tarkel::test
