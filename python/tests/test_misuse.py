# SPDX-License-Identifier: MIT
"""What the binding refuses: secrets that would leak through text or pickling, wrong lengths, reuse of
a MuSig2 nonce; and that every refusal is one class, tarkel.Error, a ValueError with the library's
message."""

import copy
import pickle
from typing import Any, Callable

import pytest

import tarkel

SECRET = bytes.fromhex("b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfef")


def secrets() -> list[Any]:
    key = tarkel.SecretKey(SECRET)
    nonce, _ = tarkel.musig_nonce_gen(key.public_key().to_bytes(), key)
    return [key, tarkel.KeyPair(key), nonce]


LEAKS: list[Callable[[Any], object]] = [str, format, lambda s: f"{s}", lambda s: "%s" % s, pickle.dumps,
                                        lambda s: pickle.dumps(s, protocol=0), copy.copy, copy.deepcopy]


@pytest.mark.parametrize("leak", LEAKS)
def test_secrets_cannot_leave_as_text_or_pickle(leak: Callable[[Any], object]) -> None:
    for secret in secrets():
        with pytest.raises(TypeError):
            leak(secret)


def test_repr_of_a_secret_shows_no_byte_of_it() -> None:
    for secret in secrets():
        text = repr(secret)
        assert SECRET.hex() not in text.lower() and SECRET.hex()[:8] not in text.lower()
        assert "secret" in text


def test_secret_keys_compare_by_value_and_are_unhashable() -> None:
    a, b, c = tarkel.SecretKey(SECRET), tarkel.SecretKey(SECRET), tarkel.SecretKey.generate()
    assert a == b and a != c
    assert a != SECRET  # never equal to its own bytes
    with pytest.raises(TypeError):
        hash(a)


def test_public_types_pickle_and_hash() -> None:
    key = tarkel.SecretKey(SECRET)
    pub = key.public_key()
    sig = key.sign(bytes(32))
    xonly, _ = pub.xonly()
    for value in (pub, sig, xonly, key.sign_recoverable(bytes(32))):
        assert pickle.loads(pickle.dumps(value)) == value
        assert hash(pickle.loads(pickle.dumps(value))) == hash(value)


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda: tarkel.SecretKey(bytes(32)), "invalid private key"),
        (lambda: tarkel.SecretKey(bytes(31)), None),
        (lambda: tarkel.PublicKey(b"\x02" + bytes(32)), None),
        (lambda: tarkel.PublicKey(b""), None),
        (lambda: tarkel.SecretKey(SECRET).sign(bytes(31)), "digest must be 32 bytes"),
        (lambda: tarkel.SecretKey(SECRET).sign(bytes(32), bytes(31)), "extra entropy must be 32 bytes"),
        (lambda: tarkel.SecretKey(SECRET).tweak_add(b"\xff" * 32), None),
        (lambda: tarkel.ECDSASignature.from_der(b"\x30\x00"), None),
        (lambda: tarkel.ECDSASignature.from_compact(bytes(63)), None),
        (lambda: tarkel.RecoverableSignature.from_compact(bytes(64) + b"\x04"), None),
        (lambda: tarkel.XOnlyPublicKey(bytes(32)), None),
        (lambda: tarkel.SecretKey.from_key_file(b"-----BEGIN NOTHING-----\n"), None),
        (lambda: tarkel.musig_key_agg([]), None),
        (lambda: tarkel.schnorr_verify_batch([bytes(64)], [], []), None),
        (lambda: tarkel.ellswift_decode(bytes(63)), None),
    ],
)
def test_refusals_are_tarkel_errors(call: Callable[[], object], message: str) -> None:
    with pytest.raises(tarkel.Error) as raised:
        call()
    assert isinstance(raised.value, ValueError)
    assert str(raised.value)
    if message is not None:
        assert str(raised.value) == message


def test_a_musig_nonce_signs_once() -> None:
    pair = tarkel.KeyPair(tarkel.SecretKey(SECRET))
    pk = pair.public_key().to_bytes()
    cache = tarkel.musig_key_agg([pk])
    secnonce, pubnonce = tarkel.musig_nonce_gen(pk, pair.secret_key())
    signing = tarkel.musig_signing(tarkel.musig_nonce_agg([pubnonce]), cache, b"m")
    signing.partial_sign(secnonce, pair, [pk])
    assert not secnonce.usable
    with pytest.raises(tarkel.Error):
        signing.partial_sign(secnonce, pair, [pk])


def test_a_python_hash_that_raises_reaches_the_caller() -> None:
    key = tarkel.SecretKey(SECRET)

    def broken(x: bytes, y: bytes) -> bytes:
        raise KeyError("from the hash")

    with pytest.raises(KeyError):
        key.ecdh_hashed(key.public_key(), broken)
    with pytest.raises(tarkel.Error):
        key.ecdh_hashed(key.public_key(), lambda x, y: b"")
