/* SPDX-License-Identifier: MIT */
/* tarkel's C interface, for C11 and C++ callers and for any language's foreign-function interface.
 *
 * Conventions:
 * - Every function that can fail returns an int status: 0 for success, otherwise the value of one of
 *   the library's error codes (TARKEL_ERR_*, the same numbers as tarkel::Errc, which are never
 *   renumbered), or minus the errno of a failed system random source. tarkel_error_message() gives its
 *   text. Questions (is this signature valid?) answer 0 for yes and the reason's status for no.
 * - Keys, signatures, digests, nonces and hashes are fixed-size byte arrays whose sizes are the
 *   TARKEL_*_SIZE constants. Secret keys are 32 bytes, big-endian, from 1 to n - 1.
 * - Public keys are the caller-held tarkel_pubkey: the point's affine x then y, 32 bytes each,
 *   big-endian (64 zero bytes for the point at infinity). Parse and serialize to move them between
 *   programs; treat the record as opaque. tarkel_xonly_pubkey is the same for an x-only key.
 * - State lives behind opaque handles, each made by its _create (a key pair also by _generate) and
 *   released by its _destroy, which wipes it: contexts, key pairs, MuSig2 secret nonces and sessions, hash
 * computations. Nothing else is allocated, and the caller frees nothing with another allocator. _destroy
 * accepts NULL.
 * - A pointer documented as optional may be NULL, and so may the bytes of a length of 0; every other
 *   NULL gives TARKEL_ERR_NULL_ARGUMENT (questions that answer 1 or 0 answer 0).
 * - An output is written only on success. A secret output (secret key, shared secret, key file of a
 *   secret key) is zeroed on every failure instead, so that nothing half-made is left in it.
 * - No exception and no C++ type crosses this interface: every function is noexcept, and a failure to
 *   allocate is TARKEL_ERR_INTERNAL_FAILURE (or a NULL handle from a _create).
 */
#ifndef TARKEL_H
#define TARKEL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#define TARKEL_NOEXCEPT noexcept /* C++ callers see that nothing is thrown */
#else
#define TARKEL_NOEXCEPT /* nothing to say in C */
#endif

/* Gives a declaration default visibility, which a shared build exports. */
#define TARKEL_API __attribute__((visibility("default")))

/* Sizes in bytes. */
#define TARKEL_SECKEY_SIZE 32                   /* secret key */
#define TARKEL_PUBKEY_COMPRESSED_SIZE 33        /* 0x02 or 0x03, then x */
#define TARKEL_PUBKEY_UNCOMPRESSED_SIZE 65      /* 0x04, then x and y */
#define TARKEL_DIGEST_SIZE 32                   /* message digest that ECDSA signs */
#define TARKEL_TWEAK_SIZE 32                    /* tweak, below n */
#define TARKEL_ECDSA_SIGNATURE_SIZE 64          /* compact ECDSA signature r || s */
#define TARKEL_ECDSA_DER_MAX_SIZE 72            /* longest DER ECDSA signature */
#define TARKEL_RECOVERABLE_SIGNATURE_SIZE 65    /* r || s || recovery id */
#define TARKEL_EXTRA_ENTROPY_SIZE 32            /* extra data mixed into RFC 6979's nonce */
#define TARKEL_SHARED_SECRET_SIZE 32            /* ECDH's x and hashed outputs */
#define TARKEL_SHARED_POINT_SIZE 33             /* ECDH's compressed shared point */
#define TARKEL_SHARED_HASH_MAX_SIZE 64          /* most a custom ECDH hash may write */
#define TARKEL_XONLY_PUBKEY_SIZE 32             /* x-only public key */
#define TARKEL_SCHNORR_SIGNATURE_SIZE 64        /* BIP 340 signature: R's x || s */
#define TARKEL_SCHNORR_AUX_SIZE 32              /* BIP 340 auxiliary randomness */
#define TARKEL_ELLSWIFT_SIZE 64                 /* ElligatorSwift encoding u || t */
#define TARKEL_ELLSWIFT_RANDOMNESS_SIZE 32      /* randomness that picks an encoding */
#define TARKEL_MUSIG_PUBKEY_SIZE 33             /* MuSig2 individual key, compressed */
#define TARKEL_MUSIG_NONCE_SIZE 66              /* MuSig2 public or aggregate nonce */
#define TARKEL_MUSIG_PARTIAL_SIGNATURE_SIZE 32  /* MuSig2 partial signature */
#define TARKEL_MUSIG_CACHE_SIZE 162             /* MuSig2 key-aggregation cache */
#define TARKEL_TAP_HASH_SIZE 32                 /* taproot leaf, branch, root or tweak hash */
#define TARKEL_TAP_LEAF_VERSION_TAPSCRIPT 0xc0  /* BIP 342's leaf version */
#define TARKEL_SHA256_SIZE 32                   /* SHA-256 digest */
#define TARKEL_SECKEY_DER_SIZE 118              /* ECPrivateKey DER */
#define TARKEL_SECKEY_PEM_SIZE 223              /* ECPrivateKey PEM */
#define TARKEL_SECKEY_PKCS8_DER_SIZE 135        /* PKCS#8 PrivateKeyInfo DER */
#define TARKEL_SECKEY_PKCS8_PEM_SIZE 237        /* PKCS#8 PrivateKeyInfo PEM */
#define TARKEL_PUBKEY_DER_COMPRESSED_SIZE 56    /* SubjectPublicKeyInfo DER, 33-byte point */
#define TARKEL_PUBKEY_DER_UNCOMPRESSED_SIZE 88  /* SubjectPublicKeyInfo DER, 65-byte point */
#define TARKEL_PUBKEY_PEM_COMPRESSED_SIZE 130   /* SubjectPublicKeyInfo PEM, 33-byte point */
#define TARKEL_PUBKEY_PEM_UNCOMPRESSED_SIZE 174 /* SubjectPublicKeyInfo PEM, 65-byte point */

/* Context flags, combined with |. */
#define TARKEL_CONTEXT_NONE 0u   /* no capability */
#define TARKEL_CONTEXT_SIGN 1u   /* may sign */
#define TARKEL_CONTEXT_VERIFY 2u /* may verify */

/* Public-key serialization selectors. */
#define TARKEL_EC_COMPRESSED 2u   /* 33 bytes */
#define TARKEL_EC_UNCOMPRESSED 4u /* 65 bytes */

/* The statuses: 0 for success, else the library's error code of the same name. */
enum tarkel_status {
  TARKEL_OK = 0,                              /* success */
  TARKEL_ERR_EMPTY_INPUT = 2,                 /* "input cannot be empty" */
  TARKEL_ERR_INVALID_COMPRESSED_PREFIX = 3,   /* "invalid compressed public key prefix" */
  TARKEL_ERR_INVALID_PUBLIC_KEY = 4,          /* "invalid public key" */
  TARKEL_ERR_INVALID_UNCOMPRESSED_PREFIX = 5, /* "invalid uncompressed public key prefix" */
  TARKEL_ERR_INVALID_PUBLIC_KEY_LENGTH = 6,   /* "invalid public key length" */
  TARKEL_ERR_NOT_ON_CURVE = 7,                /* "public key not on curve" */
  TARKEL_ERR_PRIVATE_KEY_LENGTH = 8,          /* "private key must be 32 bytes" */
  TARKEL_ERR_INVALID_PRIVATE_KEY = 9,         /* "invalid private key" */
  TARKEL_ERR_NULL_CONTEXT = 10,               /* "context cannot be nil" */
  TARKEL_ERR_SEED_LENGTH = 11,                /* "seed must be 32 bytes" */
  TARKEL_ERR_INVALID_SIGNATURE = 12,          /* "invalid signature" */
  TARKEL_ERR_SIGNATURE_COMPACT_LENGTH = 13,   /* "compact signature must be 64 bytes" */
  TARKEL_ERR_DER_TRUNCATED = 14,              /* "invalid signature encoding: truncated" */
  TARKEL_ERR_DER_NOT_SEQUENCE = 15,           /* "invalid signature encoding: not a sequence" */
  TARKEL_ERR_DER_NOT_INTEGER = 16,            /* "invalid signature encoding: not an integer" */
  TARKEL_ERR_DER_LENGTH = 17,                 /* "invalid signature encoding: length not in minimal form" */
  TARKEL_ERR_DER_EMPTY_INTEGER = 18,          /* "invalid signature encoding: empty integer" */
  TARKEL_ERR_DER_NEGATIVE_INTEGER = 19,       /* "invalid signature encoding: negative integer" */
  TARKEL_ERR_DER_LEADING_ZERO = 20,           /* "invalid signature encoding: superfluous leading zero" */
  TARKEL_ERR_DER_INTEGER_TOO_LARGE = 21,      /* "invalid signature encoding: integer larger than 32 bytes" */
  TARKEL_ERR_DER_TRAILING_BYTES = 22,         /* "invalid signature encoding: trailing bytes" */
  TARKEL_ERR_DIGEST_LENGTH = 23,              /* "digest must be 32 bytes" */
  TARKEL_ERR_CONTEXT_CANNOT_VERIFY = 24,      /* "context cannot verify" */
  TARKEL_ERR_PUBKEY_INFINITY = 25,            /* "public key at infinity" */
  TARKEL_ERR_OUTPUT_LENGTH = 26,              /* "output must be 32 bytes" */
  TARKEL_ERR_CONTEXT_CANNOT_SIGN = 27,        /* "context cannot sign" */
  TARKEL_ERR_EXTRA_ENTROPY_LENGTH = 28,       /* "extra entropy must be 32 bytes" */
  TARKEL_ERR_KEY_FILE_NOT_DER_OR_PEM = 29,    /* "invalid key file: neither DER nor PEM" */
  TARKEL_ERR_KEY_FILE_TRUNCATED = 30,         /* "invalid key file: truncated" */
  TARKEL_ERR_KEY_FILE_UNEXPECTED_TAG = 31,    /* "invalid key file: unexpected tag" */
  TARKEL_ERR_KEY_FILE_LENGTH = 32,            /* "invalid key file: length not in minimal form" */
  TARKEL_ERR_KEY_FILE_TRAILING_BYTES = 33,    /* "invalid key file: trailing bytes" */
  TARKEL_ERR_KEY_FILE_VERSION = 34,           /* "invalid key file: unsupported version" */
  TARKEL_ERR_KEY_FILE_ALGORITHM = 35,         /* "invalid key file: not an elliptic-curve key" */
  TARKEL_ERR_KEY_FILE_CURVE = 36,             /* "invalid key file: parameters do not name the curve" */
  TARKEL_ERR_KEY_FILE_PRIVATE_KEY_LENGTH = 37, /* "invalid key file: private key not 32 bytes" */
  TARKEL_ERR_KEY_FILE_BIT_STRING = 38,         /* "invalid key file: malformed bit string" */
  TARKEL_ERR_KEY_FILE_KEY_MISMATCH = 39,   /* "invalid key file: public key does not match the private key" */
  TARKEL_ERR_KEY_FILE_TOO_LONG = 40,       /* "invalid key file: too long" */
  TARKEL_ERR_PEM_FRAMING = 41,             /* "invalid PEM: malformed BEGIN or END line" */
  TARKEL_ERR_PEM_LABEL = 42,               /* "invalid PEM: unexpected label" */
  TARKEL_ERR_PEM_ENCRYPTED = 43,           /* "invalid PEM: encrypted keys are not supported" */
  TARKEL_ERR_PEM_BASE64 = 44,              /* "invalid PEM: bad base64" */
  TARKEL_ERR_KEY_FILE_OUTPUT_LENGTH = 45,  /* "output too short for the key file" */
  TARKEL_ERR_SERIALIZATION_FLAGS = 46,     /* "flags must be ECCompressed or ECUncompressed" */
  TARKEL_ERR_TWEAK_OUT_OF_RANGE = 47,      /* "tweak must be below the group order" */
  TARKEL_ERR_TWEAKED_SECRET_KEY_ZERO = 48, /* "tweak gives a secret key of zero" */
  TARKEL_ERR_RESULT_INFINITY = 49,         /* "result is the point at infinity" */
  TARKEL_ERR_COMBINE_EMPTY = 50,           /* "no public keys to combine" */
  TARKEL_ERR_RECOVERABLE_SIGNATURE_LENGTH = 51,  /* "recoverable signature must be 65 bytes" */
  TARKEL_ERR_RECOVERY_ID_RANGE = 52,             /* "recovery id must be 0 to 3" */
  TARKEL_ERR_RECOVERY_XRANGE = 53,               /* "cannot recover: r + n is not below p" */
  TARKEL_ERR_RECOVERY_NOT_ON_CURVE = 54,         /* "cannot recover: no curve point has this x" */
  TARKEL_ERR_X_ONLY_KEY_LENGTH = 55,             /* "x-only public key must be 32 bytes" */
  TARKEL_ERR_X_ONLY_KEY_OUT_OF_RANGE = 56,       /* "x-only public key is not below p" */
  TARKEL_ERR_X_ONLY_KEY_NOT_ON_CURVE = 57,       /* "no curve point has the x of the x-only public key" */
  TARKEL_ERR_TWEAKED_KEY_MISMATCH = 58,          /* "tweaked key does not match the key and tweak" */
  TARKEL_ERR_TWEAKED_KEY_PARITY = 59,            /* "tweaked key parity does not match" */
  TARKEL_ERR_SCHNORR_SIGNATURE_LENGTH = 60,      /* "Schnorr signature must be 64 bytes" */
  TARKEL_ERR_SCHNORR_NONCE_ZERO = 61,            /* "Schnorr nonce is zero" */
  TARKEL_ERR_SCHNORR_SIGN_CHECK = 62,            /* "Schnorr signature failed its check before release" */
  TARKEL_ERR_SCHNORR_RNOT_BELOW_P = 63,          /* "Schnorr signature: r is not below p" */
  TARKEL_ERR_SCHNORR_SNOT_BELOW_N = 64,          /* "Schnorr signature: s is not below n" */
  TARKEL_ERR_SCHNORR_RINFINITY = 65,             /* "Schnorr signature: R is the point at infinity" */
  TARKEL_ERR_SCHNORR_RMISMATCH = 66,             /* "Schnorr signature: the x of R is not r" */
  TARKEL_ERR_SCHNORR_RODD_Y = 67,                /* "Schnorr signature: R has an odd y" */
  TARKEL_ERR_SCHNORR_RNOT_ON_CURVE = 68,         /* "Schnorr signature: no curve point has the x r" */
  TARKEL_ERR_SCHNORR_BATCH_INVALID = 69,         /* "Schnorr batch: the combined equation does not hold" */
  TARKEL_ERR_ECDH_HASH_FAILED = 70,              /* "ECDH hash function failed" */
  TARKEL_ERR_TAP_LEAF_VERSION_ODD = 71,          /* "script tree: a leaf version is odd" */
  TARKEL_ERR_TAP_TREE_INCOMPLETE = 72,           /* "script tree: a branch lacks a child" */
  TARKEL_ERR_TAP_TREE_TOO_DEEP = 73,             /* "script tree: a leaf is more than 128 levels deep" */
  TARKEL_ERR_SIGNATURE_CHECK_FAILED = 74,        /* "signature check failed" */
  TARKEL_ERR_RESULT_CHECK_FAILED = 75,           /* "result check failed" */
  TARKEL_ERR_MUSIG_NO_SIGNERS = 76,              /* "MuSig2: no signers" */
  TARKEL_ERR_MUSIG_AGGREGATE_KEY_INFINITY = 77,  /* "MuSig2: the aggregate key is the point at infinity" */
  TARKEL_ERR_MUSIG_PUBLIC_NONCE_INVALID = 78,    /* "MuSig2: public nonce names no pair of points" */
  TARKEL_ERR_MUSIG_AGGREGATE_NONCE_INVALID = 79, /* "MuSig2: aggregate nonce names no pair of points" */
  TARKEL_ERR_MUSIG_PARTIAL_SIGNATURE_OUT_OF_RANGE = 80, /* "MuSig2: partial signature is not below n" */
  TARKEL_ERR_MUSIG_PARTIAL_SIGNATURE_INVALID = 81,      /* "MuSig2: partial signature does not verify" */
  TARKEL_ERR_MUSIG_SECRET_NONCE_INVALID = 82, /* "MuSig2: secret nonce is used, wiped or out of range" */
  TARKEL_ERR_MUSIG_SECRET_NONCE_KEY_MISMATCH =
      83, /* "MuSig2: secret nonce was made for another public key" */
  TARKEL_ERR_MUSIG_SIGNER_NOT_AMONG_KEYS =
      84, /* "MuSig2: the signer's public key is not among the aggregated keys" */
  TARKEL_ERR_MUSIG_KEYS_MISMATCH = 85,       /* "MuSig2: the public keys are not those of the session" */
  TARKEL_ERR_MUSIG_NONCE_ZERO = 86,          /* "MuSig2: nonce is zero" */
  TARKEL_ERR_MUSIG_SIGN_CHECK = 87,          /* "MuSig2: partial signature failed its check before release" */
  TARKEL_ERR_MUSIG_CACHE_INVALID = 88,       /* "MuSig2: key aggregation cache holds no valid aggregate" */
  TARKEL_ERR_KEY_FILE_PARAMETERS_CURVE = 89, /* "invalid key file: its EC PARAMETERS name another curve" */
  TARKEL_ERR_KEY_FILE_EXPLICIT_PARAMETERS =
      90,                            /* "invalid key file: explicit curve parameters are not supported" */
  TARKEL_ERR_TWEAK_LENGTH = 91,      /* "tweak must be 32 bytes" */
  TARKEL_ERR_AUX_RAND_LENGTH = 92,   /* "auxiliary randomness must be 32 bytes" */
  TARKEL_ERR_RANDOMNESS_LENGTH = 93, /* "randomness must be 32 bytes" */
  TARKEL_ERR_HEX_ODD_LENGTH = 94,    /* "hex text must have an even number of digits" */
  TARKEL_ERR_HEX_INVALID_DIGIT = 95, /* "hex text holds a character that is no hex digit" */
  TARKEL_ERR_HEX_OUTPUT_LENGTH = 96, /* "hex output has the wrong length" */
  TARKEL_ERR_VERDICTS_SIZE_MISMATCH = 97, /* "the verdicts are not as many as the items" */
  TARKEL_ERR_NOT_VERIFIED = 98,           /* "not verified" */
  TARKEL_ERR_NULL_ARGUMENT = 99,          /* "null pointer argument" */
  TARKEL_ERR_INTERNAL_FAILURE = 100       /* "internal failure at the C interface" */
};

/* A public key: x || y of its point, or 64 zeros for the point at infinity. Treat as opaque. */
typedef struct {
  unsigned char data[64]; /* x || y, or zeros for infinity */
} tarkel_pubkey;

/* An x-only public key (BIP 340): x || y of the point with that x and an even y. Treat as opaque. */
typedef struct {
  unsigned char data[64]; /* x || y of the point with the even y */
} tarkel_xonly_pubkey;

/* An ECDSA signature: r || s, 32 bytes each, big-endian; also its compact encoding. */
typedef struct {
  unsigned char data[TARKEL_ECDSA_SIGNATURE_SIZE]; /* r || s */
} tarkel_ecdsa_signature;

/* A recoverable ECDSA signature: r || s || recovery id (0 to 3); also its compact encoding. */
typedef struct {
  unsigned char data[TARKEL_RECOVERABLE_SIGNATURE_SIZE]; /* r || s || id */
} tarkel_ecdsa_recoverable_signature;

/* A MuSig2 key-aggregation cache, as the library lays it out; public, made by tarkel_musig_key_agg. */
typedef struct {
  unsigned char data[TARKEL_MUSIG_CACHE_SIZE]; /* the library's layout */
} tarkel_musig_keyagg_cache;

/* A context: whether a caller may sign and verify, and the signing state. */
typedef struct tarkel_context tarkel_context;
/* A secret key with its public key, for Schnorr signing and MuSig2. */
typedef struct tarkel_keypair tarkel_keypair;
/* A MuSig2 signer's secret nonce for one session; signing uses it up. */
typedef struct tarkel_musig_secnonce tarkel_musig_secnonce;
/* What a MuSig2 session fixes for its signers. */
typedef struct tarkel_musig_session tarkel_musig_session;
/* A SHA-256 computation in pieces. */
typedef struct tarkel_sha256_state tarkel_sha256_state;
/* A BIP 340 tagged-hash computation in pieces. */
typedef struct tarkel_tagged_sha256_state tarkel_tagged_sha256_state;
/* An HMAC-SHA-256 computation in pieces. */
typedef struct tarkel_hmac_sha256_state tarkel_hmac_sha256_state;

/* ---- Errors ---- */

/* Returns the library's message for status (the text of std::error_code::message()), the system's
 * for minus an errno, "success" for 0 and "unknown error" for anything else. Never NULL, static. */
TARKEL_API const char* tarkel_error_message(int status) TARKEL_NOEXCEPT;

/* Returns the version of the library that runs, "major.minor.patch" (TARKEL_VERSION_STRING of
 * <tarkel/version.hpp> where it was built). Never NULL, static. */
TARKEL_API const char* tarkel_version(void) TARKEL_NOEXCEPT;

/* ---- Contexts ---- */

/* Returns a new context with flags (TARKEL_CONTEXT_*), or NULL when memory runs out. */
TARKEL_API tarkel_context* tarkel_context_create(unsigned flags) TARKEL_NOEXCEPT;
/* Wipes and releases ctx. Accepts NULL; never give it tarkel_context_static(). */
TARKEL_API void tarkel_context_destroy(tarkel_context* ctx) TARKEL_NOEXCEPT;
/* Returns a verify-only context in static storage, never to be destroyed. */
TARKEL_API const tarkel_context* tarkel_context_static(void) TARKEL_NOEXCEPT;
/* Checks a randomization request for ctx: seed32 is optional (NULL draws 32 bytes from the system). */
TARKEL_API int tarkel_context_randomize(tarkel_context* ctx, const unsigned char* seed32) TARKEL_NOEXCEPT;
/* Returns 1 when ctx may sign, else 0 (NULL too). */
TARKEL_API int tarkel_context_can_sign(const tarkel_context* ctx) TARKEL_NOEXCEPT;
/* Returns 1 when ctx may verify, else 0 (NULL too). */
TARKEL_API int tarkel_context_can_verify(const tarkel_context* ctx) TARKEL_NOEXCEPT;

/* ---- Secret and public keys ---- */

/* Answers whether seckey is a valid secret key (0 for yes); constant time in the key. */
TARKEL_API int tarkel_seckey_verify(const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets seckey to a new key from the system's secure random source; zeroed on failure. */
TARKEL_API int tarkel_seckey_generate(unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets pubkey to the public key of seckey, in constant time. seckey may overlap pubkey. */
TARKEL_API int tarkel_pubkey_create(tarkel_pubkey* pubkey,
                                    const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Parses a 33-byte compressed or 65-byte uncompressed key of input_len bytes into pubkey. */
TARKEL_API int tarkel_pubkey_parse(tarkel_pubkey* pubkey, const unsigned char* input,
                                   size_t input_len) TARKEL_NOEXCEPT;
/* Writes the encoding flags selects (TARKEL_EC_*) into output and its length (33 or 65) into
 * *output_len. TARKEL_ERR_SERIALIZATION_FLAGS for other flags, TARKEL_ERR_PUBKEY_INFINITY for
 * the key at infinity. */
TARKEL_API int tarkel_pubkey_serialize(unsigned char output[TARKEL_PUBKEY_UNCOMPRESSED_SIZE],
                                       size_t* output_len, const tarkel_pubkey* pubkey,
                                       unsigned flags) TARKEL_NOEXCEPT;
/* Returns -1, 0 or 1 as pubkey1 orders before, equal to or after pubkey2 by compressed encoding
 * (infinity first); 0 when either is NULL. */
TARKEL_API int tarkel_pubkey_cmp(const tarkel_pubkey* pubkey1, const tarkel_pubkey* pubkey2) TARKEL_NOEXCEPT;

/* ---- Key tweaks ---- */

/* Sets output = n - seckey; zeroed on failure. output may be seckey. Constant time. */
TARKEL_API int tarkel_seckey_negate(unsigned char output[TARKEL_SECKEY_SIZE],
                                    const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets output = seckey + tweak mod n; zeroed on failure. output may be seckey. Constant time. */
TARKEL_API int tarkel_seckey_tweak_add(unsigned char output[TARKEL_SECKEY_SIZE],
                                       const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                       const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Sets output = seckey * tweak mod n; zeroed on failure. output may be seckey. Constant time. */
TARKEL_API int tarkel_seckey_tweak_mul(unsigned char output[TARKEL_SECKEY_SIZE],
                                       const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                       const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Sets output = -pubkey. output may be pubkey. Variable time. */
TARKEL_API int tarkel_pubkey_negate(tarkel_pubkey* output, const tarkel_pubkey* pubkey) TARKEL_NOEXCEPT;
/* Sets output = pubkey + tweak*G. output may be pubkey. Variable time. */
TARKEL_API int tarkel_pubkey_tweak_add(tarkel_pubkey* output, const tarkel_pubkey* pubkey,
                                       const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Sets output = tweak*pubkey. output may be pubkey. Variable time. */
TARKEL_API int tarkel_pubkey_tweak_mul(tarkel_pubkey* output, const tarkel_pubkey* pubkey,
                                       const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Sets output to the sum of the count keys of pubkeys. output may be one of them. Variable time. */
TARKEL_API int tarkel_pubkey_combine(tarkel_pubkey* output, const tarkel_pubkey* pubkeys,
                                     size_t count) TARKEL_NOEXCEPT;

/* ---- ECDSA ---- */

/* Reads the 64-byte compact form r || s into sig. */
TARKEL_API int tarkel_ecdsa_signature_parse_compact(
    tarkel_ecdsa_signature* sig, const unsigned char input[TARKEL_ECDSA_SIGNATURE_SIZE]) TARKEL_NOEXCEPT;
/* Reads a strict DER signature of input_len bytes into sig (the TARKEL_ERR_DER_* codes otherwise). */
TARKEL_API int tarkel_ecdsa_signature_parse_der(tarkel_ecdsa_signature* sig, const unsigned char* input,
                                                size_t input_len) TARKEL_NOEXCEPT;
/* Writes r || s of sig into output. output may overlap sig. */
TARKEL_API int tarkel_ecdsa_signature_serialize_compact(unsigned char output[TARKEL_ECDSA_SIGNATURE_SIZE],
                                                        const tarkel_ecdsa_signature* sig) TARKEL_NOEXCEPT;
/* Writes the DER encoding of sig (8 to 72 bytes) into output and its length into *output_len. */
TARKEL_API int tarkel_ecdsa_signature_serialize_der(unsigned char output[TARKEL_ECDSA_DER_MAX_SIZE],
                                                    size_t* output_len,
                                                    const tarkel_ecdsa_signature* sig) TARKEL_NOEXCEPT;
/* Sets output to sig in the low-s form. Returns 1 when s was high and replaced, else 0 (NULL too).
 * output may be sig. */
TARKEL_API int tarkel_ecdsa_signature_normalize(tarkel_ecdsa_signature* output,
                                                const tarkel_ecdsa_signature* sig) TARKEL_NOEXCEPT;
/* Signs digest with seckey into sig, low-s, with RFC 6979's nonce; extra_entropy32 is optional and
 * mixed into the nonce when given. Constant time in the key and the nonce. */
TARKEL_API int tarkel_ecdsa_sign(const tarkel_context* ctx, tarkel_ecdsa_signature* sig,
                                 const unsigned char digest[TARKEL_DIGEST_SIZE],
                                 const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                 const unsigned char* extra_entropy32) TARKEL_NOEXCEPT;
/* Answers whether sig is a valid low-s or high-s signature of digest by pubkey (0 for yes).
 * Variable time. */
TARKEL_API int tarkel_ecdsa_verify(const tarkel_context* ctx, const tarkel_ecdsa_signature* sig,
                                   const unsigned char digest[TARKEL_DIGEST_SIZE],
                                   const tarkel_pubkey* pubkey) TARKEL_NOEXCEPT;

/* One signature of tarkel_ecdsa_verify_many, held by value. */
typedef struct {
  tarkel_ecdsa_signature sig;               /* the signature to check */
  unsigned char digest[TARKEL_DIGEST_SIZE]; /* the digest it signs */
  tarkel_pubkey pubkey;                     /* the key it is checked under */
} tarkel_ecdsa_verify_item;

/* Sets statuses[i] to what tarkel_ecdsa_verify answers for items[i], for each of the count items
 * (0 for a valid signature), at many signatures a time and on up to threads threads, the caller's
 * among them (1 runs on the caller's alone, 0 asks for one a hardware thread); the statuses depend on
 * neither. Returns 0, or the status of a refusal of the whole call (NULL, a context that cannot
 * verify, memory), which every status is then set to, so that none reads as valid. Variable time. */
TARKEL_API int tarkel_ecdsa_verify_many(const tarkel_context* ctx, const tarkel_ecdsa_verify_item* items,
                                        size_t count, int* statuses, unsigned threads) TARKEL_NOEXCEPT;

/* ---- Recoverable ECDSA ---- */

/* Signs as tarkel_ecdsa_sign and records the recovery id. */
TARKEL_API int tarkel_ecdsa_sign_recoverable(const tarkel_context* ctx,
                                             tarkel_ecdsa_recoverable_signature* sig,
                                             const unsigned char digest[TARKEL_DIGEST_SIZE],
                                             const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                             const unsigned char* extra_entropy32) TARKEL_NOEXCEPT;
/* Reads the 65-byte compact form r || s || id into sig (TARKEL_ERR_RECOVERY_ID_RANGE for an id above 3). */
TARKEL_API int tarkel_ecdsa_recoverable_signature_parse_compact(
    tarkel_ecdsa_recoverable_signature* sig,
    const unsigned char input[TARKEL_RECOVERABLE_SIGNATURE_SIZE]) TARKEL_NOEXCEPT;
/* Writes r || s || id of sig into output; TARKEL_ERR_RECOVERY_ID_RANGE for an id above 3. */
TARKEL_API int tarkel_ecdsa_recoverable_signature_serialize_compact(
    unsigned char output[TARKEL_RECOVERABLE_SIGNATURE_SIZE],
    const tarkel_ecdsa_recoverable_signature* sig) TARKEL_NOEXCEPT;
/* Sets output to the ordinary signature of sig, dropping the recovery id. */
TARKEL_API int tarkel_ecdsa_recoverable_signature_convert(
    tarkel_ecdsa_signature* output, const tarkel_ecdsa_recoverable_signature* sig) TARKEL_NOEXCEPT;
/* Sets pubkey to the key that made sig on digest. Variable time. */
TARKEL_API int tarkel_ecdsa_recover(const tarkel_context* ctx, tarkel_pubkey* pubkey,
                                    const tarkel_ecdsa_recoverable_signature* sig,
                                    const unsigned char digest[TARKEL_DIGEST_SIZE]) TARKEL_NOEXCEPT;

/* ---- ECDH ---- */

/* A hash of the shared point for tarkel_ecdh_hashed_with: writes into output its digest of the
 * secret x and y and returns how many bytes it wrote (1 to 64; any other count is a failure). */
typedef int (*tarkel_ecdh_hash_function)(unsigned char output[TARKEL_SHARED_HASH_MAX_SIZE],
                                         const unsigned char x[32], const unsigned char y[32], void* data);

/* Sets output to the x of seckey*pubkey (the raw shared secret); zeroed on failure. Constant time. */
TARKEL_API int tarkel_ecdh(unsigned char output[TARKEL_SHARED_SECRET_SIZE], const tarkel_pubkey* pubkey,
                           const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets output to the compressed shared point seckey*pubkey; zeroed on failure. Constant time. */
TARKEL_API int tarkel_ecdh_point(unsigned char output[TARKEL_SHARED_POINT_SIZE], const tarkel_pubkey* pubkey,
                                 const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets output to the SHA-256 of the compressed shared point, the library's default hashed form; zeroed
 * on failure. Constant time. */
TARKEL_API int tarkel_ecdh_hashed(unsigned char output[TARKEL_SHARED_SECRET_SIZE],
                                  const tarkel_pubkey* pubkey,
                                  const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets output to hash(x, y, data) of the shared point and *output_len to its length; output (all 64
 * bytes) is zeroed on failure. Constant time in the key, so far as hash is. */
TARKEL_API int tarkel_ecdh_hashed_with(unsigned char output[TARKEL_SHARED_HASH_MAX_SIZE], size_t* output_len,
                                       const tarkel_pubkey* pubkey,
                                       const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                       tarkel_ecdh_hash_function hash, void* data) TARKEL_NOEXCEPT;

/* ---- Schnorr signatures (BIP 340) and x-only keys ---- */

/* Makes *pair the key pair of seckey; *pair is NULL on failure. Release it with tarkel_keypair_destroy. */
TARKEL_API int tarkel_keypair_create(tarkel_keypair** pair,
                                     const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Makes *pair a new key pair from the system's secure random source; NULL on failure. */
TARKEL_API int tarkel_keypair_generate(tarkel_keypair** pair) TARKEL_NOEXCEPT;
/* Wipes and releases pair. Accepts NULL. */
TARKEL_API void tarkel_keypair_destroy(tarkel_keypair* pair) TARKEL_NOEXCEPT;
/* Writes the secret key of pair into seckey; zeroed on failure. */
TARKEL_API int tarkel_keypair_seckey(unsigned char seckey[TARKEL_SECKEY_SIZE],
                                     const tarkel_keypair* pair) TARKEL_NOEXCEPT;
/* Sets pubkey to the public key of pair. */
TARKEL_API int tarkel_keypair_pubkey(tarkel_pubkey* pubkey, const tarkel_keypair* pair) TARKEL_NOEXCEPT;
/* Sets key to the x-only key of pair and *odd_y (optional) to whether its public key's y is odd. */
TARKEL_API int tarkel_keypair_xonly_pubkey(tarkel_xonly_pubkey* key, int* odd_y,
                                           const tarkel_keypair* pair) TARKEL_NOEXCEPT;
/* Tweaks pair as tarkel_xonly_pubkey_tweak_add tweaks its x-only key; pair unchanged on failure. */
TARKEL_API int tarkel_keypair_xonly_tweak_add(tarkel_keypair* pair,
                                              const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Parses 32 bytes of x (BIP 340's lift_x) into key. */
TARKEL_API int tarkel_xonly_pubkey_parse(tarkel_xonly_pubkey* key,
                                         const unsigned char input[TARKEL_XONLY_PUBKEY_SIZE]) TARKEL_NOEXCEPT;
/* Writes the 32 bytes of x of key into output. */
TARKEL_API int tarkel_xonly_pubkey_serialize(unsigned char output[TARKEL_XONLY_PUBKEY_SIZE],
                                             const tarkel_xonly_pubkey* key) TARKEL_NOEXCEPT;
/* Sets key to the x-only key of pubkey and *odd_y (optional) to whether pubkey's y is odd. */
TARKEL_API int tarkel_xonly_pubkey_from_pubkey(tarkel_xonly_pubkey* key, int* odd_y,
                                               const tarkel_pubkey* pubkey) TARKEL_NOEXCEPT;
/* Sets output to the x-only key of key + tweak*G and *odd_y (optional) to its parity. output may be key. */
TARKEL_API int tarkel_xonly_pubkey_tweak_add(tarkel_xonly_pubkey* output, int* odd_y,
                                             const tarkel_xonly_pubkey* key,
                                             const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Answers whether tweaked_x with parity tweaked_odd_y (0 or 1) is key tweaked by tweak (0 for yes). */
TARKEL_API int tarkel_xonly_pubkey_tweak_add_check(
    const unsigned char tweaked_x[TARKEL_XONLY_PUBKEY_SIZE], int tweaked_odd_y,
    const tarkel_xonly_pubkey* key, const unsigned char tweak[TARKEL_TWEAK_SIZE]) TARKEL_NOEXCEPT;
/* Signs the msg_len bytes of msg with pair (BIP 340) into sig; aux_rand32 is optional (NULL counts as
 * 32 zero bytes; pass fresh randomness). Constant time in the key and the nonce. */
TARKEL_API int tarkel_schnorr_sign(const tarkel_context* ctx,
                                   unsigned char sig[TARKEL_SCHNORR_SIGNATURE_SIZE], const unsigned char* msg,
                                   size_t msg_len, const tarkel_keypair* pair,
                                   const unsigned char* aux_rand32) TARKEL_NOEXCEPT;
/* Answers whether sig is a valid signature of the msg_len bytes of msg by key (0 for yes). Variable time. */
TARKEL_API int tarkel_schnorr_verify(const tarkel_context* ctx,
                                     const unsigned char sig[TARKEL_SCHNORR_SIGNATURE_SIZE],
                                     const unsigned char* msg, size_t msg_len,
                                     const tarkel_xonly_pubkey* key) TARKEL_NOEXCEPT;

/* One signature of a batch: all three pointers must outlive the call. */
typedef struct {
  const unsigned char* signature; /* TARKEL_SCHNORR_SIGNATURE_SIZE bytes */
  const unsigned char* msg;       /* msg_len bytes (may be NULL when msg_len is 0) */
  size_t msg_len;                 /* bytes of the message */
  const tarkel_xonly_pubkey* key; /* the key it is checked under */
} tarkel_schnorr_batch_item;

/* Answers whether every one of the count signatures of items is valid, verified at once (0 for yes;
 * an empty batch is valid). *first_invalid is optional: when given, it is set to count for a valid
 * batch, to the index of the first signature that fails alone otherwise, and to (size_t)-1 for a
 * refusal that names no signature (the search costs about twice the batch). Variable time. */
TARKEL_API int tarkel_schnorr_verify_batch(const tarkel_context* ctx, const tarkel_schnorr_batch_item* items,
                                           size_t count, size_t* first_invalid) TARKEL_NOEXCEPT;
/* As tarkel_schnorr_verify_batch, with the batch in pieces of 1,024 verified on up to threads threads,
 * the caller's among them (1 runs on the caller's alone, 0 asks for one a hardware thread): the same
 * answer and *first_invalid for any number. Each thread holds about 2 MB. */
TARKEL_API int tarkel_schnorr_verify_batch_threads(const tarkel_context* ctx,
                                                   const tarkel_schnorr_batch_item* items, size_t count,
                                                   size_t* first_invalid, unsigned threads) TARKEL_NOEXCEPT;
/* Sets statuses[i] to what tarkel_schnorr_verify answers for items[i], for each of the count items
 * (0 for a valid signature), unlike a batch's one answer for all; threads and the refusals of the
 * whole call as for tarkel_ecdsa_verify_many. Variable time. */
TARKEL_API int tarkel_schnorr_verify_many(const tarkel_context* ctx, const tarkel_schnorr_batch_item* items,
                                          size_t count, int* statuses, unsigned threads) TARKEL_NOEXCEPT;

/* ---- ElligatorSwift (BIP 324) ---- */

/* Sets output to an encoding of pubkey picked by randomness32 (optional: NULL draws it from the
 * system). Variable time. */
TARKEL_API int tarkel_ellswift_encode(unsigned char output[TARKEL_ELLSWIFT_SIZE], const tarkel_pubkey* pubkey,
                                      const unsigned char* randomness32) TARKEL_NOEXCEPT;
/* Sets output to an encoding of the public key of seckey, picked as tarkel_ellswift_encode does. */
TARKEL_API int tarkel_ellswift_create(unsigned char output[TARKEL_ELLSWIFT_SIZE],
                                      const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                      const unsigned char* randomness32) TARKEL_NOEXCEPT;
/* Sets key to the x-only key of the x that encoding decodes to; every encoding decodes. */
TARKEL_API int tarkel_ellswift_decode(tarkel_xonly_pubkey* key,
                                      const unsigned char encoding[TARKEL_ELLSWIFT_SIZE]) TARKEL_NOEXCEPT;
/* Sets output to the x of seckey*P for the x that theirs decodes to; zeroed on failure. Constant time. */
TARKEL_API int tarkel_ellswift_ecdh_xonly(unsigned char output[TARKEL_SHARED_SECRET_SIZE],
                                          const unsigned char theirs[TARKEL_ELLSWIFT_SIZE],
                                          const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Sets output to BIP 324's shared secret of theirs, ours (the caller's own encoding) and seckey;
 * initiator is 1 for the side that opened the connection, 0 for the other. Zeroed on failure. */
TARKEL_API int tarkel_ellswift_ecdh(unsigned char output[TARKEL_SHARED_SECRET_SIZE],
                                    const unsigned char theirs[TARKEL_ELLSWIFT_SIZE],
                                    const unsigned char ours[TARKEL_ELLSWIFT_SIZE],
                                    const unsigned char seckey[TARKEL_SECKEY_SIZE],
                                    int initiator) TARKEL_NOEXCEPT;

/* ---- MuSig2 (BIP 327) ----
 * Individual keys, public nonces and partial signatures are passed as arrays of count records laid
 * end to end (count * 33, count * 66 and count * 32 bytes). */

/* Which input a MuSig2 refusal blames. */
enum tarkel_musig_input {
  TARKEL_MUSIG_INPUT_NONE = 0,              /* an argument of the caller's own */
  TARKEL_MUSIG_INPUT_PUBLIC_KEY = 1,        /* a signer's individual key */
  TARKEL_MUSIG_INPUT_PUBLIC_NONCE = 2,      /* a signer's public nonce */
  TARKEL_MUSIG_INPUT_PARTIAL_SIGNATURE = 3, /* a signer's partial signature */
  TARKEL_MUSIG_INPUT_AGGREGATE_NONCE = 4    /* the aggregate nonce */
};

/* Who a MuSig2 refusal blames: the input (enum tarkel_musig_input) and the signer's index, (size_t)-1
 * for none. Filled in, when a function is given one (optional), on success too (none, (size_t)-1). */
typedef struct {
  int input;     /* an enum tarkel_musig_input */
  size_t signer; /* the signer's index, or (size_t)-1 */
} tarkel_musig_blame;

/* How a tweak applies to the aggregate key. */
#define TARKEL_MUSIG_TWEAK_PLAIN 0 /* to the point as it is */
#define TARKEL_MUSIG_TWEAK_XONLY 1 /* to its even-y form */

/* One tweak of the aggregate key. */
typedef struct {
  unsigned char tweak[TARKEL_TWEAK_SIZE]; /* big-endian, below n */
  int mode;                               /* TARKEL_MUSIG_TWEAK_PLAIN or TARKEL_MUSIG_TWEAK_XONLY */
} tarkel_musig_tweak;

/* Sorts the count 33-byte keys in place in the order of their bytes. */
TARKEL_API int tarkel_musig_key_sort(unsigned char* keys, size_t count) TARKEL_NOEXCEPT;
/* Aggregates the count 33-byte keys, in their order, into cache; blame is optional. */
TARKEL_API int tarkel_musig_key_agg(tarkel_musig_keyagg_cache* cache, const unsigned char* keys, size_t count,
                                    tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Sets key to the x-only aggregate key of cache. */
TARKEL_API int tarkel_musig_aggregate_xonly(tarkel_xonly_pubkey* key,
                                            const tarkel_musig_keyagg_cache* cache) TARKEL_NOEXCEPT;
/* Sets key to the plain aggregate key of cache. */
TARKEL_API int tarkel_musig_aggregate_plain(tarkel_pubkey* key,
                                            const tarkel_musig_keyagg_cache* cache) TARKEL_NOEXCEPT;
/* Tweaks the aggregate of cache by tweak; cache unchanged on failure. */
TARKEL_API int tarkel_musig_apply_tweak(tarkel_musig_keyagg_cache* cache,
                                        const tarkel_musig_tweak* tweak) TARKEL_NOEXCEPT;
/* Checks 162 bytes as a cache and copies them into cache. */
TARKEL_API int tarkel_musig_cache_parse(tarkel_musig_keyagg_cache* cache,
                                        const unsigned char input[TARKEL_MUSIG_CACHE_SIZE]) TARKEL_NOEXCEPT;
/* Returns a new empty secret nonce, or NULL when memory runs out. */
TARKEL_API tarkel_musig_secnonce* tarkel_musig_secnonce_create(void) TARKEL_NOEXCEPT;
/* Wipes and releases secnonce. Accepts NULL. */
TARKEL_API void tarkel_musig_secnonce_destroy(tarkel_musig_secnonce* secnonce) TARKEL_NOEXCEPT;
/* Returns 1 when secnonce holds a nonce not yet used, else 0 (NULL too). */
TARKEL_API int tarkel_musig_secnonce_usable(const tarkel_musig_secnonce* secnonce) TARKEL_NOEXCEPT;
/* Fills secnonce and pubnonce for the signer of pk (NonceGen). Optional: seckey, aggregate_xonly32
 * (x of the aggregate key), msg (NULL for none; msg_len bytes, which may be 0), extra_input (NULL for
 * none), rand32 (NULL draws it from the system), blame. secnonce is wiped on failure. */
TARKEL_API int tarkel_musig_nonce_gen(tarkel_musig_secnonce* secnonce,
                                      unsigned char pubnonce[TARKEL_MUSIG_NONCE_SIZE],
                                      const unsigned char pk[TARKEL_MUSIG_PUBKEY_SIZE],
                                      const unsigned char* seckey, const unsigned char* aggregate_xonly32,
                                      const unsigned char* msg, size_t msg_len,
                                      const unsigned char* extra_input, size_t extra_input_len,
                                      const unsigned char* rand32, tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Checks that input is a public nonce (two points) and copies it into pubnonce. */
TARKEL_API int tarkel_musig_pubnonce_parse(unsigned char pubnonce[TARKEL_MUSIG_NONCE_SIZE],
                                           const unsigned char input[TARKEL_MUSIG_NONCE_SIZE])
    TARKEL_NOEXCEPT;
/* Checks that input is an aggregate nonce (two points or zeros) and copies it into aggnonce. */
TARKEL_API int tarkel_musig_aggnonce_parse(unsigned char aggnonce[TARKEL_MUSIG_NONCE_SIZE],
                                           const unsigned char input[TARKEL_MUSIG_NONCE_SIZE])
    TARKEL_NOEXCEPT;
/* Checks that input is a partial signature (below n) and copies it into psig. */
TARKEL_API int tarkel_musig_partial_sig_parse(unsigned char psig[TARKEL_MUSIG_PARTIAL_SIGNATURE_SIZE],
                                              const unsigned char input[TARKEL_MUSIG_PARTIAL_SIGNATURE_SIZE])
    TARKEL_NOEXCEPT;
/* Sums the count 66-byte public nonces into aggnonce (NonceAgg); blame is optional. */
TARKEL_API int tarkel_musig_nonce_agg(unsigned char aggnonce[TARKEL_MUSIG_NONCE_SIZE],
                                      const unsigned char* pubnonces, size_t count,
                                      tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Returns a new unstarted session, or NULL when memory runs out. */
TARKEL_API tarkel_musig_session* tarkel_musig_session_create(void) TARKEL_NOEXCEPT;
/* Wipes and releases session. Accepts NULL. */
TARKEL_API void tarkel_musig_session_destroy(tarkel_musig_session* session) TARKEL_NOEXCEPT;
/* Starts session from aggnonce, cache (tweaks applied) and the msg_len bytes of msg; blame is optional. */
TARKEL_API int tarkel_musig_session_start(tarkel_musig_session* session,
                                          const unsigned char aggnonce[TARKEL_MUSIG_NONCE_SIZE],
                                          const tarkel_musig_keyagg_cache* cache, const unsigned char* msg,
                                          size_t msg_len, tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Signs session with pair and secnonce into psig, wiping secnonce whatever happens; keys are the count
 * keys the session's cache aggregated. blame is optional. */
TARKEL_API int tarkel_musig_partial_sign(unsigned char psig[TARKEL_MUSIG_PARTIAL_SIGNATURE_SIZE],
                                         tarkel_musig_secnonce* secnonce, const tarkel_keypair* pair,
                                         const unsigned char* keys, size_t count,
                                         const tarkel_musig_session* session,
                                         tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Answers whether psig is the partial signature of signer (its index, for the blame) with pubnonce and
 * key pk in session (0 for yes); blame is optional. */
TARKEL_API int tarkel_musig_partial_sig_verify(const unsigned char psig[TARKEL_MUSIG_PARTIAL_SIGNATURE_SIZE],
                                               const unsigned char pubnonce[TARKEL_MUSIG_NONCE_SIZE],
                                               const unsigned char pk[TARKEL_MUSIG_PUBKEY_SIZE],
                                               const tarkel_musig_session* session, size_t signer,
                                               tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Sums the count 32-byte partial signatures of session into the BIP 340 signature sig; blame optional. */
TARKEL_API int tarkel_musig_partial_sig_agg(unsigned char sig[TARKEL_SCHNORR_SIGNATURE_SIZE],
                                            const unsigned char* psigs, size_t count,
                                            const tarkel_musig_session* session,
                                            tarkel_musig_blame* blame) TARKEL_NOEXCEPT;
/* Signs statelessly as the last signer (DeterministicSign) into pubnonce and psig, from pair,
 * aggothernonce, the count keys, the tweak_count tweaks (tweaks may be NULL when 0), the msg_len bytes
 * of msg and rand32 (optional). blame is optional. */
TARKEL_API int tarkel_musig_deterministic_sign(
    unsigned char pubnonce[TARKEL_MUSIG_NONCE_SIZE], unsigned char psig[TARKEL_MUSIG_PARTIAL_SIGNATURE_SIZE],
    const tarkel_keypair* pair, const unsigned char aggothernonce[TARKEL_MUSIG_NONCE_SIZE],
    const unsigned char* keys, size_t count, const tarkel_musig_tweak* tweaks, size_t tweak_count,
    const unsigned char* msg, size_t msg_len, const unsigned char* rand32,
    tarkel_musig_blame* blame) TARKEL_NOEXCEPT;

/* ---- Taproot (BIP 341) ---- */

/* A script tree, borrowed: a leaf (its version and script) or a branch (both children set). */
typedef struct tarkel_tap_tree {
  unsigned char leaf_version;          /* a leaf's version, even */
  const unsigned char* script;         /* a leaf's script_len bytes */
  size_t script_len;                   /* bytes of the script */
  const struct tarkel_tap_tree* left;  /* a branch's left child, with right */
  const struct tarkel_tap_tree* right; /* a branch's right child, with left */
} tarkel_tap_tree;

/* Writes hash_TapLeaf(leaf_version || compact size || script) into output. */
TARKEL_API int tarkel_tap_leaf_hash(unsigned char output[TARKEL_TAP_HASH_SIZE], unsigned char leaf_version,
                                    const unsigned char* script, size_t script_len) TARKEL_NOEXCEPT;
/* Writes hash_TapBranch of a and b, the smaller first, into output. output may overlap a or b. */
TARKEL_API int tarkel_tap_branch_hash(unsigned char output[TARKEL_TAP_HASH_SIZE],
                                      const unsigned char a[TARKEL_TAP_HASH_SIZE],
                                      const unsigned char b[TARKEL_TAP_HASH_SIZE]) TARKEL_NOEXCEPT;
/* Writes hash_TapTweak(x of key || merkle_root) into output; merkle_root32 is optional. */
TARKEL_API int tarkel_tap_tweak_hash(unsigned char output[TARKEL_TAP_HASH_SIZE],
                                     const tarkel_xonly_pubkey* key,
                                     const unsigned char* merkle_root32) TARKEL_NOEXCEPT;
/* Writes the Merkle root of tree into root. */
TARKEL_API int tarkel_tap_tree_merkle_root(unsigned char root[TARKEL_TAP_HASH_SIZE],
                                           const tarkel_tap_tree* tree) TARKEL_NOEXCEPT;
/* Sets output to the output key of internal_key for merkle_root32 (optional) and *odd_y (optional) to its
 * parity. output may be internal_key. */
TARKEL_API int tarkel_taproot_output_key(tarkel_xonly_pubkey* output, int* odd_y,
                                         const tarkel_xonly_pubkey* internal_key,
                                         const unsigned char* merkle_root32) TARKEL_NOEXCEPT;
/* Tweaks pair into the pair of its taproot output key for merkle_root32 (optional). */
TARKEL_API int tarkel_keypair_taproot_tweak(tarkel_keypair* pair,
                                            const unsigned char* merkle_root32) TARKEL_NOEXCEPT;

/* ---- Key files ----
 * Exports write into output, of output_size bytes, and set *written to the length (or, for
 * TARKEL_ERR_KEY_FILE_OUTPUT_LENGTH, to the length needed). A secret key's file is zeroed, all
 * output_size bytes, on failure. */

/* Writes seckey's ECPrivateKey as DER (TARKEL_SECKEY_DER_SIZE bytes). */
TARKEL_API int tarkel_seckey_export_der(unsigned char* output, size_t output_size, size_t* written,
                                        const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Writes seckey's ECPrivateKey as PEM (TARKEL_SECKEY_PEM_SIZE bytes, no terminating zero). */
TARKEL_API int tarkel_seckey_export_pem(unsigned char* output, size_t output_size, size_t* written,
                                        const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Writes seckey's PKCS#8 PrivateKeyInfo as DER (TARKEL_SECKEY_PKCS8_DER_SIZE bytes). */
TARKEL_API int tarkel_seckey_export_pkcs8_der(unsigned char* output, size_t output_size, size_t* written,
                                              const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Writes seckey's PKCS#8 PrivateKeyInfo as PEM (TARKEL_SECKEY_PKCS8_PEM_SIZE bytes). */
TARKEL_API int tarkel_seckey_export_pkcs8_pem(unsigned char* output, size_t output_size, size_t* written,
                                              const unsigned char seckey[TARKEL_SECKEY_SIZE]) TARKEL_NOEXCEPT;
/* Reads a secret key file (ECPrivateKey or PKCS#8, DER or PEM) of input_len bytes into seckey; zeroed
 * on failure. */
TARKEL_API int tarkel_seckey_import(unsigned char seckey[TARKEL_SECKEY_SIZE], const unsigned char* input,
                                    size_t input_len) TARKEL_NOEXCEPT;
/* Writes pubkey's SubjectPublicKeyInfo as DER, its point in the form flags selects (TARKEL_EC_*). */
TARKEL_API int tarkel_pubkey_export_der(unsigned char* output, size_t output_size, size_t* written,
                                        const tarkel_pubkey* pubkey, unsigned flags) TARKEL_NOEXCEPT;
/* Writes pubkey's SubjectPublicKeyInfo as PEM, its point in the form flags selects. */
TARKEL_API int tarkel_pubkey_export_pem(unsigned char* output, size_t output_size, size_t* written,
                                        const tarkel_pubkey* pubkey, unsigned flags) TARKEL_NOEXCEPT;
/* Reads a SubjectPublicKeyInfo (DER or PEM) of input_len bytes into pubkey. */
TARKEL_API int tarkel_pubkey_import(tarkel_pubkey* pubkey, const unsigned char* input,
                                    size_t input_len) TARKEL_NOEXCEPT;

/* ---- Hashes and random bytes ---- */

/* Writes SHA-256 of the data_len bytes of data into output. */
TARKEL_API int tarkel_sha256(unsigned char output[TARKEL_SHA256_SIZE], const unsigned char* data,
                             size_t data_len) TARKEL_NOEXCEPT;
/* Returns a new SHA-256 computation of the empty message, or NULL when memory runs out. */
TARKEL_API tarkel_sha256_state* tarkel_sha256_create(void) TARKEL_NOEXCEPT;
/* Wipes and releases hash. Accepts NULL. */
TARKEL_API void tarkel_sha256_destroy(tarkel_sha256_state* hash) TARKEL_NOEXCEPT;
/* Discards the message so far of hash and starts a new one. */
TARKEL_API int tarkel_sha256_reset(tarkel_sha256_state* hash) TARKEL_NOEXCEPT;
/* Appends the data_len bytes of data to the message of hash. */
TARKEL_API int tarkel_sha256_update(tarkel_sha256_state* hash, const unsigned char* data,
                                    size_t data_len) TARKEL_NOEXCEPT;
/* Writes the digest of the message into output and starts a new message. */
TARKEL_API int tarkel_sha256_finalize(tarkel_sha256_state* hash,
                                      unsigned char output[TARKEL_SHA256_SIZE]) TARKEL_NOEXCEPT;
/* Writes BIP 340's hash_tag(data) for the tag_len bytes of tag into output. */
TARKEL_API int tarkel_tagged_sha256(unsigned char output[TARKEL_SHA256_SIZE], const unsigned char* tag,
                                    size_t tag_len, const unsigned char* data,
                                    size_t data_len) TARKEL_NOEXCEPT;
/* Returns a new tagged-hash computation under the tag_len bytes of tag, or NULL (memory, or a NULL tag
 * with a length). */
TARKEL_API tarkel_tagged_sha256_state* tarkel_tagged_sha256_create(const unsigned char* tag,
                                                                   size_t tag_len) TARKEL_NOEXCEPT;
/* Wipes and releases hash. Accepts NULL. */
TARKEL_API void tarkel_tagged_sha256_destroy(tarkel_tagged_sha256_state* hash) TARKEL_NOEXCEPT;
/* Appends the data_len bytes of data to the message of hash. */
TARKEL_API int tarkel_tagged_sha256_update(tarkel_tagged_sha256_state* hash, const unsigned char* data,
                                           size_t data_len) TARKEL_NOEXCEPT;
/* Writes the tagged hash of the message into output and starts another under the same tag. */
TARKEL_API int tarkel_tagged_sha256_finalize(tarkel_tagged_sha256_state* hash,
                                             unsigned char output[TARKEL_SHA256_SIZE]) TARKEL_NOEXCEPT;
/* Writes HMAC-SHA-256 under the key_len bytes of key of the data_len bytes of data into output. */
TARKEL_API int tarkel_hmac_sha256(unsigned char output[TARKEL_SHA256_SIZE], const unsigned char* key,
                                  size_t key_len, const unsigned char* data, size_t data_len) TARKEL_NOEXCEPT;
/* Returns a new HMAC-SHA-256 computation under the key_len bytes of key, or NULL. */
TARKEL_API tarkel_hmac_sha256_state* tarkel_hmac_sha256_create(const unsigned char* key,
                                                               size_t key_len) TARKEL_NOEXCEPT;
/* Wipes and releases hmac. Accepts NULL. */
TARKEL_API void tarkel_hmac_sha256_destroy(tarkel_hmac_sha256_state* hmac) TARKEL_NOEXCEPT;
/* Replaces the key of hmac by the key_len bytes of key and starts a new message under it. */
TARKEL_API int tarkel_hmac_sha256_set_key(tarkel_hmac_sha256_state* hmac, const unsigned char* key,
                                          size_t key_len) TARKEL_NOEXCEPT;
/* Appends the data_len bytes of data to the message of hmac. */
TARKEL_API int tarkel_hmac_sha256_update(tarkel_hmac_sha256_state* hmac, const unsigned char* data,
                                         size_t data_len) TARKEL_NOEXCEPT;
/* Writes the tag of the message into output and starts another under the same key. */
TARKEL_API int tarkel_hmac_sha256_finalize(tarkel_hmac_sha256_state* hmac,
                                           unsigned char output[TARKEL_SHA256_SIZE]) TARKEL_NOEXCEPT;
/* Fills the output_len bytes of output from the system's secure random source (minus its errno on
 * failure; output zeroed then). */
TARKEL_API int tarkel_fill_random(unsigned char* output, size_t output_len) TARKEL_NOEXCEPT;

/* ---- Hex ---- */

/* Writes the hex of the data_len bytes of data into output, two lowercase digits a byte, and a
 * terminating zero: output_size must be at least 2 * data_len + 1 (TARKEL_ERR_HEX_OUTPUT_LENGTH
 * otherwise). output, all output_size bytes, is zeroed on failure, since the bytes may be a secret.
 * Constant time in the bytes. output must not overlap data. */
TARKEL_API int tarkel_hex_encode(char* output, size_t output_size, const unsigned char* data,
                                 size_t data_len) TARKEL_NOEXCEPT;
/* Reads the hex_len characters of hex, digits of either case and nothing else, into output, which must
 * be exactly hex_len / 2 bytes. Checked in this order: TARKEL_ERR_HEX_ODD_LENGTH,
 * TARKEL_ERR_HEX_OUTPUT_LENGTH, TARKEL_ERR_HEX_INVALID_DIGIT; output, all output_len bytes, is zeroed
 * on failure. Constant time in the digits. output must not overlap hex. */
TARKEL_API int tarkel_hex_decode(unsigned char* output, size_t output_len, const char* hex,
                                 size_t hex_len) TARKEL_NOEXCEPT;

/* ---- Wiping and comparing secrets ---- */

/* Zeroes the size bytes at data, also where nothing reads them afterwards. Accepts NULL with a size of 0. */
TARKEL_API void tarkel_memclear(void* data, size_t size) TARKEL_NOEXCEPT;
/* Returns 1 when the size bytes at a and at b are equal, else 0, in a time that depends on size alone. */
TARKEL_API int tarkel_ct_equal(const void* a, const void* b, size_t size) TARKEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif
#undef TARKEL_NOEXCEPT

#endif /* TARKEL_H */
