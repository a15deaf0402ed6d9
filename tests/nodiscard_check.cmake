# SPDX-License-Identifier: MIT
# Compiles SNIPPET and fails unless every line marked "// discarded" draws an unused-result warning.
# Arguments: CXX (compiler), SNIPPET, INCLUDE_SOURCE and INCLUDE_BUILD (the two include directories).
set(args -std=c++20 -fsyntax-only -Wunused-result -I${INCLUDE_SOURCE} -I${INCLUDE_SOURCE}/include -I${INCLUDE_BUILD})
execute_process(COMMAND ${CXX} ${args} ${SNIPPET} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the snippet does not compile:\n${err}")
endif()

file(STRINGS ${SNIPPET} lines)
set(number 0)
set(marked 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "// discarded$")
    math(EXPR marked "${marked} + 1")
    # clang reports an unused comparison under its own name, whatever the attribute.
    if(NOT err MATCHES ":${number}:[0-9]+: warning: [^\n]*(nodiscard|comparison result unused)")
      message(SEND_ERROR "no nodiscard warning on line ${number}: ${line}")
    endif()
  endif()
endforeach()
if(marked EQUAL 0)
  message(FATAL_ERROR "no line of ${SNIPPET} is marked")
endif()
