#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the browser checks: serves the repository on 127.0.0.1 (a free port, only for this run), loads
index.html (the package by its name through an import map, in the page and in a module worker),
relative.html (by a relative URL) and, where esbuild is installed, bundled.html (bundled.mjs and the
package bundled for the browser) in headless chromium, and reads "N passed, M failed" from each
dumped page. Exits 77 (skipped) when chromium is not installed, unless TARKEL_BROWSER_REQUIRED=1
(as CI sets it), under which a missing chromium or esbuild fails the test.

chromium dumps the page once it has loaded, and a page's load does not wait for the work of its module
scripts; so each page holds its load with an image at /held, which this server answers only once the
page has written its result and posted to /reported.

    run.py [chromium]"""
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

SKIPPED = 77
HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
CHECKS = 6  # in checks.mjs
PAGES = {"index.html": 2 * CHECKS, "relative.html": CHECKS, "bundled.html": CHECKS}  # index.html: and in a worker
BUNDLE_URL = "/js/tests/browser/bundle.mjs"
HOLD_SECONDS = 60  # how long a page that never reports (it failed to load) is held
reported = threading.Event()


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".mjs": "text/javascript"}
    bundle: Path | None = None  # served at BUNDLE_URL, beside the pages, so its relative URLs hold

    def translate_path(self, path: str) -> str:
        if path == BUNDLE_URL and self.bundle:
            return str(self.bundle)
        return super().translate_path(path)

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


def dump(chromium: str, url: str, profile: str) -> tuple[str, str]:
    """The page's DOM once it has loaded, and what chromium wrote to stderr."""
    command = [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--disable-extensions", "--disable-background-networking", f"--user-data-dir={profile}",
               "--dump-dom", url]
    done = subprocess.run(command, capture_output=True, text=True, timeout=2 * HOLD_SECONDS, check=False)
    return done.stdout, done.stderr


def bundle(esbuild: str, out: Path) -> bool:
    """Bundles bundled.mjs, finding the package by its name in a node_modules of the scratch folder."""
    modules = out.parent / "node_modules"
    modules.mkdir()
    (modules / "tarkel").symlink_to(ROOT / "js")
    command = [esbuild, "--bundle", "--platform=browser", "--format=esm", "--target=es2022", "--log-level=warning",
               f"--outfile={out}", str(HERE / "bundled.mjs")]
    done = subprocess.run(command, env={"NODE_PATH": str(modules)}, check=False)
    return done.returncode == 0


def main() -> int:
    required = os.environ.get("TARKEL_BROWSER_REQUIRED") == "1"
    chromium = sys.argv[1] if len(sys.argv) > 1 else shutil.which("chromium")
    if not chromium or not Path(chromium).exists():
        print("chromium is not installed: " + ("failed" if required else "skipped"))
        return 1 if required else SKIPPED
    if not (ROOT / "js/dist/tarkel_wasm.mjs").exists():
        print("js/dist/tarkel_wasm.mjs is not built", file=sys.stderr)
        return 1
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=ROOT))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    failed = False
    try:
        with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as scratch:
            esbuild = shutil.which("esbuild")
            pages = dict(PAGES)
            if not esbuild:
                print("bundled.html: esbuild is not installed: not run")
                failed = required
                del pages["bundled.html"]
            elif bundle(esbuild, Path(scratch) / "bundle.mjs"):
                Handler.bundle = Path(scratch) / "bundle.mjs"
            else:
                print("bundled.html: esbuild failed")
                failed = True
                del pages["bundled.html"]
            for page, expected in pages.items():
                reported.clear()
                url = f"http://127.0.0.1:{server.server_port}/js/tests/browser/{page}"
                dom, errors = dump(chromium, url, profile)
                result = re.search(r'<p id="result">([^<]*)</p>', dom)
                failures = re.search(r'<pre id="failures">([^<]*)</pre>', dom)
                line = result.group(1) if result else "no page"
                print(f"{page}: {line}")
                if failures and failures.group(1).strip():
                    print(failures.group(1).strip())
                if not result:
                    print(errors[-2000:])
                failed |= line != f"{expected} passed, 0 failed"
    finally:
        server.shutdown()
        server.server_close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
