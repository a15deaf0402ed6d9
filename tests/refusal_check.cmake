# SPDX-License-Identifier: MIT
# A compiler without 128-bit integers (a 32-bit target) is refused at configure time with one clear
# message, before any source is compiled.
# Arguments: CXX (that compiler), SOURCE (the source tree), WORK (a scratch build directory).
set(expected "tarkel needs a 64-bit processor with 128-bit integer support")
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -DCMAKE_CXX_COMPILER=${CXX} -DTARKEL_LIBRARY_ONLY=ON
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the configure with ${CXX} succeeded:\n${out}${err}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${err}")
if(NOT flat MATCHES "${expected}")
  message(FATAL_ERROR "the configure with ${CXX} failed without saying \"${expected}\":\n${err}")
endif()
message(STATUS "${CXX} refused: ${expected}")
