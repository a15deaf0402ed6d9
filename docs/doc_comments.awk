# SPDX-License-Identifier: MIT
# Doxygen input filter for the headers, which use plain // comments. The comment under #pragma once
# documents the file; a whole-line comment documents what follows it; a comment after a member's ; or ,
# documents that member. A comment at namespace level that a blank line follows is a note on the group
# of declarations after it (up to the next blank line): it documents nothing itself and is added to the
# documentation of each of them. Each code of enum class Errc is documented by its message, read from
# the library's table of codes (awk -v errors=<tarkel/error_internal.hpp>). The licence line, NOLINT
# and clang-format markers are no documentation. Line numbers are kept.

BEGIN {
  if (errors != "") {
    while ((getline line < errors) > 0) table = table " " line
    close(errors)
    # A row is {Errc::name, "message", std::errc::condition}.
    while (match(table, /\{Errc::[A-Za-z0-9_]+, "[^"]*"/)) {
      row = substr(table, RSTART + 7, RLENGTH - 8)
      table = substr(table, RSTART + RLENGTH)
      split(row, parts, /, "/)
      message[parts[1]] = parts[2]
    }
  }
}

# Line with the note added as a paragraph of its own, after a full stop.
function with_note(line) {
  if (note == "") return line
  if (line !~ /[.!?]$/) line = line "."
  return line " <p>" note
}

function flush(next_line,    i) {
  if (count == 0) return
  if (next_line ~ /^[ \t]*$/ && at_namespace_level) {
    for (i = 1; i <= count; ++i) print lines[i]
    note = texts[1]
    for (i = 2; i <= count; ++i) note = note " " texts[i]
    in_group = 0
  } else {
    for (i = 1; i <= count; ++i) {
      sub(/\/\//, "///", lines[i])
      if (i == count) lines[i] = with_note(lines[i])
      print lines[i]
    }
  }
  count = 0
}

/^\/\/ SPDX-License-Identifier:/ { print ""; next }
NR <= 2 && /^#pragma once/ { print "/// @file"; state = "file"; next }
state == "file" {
  if (/^\/\/( |$)/) { sub(/^\/\//, "///"); print; next }
  state = "body"
}

/^[ \t]*\/\/( |$)/ && !/NOLINT|clang-format/ {
  if (count == 0) at_namespace_level = /^\/\//
  lines[++count] = $0
  text = $0
  sub(/^[ \t]*\/\/ ?/, "", text)
  texts[count] = text
  next
}

{ flush($0) }
/^enum class Errc / { in_errc = 1 }
in_errc && /^};/ { in_errc = 0 }
# A code without a message is a reference doxygen cannot resolve, so the docs target fails on it.
in_errc && /^  [A-Za-z0-9_]+( = [0-9]+)?,/ {
  name = $1
  sub(/,.*/, "", name)
  sub(/ *\/\/.*/, "")
  if (name in message) print $0 "  ///< \"" message[name] "\""
  else print $0 "  ///< @ref no_message_in_the_table_of_codes"
  next
}
/^[ \t]*$/ { if (in_group) note = ""; print; next }
/^}/ { note = "" }
/[;,][ \t]+\/\/ / && !/NOLINT|clang-format/ {
  sub(/[ \t]\/\/ /, " ///< ")
  $0 = with_note($0)
}
{ in_group = 1; print }
END { flush("") }
