# SPDX-License-Identifier: MIT
"""Files of signatures in tarkel.dask's format, for its test and its benchmark: Schnorr and ECDSA lines
in turn, under a few keys, with chosen lines made invalid."""

import pathlib
from typing import Collection

import tarkel

KEYS = 8


def write_signature_file(path: pathlib.Path, count: int, invalid: Collection[int] = ()) -> None:
    """Writes count lines; the lines numbered (from 1) in invalid carry a signature of another message."""
    secrets = [tarkel.SecretKey(tarkel.sha256(b"signer %d" % i)) for i in range(KEYS)]
    pairs = [tarkel.KeyPair(s) for s in secrets]
    xonly = [p.xonly_public_key().to_bytes().hex() for p in pairs]
    public = [s.public_key().to_bytes().hex() for s in secrets]
    with open(path, "w", encoding="ascii") as out:
        for number in range(1, count + 1):
            message = b"payment %d" % number
            signed = message + b"!" if number in invalid else message
            k = number % KEYS
            if number % 2:
                sig = pairs[k].sign(signed, bytes(32))
                out.write(f"schnorr {xonly[k]} {message.hex()} {sig.hex()}\n")
            else:
                digest = tarkel.sha256(message)
                sig = secrets[k].sign(tarkel.sha256(signed)).to_der()
                out.write(f"ecdsa {public[k]} {digest.hex()} {sig.hex()}\n")
