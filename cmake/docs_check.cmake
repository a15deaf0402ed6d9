# SPDX-License-Identifier: MIT
# Checks the fenced blocks of the Markdown file DOC against what they show; run with -P. MODE is one of
#   example      DOC shows EXAMPLE as it stands (less its licence line) as one of its ```cpp blocks;
#   snippets     DOC has a ```cpp block, and each stands in EXAMPLE (a file, or any .cpp file of a
#                directory) as it is (indentation aside), so that every snippet on the page compiles
#                and runs;
#   transcripts  DOC has a transcript, and each `$ ` line of its ```console blocks, run by sh in one
#                scratch directory WORK with the tool's directory TOOL_DIR first on the PATH and the
#                test keys of KEYS copied in, exits 0 and prints (on both streams) exactly the lines
#                that follow it. A transcript shows a failing status by ending its command with
#                `; echo "exit $?"`.

cmake_minimum_required(VERSION 3.25)

# Calls the function `callback` with the text of each block of DOC fenced as ```lang, in order, from
# its first line to the closing fence; `label` names such a block in errors. The callback keeps its
# state in the variables named after it, set with PARENT_SCOPE; they come back to the caller.
function(foreach_fenced_block lang label callback)
  file(READ ${DOC} doc)
  set(fence "```${lang}\n")
  string(LENGTH "${fence}" fenceLength)
  while(TRUE)
    string(FIND "${doc}" "${fence}" begin)
    if(begin EQUAL -1)
      break()
    endif()
    math(EXPR begin "${begin} + ${fenceLength}")
    string(SUBSTRING "${doc}" ${begin} -1 doc)
    string(FIND "${doc}" "```" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${DOC}: a ${label} block is not closed")
    endif()
    string(SUBSTRING "${doc}" 0 ${end} block)
    string(SUBSTRING "${doc}" ${end} -1 doc)
    cmake_language(CALL ${callback} "${block}")
  endwhile()
  return(PROPAGATE ${ARGN})
endfunction()

# ---- example -----------------------------------------------------------------------------------------

function(match_example block)
  if(block STREQUAL example)
    set(found TRUE PARENT_SCOPE)
  endif()
endfunction()

# ---- snippets ----------------------------------------------------------------------------------------

function(match_snippet block)
  string(REGEX REPLACE "\n[ ]+" "\n" flat "\n${block}")
  string(FIND "${example}" "${flat}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DOC} shows code that ${EXAMPLE} does not hold:\n${block}")
  endif()
  math(EXPR found "${found} + 1")
  set(found ${found} PARENT_SCOPE)
endfunction()

# ---- transcripts -------------------------------------------------------------------------------------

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

# Replays the commands of one console block, line by line without making a list of them: the commands
# hold semicolons.
function(replay_transcript block)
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
  set(commands ${commands} PARENT_SCOPE)
endfunction()

# ---- the check ---------------------------------------------------------------------------------------

if(MODE STREQUAL "example")
  file(READ ${EXAMPLE} example)
  string(REGEX REPLACE "^// SPDX-License-Identifier: [^\n]*\n" "" example "${example}")
  set(found FALSE)
  foreach_fenced_block(cpp "C++" match_example found)
  if(NOT found)
    message(FATAL_ERROR "${DOC} does not show ${EXAMPLE} as it stands")
  endif()
elseif(MODE STREQUAL "snippets")
  # EXAMPLE may be a directory: the snippets may then come from any of its programs.
  if(IS_DIRECTORY ${EXAMPLE})
    file(GLOB sources ${EXAMPLE}/*.cpp)
    set(example "")
    foreach(source IN LISTS sources)
      file(READ ${source} text)
      string(APPEND example "${text}\n")
    endforeach()
  else()
    file(READ ${EXAMPLE} example)
  endif()
  string(REGEX REPLACE "\n[ ]+" "\n" example "${example}")
  set(found 0)
  foreach_fenced_block(cpp "C++" match_snippet found)
  if(found EQUAL 0)
    message(FATAL_ERROR "${DOC} shows no C++ block")
  endif()
elseif(MODE STREQUAL "transcripts")
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(GLOB keys ${KEYS}/*.pem)
  file(COPY ${keys} DESTINATION ${WORK})
  set(ENV{PATH} "${TOOL_DIR}:$ENV{PATH}")
  set(ENV{LC_ALL} C)
  set(commands 0)
  foreach_fenced_block(console "console" replay_transcript commands)
  if(commands EQUAL 0)
    message(FATAL_ERROR "${DOC} shows no transcript")
  endif()
  message(STATUS "${commands} commands replayed")
else()
  message(FATAL_ERROR "MODE must be example, snippets or transcripts, not `${MODE}`")
endif()
