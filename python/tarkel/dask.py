# SPDX-License-Identifier: MIT
"""Verification of a large file of signatures on a Dask cluster.

The file holds one signature a line, four fields in hex separated by spaces:

    schnorr <x-only key, 32 bytes> <message, any length> <signature, 64 bytes>
    ecdsa   <public key, 33 or 65 bytes> <digest, 32 bytes> <signature, 64 bytes compact or DER>

It is read in partitions of about blocksize bytes (dask.bag.read_text); each worker verifies its
partition, the Schnorr lines in batches and the ECDSA lines many at once, and the answer is None when
every line is valid or else the number (from 1) of the first line that is not, a line that does not
parse counting as invalid. Every worker must reach the file at the same path (a shared file system, or a
URL that fsspec reads with storage_options).

    from distributed import Client
    import tarkel.dask
    first_invalid = tarkel.dask.verify_file("signatures.txt", Client("tcp://scheduler:8786"))

or from a shell: python3 -m tarkel.dask signatures.txt --scheduler tcp://scheduler:8786
"""

import argparse
import uuid
from typing import Any, Dict, Iterable, List, Optional, Tuple

from dask.bag.text import read_text

from ._tarkel import (
    ECDSASignature,
    Error,
    PublicKey,
    XOnlyPublicKey,
    ecdsa_verify_many,
    schnorr_first_invalid,
)

BATCH_SIZE = 1024  # signatures verified in one call
DEFAULT_BLOCKSIZE = "8MiB"


def _ecdsa_signature(data: bytes) -> ECDSASignature:
    if len(data) == 64:
        return ECDSASignature.from_compact(data)
    return ECDSASignature.from_der(data)


def verify_lines(lines: Iterable[str], batch_size: int = BATCH_SIZE) -> Tuple[int, Optional[int]]:
    """Verifies lines of the file's format: returns (how many lines, index from 0 of the first invalid
    one or None)."""
    invalid: List[int] = []
    schnorr: Tuple[List[int], List[bytes], List[bytes], List[XOnlyPublicKey]] = ([], [], [], [])
    ecdsa: Tuple[List[int], List[PublicKey], List[bytes], List[ECDSASignature]] = ([], [], [], [])
    xonly_keys: Dict[str, XOnlyPublicKey] = {}
    keys: Dict[str, PublicKey] = {}

    def flush_schnorr() -> None:
        index, signatures, messages, batch_keys = schnorr
        if index:
            first = schnorr_first_invalid(signatures, messages, batch_keys)
            if first is not None:
                invalid.append(index[first])
        index.clear()
        signatures.clear()
        messages.clear()
        batch_keys.clear()

    def flush_ecdsa() -> None:
        index, batch_keys, digests, signatures = ecdsa
        if index:
            for i, valid in zip(index, ecdsa_verify_many(batch_keys, digests, signatures)):
                if not valid:
                    invalid.append(i)
                    break
        index.clear()
        batch_keys.clear()
        digests.clear()
        signatures.clear()

    count = 0
    for number, line in enumerate(lines):
        count = number + 1
        fields = line.split()
        try:
            if len(fields) != 4:
                raise ValueError("not four fields")
            scheme, key, message, signature = fields
            if scheme == "schnorr":
                xonly = xonly_keys.get(key)
                if xonly is None:
                    xonly = xonly_keys[key] = XOnlyPublicKey(bytes.fromhex(key))
                sig = bytes.fromhex(signature)
                if len(sig) != 64:
                    raise ValueError("a Schnorr signature is 64 bytes")
                schnorr[0].append(number)
                schnorr[1].append(sig)
                schnorr[2].append(bytes.fromhex(message))
                schnorr[3].append(xonly)
                if len(schnorr[0]) == batch_size:
                    flush_schnorr()
            elif scheme == "ecdsa":
                public = keys.get(key)
                if public is None:
                    public = keys[key] = PublicKey(bytes.fromhex(key))
                digest = bytes.fromhex(message)
                if len(digest) != 32:
                    raise ValueError("a digest is 32 bytes")
                ecdsa[0].append(number)
                ecdsa[1].append(public)
                ecdsa[2].append(digest)
                ecdsa[3].append(_ecdsa_signature(bytes.fromhex(signature)))
                if len(ecdsa[0]) == batch_size:
                    flush_ecdsa()
            else:
                raise ValueError("unknown scheme")
        except (Error, ValueError):
            invalid.append(number)
    flush_schnorr()
    flush_ecdsa()
    return count, min(invalid, default=None)


def _verify_partition(lines: Iterable[str]) -> List[Tuple[int, Optional[int]]]:
    return [verify_lines(lines)]


def first_invalid_line(results: Iterable[Tuple[int, Optional[int]]]) -> Optional[int]:
    """The number (from 1) of the first invalid line, from each partition's (count, first) in order."""
    offset = 0
    for count, first in results:
        if first is not None:
            return offset + first + 1
        offset += count
    return None


def verify_file(
    path: str,
    client: Any = None,
    blocksize: Any = DEFAULT_BLOCKSIZE,
    storage_options: Optional[Dict[str, Any]] = None,
) -> Optional[int]:
    """Verifies every signature of the file at path on the cluster of client (a distributed.Client;
    the default scheduler when None): None when all are valid, else the number (from 1) of the first
    invalid line. blocksize is the size of a partition, in bytes or as text ("8MiB")."""
    bag = read_text(path, blocksize=blocksize, storage_options=storage_options)  # type: ignore[no-untyped-call]
    # Keys of their own for each call: the cluster must verify again, not hand back a result it still
    # holds from an earlier call on the same file.
    parts = bag.map_partitions(_verify_partition, token="tarkel-verify-" + uuid.uuid4().hex)
    results = parts.compute(scheduler=client.get) if client is not None else parts.compute()
    return first_invalid_line(results)


def verify_file_here(path: str) -> Optional[int]:
    """The same answer as verify_file, computed in this process alone."""
    with open(path, encoding="utf-8") as lines:
        count, first = verify_lines(lines)
    return first_invalid_line([(count, first)])


def main(argv: Optional[List[str]] = None) -> int:
    """python3 -m tarkel.dask FILE [--scheduler ADDRESS] [--blocksize SIZE]: prints the answer and
    exits 0 when every line is valid, 1 otherwise."""
    parser = argparse.ArgumentParser(prog="python3 -m tarkel.dask", description=__doc__.split("\n")[0])
    parser.add_argument("file")
    parser.add_argument("--scheduler", help="the scheduler's address, such as tcp://host:8786")
    parser.add_argument("--blocksize", default=DEFAULT_BLOCKSIZE)
    args = parser.parse_args(argv)
    client = None
    if args.scheduler:
        from distributed import Client

        client = Client(args.scheduler)  # type: ignore[no-untyped-call]
    first = verify_file(args.file, client, args.blocksize)
    print("all valid" if first is None else f"first invalid line: {first}")
    return 0 if first is None else 1


if __name__ == "__main__":
    raise SystemExit(main())
