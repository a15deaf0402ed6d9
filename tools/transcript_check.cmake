# SPDX-License-Identifier: MIT
# Replays the transcripts of DOC (its ```console blocks) and fails unless each `$ ` line, run by sh in
# one scratch directory with the tool first on the PATH, exits 0 and prints (on both streams) exactly
# the lines that follow it. A transcript shows a failing status by ending its command with
# `; echo "exit $?"`. The test keys are copied in first.
# Arguments: DOC, TOOL_DIR (the directory of the tool), KEYS (the test keys), WORK (a scratch directory).

cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB keys ${KEYS}/*.pem)
file(COPY ${keys} DESTINATION ${WORK})
set(ENV{PATH} "${TOOL_DIR}:$ENV{PATH}")
set(ENV{LC_ALL} C)

file(READ ${DOC} doc)
set(commands 0)

# Runs one command and compares its output; the expected lines are in the variable `expected`.
function(replay command)
  execute_process(COMMAND sh -c "{ ${command}\n} 2>&1" WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${DOC}: `${command}` exited with ${rc}; its output:\n${out}")
  elseif(NOT out STREQUAL expected)
    message(SEND_ERROR "${DOC}: `${command}` printed:\n${out}the transcript shows:\n${expected}")
  endif()
endfunction()

while(TRUE)
  string(FIND "${doc}" "```console\n" begin)
  if(begin EQUAL -1)
    break()
  endif()
  math(EXPR begin "${begin} + 11")
  string(SUBSTRING "${doc}" ${begin} -1 doc)
  string(FIND "${doc}" "```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${DOC}: a console block is not closed")
  endif()
  string(SUBSTRING "${doc}" 0 ${end} block)
  string(SUBSTRING "${doc}" ${end} -1 doc)

  # Line by line, without making a list of them: the commands hold semicolons.
  set(command "")
  set(expected "")
  while(NOT block STREQUAL "")
    string(FIND "${block}" "\n" newline)
    if(newline EQUAL -1)
      message(FATAL_ERROR "${DOC}: a console block does not end its last line")
    endif()
    string(SUBSTRING "${block}" 0 ${newline} line)
    math(EXPR newline "${newline} + 1")
    string(SUBSTRING "${block}" ${newline} -1 block)
    string(FIND "${line}" "$ " prompt)
    if(prompt EQUAL 0)
      if(NOT command STREQUAL "")
        replay("${command}")
      endif()
      string(SUBSTRING "${line}" 2 -1 command)
      set(expected "")
      math(EXPR commands "${commands} + 1")
    elseif(command STREQUAL "")
      message(FATAL_ERROR "${DOC}: a console block starts with output, not a `$ ` line: ${line}")
    else()
      string(APPEND expected "${line}\n")
    endif()
  endwhile()
  if(NOT command STREQUAL "")
    replay("${command}")
  endif()
endwhile()

if(commands EQUAL 0)
  message(FATAL_ERROR "${DOC} shows no transcript")
endif()
message(STATUS "${commands} commands replayed")
