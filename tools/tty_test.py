# SPDX-License-Identifier: MIT
# The tool at a terminal: a secret typed for pubkey is not echoed, its public key is answered, and
# the terminal echoes again afterwards, whether the tool ends at the end of input or by a signal; a
# secret key written to the terminal comes with a warning, and so does a tweaked one, whose secret key
# and tweak are not echoed either.
# Usage: tty_test.py TOOL
import os
import pty
import select
import signal
import sys
import termios

TOOL = sys.argv[1]
SECRET = b"0000000000000000000000000000000000000000000000000000000000000003"
PUBKEY = b"02f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9"  # 3G, as OpenSSL derives it
PROMPT = b"not echoed"


def start(*args):
    pid, master = pty.fork()
    if pid == 0:
        os.execv(TOOL, [TOOL, *args])
    return pid, master


def read_until(master, wanted, seen=b""):
    while wanted not in seen:
        ready, _, _ = select.select([master], [], [], 20)
        if not ready:
            sys.exit(f"timed out waiting for {wanted!r}; the terminal showed {seen!r}")
        try:
            chunk = os.read(master, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            sys.exit(f"the terminal closed before {wanted!r}; it showed {seen!r}")
        seen += chunk
    return seen


def echoes(master):
    return termios.tcgetattr(master)[3] & termios.ECHO != 0


failures = []

# Typed secrets are not echoed; the answer is; the end of input restores the echo.
pid, master = start("pubkey")
seen = read_until(master, PROMPT)
if echoes(master):
    failures.append("echo is on while the secret is read")
os.write(master, SECRET + b"\n")
seen = read_until(master, PUBKEY, seen)
os.write(master, b"\x04")
_, status = os.waitpid(pid, 0)
try:
    seen += os.read(master, 4096)
except OSError:
    pass
if SECRET in seen:
    failures.append(f"the secret was echoed: {seen!r}")
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    failures.append(f"pubkey ended with status {status}")
if not echoes(master):
    failures.append("echo is still off after the end of input")
os.close(master)

# A signal ends the tool with the echo restored, and the tool dies of that signal.
pid, master = start("pubkey")
read_until(master, PROMPT)
os.kill(pid, signal.SIGTERM)
_, status = os.waitpid(pid, 0)
if not os.WIFSIGNALED(status) or os.WTERMSIG(status) != signal.SIGTERM:
    failures.append(f"after SIGTERM the status is {status}")
if not echoes(master):
    failures.append("echo is still off after SIGTERM")
os.close(master)

# keygen warns before it writes a secret key to the terminal.
pid, master = start("keygen", "--hex")
seen = read_until(master, b"warning")
_, status = os.waitpid(pid, 0)
try:
    seen += os.read(master, 4096)
except OSError:
    pass
lines = seen.split(b"\r\n")
if status != 0 or len(lines) < 2 or len(lines[1]) != 64:
    failures.append(f"keygen --hex at a terminal ended with status {status} and showed {seen!r}")

# tweak-add hides the secret key and the tweak typed at it, and warns as it writes their sum.
TWEAK = b"0000000000000000000000000000000000000000000000000000000000000002"
SUM = b"0000000000000000000000000000000000000000000000000000000000000005"
pid, master = start("tweak-add", "--hex")
seen = read_until(master, PROMPT)
os.write(master, SECRET + b" " + TWEAK + b"\n")
seen = read_until(master, SUM, seen)
os.write(master, b"\x04")
_, status = os.waitpid(pid, 0)
if status != 0 or SECRET in seen or TWEAK in seen or b"warning" not in seen:
    failures.append(f"tweak-add --hex at a terminal ended with status {status} and showed {seen!r}")
os.close(master)

for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
