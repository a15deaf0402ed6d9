# SPDX-License-Identifier: MIT
"""Many signatures at once answer what verifying them one by one answers, for any number of threads:
ECDSA and BIP 340 one bool each, and the BIP 340 batch with its first invalid signature."""

from typing import List, Tuple

import pytest

import tarkel

THREADS = [1, 3, 0]


def ecdsa_items(count: int) -> Tuple[List[tarkel.PublicKey], List[bytes], List[tarkel.ECDSASignature]]:
    secrets = [tarkel.SecretKey(tarkel.sha256(bytes([i]))) for i in range(3)]
    keys, digests, sigs = [], [], []
    for i in range(count):
        secret = secrets[i % 3]
        digest = tarkel.sha256(b"digest %d" % i)
        sig = secret.sign(digest)
        # broken now and then: another digest, another key, or another s
        if i % 11 == 4:
            digest = tarkel.sha256(b"other")
        elif i % 11 == 8:
            secret = secrets[(i + 1) % 3]
        elif i % 11 == 9:
            sig = tarkel.ECDSASignature.from_compact(sig.to_compact()[:32] + (tarkel.sha256(b"s")[:1] + bytes(31)))
        keys.append(secret.public_key())
        digests.append(digest)
        sigs.append(sig)
    return keys, digests, sigs


def schnorr_items(count: int, broken: List[int]) -> Tuple[List[bytes], List[bytes], List[tarkel.XOnlyPublicKey]]:
    pairs = [tarkel.KeyPair(tarkel.SecretKey(tarkel.sha256(b"pair %d" % i))) for i in range(3)]
    sigs, msgs, keys = [], [], []
    for i in range(count):
        pair = pairs[i % 3]
        message = bytes([i % 256]) * (i % 40)  # the empty message among them
        sig = pair.sign(message)
        if i in broken:
            sig = sig[:63] + bytes([sig[63] ^ 1])
        sigs.append(sig)
        msgs.append(message)
        keys.append(pair.xonly_public_key())
    return sigs, msgs, keys


@pytest.mark.parametrize("threads", THREADS)
def test_ecdsa_many_is_one_by_one(threads: int) -> None:
    keys, digests, sigs = ecdsa_items(150)
    alone = [k.verify(s, d) for k, d, s in zip(keys, digests, sigs)]
    assert [i for i, valid in enumerate(alone) if not valid] == [i for i in range(150) if i % 11 in (4, 8, 9)]
    assert tarkel.ecdsa_verify_many(keys, digests, sigs, threads=threads) == alone


@pytest.mark.parametrize("threads", THREADS)
def test_schnorr_many_is_one_by_one(threads: int) -> None:
    sigs, msgs, keys = schnorr_items(150, [0, 17, 64, 149])
    alone = [k.verify(s, m) for k, m, s in zip(keys, msgs, sigs)]
    assert [i for i, valid in enumerate(alone) if not valid] == [0, 17, 64, 149]
    assert tarkel.schnorr_verify_many(sigs, msgs, keys, threads=threads) == alone


def test_schnorr_batch_on_threads_names_the_first_invalid() -> None:
    # more than a piece of 1,024, the first invalid one in the second piece
    sigs, msgs, keys = schnorr_items(2100, [1500, 2000])
    for threads in THREADS:
        assert tarkel.schnorr_verify_batch(sigs, msgs, keys, threads=threads) is False
        assert tarkel.schnorr_first_invalid(sigs, msgs, keys, threads=threads) == 1500
        assert tarkel.schnorr_verify_batch(sigs[:1500], msgs[:1500], keys[:1500], threads=threads) is True
        assert tarkel.schnorr_first_invalid(sigs[:1500], msgs[:1500], keys[:1500], threads=threads) is None


def test_nothing_to_verify() -> None:
    assert tarkel.ecdsa_verify_many([], [], [], threads=2) == []
    assert tarkel.schnorr_verify_many([], [], [], threads=2) == []
    assert tarkel.schnorr_verify_batch([], [], [], threads=2) is True


def test_misuse_of_many() -> None:
    keys, digests, sigs = ecdsa_items(2)
    ssigs, msgs, xkeys = schnorr_items(2, [])
    with pytest.raises(tarkel.Error, match="threads must be 0 or more"):
        tarkel.ecdsa_verify_many(keys, digests, sigs, threads=-1)
    with pytest.raises(tarkel.Error, match="threads must be 0 or more"):
        tarkel.schnorr_verify_batch(ssigs, msgs, xkeys, threads=-1)
    with pytest.raises(tarkel.Error):
        tarkel.schnorr_verify_many(ssigs, msgs[:1], xkeys)
    with pytest.raises(tarkel.Error, match="digest must be 32 bytes"):
        tarkel.ecdsa_verify_many(keys, [digests[0], bytes(31)], sigs)
    with pytest.raises(TypeError):  # threads is a keyword
        tarkel.schnorr_verify_many(ssigs, msgs, xkeys, 2)  # type: ignore[misc]
