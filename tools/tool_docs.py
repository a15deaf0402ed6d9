#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The tool's documents, made by the tool from its table of commands: the manual page tools/tarkel.1
# (tarkel --help-man), docs/tool.md (--help-markdown) and the README's synopsis (--help-synopsis, the
# sh block after its marker line). --write rewrites them; --check (a test) fails with a diff when a
# committed one differs from what the table gives.
# Usage: tool_docs.py (--write | --check) TOOL
import difflib
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MARKER = "<!-- The synopsis below is `tarkel --help-synopsis`, made from the tool's table of commands. -->\n\n```sh\n"


def made(tool, option):
    return subprocess.run([tool, option], check=True, capture_output=True, text=True).stdout


def readme_with(text, synopsis):
    begin = text.index(MARKER) + len(MARKER)
    end = text.index("```\n", begin)
    return text[:begin] + synopsis + text[end:]


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("--write", "--check"):
        sys.exit("usage: tool_docs.py (--write | --check) TOOL")
    write, tool = sys.argv[1] == "--write", sys.argv[2]
    readme = ROOT / "README.md"
    wanted = {
        ROOT / "tools" / "tarkel.1": made(tool, "--help-man"),
        ROOT / "docs" / "tool.md": made(tool, "--help-markdown"),
        readme: readme_with(readme.read_text(), made(tool, "--help-synopsis")),
    }
    differ = False
    for path, text in wanted.items():
        committed = path.read_text()
        if committed == text:
            continue
        if write:
            path.write_text(text)
            print(f"wrote {path.relative_to(ROOT)}")
            continue
        differ = True
        sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), text.splitlines(True),
                                                   str(path.relative_to(ROOT)), "made from the table"))
    if differ:
        print("the files above differ from what the tool's table gives: run tools/tool_docs.py --write TOOL")
    sys.exit(1 if differ else 0)


main()
