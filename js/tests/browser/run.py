#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the browser checks: serves the repository on 127.0.0.1 (a free port, only for this run), loads
index.html (the package by its name through an import map, in the page and in a module worker) and
relative.html (by a relative URL) in headless chromium, and reads "N passed, M failed" from each
dumped page. Exits 77 (skipped) when chromium is not installed.

chromium dumps the page once it has loaded, and a page's load does not wait for the work of its module
scripts; so each page holds its load with an image at /held, which this server answers only once the
page has written its result and posted to /reported.

    run.py [chromium]"""
import functools
import http.server
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

SKIPPED = 77
ROOT = Path(__file__).resolve().parents[3]
PAGES = {"index.html": 12, "relative.html": 6}  # the checks each page runs


HOLD_SECONDS = 90
reported = threading.Event()


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".mjs": "text/javascript"}

    def do_GET(self) -> None:
        if self.path == "/held":
            reported.wait(HOLD_SECONDS)
            self.empty_answer()
        else:
            super().do_GET()

    def do_POST(self) -> None:
        if self.path == "/reported":
            reported.set()
        self.empty_answer()

    def empty_answer(self) -> None:
        self.send_response(204)
        self.end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


def dump(chromium: str, url: str, profile: str) -> str:
    command = [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--disable-extensions", "--disable-background-networking", f"--user-data-dir={profile}",
               "--dump-dom", url]
    return subprocess.run(command, capture_output=True, text=True, timeout=120, check=False).stdout


def main() -> int:
    chromium = sys.argv[1] if len(sys.argv) > 1 else shutil.which("chromium")
    if not chromium or not Path(chromium).exists():
        print("chromium is not installed: skipped")
        return SKIPPED
    if not (ROOT / "js/dist/tarkel_wasm.mjs").exists():
        print("js/dist/tarkel_wasm.mjs is not built", file=sys.stderr)
        return 1
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=ROOT))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    failed = False
    try:
        with tempfile.TemporaryDirectory() as profile:
            for page, expected in PAGES.items():
                reported.clear()
                url = f"http://127.0.0.1:{server.server_port}/js/tests/browser/{page}"
                dom = dump(chromium, url, profile)
                result = re.search(r'<p id="result">([^<]*)</p>', dom)
                failures = re.search(r'<pre id="failures">([^<]*)</pre>', dom)
                line = result.group(1) if result else "no result in the page"
                print(f"{page}: {line}")
                if failures and failures.group(1).strip():
                    print(failures.group(1).strip())
                failed |= line != f"{expected} passed, 0 failed"
    finally:
        server.shutdown()
        server.server_close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
