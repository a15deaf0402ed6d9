# SPDX-License-Identifier: MIT
# tarkel_program_path(<target> <variable>) sets <variable> to the path by which a test that starts the
# program <target> itself (a script, or a program through popen) runs it: the program, or in a build for
# another processor (CMAKE_CROSSCOMPILING_EMULATOR set), a shell script of the program's name in
# ${TARKEL_EMULATED_DIR} that runs it through the emulator. ctest puts the emulator before the commands
# that it starts itself; such a script serves every other way in.
# Included by each directory that uses it, so that the variable is set there.
set(TARKEL_EMULATED_DIR ${PROJECT_BINARY_DIR}/emulated)

function(tarkel_program_path target variable)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator "'${word}' ")
  endforeach()
  set(script ${PROJECT_BINARY_DIR}/emulated/$<TARGET_FILE_NAME:${target}>)
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${variable} ${script} PARENT_SCOPE)
endfunction()
