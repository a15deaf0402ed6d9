#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the Python package against its peers and its own C++ core, and prints each goal as met or not.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_ratios.py \
        [--bench build/release/tarkel_bench] [--core 2] [--dask-cores 10,11] [--lines 200000]

tarkel must be importable (the in-tree build of TARKEL_PYTHON=ON, or a venv where pip installed it).
One run: the single-call timings are pinned to --core, and so is the C++ benchmark (the peer
benchmarks BM_Verify and BM_SchnorrBatch1024 of tarkel_bench, read as bench/ratios.py reads them), in
five rounds of both in turn; the binding's overhead is the median of the rounds' Python time less C++
time (the cost of a binding call that does no arithmetic is shown beside it). Times are CPU time per
call, the median of the repetitions.
The Dask job verifies a generated file of --lines signatures (half BIP 340, half ECDSA) on a
LocalCluster of 1 and then 2 worker processes, all pinned to the two --dask-cores; its time is the
wall time of verify_file once the cluster is up, the median of three runs.
"""

import argparse
import hashlib
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time
from typing import Callable, Dict, List, Tuple

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "python" / "tests"))

import ratios  # noqa: E402  (bench/ratios.py: reads tarkel_bench's report)

import tarkel  # noqa: E402
import tarkel.dask  # noqa: E402

ROUNDS = 5
ORDER = int("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141", 16)


def run_cpp(bench: str, core: int) -> dict:
    """The report of tarkel_bench's BM_Verify/tarkel and BM_SchnorrBatch1024/tarkel, three repetitions."""
    command = ["taskset", "-c", str(core), bench, "--benchmark_filter=^BM_(Verify|SchnorrBatch1024)/tarkel$",
               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
    result: dict = json.loads(subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout)
    return result


def per_call_ns(call: Callable[[], object], count: int, repetitions: int = 9) -> float:
    """The median over the repetitions of the CPU time of one call, in ns."""
    times = []
    for _ in range(repetitions):
        start = time.process_time_ns()
        for _ in range(count):
            call()
        times.append((time.process_time_ns() - start) / count)
    return statistics.median(times)


def fmt(ns: float) -> str:
    return f"{ns / 1000:9.2f} us" if ns >= 1000 else f"{ns:9.1f} ns"


def single_calls() -> Dict[str, Tuple[Callable[[], object], int, int, int]]:
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import ec, utils
    import ecdsa
    import ecdsa.util

    secret = hashlib.sha256(b"bench secret").digest()
    digest = hashlib.sha256(b"bench message").digest()
    key = tarkel.SecretKey(secret)
    public = key.public_key()
    signature = key.sign(digest)
    assert public.verify(signature, digest)

    curve = ec.get_curve_for_oid(x509.ObjectIdentifier("1.3.132.0.10"))()
    peer = ec.derive_private_key(int.from_bytes(secret, "big"), curve).public_key()
    prehashed = ec.ECDSA(utils.Prehashed(hashes.SHA256()))
    der = signature.to_der()
    peer.verify(der, digest, prehashed)

    pure = ecdsa.SigningKey.from_string(secret, curve=ecdsa.curves.find_curve((1, 3, 132, 0, 10)),
                                        hashfunc=hashlib.sha256).get_verifying_key()
    compact = signature.to_compact()
    assert pure.verify_digest(compact, digest)

    pairs = []
    for i in range(1024):
        value = (int.from_bytes(secret, "big") + i + 1) % ORDER
        pairs.append(tarkel.KeyPair(tarkel.SecretKey(value.to_bytes(32, "big"))))
    messages = [digest[:30] + i.to_bytes(2, "big") for i in range(1024)]
    sigs = [p.sign(m) for p, m in zip(pairs, messages)]
    xonly = [p.xonly_public_key() for p in pairs]
    assert tarkel.schnorr_verify_batch(sigs, messages, xonly)

    # name: (call, calls a repetition, repetitions, signatures a call)
    return {
        "tarkel": (lambda: public.verify(signature, digest), 2000, 9, 1),
        "cryptography": (lambda: peer.verify(der, digest, prehashed), 300, 9, 1),
        "ecdsa": (lambda: pure.verify_digest(compact, digest), 40, 5, 1),
        "batch": (lambda: tarkel.schnorr_verify_batch(sigs, messages, xonly), 3, 7, 1024),
        "call": (lambda: signature.is_low_s, 200_000, 9, 1),
    }


def dask_scaling(lines: int, cores: List[int], work: pathlib.Path) -> dict:
    from distributed import Client, LocalCluster
    from sigfile import write_signature_file

    work.mkdir(parents=True, exist_ok=True)
    path = work / f"signatures-{lines}.txt"
    if not path.exists():
        print(f"writing {lines} signatures into {path} ...", flush=True)
        write_signature_file(path, lines, invalid=(lines,))
    os.sched_setaffinity(0, set(cores))
    times = {}
    for workers in (1, 2):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None) as cluster, Client(cluster) as client:
            assert tarkel.dask.verify_file(str(path), client, blocksize="1MiB") == lines  # warms the workers
            runs = []
            for _ in range(3):
                start = time.perf_counter()
                answer = tarkel.dask.verify_file(str(path), client, blocksize="1MiB")
                runs.append(time.perf_counter() - start)
                assert answer == lines
            times[workers] = statistics.median(runs)
    return times


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bench", default=str(ROOT / "build" / "release" / "tarkel_bench"))
    parser.add_argument("--core", type=int, default=2)
    parser.add_argument("--dask-cores", default="10,11")
    parser.add_argument("--lines", type=int, default=200_000)
    parser.add_argument("--work", default=str(ROOT / "build" / "python-bench"))
    args = parser.parse_args()

    # Rounds of the C++ benchmark and the Python calls in turn, on the same core, so that a change of the
    # machine's load falls on both; the overhead and the batch's ratio are the medians of the rounds'.
    os.sched_setaffinity(0, {args.core})
    calls = single_calls()
    rounds: List[Dict[str, float]] = []
    for _ in range(ROUNDS):
        medians, errors, _ = ratios.collect(run_cpp(args.bench, args.core))
        if errors:
            sys.exit(f"tarkel_bench failed: {errors}")
        measured = {name: per_call_ns(call, count, reps) / per for name, (call, count, reps, per) in calls.items()}
        measured["cpp verify"] = medians[("Verify", "tarkel")]
        measured["cpp batch"] = medians[("SchnorrBatch1024", "tarkel")]
        rounds.append(measured)
    py = {name: statistics.median(r[name] for r in rounds) for name in rounds[0]}
    cpp_verify, cpp_batch = py["cpp verify"], py["cpp batch"]
    overhead = statistics.median(r["tarkel"] - r["cpp verify"] for r in rounds)
    batch_ratio = statistics.median(r["batch"] / r["cpp batch"] for r in rounds)
    dask_cores = [int(c) for c in args.dask_cores.split(",")]
    scaling = dask_scaling(args.lines, dask_cores, pathlib.Path(args.work))

    print(f"\nsingle calls on core {args.core}, CPU time per call (median of {ROUNDS} rounds):")
    rows = [
        ("ECDSA verify of a digest, tarkel from Python", py["tarkel"]),
        ("  the same in C++ (BM_Verify/tarkel)", cpp_verify),
        ("  cryptography (OpenSSL)", py["cryptography"]),
        ("  ecdsa package (pure Python)", py["ecdsa"]),
        ("a binding call with no arithmetic (is_low_s)", py["call"]),
        ("BIP 340 batch of 1,024 from Python, per signature", py["batch"]),
        ("  the same in C++ (BM_SchnorrBatch1024/tarkel)", cpp_batch),
    ]
    for name, ns in rows:
        print(f"  {name:<52} {fmt(ns)}")
    print(f"\nDask job, {args.lines} signatures on cores {args.dask_cores}: "
          f"1 worker {scaling[1]:.2f} s, 2 workers {scaling[2]:.2f} s")

    goals = [
        ("ECDSA verify at most 0.10x cryptography's", py["tarkel"] / py["cryptography"], 0.10, "x"),
        ("ECDSA verify at most 0.03x the ecdsa package's", py["tarkel"] / py["ecdsa"], 0.03, "x"),
        ("per-call overhead over C++ at most 1 us", overhead / 1000, 1.0, " us"),
        ("batch of 1,024 at most 1.1x C++ per signature", batch_ratio, 1.1, "x"),
    ]
    print("\ngoals:")
    for name, value, limit, unit in goals:
        print(f"  {name:<52} {value:8.3f}{unit:<3}  {'met' if value <= limit else 'NOT MET'}")
    speedup = scaling[1] / scaling[2]
    print(f"  {'Dask on 2 workers at least 1.7x faster than on 1':<52} {speedup:8.3f}x   "
          f"{'met' if speedup >= 1.7 else 'NOT MET'}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
