# SPDX-License-Identifier: MIT
"""A small user of the package, for mypy --strict: every call here must type-check."""

from typing import List, Optional

import tarkel
import tarkel.dask


def roundtrip(message: bytes) -> bool:
    key: tarkel.SecretKey = tarkel.SecretKey.generate()
    digest: bytes = tarkel.sha256(message)
    signature: tarkel.ECDSASignature = key.sign(digest)
    public: tarkel.PublicKey = key.public_key()
    der: bytes = signature.to_der()
    pair = tarkel.KeyPair(key)
    schnorr: bytes = pair.sign(message, None)
    many: List[bool] = tarkel.ecdsa_verify_many([public], [digest], [signature])
    first: Optional[int] = tarkel.schnorr_first_invalid([schnorr], [message], [pair.xonly_public_key()])
    each: List[bool] = tarkel.schnorr_verify_many([schnorr], [message], [pair.xonly_public_key()], threads=2)
    batch: bool = tarkel.schnorr_verify_batch([schnorr], [message], [pair.xonly_public_key()], threads=0)
    recovered: tarkel.PublicKey = key.sign_recoverable(digest).recover(digest)
    shared: bytes = key.ecdh(public)
    try:
        tarkel.PublicKey(b"")
    except tarkel.Error as error:
        signer: Optional[int] = error.signer
        del signer
    answer: Optional[int] = tarkel.dask.first_invalid_line([(3, None)])
    return (public.verify(tarkel.ECDSASignature.from_der(der), digest) and all(many) and all(each) and batch and first is None
            and recovered == public and len(shared) == 32 and answer is None)
