# SPDX-License-Identifier: MIT
# Doxygen input filter for the headers, which use plain // comments: the comment under #pragma once
# documents the file, whole-line comments document what follows, and a comment after a member's ; or ,
# documents that member. The licence line is no documentation. Line numbers are kept.
/^\/\/ SPDX-License-Identifier:/ { print ""; next }
NR <= 2 && /^#pragma once/ { print "/// @file"; state = "file"; next }
state == "file" {
  if (/^\/\/( |$)/) { sub(/^\/\//, "///"); print; next }
  state = "body"
}
/NOLINT/ { print; next }
/^[ \t]*\/\/( |$)/ { sub(/\/\//, "///"); print; next }
/[;,][ \t]+\/\/ / { sub(/[ \t]\/\/ /, " ///< "); print; next }
{ print }
