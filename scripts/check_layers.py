#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the includes of tarkel/, include/tarkel/ and include/tarkel.h against the layer table of CONTRIBUTING.md.

Every file of those two directories must be in exactly one layer, and each of its #include <tarkel/...>
lines must name a header of its own layer or of a layer its row allows (and, for a header marked "up
to" a layer, come from no higher one). Exits 1 and names file, line and both layers on a breach.

--control copies the sources to a scratch directory, plants faults one at a time, and passes only when
the check passes on the unchanged copy and fails, naming the plant, on each planted one.
"""

import argparse
import fnmatch
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
MAP_FILE = "CONTRIBUTING.md"
SOURCE_DIRS = ("tarkel", "include/tarkel")
SOURCE_FILES = ("include/tarkel.h",)  # the C interface's header, beside the C++ ones
INCLUDE = re.compile(r"^\s*#\s*include\s*<(tarkel/[^>]+|tarkel\.h)>")
TICKED = re.compile(r"`([^`]+)`")


class MapError(Exception):
    pass


class Entry:
    """One name of a layer's row: a stem of tarkel/ or a path pattern, with its "up to" limit."""

    def __init__(self, layer, name, limit, generated):
        self.layer, self.name, self.limit, self.generated = layer, name, limit, generated

    def matches(self, rel):
        if "/" in self.name:
            return fnmatch.fnmatchcase(rel, self.name)
        directory, _, base = rel.rpartition("/")
        return directory == "tarkel" and fnmatch.fnmatchcase(base.split(".")[0], self.name)


class Layer:
    def __init__(self, index, name, allowed):
        self.index, self.name, self.allowed = index, name, allowed


def read_map(root):
    """The layers bottom up and their entries, from the table under "## Layers"."""
    lines = (root / MAP_FILE).read_text(encoding="utf-8").splitlines()
    try:
        start = lines.index("## Layers")
    except ValueError:
        raise MapError(f"{MAP_FILE}: no '## Layers' section")
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if line.startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
    if len(rows) < 3 or rows[0] != ["layer", "files", "may include"]:
        raise MapError(f"{MAP_FILE}: the layer table needs the columns layer | files | may include")
    layers, entries = {}, []
    for cells in rows[2:]:
        if len(cells) != 3:
            raise MapError(f"{MAP_FILE}: a row of the layer table has {len(cells)} cells: {cells}")
        names = TICKED.findall(cells[0])
        if len(names) != 1 or names[0] in layers:
            raise MapError(f"{MAP_FILE}: a row names no new layer: {cells[0]}")
        layer = Layer(len(layers), names[0], set(TICKED.findall(cells[2])))
        for other in layer.allowed:
            if other not in layers:
                raise MapError(f"{MAP_FILE}: layer {layer.name} may include '{other}', which is no lower layer")
        layers[layer.name] = layer
        for item in cells[1].split(","):
            match = re.fullmatch(r"\s*`([^`]+)`(.*)", item)
            if not match:
                raise MapError(f"{MAP_FILE}: layer {layer.name}: cannot read the file entry '{item.strip()}'")
            limit = re.search(r"up to `([^`]+)`", match.group(2))
            entries.append(Entry(layer, match.group(1), limit.group(1) if limit else None,
                                 "generated" in match.group(2)))
    for entry in entries:
        if entry.limit is not None and entry.limit not in layers:
            raise MapError(f"{MAP_FILE}: {entry.name} is up to '{entry.limit}', which is no layer")
    return layers, entries


def sources(root):
    found = [p.relative_to(root).as_posix() for d in SOURCE_DIRS if (root / d).is_dir()
             for p in (root / d).iterdir() if p.is_file()]
    return sorted(found + [f for f in SOURCE_FILES if (root / f).is_file()])


def entry_of(rel, entries, problems):
    found = [e for e in entries if e.matches(rel)]
    if not found:
        problems.append(f"{rel}: in no layer of {MAP_FILE}")
        return None
    if len({e.layer.name for e in found}) > 1:
        problems.append(f"{rel}: in more than one layer: {', '.join(sorted({e.layer.name for e in found}))}")
        return None
    return found[0]


def header_entry(include, root, entries):
    """The entry of <include>: the C header, a public header, an internal one, or one generated at
    configure time."""
    if include in SOURCE_FILES or f"include/{include}" in SOURCE_FILES:
        rel = f"include/{include}"
        return next((e for e in entries if e.matches(rel)), None) if (root / rel).is_file() else None
    name = include.removeprefix("tarkel/")
    for directory in ("include/tarkel", "tarkel"):
        if (root / directory / name).is_file():
            return next((e for e in entries if e.matches(f"{directory}/{name}")), None)
    stem = name.split(".")[0]
    return next((e for e in entries if e.generated and e.name == stem), None)


def check(root):
    """The breaches of the map in the tree at root, one line each."""
    layers, entries = read_map(root)
    problems = []
    files = sources(root)
    for entry in entries:
        if entry.generated:
            if not (root / "cmake" / f"{entry.name}.hpp.in").is_file():
                problems.append(f"{MAP_FILE}: {entry.name} is generated from no cmake/{entry.name}.hpp.in")
        elif "*" not in entry.name and not any(entry.matches(f) for f in files):
            problems.append(f"{MAP_FILE}: layer {entry.layer.name} names {entry.name}, which is no file")
    for rel in files:
        own = entry_of(rel, entries, problems)
        if own is None:
            continue
        text = (root / rel).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            where = f"{rel}:{number}: <{match.group(1)}>"
            target = header_entry(match.group(1), root, entries)
            if target is None:
                problems.append(f"{where} is no header of the tree in a layer")
                continue
            s, t = own.layer, target.layer
            if t.name != s.name and t.name not in s.allowed:
                side = "above" if t.index > s.index else "beside"
                problems.append(f"{where} is of layer {t.name}, {side} layer {s.name} of {rel}, which may not include it")
            elif target.limit is not None and s.index > layers[target.limit].index:
                problems.append(f"{where} of layer {t.name} is for layers up to {target.limit}, "
                                f"and {rel} is of layer {s.name}")
    return problems


# The control's plants: (what, file, text appended, whether the file is new, what the failure must name).
PLANTS = [
    ("an upper layer included by a lower file", "tarkel/uint128.hpp", "#include <tarkel/ecmult.hpp>", False,
     ["layer multiplications", "layer ground"]),
    ("an internal header included by a public one", "include/tarkel/wipe.hpp", "#include <tarkel/ct.hpp>",
     False, ["layer ground", "layer interface"]),
    ("the formulas included by a protocol", "tarkel/schnorr.cpp", "#include <tarkel/group_formulas.hpp>", False,
     ["up to multiplications", "layer protocols"]),
    ("a file in no layer", "tarkel/stray.cpp", "#include <tarkel/field.hpp>", True, ["in no layer"]),
    ("an internal header included by the C interface's", "include/tarkel.h", "#include <tarkel/ct.hpp>", False,
     ["layer ground", "layer interface"]),
]


def run_check(root):
    result = subprocess.run([sys.executable, str(pathlib.Path(__file__).resolve()), "--root", str(root)],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def copy_tree(source, target):
    shutil.copy2(source / MAP_FILE, target / MAP_FILE)
    for directory in (*SOURCE_DIRS, "cmake"):
        shutil.copytree(source / directory, target / directory)
    for name in SOURCE_FILES:
        if (source / name).is_file():
            shutil.copy2(source / name, target / name)


def control(root):
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tarkel-layers-") as scratch:
        clean = pathlib.Path(scratch) / "clean"
        clean.mkdir()
        copy_tree(root, clean)
        code, output = run_check(clean)
        if code != 0:
            print(f"control: the unchanged copy fails the check (exit {code}):\n{output}")
            return 1
        print("control: the unchanged copy passes")
        for index, (what, rel, text, new, names) in enumerate(PLANTS):
            tree = pathlib.Path(scratch) / f"plant{index}"
            tree.mkdir()
            copy_tree(root, tree)
            path = tree / rel
            before = "" if new else path.read_text(encoding="utf-8")
            if before and not before.endswith("\n"):
                before += "\n"
            path.write_text(before + text + "\n", encoding="utf-8")
            line = before.count("\n") + 1
            code, output = run_check(tree)
            expected = names + ([] if new else [f"{rel}:{line}:"])
            missing = [n for n in expected if n not in output]
            if code == 1 and not missing:
                print(f"control: {what} ({rel}:{line}) is caught:\n  {output.strip()}")
            else:
                failures += 1
                print(f"control: {what} ({rel}:{line}) is NOT caught as planted (exit {code}, missing {missing}):\n{output}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=ROOT, help="the tree to check (default: this one)")
    parser.add_argument("--control", action="store_true", help="plant faults into a copy and expect failures")
    args = parser.parse_args()
    if args.control:
        return control(args.root)
    try:
        problems = check(args.root)
    except MapError as error:
        print(error)
        return 1
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"layer map: {len(sources(args.root))} files in their layers, every include allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
