# SPDX-License-Identifier: MIT
"""tarkel against independent libraries: `cryptography` (OpenSSL) for ECDSA both ways, ECDH and key
files both ways; the `ecdsa` package for RFC 6979's deterministic signatures. The curve is named by its
OID only. Keys and digests come from SHA-256 of a counter, so every run checks the same cases."""

import hashlib

import ecdsa
import ecdsa.util
import pytest
from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils

import tarkel

OID = "1.3.132.0.10"
CURVE = ec.get_curve_for_oid(x509.ObjectIdentifier(OID))()
PREHASHED = ec.ECDSA(utils.Prehashed(hashes.SHA256()))
ORDER = int("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141", 16)
CASES = 64


def secret_bytes(label: str, i: int) -> bytes:
    value = int.from_bytes(hashlib.sha256(f"{label} {i}".encode()).digest(), "big") % (ORDER - 1) + 1
    return value.to_bytes(32, "big")


def digest(i: int) -> bytes:
    return hashlib.sha256(f"message {i}".encode()).digest()


def peer_secret(secret: bytes) -> ec.EllipticCurvePrivateKey:
    return ec.derive_private_key(int.from_bytes(secret, "big"), CURVE)


def peer_public(key: tarkel.PublicKey) -> ec.EllipticCurvePublicKey:
    return ec.EllipticCurvePublicKey.from_encoded_point(CURVE, key.to_bytes(compressed=False))


@pytest.mark.parametrize("i", range(CASES))
def test_ecdsa_signed_here_verifies_there(i: int) -> None:
    secret = tarkel.SecretKey(secret_bytes("ecdsa", i))
    signature = secret.sign(digest(i))
    peer = peer_public(secret.public_key())
    peer.verify(signature.to_der(), digest(i), PREHASHED)
    with pytest.raises(InvalidSignature):
        peer.verify(signature.to_der(), digest(i + 1), PREHASHED)


@pytest.mark.parametrize("i", range(CASES))
def test_ecdsa_signed_there_verifies_here(i: int) -> None:
    secret = secret_bytes("peer", i)
    der = peer_secret(secret).sign(digest(i), PREHASHED)  # random nonce, s high or low
    key = tarkel.SecretKey(secret).public_key()
    signature = tarkel.ECDSASignature.from_der(der)
    assert signature.to_der() == der
    assert key.verify(signature, digest(i))
    assert key.verify(signature.normalize(), digest(i))
    assert not key.verify(signature, digest(i + 1))


@pytest.mark.parametrize("i", range(CASES))
def test_ecdh_agrees_both_ways(i: int) -> None:
    ours, theirs = secret_bytes("ecdh ours", i), secret_bytes("ecdh theirs", i)
    here = tarkel.SecretKey(ours).ecdh(tarkel.SecretKey(theirs).public_key())
    there = peer_secret(theirs).exchange(ec.ECDH(), peer_public(tarkel.SecretKey(ours).public_key()))
    assert here == there


FORMATS = [
    (serialization.Encoding.DER, serialization.PrivateFormat.TraditionalOpenSSL),
    (serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL),
    (serialization.Encoding.DER, serialization.PrivateFormat.PKCS8),
    (serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8),
]


@pytest.mark.parametrize("i", range(CASES // 4))
@pytest.mark.parametrize("encoding,form", FORMATS, ids=lambda f: f.name)
def test_secret_key_files_both_ways(i: int, encoding: serialization.Encoding,
                                    form: serialization.PrivateFormat) -> None:
    secret = secret_bytes("file", i)
    key = tarkel.SecretKey(secret)
    pkcs8 = form is serialization.PrivateFormat.PKCS8
    der = encoding is serialization.Encoding.DER
    written = key.to_der(pkcs8) if der else key.to_pem(pkcs8)
    load = serialization.load_der_private_key if der else serialization.load_pem_private_key
    read = load(written, None)
    assert isinstance(read, ec.EllipticCurvePrivateKey)
    assert read.private_numbers().private_value == int.from_bytes(secret, "big")
    peer_file = peer_secret(secret).private_bytes(encoding, form, serialization.NoEncryption())
    assert tarkel.SecretKey.from_key_file(peer_file) == key
    if pkcs8 or der:
        assert written == peer_file  # the same DER structure, byte for byte


@pytest.mark.parametrize("i", range(CASES // 4))
def test_public_key_files_both_ways(i: int) -> None:
    key = tarkel.SecretKey(secret_bytes("public file", i)).public_key()
    peer = peer_public(key)
    spki = serialization.PublicFormat.SubjectPublicKeyInfo
    for compressed in (False, True):
        for written, load in ((key.to_der(compressed), serialization.load_der_public_key),
                              (key.to_pem(compressed), serialization.load_pem_public_key)):
            read = load(written)
            assert isinstance(read, ec.EllipticCurvePublicKey)
            assert read.public_numbers() == peer.public_numbers()
    for encoding in (serialization.Encoding.DER, serialization.Encoding.PEM):
        assert tarkel.PublicKey.from_key_file(peer.public_bytes(encoding, spki)) == key
    assert peer.public_bytes(serialization.Encoding.DER, spki) == key.to_der()


# The ecdsa package's RFC 6979 (curve looked up by its OID): the same nonce, so the same r, and s up to
# the low-s form that tarkel always writes.
ECDSA_CURVE = ecdsa.curves.find_curve((1, 3, 132, 0, 10))


@pytest.mark.parametrize("i", range(CASES))
def test_rfc6979_matches_the_ecdsa_package(i: int) -> None:
    secret = secret_bytes("rfc6979", i)
    peer = ecdsa.SigningKey.from_string(secret, curve=ECDSA_CURVE, hashfunc=hashlib.sha256)
    theirs = peer.sign_digest_deterministic(digest(i), hashfunc=hashlib.sha256,
                                            sigencode=ecdsa.util.sigencode_string)
    ours = tarkel.SecretKey(secret).sign(digest(i))
    assert ours == tarkel.ECDSASignature.from_compact(theirs).normalize()
    assert peer.get_verifying_key().verify_digest(ours.to_compact(), digest(i))
