# SPDX-License-Identifier: MIT
"""The published vectors through the Python interface: BIP 340, BIP 327 (MuSig2), BIP 324
(ElligatorSwift) and Wycheproof's ECDSA and ECDH files."""

import base64
import csv
import hashlib
from typing import Callable, Dict, List, Optional

import pytest

import tarkel
from conftest import DATA, data_json, unhex


def read_csv(name: str) -> List[Dict[str, str]]:
    with open(DATA / name, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


# BIP 340


@pytest.mark.parametrize("row", read_csv("schnorr-x-only.csv"), ids=lambda r: r["index"])
def test_bip340(row: Dict[str, str]) -> None:
    message, signature = unhex(row["message"]), unhex(row["signature"])
    expected = row["verification result"] == "TRUE"
    if row["secret key"]:
        pair = tarkel.KeyPair(tarkel.SecretKey(unhex(row["secret key"])))
        assert pair.xonly_public_key().to_bytes() == unhex(row["public key"])
        assert pair.sign(message, unhex(row["aux_rand"])) == signature
    try:
        key = tarkel.XOnlyPublicKey(unhex(row["public key"]))
    except tarkel.Error:
        assert not expected  # a key that is no point
        return
    assert key.verify(signature, message) is expected
    assert tarkel.schnorr_verify_batch([signature], [message], [key]) is expected
    if not expected:
        with pytest.raises(tarkel.Error):
            key.check(signature, message)


def test_bip340_batch_names_the_first_invalid() -> None:
    rows = [r for r in read_csv("schnorr-x-only.csv") if r["verification result"] == "TRUE"]
    sigs = [unhex(r["signature"]) for r in rows]
    msgs = [unhex(r["message"]) for r in rows]
    keys = [tarkel.XOnlyPublicKey(unhex(r["public key"])) for r in rows]
    assert tarkel.schnorr_first_invalid(sigs, msgs, keys) is None
    for bad in range(len(rows)):
        forged = list(msgs)
        forged[bad] = msgs[bad] + b"!"
        assert tarkel.schnorr_verify_batch(sigs, forged, keys) is False
        assert tarkel.schnorr_first_invalid(sigs, forged, keys) == bad


# ElligatorSwift (BIP 324)


@pytest.mark.parametrize("row", read_csv("ellswift/ellswift_decode_test_vectors.csv"), ids=lambda r: r["comment"])
def test_ellswift_decode(row: Dict[str, str]) -> None:
    assert tarkel.ellswift_decode(unhex(row["ellswift"])).to_bytes() == unhex(row["x"])


@pytest.mark.parametrize("row", read_csv("ellswift/packet_encoding_test_vectors.csv"), ids=lambda r: r["in_idx"])
def test_ellswift_key_agreement(row: Dict[str, str]) -> None:
    secret = tarkel.SecretKey(unhex(row["in_priv_ours"]))
    ours, theirs = unhex(row["in_ellswift_ours"]), unhex(row["in_ellswift_theirs"])
    assert tarkel.ellswift_decode(ours).to_bytes() == unhex(row["mid_x_ours"])
    assert tarkel.ellswift_decode(theirs).to_bytes() == unhex(row["mid_x_theirs"])
    assert secret.ellswift_ecdh_xonly(theirs) == unhex(row["mid_x_shared"])
    initiator = row["in_initiating"] == "1"
    assert secret.ellswift_ecdh(theirs, ours, initiator) == unhex(row["mid_shared_secret"])


# MuSig2 (BIP 327)

CONTRIB = {"pubkey": "public_key", "pubnonce": "public_nonce", "psig": "partial_signature", "aggnonce": "aggregate_nonce",
           "aggothernonce": "aggregate_nonce"}


def expect_error(error: Dict[str, object], call: Callable[[], object]) -> None:
    with pytest.raises(tarkel.Error) as raised:
        call()
    if error["type"] == "invalid_contribution":
        assert raised.value.signer == error["signer"]
        assert raised.value.input == CONTRIB[str(error["contrib"])]


def test_musig_key_sort() -> None:
    v = data_json("musig2/key_sort_vectors.json")
    assert tarkel.musig_key_sort([unhex(k) for k in v["pubkeys"]]) == [unhex(k) for k in v["sorted_pubkeys"]]


def aggregate(keys: List[bytes], tweaks: List[bytes], xonly: List[bool]) -> tarkel.MusigKeyAggCache:
    cache = tarkel.musig_key_agg(keys)
    for tweak, is_xonly in zip(tweaks, xonly):
        cache = cache.apply_tweak(tweak, is_xonly)
    return cache


def test_musig_key_agg() -> None:
    v = data_json("musig2/key_agg_vectors.json")
    keys, tweaks = [unhex(k) for k in v["pubkeys"]], [unhex(t) for t in v["tweaks"]]
    for case in v["valid_test_cases"]:
        cache = tarkel.musig_key_agg([keys[i] for i in case["key_indices"]])
        assert cache.xonly_public_key().to_bytes() == unhex(case["expected"])
        assert tarkel.MusigKeyAggCache.from_bytes(cache.to_bytes()).to_bytes() == cache.to_bytes()
    for case in v["error_test_cases"]:
        expect_error(
            case["error"],
            lambda: aggregate([keys[i] for i in case["key_indices"]], [tweaks[i] for i in case["tweak_indices"]],
                              case["is_xonly"]),
        )


def test_musig_nonce_gen() -> None:
    for case in data_json("musig2/nonce_gen_vectors.json")["test_cases"]:
        def optional(name: str) -> Optional[bytes]:
            return None if case[name] is None else unhex(case[name])

        sk = optional("sk")
        secnonce, pubnonce = tarkel.musig_nonce_gen(
            unhex(case["pk"]), tarkel.SecretKey(sk) if sk else None, optional("aggpk"), optional("msg"),
            optional("extra_in"), unhex(case["rand_"]))
        assert pubnonce == unhex(case["expected_pubnonce"])
        assert secnonce.usable


def test_musig_nonce_agg() -> None:
    v = data_json("musig2/nonce_agg_vectors.json")
    nonces = [unhex(n) for n in v["pnonces"]]
    for case in v["valid_test_cases"]:
        assert tarkel.musig_nonce_agg([nonces[i] for i in case["pnonce_indices"]]) == unhex(case["expected"])
    for case in v["error_test_cases"]:
        expect_error(case["error"], lambda: tarkel.musig_nonce_agg([nonces[i] for i in case["pnonce_indices"]]))


def test_musig_partial_verify() -> None:
    v = data_json("musig2/sign_verify_vectors.json")
    keys, nonces = [unhex(k) for k in v["pubkeys"]], [unhex(n) for n in v["pnonces"]]
    aggnonces, msgs = [unhex(n) for n in v["aggnonces"]], [unhex(m) for m in v["msgs"]]
    for case in v["valid_test_cases"]:
        signers = [keys[i] for i in case["key_indices"]]
        signing = tarkel.musig_signing(aggnonces[case["aggnonce_index"]], tarkel.musig_key_agg(signers),
                                       msgs[case["msg_index"]])
        me = case["signer_index"]
        pubnonce = nonces[case["nonce_indices"][me]]
        assert signing.partial_verify(unhex(case["expected"]), pubnonce, signers[me], me)
    for case in v["verify_fail_test_cases"] + v["verify_error_test_cases"]:
        signers = [keys[i] for i in case["key_indices"]]
        me = case["signer_index"]
        pubnonces = [nonces[i] for i in case["nonce_indices"]]
        try:
            aggnonce = tarkel.musig_nonce_agg(pubnonces)
            signing = tarkel.musig_signing(aggnonce, tarkel.musig_key_agg(signers), msgs[case["msg_index"]])
        except tarkel.Error as error:
            assert "error" in case  # an invalid contribution already refused on the way
            assert error.input == CONTRIB[case["error"]["contrib"]]
            continue
        assert not signing.partial_verify(unhex(case["sig"]), pubnonces[me], signers[me], me)


def test_musig_tweaked_partial_verify() -> None:
    v = data_json("musig2/tweak_vectors.json")
    keys, nonces = [unhex(k) for k in v["pubkeys"]], [unhex(n) for n in v["pnonces"]]
    tweaks = [unhex(t) for t in v["tweaks"]]
    for case in v["valid_test_cases"]:
        signers = [keys[i] for i in case["key_indices"]]
        cache = aggregate(signers, [tweaks[i] for i in case["tweak_indices"]], case["is_xonly"])
        signing = tarkel.musig_signing(unhex(v["aggnonce"]), cache, unhex(v["msg"]))
        me = case["signer_index"]
        assert signing.partial_verify(unhex(case["expected"]), nonces[case["nonce_indices"][me]], signers[me], me)
    for case in v["error_test_cases"]:
        signers = [keys[i] for i in case["key_indices"]]
        expect_error(case["error"], lambda: aggregate(signers, [tweaks[i] for i in case["tweak_indices"]],
                                                       case["is_xonly"]))


def test_musig_deterministic_sign() -> None:
    v = data_json("musig2/det_sign_vectors.json")
    pair = tarkel.KeyPair(tarkel.SecretKey(unhex(v["sk"])))
    keys, msgs = [unhex(k) for k in v["pubkeys"]], [unhex(m) for m in v["msgs"]]

    def sign(case: Dict[str, object]) -> object:
        return tarkel.musig_deterministic_sign(
            pair, unhex(str(case["aggothernonce"])), [keys[int(i)] for i in case["key_indices"]],  # type: ignore
            [(unhex(t), x) for t, x in zip(case["tweaks"], case["is_xonly"])],  # type: ignore
            msgs[int(case["msg_index"])],  # type: ignore
            None if case["rand"] is None else unhex(str(case["rand"])))

    for case in v["valid_test_cases"]:
        pubnonce, psig = sign(case)  # type: ignore
        assert [pubnonce, psig] == [unhex(e) for e in case["expected"]]
    for case in v["error_test_cases"]:
        expect_error(case["error"], lambda: sign(case))


def test_musig_sig_agg() -> None:
    v = data_json("musig2/sig_agg_vectors.json")
    keys, tweaks = [unhex(k) for k in v["pubkeys"]], [unhex(t) for t in v["tweaks"]]
    psigs, msg = [unhex(p) for p in v["psigs"]], unhex(v["msg"])
    for case in v["valid_test_cases"] + v["error_test_cases"]:
        cache = aggregate([keys[i] for i in case["key_indices"]], [tweaks[i] for i in case["tweak_indices"]],
                          case["is_xonly"])
        signing = tarkel.musig_signing(unhex(case["aggnonce"]), cache, msg)
        chosen = [psigs[i] for i in case["psig_indices"]]
        if "error" in case:
            expect_error(case["error"], lambda: signing.aggregate(chosen))
            continue
        signature = signing.aggregate(chosen)
        assert signature == unhex(case["expected"])
        assert cache.xonly_public_key().verify(signature, msg)


def test_musig_two_signers_end_to_end() -> None:
    pairs = [tarkel.KeyPair.generate() for _ in range(2)]
    keys = [p.public_key().to_bytes() for p in pairs]
    cache = tarkel.musig_key_agg(keys)
    message = b"a message of the group"
    nonces = [tarkel.musig_nonce_gen(k, p.secret_key(), message=message) for k, p in zip(keys, pairs)]
    signing = tarkel.musig_signing(tarkel.musig_nonce_agg([n[1] for n in nonces]), cache, message)
    psigs = [signing.partial_sign(n[0], p, keys) for n, p in zip(nonces, pairs)]
    for i, (psig, nonce) in enumerate(zip(psigs, nonces)):
        signing.partial_check(psig, nonce[1], keys[i], i)
        assert not nonce[0].usable
    assert cache.xonly_public_key().verify(signing.aggregate(psigs), message)
    with pytest.raises(tarkel.Error):  # a used nonce never signs again
        signing.partial_sign(nonces[0][0], pairs[0], keys)


# Wycheproof

HASHES: Dict[str, Callable[[bytes], bytes]] = {
    "SHA-256": lambda m: hashlib.sha256(m).digest(),
    "SHA-512": lambda m: hashlib.sha512(m).digest(),
    "SHA3-256": lambda m: hashlib.sha3_256(m).digest(),
    "SHA3-512": lambda m: hashlib.sha3_512(m).digest(),
    "SHAKE128": lambda m: hashlib.shake_128(m).digest(32),
    "SHAKE256": lambda m: hashlib.shake_256(m).digest(64),
}
ECDSA_FILES = sorted(p.name for p in (DATA / "wycheproof").glob("ecdsa_*.json"))


@pytest.mark.parametrize("name", ECDSA_FILES)
def test_wycheproof_ecdsa(name: str) -> None:
    v = data_json("wycheproof/" + name)
    low_s_only = "lows" in name
    for group in v["testGroups"]:
        key = tarkel.PublicKey(unhex(group["publicKey"]["uncompressed"]))
        assert tarkel.PublicKey.from_key_file(unhex(group["publicKeyDer"])) == key
        assert tarkel.PublicKey.from_key_file(group["publicKeyPem"].encode()) == key
        digest_of = HASHES[group["sha"]]
        for case in group["tests"]:
            encoded = unhex(case["sig"])
            try:
                if "p1363" in name:
                    sig = tarkel.ECDSASignature.from_compact(encoded)
                else:
                    sig = tarkel.ECDSASignature.from_der(encoded)
                    assert sig.to_der() == encoded
                digest = digest_of(unhex(case["msg"]))[:32]
                accepted = key.verify(sig, digest) and (sig.is_low_s or not low_s_only)
            except tarkel.Error:
                accepted = False
            assert accepted == (case["result"] == "valid"), (name, case["tcId"], case["comment"])


def secret_of(integer: bytes) -> tarkel.SecretKey:
    value = integer.lstrip(b"\0")
    return tarkel.SecretKey(value.rjust(32, b"\0"))


def b64url(text: str) -> bytes:
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


@pytest.mark.parametrize("name", ["ecdh_curve_test.json", "ecdh_curve_webcrypto_test.json"])
def test_wycheproof_ecdh(name: str) -> None:
    v = data_json("wycheproof/" + name)
    for group in v["testGroups"]:
        for case in group["tests"]:
            try:
                if isinstance(case["public"], dict):
                    jwk = case["public"]
                    x, y = b64url(jwk["x"]), b64url(jwk["y"])
                    if jwk["kty"] != "EC" or jwk["crv"] != group["curve"] or len(x) != 32 or len(y) != 32:
                        raise tarkel.Error("not a JWK of the curve")
                    key = tarkel.PublicKey(b"\x04" + x + y)
                    secret = secret_of(b64url(case["private"]["d"]))
                else:
                    key = tarkel.PublicKey.from_key_file(unhex(case["public"]))
                    secret = secret_of(unhex(case["private"]))
                shared: Optional[bytes] = secret.ecdh(key)
            except tarkel.Error:
                shared = None
            where = (name, case["tcId"], case["comment"])
            if case["result"] == "valid":
                assert shared == unhex(case["shared"]), where
            elif case["result"] == "invalid":
                assert shared is None, where
            elif shared is not None:
                assert shared == unhex(case["shared"]), where
