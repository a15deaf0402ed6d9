# SPDX-License-Identifier: MIT
# Doxygen input filter for <tarkel.h>, which uses plain C comments: the comment after the licence line
# documents the file, a comment that starts a line documents what follows it, a comment after a
# declaration, member or #define documents it, and a "/* ---- name ---- */" heading documents nothing.
# The file's comment gains a line (its @file); the others keep their lines.

/^\/\* SPDX-License-Identifier/ { print; next }
/^[[:space:]]*\/\* ----/ { print; next }
!file_done && /^\/\* / { sub(/^\/\* /, "/** @file tarkel.h\n * "); file_done = 1; print; next }
/^[[:space:]]*\/\* / { sub(/\/\* /, "/** "); print; next }
/[^[:space:]].*[[:space:]]\/\* .*\*\/[[:space:]]*$/ { sub(/[[:space:]]\/\* /, " /**< "); print; next }
{ print }
