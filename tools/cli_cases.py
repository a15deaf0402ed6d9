#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Runs the tool's cases, a file of data (tools/cases.txt): each case gives the arguments, the input
# and the exit status, standard output and standard error expected of one run. Every failing case is
# reported, and the exit status is 1 when any fails.
#
# The file, line by line (blank lines and lines starting with '#' are skipped):
#   let NAME = VALUE        a value; VALUE may be FUNCTION(ARG, ...) of FUNCTIONS below
#   append NAME = VALUE     VALUE added to the end of the value NAME (empty before the first)
#   file NAME = VALUE       a file of the work directory, holding VALUE
#   rows PATH               the lines up to "end" once for each row of the CSV file PATH, its cells the
#                           values named by its header (lower case, '_' for blanks and punctuation)
#   when VALUE ~ REGEX: DIRECTIVE   the directive only where VALUE matches REGEX
#   case NAME               a case, whose lines follow, indented:
#     args: ARGUMENTS       the tool's arguments, split as a shell splits them
#     stdin: VALUE          standard input (empty without it); "stdin-file: PATH" reads a file;
#                           "stdin: closed" runs the tool with standard input closed
#     limit: KIB            the run's address space in KiB (ulimit -v)
#     status: N             the exit status
#     stdout: VALUE         standard output, exactly ("stdout-match: REGEX" for a pattern)
#     stderr: REGEX         standard error matches REGEX; without it, standard error is empty
#     stdout-not: VALUE     standard output is anything but VALUE
#     stdout-file: NAME     standard output is written to the file NAME of the work directory
#     capture: NAME         standard output, its final newline taken off, becomes the value NAME
#     when: VALUE ~ REGEX   the case only where VALUE matches REGEX
#     proc: FILE ~ REGEX    while the tool waits for its standard input, /proc/PID/FILE matches REGEX
#     file-match: NAME REGEX  after the run, the file NAME matches REGEX
#     file-mode: NAME MODE  after the run, the file NAME has the octal permissions MODE
# In a VALUE, ${NAME} is a value (TOOL, WORK, KEYS, DATA and VERSION, from $TARKEL_VERSION, are given) and \n, \r, \t, \\ and \xHH
# stand for their bytes. Values are text of bytes 0 to 255.
# With --no-limits (a sanitizer's build, whose shadow memory needs more address space than any limit
# leaves), the cases of a limit are skipped; --limits, the default, runs them.
# Usage: cli_cases.py TOOL CASES WORK KEYS DATA [--limits | --no-limits]
import csv
import hashlib
import os
import re
import resource
import shlex
import shutil
import subprocess
import sys
import time


def compressed(key):
    """The compressed encoding of an uncompressed key in hexadecimal."""
    return ("03" if int(key[-1], 16) % 2 else "02") + key[2:66]


def der(compact):
    """The DER encoding of r || s in hexadecimal."""
    body = ""
    for half in (compact[:64], compact[64:]):
        value = half.lstrip("0") or "0"
        value = value.zfill(len(value) + len(value) % 2)
        if int(value[0], 16) >= 8:
            value = "00" + value
        body += "02%02x%s" % (len(value) // 2, value)
    return "30%02x%s" % (len(body) // 2, body)


FUNCTIONS = {
    "compressed": compressed,
    "der": der,
    "xonly": lambda key: key[2:66],
    "upper": str.upper,
    "lower": str.lower,
    "repeat": lambda text, count: text * int(count),
    "substr": lambda text, begin, length: text[int(begin):int(begin) + int(length)],
    "hex": lambda text: text.encode("latin-1").hex(),
    "unhex": lambda text: bytes.fromhex(text).decode("latin-1"),
    "sha256": lambda text: hashlib.sha256(text.encode("latin-1")).hexdigest(),
    "read": lambda path: open(path, "rb").read().decode("latin-1"),
    "replace": lambda text, old, new: text.replace(old, new),
    "flip_last": lambda text: text[:-1] + ("6" if text[-1] == "7" else "7"),
}


class Cases:
    def __init__(self, tool, work, keys, data):
        self.values = {"TOOL": tool, "WORK": work, "KEYS": keys, "DATA": data,
                       "VERSION": os.environ.get("TARKEL_VERSION", "")}
        self.work = work
        self.tool = tool
        self.failures = 0
        self.count = 0
        self.skipped = 0
        self.noLimits = False

    def expand(self, text):
        def value(match):
            name = match.group(1)
            if name not in self.values:
                raise KeyError("no value " + name)
            return self.values[name]

        text = re.sub(r"\$\{(\w+)\}", value, text)
        return re.sub(r"\\(x[0-9a-fA-F]{2}|.)", lambda m: unescape(m.group(1)), text)

    def evaluate(self, text):
        call = re.fullmatch(r"(\w+)\((.*)\)", text)
        if call and call.group(1) in FUNCTIONS:
            arguments = [self.expand(a.strip()) for a in call.group(2).split(",")]
            return FUNCTIONS[call.group(1)](*arguments)
        return self.expand(text)

    def run(self, name, fields):
        if "limit" in fields and self.noLimits:
            self.skipped += 1
            return
        self.count += 1
        arguments = shlex.split(self.expand(fields.get("args", "")))
        stdin = subprocess.PIPE
        data = b""
        closed = False
        if "stdin-file" in fields:
            try:
                stdin = open(self.expand(fields["stdin-file"]), "rb")
            except OSError as error:
                self.failures += 1
                print("FAILED %s: %s" % (name, error))
                return
        elif fields.get("stdin") == "closed":
            closed = True
        else:
            data = self.evaluate(fields.get("stdin", "")).encode("latin-1")
        limit = int(fields["limit"]) * 1024 if "limit" in fields else None

        def prepare():
            if closed:
                os.close(0)
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        process = subprocess.Popen([self.tool] + arguments, stdin=None if closed else stdin,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.work,
                                   preexec_fn=prepare)
        problems = []
        if "proc" in fields:
            problems += self.check_proc(process, fields["proc"])
        out, err = process.communicate(None if closed or stdin is not subprocess.PIPE else data)
        out, err = out.decode("latin-1"), err.decode("latin-1")
        if str(process.returncode) != fields.get("status", "0"):
            problems.append("exit status %s, want %s" % (process.returncode, fields.get("status", "0")))
        if "stdout" in fields and out != self.evaluate(fields["stdout"]):
            problems.append("stdout:\n%r\n  want:\n%r" % (out, self.evaluate(fields["stdout"])))
        if "stdout-match" in fields and not re.search(self.expand(fields["stdout-match"]), out, re.S):
            problems.append("stdout:\n%r\n  want to match: %s" % (out, fields["stdout-match"]))
        if "stderr" in fields:
            if not re.search(self.expand(fields["stderr"]), err, re.S):
                problems.append("stderr:\n%r\n  want to match: %s" % (err, self.expand(fields["stderr"])))
        elif err:
            problems.append("unexpected stderr:\n" + err)
        if "stdout-not" in fields and out == self.evaluate(fields["stdout-not"]):
            problems.append("stdout is what it must not be: %r" % out)
        if "stdout-file" in fields:
            with open(os.path.join(self.work, self.expand(fields["stdout-file"])), "wb") as f:
                f.write(out.encode("latin-1"))
        if "file-match" in fields:
            path, _, pattern = self.expand(fields["file-match"]).partition(" ")
            try:
                with open(os.path.join(self.work, path), "rb") as f:
                    text = f.read().decode("latin-1")
            except OSError as error:
                text = None
                problems.append(str(error))
            if text is not None and not re.search(pattern, text, re.S):
                problems.append("%s holds:\n%r\n  want to match: %s" % (path, text, pattern))
        if "file-mode" in fields:
            path, _, mode = self.expand(fields["file-mode"]).partition(" ")
            try:
                have = "%o" % (os.stat(os.path.join(self.work, path)).st_mode & 0o777)
            except OSError as error:
                have = str(error)
            if have != mode:
                problems.append("%s has the mode %s, want %s" % (path, have, mode))
        if "capture" in fields:
            self.values[self.expand(fields["capture"])] = out[:-1] if out.endswith("\n") else out
        if problems:
            self.failures += 1
            print("FAILED %s (%s):\n  %s" % (name, shlex.join(arguments)[:300], "\n  ".join(problems)))


    @staticmethod
    def check_proc(process, check):
        """Problems of /proc/PID/FILE against REGEX while the process runs (it waits for its input)."""
        name, _, pattern = check.partition(" ~ ")
        text = ""
        for _ in range(200):
            try:
                with open("/proc/%d/%s" % (process.pid, name)) as f:
                    text = f.read()
            except OSError:
                text = ""
            if re.search(pattern, text, re.M):
                return []
            time.sleep(0.01)
        return ["/proc/PID/%s:\n%s  want to match: %s" % (name, text, pattern)]


def unescape(code):
    if code.startswith("x") and len(code) == 3:
        return chr(int(code[1:], 16))
    return {"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(code, "\\" + code)


def read_rows(path):
    """The rows of a CSV file as values named by its header, in lower case with '_' for other characters."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    names = [re.sub(r"\W", "_", name.strip().lower()) for name in rows[0]]
    return [dict(zip(names, row)) for row in rows[1:] if row]


def holds(cases, condition):
    value, _, pattern = condition.partition(" ~ ")
    return re.search(pattern, cases.expand(value)) is not None


def process(cases, lines, where):
    """Runs the directives of lines, (number, text) each."""
    name, fields = None, {}
    at = 0
    while at < len(lines):
        number, line = lines[at]
        at += 1
        if line.startswith("  ") and name is not None:
            key, _, value = line.strip().partition(":")
            fields[key] = value[1:] if value.startswith(" ") else value
            continue
        if name is not None:
            if "when" not in fields or holds(cases, fields["when"]):
                cases.run(cases.expand(name), fields)
            name, fields = None, {}
        if not line.strip() or line.startswith("#"):
            continue
        condition = re.fullmatch(r"when (.*?): (.*)", line)
        if condition:
            if not holds(cases, condition.group(1)):
                continue
            line = condition.group(2)
        word, _, rest = line.partition(" ")
        if word == "case":
            name = rest
        elif word in ("let", "append", "file"):
            key, _, value = rest.partition(" = ")
            if word == "let":
                cases.values[key] = cases.evaluate(value)
            elif word == "append":
                cases.values[key] = cases.values.get(key, "") + cases.evaluate(value)
            else:
                with open(os.path.join(cases.work, cases.expand(key)), "wb") as f:
                    f.write(cases.evaluate(value).encode("latin-1"))
        elif word == "rows":
            end = at
            while end < len(lines) and lines[end][1] != "end":
                end += 1
            block = lines[at:end]
            for row in read_rows(cases.expand(rest)):
                cases.values.update(row)
                process(cases, block, where)
            at = end + 1
        else:
            sys.exit("%s:%d: neither let, append, file, rows nor case: %s" % (where, number, line))
    if name is not None and ("when" not in fields or holds(cases, fields["when"])):
        cases.run(cases.expand(name), fields)


def main():
    if len(sys.argv) not in (6, 7) or (len(sys.argv) == 7 and sys.argv[6] not in ("--limits", "--no-limits")):
        sys.exit("usage: cli_cases.py TOOL CASES WORK KEYS DATA [--limits | --no-limits]")
    tool, path, work, keys, data = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cases = Cases(os.path.abspath(tool), os.path.abspath(work), os.path.abspath(keys), os.path.abspath(data))
    cases.noLimits = sys.argv[6:] == ["--no-limits"]
    with open(path, encoding="utf-8") as f:
        lines = [(number, line.rstrip("\n")) for number, line in enumerate(f, 1)]
    process(cases, lines, path)
    skipped = ", %d of a limit skipped" % cases.skipped if cases.skipped else ""
    print("%d cases, %d failed%s" % (cases.count, cases.failures, skipped))
    sys.exit(1 if cases.failures else 0)


main()
