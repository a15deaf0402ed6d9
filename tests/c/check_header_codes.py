#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that the statuses of <tarkel.h> are the codes of tarkel::Errc: each TARKEL_ERR_* has the
value of the code of the same name (in include/tarkel/error.hpp's order, from 2) and, in its comment,
the message of tarkel/error_internal.hpp's table; and that no code is missing.

Usage: check_header_codes.py SOURCE_DIR
"""

import pathlib
import re
import sys


def upper(name):
    return re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", name).upper()


def main():
    root = pathlib.Path(sys.argv[1])
    enum = (root / "include/tarkel/error.hpp").read_text()
    enum = enum[enum.index("enum class Errc {"):]
    enum = enum[enum.index("{") + 1:enum.index("};")]
    names = [n.split("=")[0].strip() for line in enum.splitlines() for n in line.split("//")[0].split(",")
             if n.strip()]
    table = re.sub(r'"\s*\n\s*"', "", (root / "tarkel/error_internal.hpp").read_text())
    messages = dict(re.findall(r'\{Errc::(\w+), "([^"]*)"', table))
    header = (root / "include/tarkel.h").read_text()
    found = re.findall(r'TARKEL_ERR_(\w+) =\s*(\d+),?\s*/\* "([^"]*)" \*/', header)
    statuses = {name: (int(value), message) for name, value, message in found}
    problems = []
    for value, name in enumerate(names, 2):
        got = statuses.pop(upper(name), None)
        if got != (value, messages.get(name)):
            problems.append(f"TARKEL_ERR_{upper(name)}: {got} in <tarkel.h>, "
                            f"Errc::{name} is {value}, {messages.get(name)!r}")
    problems += [f"TARKEL_ERR_{name}: no code of Errc" for name in statuses]
    for problem in problems:
        print(problem)
    print(f"{len(names)} statuses of <tarkel.h> checked against Errc: {len(problems)} differ")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
