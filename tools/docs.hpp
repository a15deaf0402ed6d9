// SPDX-License-Identifier: MIT
// The tool's documents, made from the table of commands: its main help, its manual page (troff),
// docs/tool.md and the README's synopsis.
#pragma once

#include <cstdio>

namespace tarkel::cli {

void printMainHelp(std::FILE* out);
void printManPage(std::FILE* out);
void printMarkdown(std::FILE* out);
void printSynopsis(std::FILE* out);

}  // namespace tarkel::cli
