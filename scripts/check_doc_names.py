#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that docs/usage.md names every public name: each type, function, constant, concept and
macro that a header of include/tarkel/ declares at namespace scope, and the version macros. A name
counts when it stands in the page between backticks, alone or qualified (`SecretKey::fromBytes`).

  scripts/check_doc_names.py            fails, listing them, when names are missing from the page
  scripts/check_doc_names.py --index    prints the names by header, as the page's index lists them
  scripts/check_doc_names.py --control  shows that a name taken out of the page is caught
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
HEADERS = ROOT / "include" / "tarkel"
PAGE = ROOT / "docs" / "usage.md"
KEYWORDS = {"operator", "requires", "noexcept", "return", "if", "for", "static_cast", "sizeof", "decltype",
            "alignas", "namespace", "template", "delete", "default"}
DECLARATIONS = [
    re.compile(r"^(?:inline )?constexpr [\w:<>, ]+? (\w+)\s*(?:=|\{)"),
    re.compile(r"^(?:class|struct|enum class|enum|concept|using)\s+(?:\[\[\w+\]\]\s+)?(?:TARKEL_EXPORT\s+)?(\w+)\b(?!;)"),
    re.compile(r"^#define (\w+)"),
]
FUNCTION = re.compile(r"(?<![:\w])(\w+)\(")


def public_names():
    """The names of each header, in the order they are declared."""
    names = {}
    for header in sorted(HEADERS.glob("*.hpp")) + [ROOT / "cmake" / "version.hpp.in"]:
        found = []
        depth = 0  # braces opened since namespace tarkel: names at depth 0 only
        inside = False
        for line in header.read_text().splitlines():
            code = line.split("//")[0]
            if line.startswith("namespace tarkel {"):
                inside, depth = True, 0
                continue
            if line.startswith("#define"):
                found += [m.group(1) for m in [DECLARATIONS[2].match(line)] if m]
                continue
            if inside and depth == 0 and code and not code[0].isspace() and not code.startswith(("}", "#", "requires")):
                m = DECLARATIONS[0].match(code) or DECLARATIONS[1].match(code)
                forward = m is not None and code.rstrip().endswith(";") and "=" not in code
                if forward:
                    pass
                elif m:
                    found.append(m.group(1))
                elif "(" in code:
                    for f in FUNCTION.finditer(code):
                        if f.group(1) not in KEYWORDS and not f.group(1).startswith("std"):
                            found.append(f.group(1))
                            break
            depth += code.count("{") - code.count("}")
            if line.startswith("}  // namespace tarkel"):
                inside = False
        unique = []
        for n in found:
            if n not in unique and not n.startswith("_"):
                unique.append(n)
        name = "version.hpp" if header.suffix == ".in" else header.name
        names[name] = unique
    return names


def missing(page_text, names):
    prose = re.sub(r"```.*?```", "", page_text, flags=re.S)
    quoted = set(re.findall(r"`([^`\n]+)`", prose))
    words = set()
    for q in quoted:
        words.update(re.findall(r"\w+", q))
    return [(h, n) for h, ns in names.items() for n in ns if n not in words]


def main():
    names = public_names()
    if "--index" in sys.argv:
        for header, ns in names.items():
            print(f"- `<tarkel/{header}>`: " + ", ".join(f"`{n}`" for n in ns))
        return 0
    text = PAGE.read_text()
    if "--control" in sys.argv:
        header, name = next((h, ns[0]) for h, ns in names.items() if ns)
        stripped = re.sub(rf"\b{name}\b", "", text)
        if (header, name) not in missing(stripped, names):
            print(f"control: {name} taken out of the page was not caught")
            return 1
        print(f"control: {name} taken out of the page is caught")
        return 0
    absent = missing(text, names)
    for header, name in absent:
        print(f"docs/usage.md does not name {name} of <tarkel/{header}>")
    if absent:
        return 1
    print(f"docs/usage.md names all {sum(len(ns) for ns in names.values())} public names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
