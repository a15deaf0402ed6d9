# SPDX-License-Identifier: MIT
"""Types of the compiled core, tarkel._tarkel."""

from typing import Callable, Optional, Sequence, Tuple

class Error(ValueError):
    """A refusal of the library, with its message; for MuSig2, the input at fault and its signer."""

    input: Optional[str]
    signer: Optional[int]

def sha256(data: bytes) -> bytes:
    """Returns SHA-256(data), 32 bytes."""

def tagged_hash(tag: str, data: bytes) -> bytes:
    """Returns BIP 340's tagged hash of data under tag, 32 bytes."""

def hmac_sha256(key: bytes, data: bytes) -> bytes:
    """Returns HMAC-SHA-256(key, data), 32 bytes."""

class PublicKey:
    """A public key: a point of the curve."""

    def __init__(self, data: bytes) -> None:
        """Reads a public key of 33 bytes (compressed) or 65 (uncompressed)."""
    @staticmethod
    def from_bytes(data: bytes) -> PublicKey:
        """The same as PublicKey(data)."""
    def to_bytes(self, compressed: bool = True) -> bytes:
        """The key's encoding: 33 bytes compressed, or 65 uncompressed."""
    def verify(self, signature: ECDSASignature, digest: bytes) -> bool:
        """Whether signature is a valid ECDSA signature of the 32-byte digest by this key."""
    def check(self, signature: ECDSASignature, digest: bytes) -> None:
        """As verify(), but raises Error with the reason when the signature is not valid."""
    def negate(self) -> PublicKey:
        """Returns -P."""
    def tweak_add(self, tweak: bytes) -> PublicKey:
        """Returns P + t*G."""
    def tweak_mul(self, tweak: bytes) -> PublicKey:
        """Returns t*P."""
    @staticmethod
    def combine(keys: Sequence[PublicKey]) -> PublicKey:
        """Returns the sum of keys."""
    def xonly(self) -> Tuple[XOnlyPublicKey, bool]:
        """Returns (the x-only key of the same x, whether this key's y is odd)."""
    def to_der(self, compressed: bool = False) -> bytes:
        """The key as a SubjectPublicKeyInfo in DER."""
    def to_pem(self, compressed: bool = False) -> bytes:
        """The key as a SubjectPublicKeyInfo in PEM, as bytes."""
    @staticmethod
    def from_key_file(data: bytes) -> PublicKey:
        """Reads a SubjectPublicKeyInfo in DER or in PEM."""
    def __eq__(self, other: object) -> bool:
        """Whether both are the same point."""
    def __lt__(self, other: PublicKey) -> bool:
        """The order of the compressed encodings."""
    def __hash__(self) -> int:
        """The hash of the compressed encoding."""

class ECDSASignature:
    """An ECDSA signature: r and s."""

    @staticmethod
    def from_compact(data: bytes) -> ECDSASignature:
        """Reads the 64-byte form r || s."""
    @staticmethod
    def from_der(data: bytes) -> ECDSASignature:
        """Reads strict DER."""
    def to_compact(self) -> bytes:
        """The 64-byte form r || s."""
    def to_der(self) -> bytes:
        """The DER encoding, 8 to 72 bytes."""
    def normalize(self) -> ECDSASignature:
        """Returns the low-s form."""
    @property
    def is_low_s(self) -> bool:
        """Whether s is at most n/2."""
    def __eq__(self, other: object) -> bool:
        """Whether r and s are the same."""
    def __hash__(self) -> int:
        """The hash of r || s."""

class RecoverableSignature:
    """An ECDSA signature with the recovery id that gives back its key."""

    @staticmethod
    def from_compact(data: bytes) -> RecoverableSignature:
        """Reads the 65-byte form r || s || id."""
    def to_compact(self) -> bytes:
        """The 65-byte form r || s || id."""
    @property
    def recovery_id(self) -> int:
        """The id, 0 to 3."""
    def to_signature(self) -> ECDSASignature:
        """The ordinary signature r || s."""
    def recover(self, digest: bytes) -> PublicKey:
        """The public key that made this signature of the 32-byte digest."""
    def __eq__(self, other: object) -> bool:
        """Whether r, s and the id are the same."""
    def __hash__(self) -> int:
        """The hash of the compact form."""

class XOnlyPublicKey:
    """A BIP 340 public key: the x of a point, whose y is even."""

    def __init__(self, data: bytes) -> None:
        """Reads 32 bytes of x."""
    @staticmethod
    def from_bytes(data: bytes) -> XOnlyPublicKey:
        """The same as XOnlyPublicKey(data)."""
    def to_bytes(self) -> bytes:
        """The 32 bytes of x."""
    def verify(self, signature: bytes, message: bytes) -> bool:
        """Whether the 64-byte signature is a valid BIP 340 signature of message."""
    def check(self, signature: bytes, message: bytes) -> None:
        """As verify(), but raises Error with the reason when it is not valid."""
    def tweak_add(self, tweak: bytes) -> Tuple[XOnlyPublicKey, bool]:
        """Returns (the x-only key of P + t*G, whether that point's y is odd)."""
    def tweak_add_check(self, tweaked_x: bytes, tweaked_odd_y: bool, tweak: bytes) -> bool:
        """Whether tweaked_x with the parity tweaked_odd_y is this key tweaked by tweak."""
    def __eq__(self, other: object) -> bool:
        """Whether both are the same key."""
    def __hash__(self) -> int:
        """The hash of x."""

class SecretKey:
    """A secret key: wiped when collected, compared in constant time, never printed or pickled."""

    def __init__(self, data: bytes) -> None:
        """The key of 32 big-endian bytes in [1, n-1]."""
    @staticmethod
    def from_bytes(data: bytes) -> SecretKey:
        """The same as SecretKey(data)."""
    @staticmethod
    def generate() -> SecretKey:
        """A new key from the system's secure random source."""
    def to_bytes(self) -> bytes:
        """The 32 secret bytes."""
    def public_key(self) -> PublicKey:
        """The public key k*G."""
    def sign(self, digest: bytes, extra_entropy: Optional[bytes] = None) -> ECDSASignature:
        """Signs the 32-byte digest by ECDSA with RFC 6979's nonce, low s."""
    def sign_recoverable(self, digest: bytes, extra_entropy: Optional[bytes] = None) -> RecoverableSignature:
        """As sign(), with the recovery id."""
    def ecdh(self, public_key: PublicKey) -> bytes:
        """The x of k*P, 32 bytes."""
    def ecdh_point(self, public_key: PublicKey) -> bytes:
        """The shared point k*P compressed, 33 bytes."""
    def ecdh_hashed(
        self, public_key: PublicKey, hash: Optional[Callable[[bytes, bytes], bytes]] = None
    ) -> bytes:
        """The library's hash of the shared point, or hash(x, y) of its coordinates."""
    def negate(self) -> SecretKey:
        """Returns n - k."""
    def tweak_add(self, tweak: bytes) -> SecretKey:
        """Returns k + t mod n."""
    def tweak_mul(self, tweak: bytes) -> SecretKey:
        """Returns k*t mod n."""
    def ellswift_create(self, randomness: Optional[bytes] = None) -> bytes:
        """An ElligatorSwift encoding (64 bytes) of this key's public key."""
    def ellswift_ecdh(self, theirs: bytes, ours: bytes, initiator: bool) -> bytes:
        """BIP 324's shared secret of the two 64-byte encodings."""
    def ellswift_ecdh_xonly(self, theirs: bytes) -> bytes:
        """The 32-byte x of k*P for the x that theirs decodes to."""
    def to_der(self, pkcs8: bool = False) -> bytes:
        """The key file in DER."""
    def to_pem(self, pkcs8: bool = False) -> bytes:
        """The key file in PEM, as bytes."""
    @staticmethod
    def from_key_file(data: bytes) -> SecretKey:
        """Reads an ECPrivateKey or PKCS#8 PrivateKeyInfo, in DER or PEM."""
    def __eq__(self, other: object) -> bool:
        """Whether both hold the same key, compared in constant time."""

class KeyPair:
    """A secret key with its public key, for BIP 340 signing."""

    def __init__(self, secret_key: SecretKey) -> None:
        """The pair of secret_key."""
    @staticmethod
    def generate() -> KeyPair:
        """A new pair from the system's secure random source."""
    def secret_key(self) -> SecretKey:
        """The secret key."""
    def public_key(self) -> PublicKey:
        """The public key, with its own parity."""
    def xonly_public_key(self) -> XOnlyPublicKey:
        """The BIP 340 public key."""
    @property
    def odd_y(self) -> bool:
        """Whether the public key's y is odd."""
    def tweak_add(self, tweak: bytes) -> KeyPair:
        """A new pair whose x-only key is this one's tweaked by tweak."""
    def sign(self, message: bytes, aux_rand: Optional[bytes] = None) -> bytes:
        """A BIP 340 signature (64 bytes) of message."""
    def __eq__(self, other: object) -> bool:
        """Whether both hold the same pair, compared in constant time."""

def ecdsa_verify_many(
    keys: Sequence[PublicKey],
    digests: Sequence[bytes],
    signatures: Sequence[ECDSASignature],
    *,
    threads: int = 1,
) -> list[bool]:
    """Whether each signature is valid for its digest and key, in order, as one by one; on up to
    threads threads (0 for one a hardware thread)."""

def schnorr_verify_many(
    signatures: Sequence[bytes], messages: Sequence[bytes], keys: Sequence[XOnlyPublicKey], *, threads: int = 1
) -> list[bool]:
    """Whether each BIP 340 signature is valid, in order, as one by one; on up to threads threads."""

def schnorr_verify_batch(
    signatures: Sequence[bytes], messages: Sequence[bytes], keys: Sequence[XOnlyPublicKey], *, threads: int = 1
) -> bool:
    """Whether every BIP 340 signature is valid, verified as one batch on up to threads threads."""

def schnorr_first_invalid(
    signatures: Sequence[bytes], messages: Sequence[bytes], keys: Sequence[XOnlyPublicKey], *, threads: int = 1
) -> Optional[int]:
    """None when the batch is all valid, else the index of its first invalid signature."""

def ellswift_encode(public_key: PublicKey, randomness: Optional[bytes] = None) -> bytes:
    """An ElligatorSwift encoding (64 bytes) of the key's x."""

def ellswift_decode(encoding: bytes) -> XOnlyPublicKey:
    """The x-only key of the x that the 64 bytes decode to."""

class MusigKeyAggCache:
    """The aggregate of the signers' keys, with the tweaks applied to it so far."""

    @staticmethod
    def from_bytes(data: bytes) -> MusigKeyAggCache:
        """Reads the 162 bytes that to_bytes() wrote."""
    def to_bytes(self) -> bytes:
        """The cache's 162 bytes."""
    def xonly_public_key(self) -> XOnlyPublicKey:
        """The x-only aggregate key."""
    def public_key(self) -> PublicKey:
        """The aggregate key with its parity."""
    def apply_tweak(self, tweak: bytes, xonly: bool) -> MusigKeyAggCache:
        """A new cache with the aggregate tweaked."""

def musig_key_sort(keys: Sequence[bytes]) -> list[bytes]:
    """The 33-byte keys sorted in the order of their bytes."""

def musig_key_agg(keys: Sequence[bytes]) -> MusigKeyAggCache:
    """Aggregates the signers' 33-byte keys, in their order."""

class MusigSecretNonce:
    """A signer's secret nonce for one signing round, used once."""

    @property
    def usable(self) -> bool:
        """Whether it has not signed yet."""

def musig_nonce_gen(
    public_key: bytes,
    secret_key: Optional[SecretKey] = None,
    aggregate_key: Optional[bytes] = None,
    message: Optional[bytes] = None,
    extra_input: Optional[bytes] = None,
    rand: Optional[bytes] = None,
) -> Tuple[MusigSecretNonce, bytes]:
    """Returns (secret nonce, 66-byte public nonce)."""

def musig_nonce_agg(pubnonces: Sequence[bytes]) -> bytes:
    """The 66-byte aggregate of the signers' public nonces."""

class MusigSigning:
    """What a signing round fixes."""

    def partial_sign(self, secnonce: MusigSecretNonce, pair: KeyPair, keys: Sequence[bytes]) -> bytes:
        """The 32-byte partial signature, using up secnonce."""
    def partial_verify(self, psig: bytes, pubnonce: bytes, public_key: bytes, signer: int = 0) -> bool:
        """Whether psig is the partial signature of the signer."""
    def partial_check(self, psig: bytes, pubnonce: bytes, public_key: bytes, signer: int = 0) -> None:
        """As partial_verify(), but raises Error when it is not valid."""
    def aggregate(self, psigs: Sequence[bytes]) -> bytes:
        """The BIP 340 signature summed from the partial signatures."""

def musig_signing(aggnonce: bytes, cache: MusigKeyAggCache, message: bytes) -> MusigSigning:
    """Starts the signing round of the aggregate nonce, the cache and message."""

def musig_deterministic_sign(
    pair: KeyPair,
    aggothernonce: bytes,
    keys: Sequence[bytes],
    tweaks: Sequence[Tuple[bytes, bool]],
    message: bytes,
    rand: Optional[bytes] = None,
) -> Tuple[bytes, bytes]:
    """Signs statelessly as the last signer: (public nonce, partial signature)."""
