# SPDX-License-Identifier: MIT
"""The operations that the vector files and the peers do not reach, each against an oracle apart from
the code under test: Python's hashlib and hmac, pure-integer arithmetic mod n on the secret side, the
algebra of the curve (a tweak of the secret key matches the tweak of the public key), and round trips
through the encodings."""

import hashlib
import hmac

import pytest

import tarkel

N = int("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141", 16)
G = bytes.fromhex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798")


def scalar(value: int) -> bytes:
    return (value % N).to_bytes(32, "big")


@pytest.mark.parametrize("data", [b"", b"abc", b"x" * 63, b"y" * 64, b"z" * 1000, bytes(10000)])
def test_hashes_match_hashlib(data: bytes) -> None:
    assert tarkel.sha256(data) == hashlib.sha256(data).digest()
    assert tarkel.hmac_sha256(b"key", data) == hmac.new(b"key", data, hashlib.sha256).digest()
    tag = hashlib.sha256(b"BIP0340/challenge").digest()
    assert tarkel.tagged_hash("BIP0340/challenge", data) == hashlib.sha256(tag + tag + data).digest()


def test_the_key_one_is_the_generator() -> None:
    assert tarkel.SecretKey(scalar(1)).public_key().to_bytes() == G


@pytest.mark.parametrize("k,t", [(1, 2), (N - 1, 2), (12345, N - 12345 - 1), (2**200, 3**100)])
def test_tweaks_match_integer_arithmetic(k: int, t: int) -> None:
    key = tarkel.SecretKey(scalar(k))
    pub = key.public_key()
    added, multiplied = key.tweak_add(scalar(t)), key.tweak_mul(scalar(t))
    assert added.to_bytes() == scalar(k + t)
    assert multiplied.to_bytes() == scalar(k * t)
    assert key.negate().to_bytes() == scalar(-k)
    assert pub.tweak_add(scalar(t)) == added.public_key()
    assert pub.tweak_mul(scalar(t)) == multiplied.public_key()
    assert pub.negate() == key.negate().public_key()
    assert tarkel.PublicKey.combine([pub, tarkel.SecretKey(scalar(t)).public_key()]) == added.public_key()


def test_tweak_to_zero_is_refused() -> None:
    with pytest.raises(tarkel.Error):
        tarkel.SecretKey(scalar(5)).tweak_add(scalar(-5))
    with pytest.raises(tarkel.Error):
        tarkel.PublicKey.combine([tarkel.SecretKey(scalar(5)).public_key(),
                                  tarkel.SecretKey(scalar(-5)).public_key()])


def test_public_key_encodings_round_trip() -> None:
    pub = tarkel.SecretKey.generate().public_key()
    compressed, uncompressed = pub.to_bytes(), pub.to_bytes(compressed=False)
    assert len(compressed) == 33 and len(uncompressed) == 65
    assert tarkel.PublicKey(compressed) == tarkel.PublicKey(uncompressed) == pub
    assert compressed[0] == 2 + (uncompressed[-1] & 1)
    assert eval(repr(pub), {"PublicKey": tarkel.PublicKey}) == pub


def test_signature_encodings_and_normalization() -> None:
    key = tarkel.SecretKey.generate()
    d = tarkel.sha256(b"m")
    sig = key.sign(d)
    assert sig.is_low_s
    r, s = sig.to_compact()[:32], int.from_bytes(sig.to_compact()[32:], "big")
    high = tarkel.ECDSASignature.from_compact(r + scalar(-s))
    assert not high.is_low_s and high.normalize() == sig
    assert key.public_key().verify(high, d)  # both s and n - s verify
    assert tarkel.ECDSASignature.from_der(sig.to_der()) == sig
    assert key.sign(d) == sig  # RFC 6979: deterministic
    assert key.sign(d, bytes(32)) != sig  # extra entropy changes the nonce


def test_recovery_gives_back_the_key() -> None:
    key = tarkel.SecretKey.generate()
    d = tarkel.sha256(b"recover me")
    rec = key.sign_recoverable(d)
    assert rec.to_signature() == key.sign(d)
    assert rec.recover(d) == key.public_key()
    assert rec.recover(tarkel.sha256(b"other")) != key.public_key()
    assert tarkel.RecoverableSignature.from_compact(rec.to_compact()) == rec
    assert rec.recovery_id == rec.to_compact()[64] in range(4)


def test_ecdh_forms_agree_between_the_two_sides() -> None:
    a, b = tarkel.SecretKey.generate(), tarkel.SecretKey.generate()
    point = a.ecdh_point(b.public_key())
    assert point == b.ecdh_point(a.public_key())
    assert a.ecdh(b.public_key()) == point[1:]
    assert a.ecdh_hashed(b.public_key()) == b.ecdh_hashed(a.public_key())
    # the library's hash is SHA-256 of the compressed point
    assert a.ecdh_hashed(b.public_key()) == hashlib.sha256(point).digest()
    assert a.ecdh_hashed(b.public_key(), lambda x, y: x + y) == point[1:] + b.ecdh_hashed(
        a.public_key(), lambda x, y: y)


def test_ellswift_encodes_and_agrees() -> None:
    a, b = tarkel.SecretKey.generate(), tarkel.SecretKey.generate()
    ea, eb = a.ellswift_create(), b.ellswift_create(bytes(32))
    assert tarkel.ellswift_decode(ea) == a.public_key().xonly()[0]
    assert tarkel.ellswift_decode(tarkel.ellswift_encode(b.public_key())) == b.public_key().xonly()[0]
    assert a.ellswift_ecdh(eb, ea, True) == b.ellswift_ecdh(ea, eb, False)
    assert a.ellswift_ecdh_xonly(eb) == a.ecdh(b.public_key())


def test_schnorr_keys_and_taproot_style_tweak() -> None:
    pair = tarkel.KeyPair.generate()
    xonly, odd = pair.public_key().xonly()
    assert xonly == pair.xonly_public_key() and odd == pair.odd_y
    tweak = tarkel.tagged_hash("TapTweak", xonly.to_bytes())
    tweaked, tweaked_odd = xonly.tweak_add(tweak)
    assert xonly.tweak_add_check(tweaked.to_bytes(), tweaked_odd, tweak)
    assert not xonly.tweak_add_check(tweaked.to_bytes(), not tweaked_odd, tweak)
    tweaked_pair = pair.tweak_add(tweak)
    assert tweaked_pair.xonly_public_key() == tweaked
    sig = tweaked_pair.sign(b"spend", bytes(32))
    assert tweaked.verify(sig, b"spend") and not xonly.verify(sig, b"spend")
    with pytest.raises(tarkel.Error):
        xonly.check(sig, b"spend")


def test_musig_cache_tweaks_match_the_keys() -> None:
    pair = tarkel.KeyPair.generate()
    cache = tarkel.musig_key_agg([pair.public_key().to_bytes()])
    tweaked = cache.apply_tweak(scalar(7), False)
    assert tweaked.public_key() == cache.public_key().tweak_add(scalar(7))
    assert tarkel.MusigKeyAggCache.from_bytes(tweaked.to_bytes()).public_key() == tweaked.public_key()
