# SPDX-License-Identifier: MIT
# Fails unless README contains usage.cpp verbatim as a fenced C++ block (less its licence line).
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(REGEX REPLACE "^// SPDX-License-Identifier: [^\n]*\n" "" example "${example}")
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show examples/usage.cpp as it stands")
endif()
