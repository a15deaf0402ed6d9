# SPDX-License-Identifier: MIT
"""tarkel: keys, ECDSA (RFC 6979, recovery), ECDH, tweaks, BIP 340 Schnorr with batches,
ElligatorSwift, MuSig2 and key files on the 256-bit Koblitz curve y^2 = x^3 + 7.

Bytes go in and come out; every refusal raises tarkel.Error (a ValueError) with the library's message.
Secret keys are wiped when collected, compared in constant time and never printed or pickled. Each
operation on the curve releases the GIL, so threads verify in parallel.
"""

from ._tarkel import (
    ECDSASignature,
    Error,
    KeyPair,
    MusigKeyAggCache,
    MusigSecretNonce,
    MusigSigning,
    PublicKey,
    RecoverableSignature,
    SecretKey,
    XOnlyPublicKey,
    ecdsa_verify_many,
    ellswift_decode,
    ellswift_encode,
    hmac_sha256,
    musig_deterministic_sign,
    musig_key_agg,
    musig_key_sort,
    musig_nonce_agg,
    musig_nonce_gen,
    musig_signing,
    schnorr_first_invalid,
    schnorr_verify_batch,
    schnorr_verify_many,
    sha256,
    tagged_hash,
)

__all__ = [
    "ECDSASignature",
    "Error",
    "KeyPair",
    "MusigKeyAggCache",
    "MusigSecretNonce",
    "MusigSigning",
    "PublicKey",
    "RecoverableSignature",
    "SecretKey",
    "XOnlyPublicKey",
    "ecdsa_verify_many",
    "ellswift_decode",
    "ellswift_encode",
    "hmac_sha256",
    "musig_deterministic_sign",
    "musig_key_agg",
    "musig_key_sort",
    "musig_nonce_agg",
    "musig_nonce_gen",
    "musig_signing",
    "schnorr_first_invalid",
    "schnorr_verify_batch",
    "schnorr_verify_many",
    "sha256",
    "tagged_hash",
]
