#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes rfc6979.json, the browser test's ECDSA cases, from Debian's `ecdsa` package (not from
tarkel): for a few secret keys and messages, the SHA-256 digest, the compressed public key and the
RFC 6979 signature over SHA-256 as r || s in the low-s form."""
import hashlib
import json
from pathlib import Path

import ecdsa

curve = ecdsa.curves.find_curve((1, 3, 132, 0, 10))
n = curve.order
cases = []
for secret, message in [(1, b"sample"), (0xC9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721, b"test"),
                        (n - 1, b"the last secret")]:
    key = ecdsa.SigningKey.from_secret_exponent(secret, curve=curve, hashfunc=hashlib.sha256)
    digest = hashlib.sha256(message).digest()
    r, s = key.sign_digest_deterministic(digest, hashfunc=hashlib.sha256, sigencode=lambda r_, s_, order: (r_, s_))
    s = min(s, n - s)
    cases.append({
        "secretKey": f"{secret:064x}",
        "message": message.decode(),
        "digest": digest.hex(),
        "publicKey": key.get_verifying_key().to_string("compressed").hex(),
        "signature": f"{r:064x}{s:064x}",
    })
Path(__file__).with_name("rfc6979.json").write_text(json.dumps(cases, indent=2) + "\n")
