# SPDX-License-Identifier: MIT
"""Eight threads verifying at once with shared keys give what one thread gives; the operations release
the GIL, so they truly overlap."""

import threading
from concurrent.futures import ThreadPoolExecutor
from typing import List, Tuple

import tarkel

THREADS = 8


def workload() -> Tuple[List[tarkel.PublicKey], List[bytes], List[tarkel.ECDSASignature], List[bytes],
                        List[tarkel.XOnlyPublicKey], List[bytes]]:
    secrets = [tarkel.SecretKey(tarkel.sha256(bytes([i]))) for i in range(4)]
    keys, digests, sigs = [], [], []
    msgs, xkeys, ssigs = [], [], []
    for i in range(64):
        secret = secrets[i % 4]
        d = tarkel.sha256(b"digest %d" % i)
        sig = secret.sign(d)
        # every fifth one invalid, so that the answers are not all True
        keys.append(secret.public_key())
        digests.append(d if i % 5 else tarkel.sha256(b"other"))
        sigs.append(sig)
        pair = tarkel.KeyPair(secret)
        m = b"message %d" % i
        ssigs.append(pair.sign(m))
        msgs.append(m if i % 5 else b"forged")
        xkeys.append(pair.xonly_public_key())
    return keys, digests, sigs, msgs, xkeys, ssigs


def run_once(keys: List[tarkel.PublicKey], digests: List[bytes], sigs: List[tarkel.ECDSASignature],
             msgs: List[bytes], xkeys: List[tarkel.XOnlyPublicKey], ssigs: List[bytes]) -> List[object]:
    return [
        [k.verify(s, d) for k, d, s in zip(keys, digests, sigs)],
        tarkel.ecdsa_verify_many(keys, digests, sigs),
        [k.verify(s, m) for k, m, s in zip(xkeys, msgs, ssigs)],
        tarkel.schnorr_first_invalid(ssigs, msgs, xkeys),
        [k.ecdh(xk) for k, xk in zip([tarkel.SecretKey(tarkel.sha256(b"x"))] * 8, keys[:8])],
    ]


def test_eight_threads_match_one() -> None:
    data = workload()
    expected = run_once(*data)
    assert expected[0] == expected[1] == [i % 5 != 0 for i in range(64)]
    assert expected[3] == 0
    start = threading.Barrier(THREADS)

    def worker(_: int) -> List[List[object]]:
        start.wait()
        return [run_once(*data) for _ in range(20)]

    with ThreadPoolExecutor(THREADS) as pool:
        for results in pool.map(worker, range(THREADS)):
            assert all(r == expected for r in results)
