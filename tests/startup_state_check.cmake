# SPDX-License-Identifier: MIT
# Fails when the library holds a function-local static initialized on first use: state that would be
# written after start-up, from whichever thread calls first. Such a static calls __cxa_guard_acquire.
# Arguments: NM (the nm tool), LIBRARY (the built library).
execute_process(COMMAND ${NM} -A ${LIBRARY} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}:\n${err}")
endif()
if(NOT out MATCHES "ECPubkeyCreate")
  message(FATAL_ERROR "${LIBRARY} does not define ECPubkeyCreate: not the library")
endif()
string(REGEX MATCHALL "[^\n]*U __cxa_guard_acquire[^\n]*" guarded "${out}")
if(guarded)
  string(REPLACE ";" "\n" guarded "${guarded}")
  message(FATAL_ERROR "initialized on first use:\n${guarded}")
endif()
