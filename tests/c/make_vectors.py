#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the published vectors of tests/data that the C test replays as one text file: a record a
line, its kind first, then its fields as hex separated by spaces, "-" for a field that is absent and
"." for one that is present and empty. Digests are SHA-256 from Python's hashlib.

Usage: make_vectors.py DATA_DIR OUTPUT
"""

import csv
import hashlib
import json
import pathlib
import sys


def field(value):
    if value is None:
        return "-"
    return value.lower() if value else "."


def line(kind, *fields):
    return " ".join([kind, *(str(f) if isinstance(f, int) else field(f) for f in fields)])


def schnorr(data):
    with open(data / "schnorr-x-only.csv", newline="") as f:
        for row in csv.DictReader(f):
            yield line("schnorr", row["secret key"] or None, row["public key"], row["aux_rand"] or None,
                       row["message"], row["signature"], 1 if row["verification result"] == "TRUE" else 0)


RESULT = {"valid": 1, "invalid": 0, "acceptable": 2}


def ecdsa(data):
    for name, kind in (("ecdsa_curve_sha256_test.json", "ecdsa_der"), ("ecdsa_curve_sha256_p1363_test.json",
                                                                       "ecdsa_compact")):
        for group in json.loads((data / "wycheproof" / name).read_text())["testGroups"]:
            key = group["publicKey"]["uncompressed"]
            for test in group["tests"]:
                digest = hashlib.sha256(bytes.fromhex(test["msg"])).hexdigest()
                yield line(kind, key, test["msg"], digest, test["sig"], RESULT[test["result"]])


def ecdh(data):
    for group in json.loads((data / "wycheproof" / "ecdh_curve_test.json").read_text())["testGroups"]:
        for test in group["tests"]:
            private = int(test["private"], 16)
            if private >= 1 << 256:
                continue
            yield line("ecdh", test["public"], f"{private:064x}", test["shared"], RESULT[test["result"]])


def musig(data):
    folder = data / "musig2"
    agg = json.loads((folder / "key_agg_vectors.json").read_text())
    for case in agg["valid_test_cases"]:
        keys = [agg["pubkeys"][i] for i in case["key_indices"]]
        yield line("keyagg", case["expected"], len(keys), *keys)
    for case in agg["error_test_cases"]:
        if case["tweak_indices"] or case["error"].get("contrib") != "pubkey":
            continue
        keys = [agg["pubkeys"][i] for i in case["key_indices"]]
        yield line("keyagg_blame", case["error"]["signer"], len(keys), *keys)

    for case in json.loads((folder / "nonce_gen_vectors.json").read_text())["test_cases"]:
        yield line("noncegen", case["rand_"], case["sk"], case["pk"], case["aggpk"], case["msg"], case["extra_in"],
                   case["expected_pubnonce"])

    det = json.loads((folder / "det_sign_vectors.json").read_text())
    for case in det["valid_test_cases"]:
        keys = [det["pubkeys"][i] for i in case["key_indices"]]
        tweaks = [x for t, xonly in zip(case["tweaks"], case["is_xonly"]) for x in (t, 1 if xonly else 0)]
        yield line("detsign", det["sk"], case["rand"], case["aggothernonce"], det["msgs"][case["msg_index"]],
                   case["expected"][0], case["expected"][1], len(keys), *keys, len(case["tweaks"]), *tweaks)

    sv = json.loads((folder / "sign_verify_vectors.json").read_text())
    cases = [(c, c["expected"], sv["aggnonces"][c["aggnonce_index"]], 1) for c in sv["valid_test_cases"]]
    cases += [(c, c["sig"], None, 0) for c in sv["verify_fail_test_cases"]]
    for case, psig, aggnonce, valid in cases:
        keys = [sv["pubkeys"][i] for i in case["key_indices"]]
        nonces = [sv["pnonces"][i] for i in case["nonce_indices"]]
        yield line("psig", psig, sv["msgs"][case["msg_index"]], aggnonce, case["signer_index"], valid, len(keys),
                   *keys, len(nonces), *nonces)


def ellswift(data):
    with open(data / "ellswift" / "ellswift_decode_test_vectors.csv", newline="") as f:
        for row in csv.DictReader(f):
            yield line("ellswift_decode", row["ellswift"], row["x"])
    with open(data / "ellswift" / "packet_encoding_test_vectors.csv", newline="") as f:
        for row in csv.DictReader(f):
            yield line("ellswift_ecdh", row["in_priv_ours"], row["in_ellswift_ours"], row["in_ellswift_theirs"],
                       int(row["in_initiating"]), row["mid_x_shared"], row["mid_shared_secret"])


def tree_tokens(tree):
    """A script tree in prefix form: "L version script" for a leaf, "B" then both children for a branch."""
    if isinstance(tree, list):
        return ["B", *tree_tokens(tree[0]), *tree_tokens(tree[1])]
    return ["L", str(tree["leafVersion"]), field(tree["script"])]


def taproot(data):
    for case in json.loads((data / "taproot-wallet-vectors.json").read_text())["scriptPubKey"]:
        given, mid = case["given"], case["intermediary"]
        tree = given["scriptTree"]
        yield " ".join([line("taproot", given["internalPubkey"], mid["merkleRoot"], mid["tweak"], mid["tweakedPubkey"]),
                        *(tree_tokens(tree) if tree is not None else ["-"])])


def main():
    data, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    lines = [*schnorr(data), *ecdsa(data), *ecdh(data), *musig(data), *ellswift(data), *taproot(data)]
    output.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
