# SPDX-License-Identifier: MIT
# Compiles each public header alone with -std=c++17, which must fail with the library's own message as
# its first error, so that an older standard is told what it lacks rather than shown pages of errors.
# Arguments: CXX (compiler), INCLUDE_SOURCE and INCLUDE_BUILD (the public and generated include
# directories).
cmake_minimum_required(VERSION 3.25)
file(GLOB headers RELATIVE ${INCLUDE_SOURCE} ${INCLUDE_SOURCE}/tarkel/*.hpp)
set(expected "tarkel needs C++20 (-std=c++20 or later)")
foreach(header IN LISTS headers)
  file(WRITE ${CMAKE_BINARY_DIR}/cxx17_probe.cpp "#include <${header}>\n")
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${INCLUDE_SOURCE} -I${INCLUDE_BUILD}
                          ${CMAKE_BINARY_DIR}/cxx17_probe.cpp
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  string(REGEX MATCH "error: [^\n]*" first "${err}")
  if(rc EQUAL 0)
    message(SEND_ERROR "<${header}> compiles with -std=c++17")
  elseif(NOT first STREQUAL "error: #error \"${expected}\"" AND NOT first STREQUAL "error: \"${expected}\"")
    message(SEND_ERROR "<${header}> under -std=c++17 fails first with: ${first}")
  endif()
endforeach()
