// SPDX-License-Identifier: MIT
// The tool's documents from the table of commands; see docs.hpp. Each command's help is its whole
// description: the manual and docs/tool.md set it out as it is, and its "Usage:" lines are the
// synopsis.

#include "docs.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.hpp"

namespace tarkel::cli {
namespace {

constexpr std::size_t width = 80;
constexpr std::size_t summaryColumn = 18;

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The "Usage:" lines of a help text, with their continuations, the "Usage: " taken off the first.
std::vector<std::string_view> usageLines(std::string_view help) {
  std::vector<std::string_view> lines;
  for (const std::string_view line : linesOf(help)) {
    if (line.empty()) break;
    lines.push_back(line.starts_with("Usage: ") ? line.substr(7)
                                                : line.substr(std::min<std::size_t>(7, line.size())));
  }
  return lines;
}

// The help without its "Usage:" lines and the blank line after them.
std::string_view description(std::string_view help) {
  const std::size_t end = help.find("\n\n");
  return end == std::string_view::npos ? std::string_view{} : help.substr(end + 2);
}

// Words of text filled into lines of width, each after indent blanks (the first after the name).
void printFilled(std::FILE* out, std::string_view text, std::size_t indent, std::size_t column) {
  while (!text.empty()) {
    const std::size_t room = width - 3 - indent;
    std::size_t cut = text.size();
    if (cut > room) {
      cut = text.rfind(' ', room);
      // A standard's number stays with its name.
      while (cut != std::string_view::npos && cut >= 3 && text.substr(cut - 3, 3) == "BIP") {
        cut = text.rfind(' ', cut - 1);
      }
      if (cut == std::string_view::npos) cut = room;
    }
    std::fprintf(out, "%*s%.*s\n", static_cast<int>(indent - column), "", static_cast<int>(cut), text.data());
    text.remove_prefix(std::min(cut + 1, text.size()));
    column = 0;
  }
}

// Text for troff: backslashes and minus signs escaped, and no line taken for a request.
std::string troff(std::string_view line) {
  std::string escaped;
  if (line.starts_with(".") || line.starts_with("'")) escaped = "\\&";
  for (const char c : line) {
    if (c == '\\') {
      escaped += "\\e";
    } else if (c == '-') {
      escaped += "\\-";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void printPreformatted(std::FILE* out, std::string_view text) {
  std::fputs(".nf\n", out);
  for (const std::string_view line : linesOf(text)) {
    if (line.empty()) {
      std::fputs(".sp\n", out);
    } else {
      std::fprintf(out, "%s\n", troff(line).c_str());
    }
  }
  std::fputs(".fi\n", out);
}

// The first paragraph of the main help after its usage line: what the tool is for.
std::string_view mainPurpose() {
  const std::string_view head(mainHelpHead);
  const std::size_t begin = head.find("\n\n") + 2;
  return head.substr(begin, head.find("\n\n", begin) - begin);
}

std::string joined(std::string_view paragraph) {
  std::string text(paragraph);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

void printMainHelp(std::FILE* out) {
  std::fputs(mainHelpHead, out);
  std::fputs("Commands:\n", out);
  for (const CommandInfo& c : commandTable) {
    const std::string name(c.name);
    if (name.size() + 2 < summaryColumn) {
      std::fprintf(out, "  %-*s", static_cast<int>(summaryColumn - 2), name.c_str());
      printFilled(out, c.summary, summaryColumn, summaryColumn);
    } else {
      std::fprintf(out, "  %s\n", name.c_str());
      printFilled(out, c.summary, summaryColumn, 0);
    }
  }
  std::fputs(mainHelpTail, out);
}

void printManPage(std::FILE* out) {
  std::fputs(
      ".\\\" SPDX-License-Identifier: MIT\n"
      ".\\\" Made by `tarkel --help-man` from the tool's table of commands: do not edit.\n"
      ".TH TARKEL 1 \"\" \"tarkel\" \"User Commands\"\n"
      ".SH NAME\n",
      out);
  // The purpose as the name line has it: lower case first, no full stop.
  std::string purpose = joined(mainPurpose());
  if (!purpose.empty() && purpose.back() == '.') purpose.pop_back();
  if (!purpose.empty()) purpose[0] = static_cast<char>(purpose[0] - 'A' + 'a');
  std::fprintf(out, "tarkel \\- %s\n", troff(purpose).c_str());
  std::fputs(".SH SYNOPSIS\n.nh\n", out);
  bool first = true;
  for (const CommandInfo& c : commandTable) {
    for (const std::string_view line : usageLines(c.help)) {
      if (!first) std::fputs(".br\n", out);
      first = false;
      // The command in bold, the rest as its help writes it.
      const std::string command = "tarkel " + std::string(c.name);
      if (line.starts_with(command)) {
        std::fprintf(out, ".B %s\n", command.c_str());
        const std::string_view rest = line.substr(command.size());
        if (!rest.empty()) std::fprintf(out, "%s\n", troff(rest.substr(1)).c_str());
      } else {
        std::fprintf(out, "\\ \\ \\ \\ %s\n", troff(line.substr(line.find_first_not_of(' '))).c_str());
      }
    }
  }
  std::fputs(".hy\n.SH DESCRIPTION\n", out);
  const std::string_view tail(mainHelpTail);
  printPreformatted(out, std::string(mainHelpHead).substr(std::string_view(mainHelpHead).find("\n\n") + 2));
  std::fputs(".SH COMMANDS\n", out);
  for (const CommandInfo& c : commandTable) {
    std::fprintf(out, ".TP\n.B %s\n%s\n.RS\n", std::string(c.name).c_str(), troff(c.summary).c_str());
    printPreformatted(out, description(c.help));
    std::fputs(".RE\n", out);
  }
  // Each option with the commands that take it; the commands' help says what it does for each.
  std::fputs(".SH OPTIONS\n", out);
  for (const OptionInfo& o : optionTable) {
    std::string takers;
    for (const CommandInfo& c : commandTable) {
      if ((c.options & o.bit) == 0) continue;
      takers += takers.empty() ? "" : ", ";
      takers += c.name;
    }
    const std::string value = o.value == nullptr ? "" : "Its value is " + std::string(o.value) + ". ";
    std::fprintf(out, ".TP\n.B %s\n%sTaken by %s.\n", troff(o.name).c_str(), troff(value).c_str(),
                 takers.c_str());
  }
  std::fputs(".SH NOTES\n", out);
  printPreformatted(out, tail.substr(1));
  std::fputs(".SH SEE ALSO\n.BR openssl (1)\n", out);
}

void printMarkdown(std::FILE* out) {
  std::fputs(
      "# The command-line tool {#tool}\n\n"
      "<!-- Made by `tarkel --help-markdown` from the tool's table of commands: do not edit. -->\n\n",
      out);
  std::fprintf(out, "`tarkel`, built and installed with the library: %s\n\n", joined(mainPurpose()).c_str());
  std::fputs("```text\n", out);
  printMainHelp(out);
  std::fputs("```\n", out);
  for (const CommandInfo& c : commandTable) {
    std::fprintf(out, "\n## tarkel %s\n\n%s.\n\n```text\n%s```\n", std::string(c.name).c_str(), c.summary,
                 c.help);
  }
}

void printSynopsis(std::FILE* out) {
  for (const CommandInfo& c : commandTable) {
    for (const std::string_view line : usageLines(c.help)) {
      std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
  }
}

}  // namespace tarkel::cli
