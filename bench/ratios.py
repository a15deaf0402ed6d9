#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the peer benchmarks of tarkel_bench and prints tarkel's medians against every peer's.

    python3 bench/ratios.py [--bench build/release/tarkel_bench] [--repetitions 10] [--core 2]
    python3 bench/ratios.py --bench build/release/tarkel_bench --bench build/march-v3/tarkel_bench

Given two or more --bench, it times tarkel alone in each build and prints them side by side, each
against the first: every repetition runs every build once, in a random order, so that the builds share
the machine's changes as the peers do. The range after a ratio is the middle half of the ratios of
single repetitions.

A ratio below 1 means tarkel is faster. Times are CPU time per call, the median of the repetitions.
The run is pinned to one core, and the repetitions of all contenders are interleaved in a random order,
so that a change in the machine's load or clock during the run falls on every library alike instead of
on whichever ran at that moment. The peers are the libraries the report holds (BM_<operation>/<library>):
OpenSSL, Botan, Crypto++, libgcrypt, mbed TLS, then any other. "-" marks an operation a library does not
have, or one that failed (named after the table).
"""

import argparse
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys

OPERATIONS = [
    ("KeyFromSecret", "key from secret, compressed"),
    ("ParseCompressed", "parse compressed"),
    ("SerializeCompressed", "serialize compressed"),
    ("Double", "double a point"),
    ("AddAffine", "add, affine result"),
    ("ECDH", "ECDH shared secret"),
    ("Verify", "verify a signature on a digest"),
    ("MultiScalarMul", "na*A + ng*G"),
    ("Sign", "sign a digest"),
    ("SignCheck", "the check of signing before release, alone"),
    ("Recover", "recover the key of a signature"),
    ("PubkeyTweakAdd", "public key + t*G"),
    ("SchnorrSign", "BIP 340: sign from a key pair, checked"),
    ("SchnorrVerify", "BIP 340: verify"),
    ("SchnorrBatch64", "BIP 340: batch of 64, per signature"),
    ("SchnorrBatch1024", "BIP 340: batch of 1,024, per signature"),
    ("ECDSAVerifyMany64", "ECDSA: 64 verified at once, per signature"),
    ("SchnorrVerifyMany64", "BIP 340: 64 verified at once, per signature"),
    ("ECDHPoint", "ECDH, the shared point compressed"),
    ("ECDHHashed", "ECDH, SHA-256 of the shared point"),
    ("EllSwiftDecode", "BIP 324: decode an ElligatorSwift encoding"),
    ("EllSwiftCreate", "BIP 324: encode a key pair's public key"),
    ("EllSwiftECDH", "BIP 324: x-only ECDH over an encoding"),
    ("FieldSqrt", "field square root"),
    ("FieldInv", "field inversion, constant time"),
    ("FieldInvVar", "field inversion, variable time"),
    ("MusigKeyAgg2", "MuSig2: aggregate 2 keys"),
    ("MusigKeyAgg16", "MuSig2: aggregate 16 keys"),
    ("MusigKeyAgg256", "MuSig2: aggregate 256 keys"),
    ("MusigNonceGen", "MuSig2: nonce generation"),
    ("MusigPartialSign", "MuSig2: partial signing, checked"),
    ("MusigPartialVerify", "MuSig2: partial verification"),
    ("MusigPartialSigAgg16", "MuSig2: sum of 16 partial signatures"),
]
# Signatures per call of the batch operations: their times are shown and compared per signature.
PER_CALL = {"SchnorrBatch64": 64, "SchnorrBatch1024": 1024, "ECDSAVerifyMany64": 64, "SchnorrVerifyMany64": 64}
# How the known libraries are shown, in this order; any other peer follows under its own name.
NAMES = {
    "tarkel": "tarkel",
    "openssl": "OpenSSL",
    "botan": "Botan",
    "cryptopp": "Crypto++",
    "gcrypt": "libgcrypt",
    "mbedtls": "mbed TLS",
}
# (operation, peer, largest ratio tarkel/peer that meets the goal, name of the goal); a peer written
# "library/Operation" measures against that library's other operation, tarkel's own included.
GOALS = [
    ("KeyFromSecret", "botan", 0.12, "key from secret, at most 0.12x Botan"),
    ("KeyFromSecret", "botan", 0.10, "key from secret, at most 0.10x Botan (stretch)"),
    ("KeyFromSecret", "openssl", 0.05, "key from secret, at most 0.05x OpenSSL"),
    ("Sign", "openssl", 0.12, "checked signing, at most 0.12x OpenSSL"),
    ("Sign", "botan", 0.25, "checked signing, at most 0.25x Botan"),
    ("ECDH", "openssl", 0.10, "ECDH, at most 0.10x OpenSSL"),
    ("ECDH", "botan", 0.10, "ECDH, at most 0.10x Botan"),
    ("Verify", "botan", 0.20, "verify, at most 0.2x Botan"),
    ("Verify", "botan", 0.15, "verify, at most 0.15x Botan (stretch)"),
    ("Verify", "openssl", 0.12, "verify, at most 0.12x OpenSSL"),
    ("Recover", "tarkel/Verify", 1.2, "recovery, at most 1.2x tarkel's verification"),
    ("Recover", "botan", 0.15, "recovery, at most 0.15x Botan"),
    ("PubkeyTweakAdd", "openssl", 0.15, "public tweak addition, at most 0.15x OpenSSL's EC_POINT_mul"),
    ("KeyFromSecret", "openssl", 0.025, "key from secret, at most 0.025x OpenSSL"),
    ("KeyFromSecret", "botan", 0.06, "key from secret, at most 0.06x Botan"),
    ("Verify", "openssl", 0.07, "verify, at most 0.07x OpenSSL"),
    ("Verify", "botan", 0.09, "verify, at most 0.09x Botan"),
    ("ECDH", "openssl", 0.07, "ECDH, at most 0.07x OpenSSL"),
    ("ECDH", "botan", 0.04, "ECDH, at most 0.04x Botan"),
]
# tarkel against itself: (name of the goal, the ratio that must not exceed 1, as a function of tarkel's
# medians by operation).
OWN_GOALS = [
    ("Schnorr signing, at most 1.1x ECDSA signing plus its check before release (one verification)",
     lambda t: t["SchnorrSign"] / (1.1 * t["Sign"] + t["SchnorrVerify"])),
    ("checked ECDSA signing, at most 1.05x signing without its check plus one verification",
     lambda t: t["Sign"] / (1.05 * (t["Sign"] - t["SignCheck"] + t["Verify"]))),
    ("Schnorr verification, at most 1.05x ECDSA verification",
     lambda t: t["SchnorrVerify"] / (1.05 * t["Verify"])),
    ("batch of 1,024, per signature at most 0.35x one verification",
     lambda t: t["SchnorrBatch1024"] / (0.35 * t["SchnorrVerify"])),
    ("batch of 64, per signature at most 0.6x one verification",
     lambda t: t["SchnorrBatch64"] / (0.6 * t["SchnorrVerify"])),
    ("batch of 1,024, per signature at most 0.16x one verification",
     lambda t: t["SchnorrBatch1024"] / (0.16 * t["SchnorrVerify"])),
    ("batch of 64, per signature at most 0.35x one verification",
     lambda t: t["SchnorrBatch64"] / (0.35 * t["SchnorrVerify"])),
    ("64 ECDSA verified at once, per signature at most 0.35x one verification",
     lambda t: t["ECDSAVerifyMany64"] / (0.35 * t["Verify"])),
    ("64 BIP 340 verified at once, per signature at most 0.35x one verification",
     lambda t: t["SchnorrVerifyMany64"] / (0.35 * t["SchnorrVerify"])),
    ("ECDH's shared point, at most 1.03x the raw ECDH", lambda t: t["ECDHPoint"] / (1.03 * t["ECDH"])),
    ("ECDH's hashed point, at most 1.03x the raw ECDH", lambda t: t["ECDHHashed"] / (1.03 * t["ECDH"])),
    ("ElligatorSwift decoding, at most 1.1x one square root and one inversion",
     lambda t: t["EllSwiftDecode"] / (1.1 * (t["FieldSqrt"] + t["FieldInv"]))),
    ("a key pair's encoding, at most key derivation + 2 inversions + 2 square roots",
     lambda t: t["EllSwiftCreate"] / (t["KeyFromSecret"] + 2 * t["FieldInv"] + 2 * t["FieldSqrt"])),
    ("x-only ECDH over an encoding, at most 1.1x the raw ECDH plus one decoding",
     lambda t: t["EllSwiftECDH"] / (1.1 * (t["ECDH"] + t["EllSwiftDecode"]))),
    ("MuSig2 nonce generation, at most 2.2x key derivation",
     lambda t: t["MusigNonceGen"] / (2.2 * t["KeyFromSecret"])),
    # Schnorr signing without its check: signing less one verification.
    ("MuSig2 partial signing, at most 1.3x Schnorr signing without its check",
     lambda t: t["MusigPartialSign"] / (1.3 * (t["SchnorrSign"] - t["SchnorrVerify"]))),
    ("MuSig2 partial verification, at most 1.2x Schnorr verification",
     lambda t: t["MusigPartialVerify"] / (1.2 * t["SchnorrVerify"])),
    ("MuSig2 sum of 16 partial signatures, under 2 us", lambda t: t["MusigPartialSigAgg16"] / 2000.0),
]
# A build against the first of a side-by-side run (the one before a change): (name of the goal, the
# ratio that must not exceed 1, as a function of the build's medians and the first build's).
BUILD_GOALS = [
    ("key from secret, at most 0.85x the first build's", lambda t, f: t["KeyFromSecret"] / (0.85 * f["KeyFromSecret"])),
    ("signing without its check, at most 0.9x the first build's",
     lambda t, f: (t["Sign"] - t["SignCheck"]) / (0.9 * (f["Sign"] - f["SignCheck"]))),
]
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


# Not core 0, which takes most of the interrupts; always the same one, so that runs compare alike.
DEFAULT_CORE = 2


def run_bench(bench, repetitions, core, library="[^/]+"):
    pattern = "^BM_(" + "|".join(op for op, _ in OPERATIONS) + ")/" + library + "$"
    pin = [] if core < 0 else ["taskset", "-c", str(core)]
    if pin and shutil.which("taskset") is None:
        sys.exit("taskset (util-linux) is not installed; --core -1 runs unpinned")
    cmd = pin + [
        str(bench),
        "--benchmark_filter=" + pattern,
        "--benchmark_repetitions=%d" % repetitions,
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true",
        "--benchmark_format=json",
    ]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, check=False)
    if proc.returncode != 0:
        sys.exit("%s exited with status %d" % (bench, proc.returncode))
    return json.loads(proc.stdout)


def collect(report):
    """Returns ({(operation, library): median ns}, {(operation, library): error message}, [peers])."""
    medians, errors, libraries = {}, {}, set()
    operations = {op for op, _ in OPERATIONS}
    for b in report.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if not name.startswith("BM_") or "/" not in name:
            continue
        op, lib = name[3:].split("/", 1)
        if op not in operations:
            continue
        libraries.add(lib)
        if b.get("error_occurred"):
            errors[(op, lib)] = b.get("error_message", "error")
        elif b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            medians[(op, lib)] = b["cpu_time"] * TO_NS[b.get("time_unit", "ns")] / PER_CALL.get(op, 1)
    known = list(NAMES)
    peers = sorted(libraries - {"tarkel"}, key=lambda lib: (known.index(lib) if lib in known else len(known), lib))
    return medians, errors, peers


def fmt_time(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.2f %s" % (ns / scale, unit)
    return "%.1f ns" % ns


def fmt_ratio(a, b):
    return "-" if a is None or b is None else "%.3f" % (a / b)


def print_table(header, rows):
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths)))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


def median(values):
    v = sorted(values)
    return (v[(len(v) - 1) // 2] + v[len(v) // 2]) / 2


def quartiles(values):
    """The first and third quartiles, by linear interpolation between the closest ranks."""
    v = sorted(values)
    at = lambda q: v[int(q)] + (v[min(int(q) + 1, len(v) - 1)] - v[int(q)]) * (q - int(q))
    return at((len(v) - 1) * 0.25), at((len(v) - 1) * 0.75)


def build_names(benches):
    """Each build by its directory's name, or by the whole path where two names would be the same."""
    names = [b.resolve().parent.name for b in benches]
    return names if len(set(names)) == len(names) else [str(b) for b in benches]


def side_by_side(benches, repetitions, core):
    """Times tarkel in every build, one repetition of each per round in a random order; prints the
    builds' medians and each build's ratio to the first. Returns the exit status."""
    times = [{} for _ in benches]  # per build: {operation: [ns of each round]}
    errors = []
    context = None
    for _ in range(repetitions):
        order = list(range(len(benches)))
        random.shuffle(order)
        for i in order:
            report = run_bench(benches[i], 1, core, "tarkel")
            context = context or report.get("context", {})
            for b in report.get("benchmarks", []):
                op = b.get("run_name", b["name"])[3:].split("/", 1)[0]
                if b.get("error_occurred"):
                    errors.append("%s: BM_%s/tarkel failed: %s" % (benches[i], op, b.get("error_message", "error")))
                elif b.get("run_type", "iteration") == "iteration":
                    ns = b["cpu_time"] * TO_NS[b.get("time_unit", "ns")] / PER_CALL.get(op, 1)
                    times[i].setdefault(op, []).append(ns)

    names = build_names(benches)
    header = ["operation"] + names + ["%s/%s" % (n, names[0]) for n in names[1:]]
    rows = []
    for op, label in OPERATIONS:
        runs = [t.get(op) for t in times]
        meds = [None if r is None else median(r) for r in runs]
        row = [label] + [fmt_time(m) for m in meds]
        for r, m in zip(runs[1:], meds[1:]):
            if m is None or meds[0] is None:
                row.append("-")
                continue
            lo, hi = quartiles([x / y for x, y in zip(r, runs[0])])
            row.append("%s (%.3f-%.3f)" % (fmt_ratio(m, meds[0]), lo, hi))
        rows.append(row)
    print_table(header, rows)

    print()
    medians = [{op: median(r) for op, r in t.items()} for t in times]
    for name, build in zip(names[1:], medians[1:]):
        for goal, ratio in BUILD_GOALS:
            try:
                r = ratio(build, medians[0])
                print("goal %s, %s: %s (%.3f of the limit)" % (goal, name, "met" if r <= 1 else "not met", r))
            except KeyError:
                print("goal %s, %s: -" % (goal, name))
    print()
    for name, bench in zip(names, benches):
        print("%s: %s" % (name, bench))
    print("cores: %s (os.cpu_count), medians of %d repetitions, CPU time per call (per signature for a batch)"
          % (os.cpu_count(), repetitions))
    print("%s, every build once per repetition in a random order"
          % ("unpinned" if core < 0 else "pinned to core %d" % core))
    if context and context.get("load_avg"):
        print("load average at start: %s" % ", ".join("%.2f" % v for v in context["load_avg"]))
    for msg in errors:
        print(msg, file=sys.stderr)
    missing = [(b, op) for b, t in zip(benches, times) for op, _ in OPERATIONS if op not in t]
    for b, op in missing:
        print("%s: BM_%s/tarkel missing from the report" % (b, op), file=sys.stderr)
    return 1 if errors or missing else 0


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    default_bench = root / "build" / "release" / "tarkel_bench"
    parser.add_argument("--bench", action="append", type=pathlib.Path,
                        help="the tarkel_bench program (default: %s); given more than once, the builds side "
                             "by side, tarkel alone" % default_bench)
    parser.add_argument("--repetitions", "-n", default=10, type=int, help="repetitions per benchmark")
    parser.add_argument("--core", default=DEFAULT_CORE, type=int,
                        help="the core the run is pinned to with taskset (default: %(default)s; the same core "
                             "each time, so that runs compare alike, and not core 0, which takes most of the "
                             "interrupts; -1 leaves the run unpinned)")
    parser.add_argument("--json", type=pathlib.Path,
                        help="read this saved JSON report instead of running the benchmarks")
    args = parser.parse_args()
    benches = args.bench or [default_bench]
    if len(benches) > 1:
        if args.json:
            parser.error("--json reads the report of one build; give one --bench with it")
        if args.repetitions < 1:
            parser.error("--repetitions must be at least 1")
        return side_by_side(benches, args.repetitions, args.core)

    if args.json:
        report = json.loads(args.json.read_text())
    else:
        report = run_bench(benches[0], args.repetitions, args.core)
    medians, errors, peers = collect(report)

    header = ["operation", "tarkel"]
    for peer in peers:
        name = NAMES.get(peer, peer)
        header += [name, "tarkel/" + name]
    rows = []
    for op, label in OPERATIONS:
        t = medians.get((op, "tarkel"))
        row = [label, fmt_time(t)]
        for peer in peers:
            p = medians.get((op, peer))
            row += [fmt_time(p), fmt_ratio(t, p)]
        rows.append(row)
    print_table(header, rows)

    print()
    for op, peer, limit, name in GOALS:
        lib, _, peer_op = peer.partition("/")
        t, p = medians.get((op, "tarkel")), medians.get((peer_op or op, lib))
        verdict = "-" if t is None or p is None else ("met" if t / p <= limit else "not met")
        print("goal %s: %s (%s)" % (name, verdict, fmt_ratio(t, p)))

    own = {op: t for (op, lib), t in medians.items() if lib == "tarkel"}
    print()
    for name, ratio in OWN_GOALS:
        try:
            r = ratio(own)
            print("goal %s: %s (%.3f of the limit)" % (name, "met" if r <= 1 else "not met", r))
        except KeyError:
            print("goal %s: -" % name)
    if "SchnorrSign" in own and "SchnorrVerify" in own:
        print("Schnorr signing %s, of which the check before release is about one verification, %s"
              % (fmt_time(own["SchnorrSign"]), fmt_time(own["SchnorrVerify"])))

    ctx = report.get("context", {})
    print()
    print("cores: %s (os.cpu_count), medians of %s repetitions, CPU time per call (per signature for a batch)"
          % (os.cpu_count(), args.repetitions if not args.json else "the saved"))
    if not args.json:
        print("%s, repetitions interleaved at random"
              % ("unpinned" if args.core < 0 else "pinned to core %d" % args.core))
    if ctx.get("load_avg"):
        print("load average at start: %s" % ", ".join("%.2f" % v for v in ctx["load_avg"]))

    # A peer's absent operation is one it lacks; tarkel has every one.
    missing = [(op, "tarkel") for op, _ in OPERATIONS if (op, "tarkel") not in medians]
    for (op, lib), msg in sorted(errors.items()):
        print("BM_%s/%s failed: %s" % (op, lib, msg), file=sys.stderr)
    for op, lib in missing:
        if (op, lib) not in errors:
            print("BM_%s/%s missing from the report" % (op, lib), file=sys.stderr)
    return 1 if errors or missing else 0


if __name__ == "__main__":
    sys.exit(main())
