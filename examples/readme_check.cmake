# Fails unless README contains usage.cpp verbatim as a fenced C++ block.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show examples/usage.cpp as it stands")
endif()
