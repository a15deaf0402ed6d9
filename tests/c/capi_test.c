/* SPDX-License-Identifier: MIT */
/* The C interface from C: the published vectors (written by make_vectors.py from tests/data) replayed
 * through <tarkel.h>, then the behaviours that the vectors do not reach: secret outputs zeroed on
 * failure, statuses and their messages, the handles, and the agreement of each operation with the
 * others. Prints each failed check and closes with "N passed, N failed". */

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarkel.h>
#include <tarkel/version.hpp>

static int passed, failed;

#define CHECK(cond, ...)                            \
  do {                                              \
    if (cond) {                                     \
      ++passed;                                     \
    } else {                                        \
      ++failed;                                     \
      printf("FAILED %s:%d: ", __FILE__, __LINE__); \
      printf(__VA_ARGS__);                          \
      printf("\n");                                 \
    }                                               \
  } while (0)

/* ---- Reading the vector file ---- */

#define MAX_FIELD 4096

/* The fields of one record, split in place; "-" is absent, "." present and empty. */
typedef struct {
  char* field[64];
  int count;
  int next;
  int line;
} record;

static const char* take(record* r) {
  if (r->next >= r->count) {
    printf("vector line %d: too few fields\n", r->line);
    exit(2);
  }
  return r->field[r->next++];
}

static int absent(const char* f) { return strcmp(f, "-") == 0; }

/* Decodes hex field f into out (at most max bytes) and returns its length; "." and "-" are empty. */
static size_t hex(unsigned char* out, size_t max, const char* f) {
  size_t n = 0;
  if (absent(f) || strcmp(f, ".") == 0) return 0;
  while (f[0] != '\0' && f[1] != '\0' && n < max) {
    unsigned v;
    if (sscanf(f, "%2x", &v) != 1) break;
    out[n++] = (unsigned char)v;
    f += 2;
  }
  return n;
}

static void hex_fixed(unsigned char* out, size_t size, const char* f) {
  if (hex(out, size, f) != size) {
    printf("vector field %s is not %u bytes\n", f, (unsigned)size);
    exit(2);
  }
}

static long number(record* r) { return strtol(take(r), NULL, 10); }

static int all_zero(const unsigned char* p, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i) {
    if (p[i] != 0) return 0;
  }
  return 1;
}

/* ---- The vectors ---- */

static tarkel_context* ctx;

static void schnorr_vector(record* r) {
  const char* sk = take(r);
  unsigned char pk[32], aux[32], msg[MAX_FIELD], sig[64], made[64];
  tarkel_xonly_pubkey key;
  const char* aux_field;
  size_t msg_len;
  int valid, parsed;
  hex_fixed(pk, 32, take(r));
  aux_field = take(r);
  msg_len = hex(msg, sizeof msg, take(r));
  hex_fixed(sig, 64, take(r));
  valid = (int)number(r);
  parsed = tarkel_xonly_pubkey_parse(&key, pk);
  if (!absent(sk)) {
    unsigned char seckey[32], out_pk[32];
    tarkel_keypair* pair;
    tarkel_xonly_pubkey pair_key;
    hex_fixed(seckey, 32, sk);
    hex_fixed(aux, 32, aux_field);
    CHECK(tarkel_keypair_create(&pair, seckey) == 0, "schnorr line %d: key pair", r->line);
    CHECK(tarkel_keypair_xonly_pubkey(&pair_key, NULL, pair) == 0, "x-only key of the pair");
    CHECK(tarkel_xonly_pubkey_serialize(out_pk, &pair_key) == 0 && memcmp(out_pk, pk, 32) == 0,
          "schnorr line %d: public key", r->line);
    CHECK(tarkel_schnorr_sign(ctx, made, msg, msg_len, pair, aux) == 0 && memcmp(made, sig, 64) == 0,
          "schnorr line %d: signature", r->line);
    tarkel_keypair_destroy(pair);
  }
  if (parsed != 0) {
    CHECK(!valid, "schnorr line %d: key refused: %s", r->line, tarkel_error_message(parsed));
    return;
  }
  CHECK((tarkel_schnorr_verify(ctx, sig, msg, msg_len, &key) == 0) == valid, "schnorr line %d: verify",
        r->line);
}

static void ecdsa_vector(record* r, int der) {
  unsigned char key[65], msg[MAX_FIELD], digest[32], sig_bytes[MAX_FIELD], own_digest[32];
  size_t msg_len, sig_len;
  tarkel_pubkey pubkey;
  tarkel_ecdsa_signature sig;
  int result, parsed;
  hex_fixed(key, 65, take(r));
  msg_len = hex(msg, sizeof msg, take(r));
  hex_fixed(digest, 32, take(r));
  sig_len = hex(sig_bytes, sizeof sig_bytes, take(r));
  result = (int)number(r);
  CHECK(tarkel_sha256(own_digest, msg, msg_len) == 0 && memcmp(own_digest, digest, 32) == 0,
        "ecdsa line %d: SHA-256 of the message", r->line);
  CHECK(tarkel_pubkey_parse(&pubkey, key, 65) == 0, "ecdsa line %d: key", r->line);
  if (der) {
    parsed = tarkel_ecdsa_signature_parse_der(&sig, sig_bytes, sig_len);
  } else {
    parsed = sig_len == 64 ? tarkel_ecdsa_signature_parse_compact(&sig, sig_bytes)
                           : TARKEL_ERR_SIGNATURE_COMPACT_LENGTH;
  }
  if (parsed == 0) {
    int verified = tarkel_ecdsa_verify(ctx, &sig, digest, &pubkey);
    if (result != 2)
      CHECK((verified == 0) == (result == 1), "ecdsa line %d: verify gives %d", r->line, verified);
    if (der && verified == 0) {
      unsigned char out[72];
      size_t out_len = 0;
      CHECK(tarkel_ecdsa_signature_serialize_der(out, &out_len, &sig) == 0 && out_len == sig_len &&
                memcmp(out, sig_bytes, sig_len) == 0,
            "ecdsa line %d: DER written back", r->line);
    }
  } else {
    CHECK(result != 1, "ecdsa line %d: a valid signature refused: %s", r->line, tarkel_error_message(parsed));
  }
}

static void ecdh_vector(record* r) {
  unsigned char spki[MAX_FIELD], seckey[32], shared[32], out[32];
  size_t spki_len, shared_len;
  tarkel_pubkey pubkey;
  int result, imported;
  spki_len = hex(spki, sizeof spki, take(r));
  hex_fixed(seckey, 32, take(r));
  shared_len = hex(shared, sizeof shared, take(r));
  result = (int)number(r);
  imported = tarkel_pubkey_import(&pubkey, spki, spki_len);
  if (imported != 0) {
    CHECK(result != 1, "ecdh line %d: a valid key refused: %s", r->line, tarkel_error_message(imported));
    return;
  }
  if (tarkel_ecdh(out, &pubkey, seckey) == 0) {
    CHECK(result != 0, "ecdh line %d: an invalid case accepted", r->line);
    CHECK(shared_len == 32 && memcmp(out, shared, 32) == 0, "ecdh line %d: shared secret", r->line);
  } else {
    CHECK(result != 1, "ecdh line %d: refused", r->line);
    CHECK(all_zero(out, 32), "ecdh line %d: output not zeroed", r->line);
  }
}

static size_t keys_of(record* r, unsigned char* keys, size_t max) {
  size_t count = (size_t)number(r), i;
  if (count > max) exit(2);
  for (i = 0; i < count; ++i) hex_fixed(keys + 33 * i, 33, take(r));
  return count;
}

static void keyagg_vector(record* r, int blame_case) {
  unsigned char expected[32], keys[33 * 8], x[32];
  tarkel_musig_keyagg_cache cache;
  tarkel_xonly_pubkey agg;
  tarkel_musig_blame blame;
  long signer = 0;
  size_t count;
  if (blame_case) {
    signer = number(r);
  } else {
    hex_fixed(expected, 32, take(r));
  }
  count = keys_of(r, keys, 8);
  if (blame_case) {
    CHECK(tarkel_musig_key_agg(&cache, keys, count, &blame) != 0 &&
              blame.input == TARKEL_MUSIG_INPUT_PUBLIC_KEY && blame.signer == (size_t)signer,
          "keyagg line %d: blame", r->line);
    return;
  }
  CHECK(tarkel_musig_key_agg(&cache, keys, count, NULL) == 0 &&
            tarkel_musig_aggregate_xonly(&agg, &cache) == 0 && tarkel_xonly_pubkey_serialize(x, &agg) == 0 &&
            memcmp(x, expected, 32) == 0,
        "keyagg line %d", r->line);
}

static void noncegen_vector(record* r) {
  unsigned char rand32[32], sk[32], pk[33], aggpk[32], msg[MAX_FIELD], extra[MAX_FIELD], expected[66],
      pubnonce[66];
  const char *sk_f, *aggpk_f, *msg_f, *extra_f;
  size_t msg_len, extra_len;
  tarkel_musig_secnonce* secnonce = tarkel_musig_secnonce_create();
  hex_fixed(rand32, 32, take(r));
  sk_f = take(r);
  hex_fixed(pk, 33, take(r));
  aggpk_f = take(r);
  msg_f = take(r);
  extra_f = take(r);
  hex_fixed(expected, 66, take(r));
  if (!absent(sk_f)) hex_fixed(sk, 32, sk_f);
  if (!absent(aggpk_f)) hex_fixed(aggpk, 32, aggpk_f);
  msg_len = hex(msg, sizeof msg, msg_f);
  extra_len = hex(extra, sizeof extra, extra_f);
  CHECK(tarkel_musig_nonce_gen(secnonce, pubnonce, pk, absent(sk_f) ? NULL : sk,
                               absent(aggpk_f) ? NULL : aggpk, absent(msg_f) ? NULL : msg, msg_len,
                               absent(extra_f) ? NULL : extra, extra_len, rand32, NULL) == 0 &&
            memcmp(pubnonce, expected, 66) == 0 && tarkel_musig_secnonce_usable(secnonce),
        "noncegen line %d", r->line);
  tarkel_musig_secnonce_destroy(secnonce);
}

static void detsign_vector(record* r) {
  unsigned char sk[32], rand32[32], other[66], msg[MAX_FIELD], nonce[66], psig[32], keys[33 * 8],
      out_nonce[66], out_psig[32];
  tarkel_musig_tweak tweaks[8];
  const char* rand_f;
  size_t msg_len, count, tweak_count, i;
  tarkel_keypair* pair;
  hex_fixed(sk, 32, take(r));
  rand_f = take(r);
  if (!absent(rand_f)) hex_fixed(rand32, 32, rand_f);
  hex_fixed(other, 66, take(r));
  msg_len = hex(msg, sizeof msg, take(r));
  hex_fixed(nonce, 66, take(r));
  hex_fixed(psig, 32, take(r));
  count = keys_of(r, keys, 8);
  tweak_count = (size_t)number(r);
  for (i = 0; i < tweak_count && i < 8; ++i) {
    hex_fixed(tweaks[i].tweak, 32, take(r));
    tweaks[i].mode = number(r) ? TARKEL_MUSIG_TWEAK_XONLY : TARKEL_MUSIG_TWEAK_PLAIN;
  }
  CHECK(tarkel_keypair_create(&pair, sk) == 0, "detsign key pair");
  CHECK(tarkel_musig_deterministic_sign(out_nonce, out_psig, pair, other, keys, count, tweaks, tweak_count,
                                        msg, msg_len, absent(rand_f) ? NULL : rand32, NULL) == 0 &&
            memcmp(out_nonce, nonce, 66) == 0 && memcmp(out_psig, psig, 32) == 0,
        "detsign line %d", r->line);
  tarkel_keypair_destroy(pair);
}

static void psig_vector(record* r) {
  unsigned char psig[32], msg[MAX_FIELD], aggnonce[66], keys[33 * 8], nonces[66 * 8], own_agg[66];
  const char* agg_f;
  size_t msg_len, count, nonce_count, signer, i;
  int valid, verified;
  tarkel_musig_keyagg_cache cache;
  tarkel_musig_session* session = tarkel_musig_session_create();
  hex_fixed(psig, 32, take(r));
  msg_len = hex(msg, sizeof msg, take(r));
  agg_f = take(r);
  signer = (size_t)number(r);
  valid = (int)number(r);
  count = keys_of(r, keys, 8);
  nonce_count = (size_t)number(r);
  for (i = 0; i < nonce_count && i < 8; ++i) hex_fixed(nonces + 66 * i, 66, take(r));
  CHECK(tarkel_musig_nonce_agg(own_agg, nonces, nonce_count, NULL) == 0, "psig line %d: nonce agg", r->line);
  if (!absent(agg_f)) {
    hex_fixed(aggnonce, 66, agg_f);
    CHECK(memcmp(own_agg, aggnonce, 66) == 0, "psig line %d: aggregate nonce", r->line);
  }
  CHECK(tarkel_musig_key_agg(&cache, keys, count, NULL) == 0, "psig line %d: key agg", r->line);
  CHECK(tarkel_musig_session_start(session, own_agg, &cache, msg, msg_len, NULL) == 0,
        "psig line %d: session", r->line);
  verified =
      tarkel_musig_partial_sig_verify(psig, nonces + 66 * signer, keys + 33 * signer, session, signer, NULL);
  CHECK((verified == 0) == valid, "psig line %d: verify gives %s", r->line, tarkel_error_message(verified));
  tarkel_musig_session_destroy(session);
}

static void ellswift_decode_vector(record* r) {
  unsigned char enc[64], x[32], out[32];
  tarkel_xonly_pubkey key;
  hex_fixed(enc, 64, take(r));
  hex_fixed(x, 32, take(r));
  CHECK(tarkel_ellswift_decode(&key, enc) == 0 && tarkel_xonly_pubkey_serialize(out, &key) == 0 &&
            memcmp(out, x, 32) == 0,
        "ellswift decode line %d", r->line);
}

static void ellswift_ecdh_vector(record* r) {
  unsigned char sk[32], ours[64], theirs[64], x[32], secret[32], out[32];
  int initiating;
  hex_fixed(sk, 32, take(r));
  hex_fixed(ours, 64, take(r));
  hex_fixed(theirs, 64, take(r));
  initiating = (int)number(r);
  hex_fixed(x, 32, take(r));
  hex_fixed(secret, 32, take(r));
  CHECK(tarkel_ellswift_ecdh_xonly(out, theirs, sk) == 0 && memcmp(out, x, 32) == 0, "ellswift x line %d",
        r->line);
  CHECK(tarkel_ellswift_ecdh(out, theirs, ours, sk, initiating) == 0 && memcmp(out, secret, 32) == 0,
        "ellswift secret line %d", r->line);
}

/* A script tree in prefix form, read into nodes. */
static const tarkel_tap_tree* read_tree(record* r, tarkel_tap_tree* nodes, unsigned char (*scripts)[256],
                                        int* used) {
  const char* kind = take(r);
  tarkel_tap_tree* node;
  if (*used >= 16) exit(2);
  node = &nodes[*used];
  memset(node, 0, sizeof *node);
  if (strcmp(kind, "B") == 0) {
    ++*used;
    node->left = read_tree(r, nodes, scripts, used);
    node->right = read_tree(r, nodes, scripts, used);
  } else {
    node->leaf_version = (unsigned char)number(r);
    node->script_len = hex(scripts[*used], 256, take(r));
    node->script = scripts[*used];
    ++*used;
  }
  return node;
}

static void taproot_vector(record* r) {
  unsigned char internal[32], root[32], tweak[32], tweaked[32], out[32];
  const char* root_f;
  tarkel_xonly_pubkey key, output;
  tarkel_tap_tree nodes[16];
  unsigned char scripts[16][256];
  int used = 0;
  hex_fixed(internal, 32, take(r));
  root_f = take(r);
  if (!absent(root_f)) hex_fixed(root, 32, root_f);
  hex_fixed(tweak, 32, take(r));
  hex_fixed(tweaked, 32, take(r));
  if (!absent(root_f)) {
    const tarkel_tap_tree* tree = read_tree(r, nodes, scripts, &used);
    CHECK(tarkel_tap_tree_merkle_root(out, tree) == 0 && memcmp(out, root, 32) == 0, "taproot line %d: root",
          r->line);
  }
  CHECK(tarkel_xonly_pubkey_parse(&key, internal) == 0, "taproot line %d: key", r->line);
  CHECK(tarkel_tap_tweak_hash(out, &key, absent(root_f) ? NULL : root) == 0 && memcmp(out, tweak, 32) == 0,
        "taproot line %d: tweak", r->line);
  CHECK(tarkel_taproot_output_key(&output, NULL, &key, absent(root_f) ? NULL : root) == 0 &&
            tarkel_xonly_pubkey_serialize(out, &output) == 0 && memcmp(out, tweaked, 32) == 0,
        "taproot line %d: output key", r->line);
}

static void replay(const char* path) {
  static char text[1 << 16];
  FILE* file = fopen(path, "r");
  record r;
  int line = 0;
  if (file == NULL) {
    printf("cannot open %s\n", path);
    exit(2);
  }
  while (fgets(text, sizeof text, file) != NULL) {
    char* token;
    const char* kind;
    memset(&r, 0, sizeof r);
    r.line = ++line;
    for (token = strtok(text, " \n"); token != NULL && r.count < 64; token = strtok(NULL, " \n")) {
      r.field[r.count++] = token;
    }
    if (r.count == 0) continue;
    kind = take(&r);
    if (strcmp(kind, "schnorr") == 0)
      schnorr_vector(&r);
    else if (strcmp(kind, "ecdsa_der") == 0)
      ecdsa_vector(&r, 1);
    else if (strcmp(kind, "ecdsa_compact") == 0)
      ecdsa_vector(&r, 0);
    else if (strcmp(kind, "ecdh") == 0)
      ecdh_vector(&r);
    else if (strcmp(kind, "keyagg") == 0)
      keyagg_vector(&r, 0);
    else if (strcmp(kind, "keyagg_blame") == 0)
      keyagg_vector(&r, 1);
    else if (strcmp(kind, "noncegen") == 0)
      noncegen_vector(&r);
    else if (strcmp(kind, "detsign") == 0)
      detsign_vector(&r);
    else if (strcmp(kind, "psig") == 0)
      psig_vector(&r);
    else if (strcmp(kind, "ellswift_decode") == 0)
      ellswift_decode_vector(&r);
    else if (strcmp(kind, "ellswift_ecdh") == 0)
      ellswift_ecdh_vector(&r);
    else if (strcmp(kind, "taproot") == 0)
      taproot_vector(&r);
    else
      CHECK(0, "vector line %d: unknown kind %s", line, kind);
  }
  fclose(file);
  printf("vectors: %d records of %s replayed\n", line, path);
}

/* ---- Behaviours beyond the vectors ---- */

/* n, the group order, which no secret key or tweak may reach. */
static const unsigned char order[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                        0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                        0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
static const unsigned char zero32[32];
static unsigned char key_a[32], key_b[32], tweak[32];

static void make_keys(void) {
  int i;
  for (i = 0; i < 32; ++i) {
    key_a[i] = (unsigned char)(i + 1);
    key_b[i] = (unsigned char)(0x80 - i);
    tweak[i] = (unsigned char)(0x40 + i);
  }
}

/* The ECDH hash that writes x || y, to read back the shared point. */
static int copy_point(unsigned char out[64], const unsigned char x[32], const unsigned char y[32],
                      void* data) {
  (void)data;
  memcpy(out, x, 32);
  memcpy(out + 32, y, 32);
  return 64;
}
/* An ECDH hash that reports failure. */
static int refuse(unsigned char out[64], const unsigned char x[32], const unsigned char y[32], void* data) {
  (void)out, (void)x, (void)y, (void)data;
  return 0;
}

/* Each failing call that has a secret output leaves that output all zero, whatever it held. */
static void secret_outputs_zeroed_on_failure(void) {
  unsigned char out[256], bad_file[8] = {0x30, 0x03, 0x02, 0x01, 0x00, 0, 0, 0};
  tarkel_pubkey pub, infinity;
  size_t len = 0;
  int i;
  memset(&infinity, 0, sizeof infinity);
  tarkel_pubkey_create(&pub, key_b);
  for (i = 0; i < 14; ++i) {
    int status = -1, expected = 0;
    size_t size = 32;
    const char* what = "";
    memset(out, 0xaa, sizeof out);
    switch (i) {
      case 0:
        what = "seckey_negate of 0", expected = TARKEL_ERR_INVALID_PRIVATE_KEY;
        status = tarkel_seckey_negate(out, zero32);
        break;
      case 1:
        what = "seckey_tweak_add of a tweak n", expected = TARKEL_ERR_TWEAK_OUT_OF_RANGE;
        status = tarkel_seckey_tweak_add(out, key_a, order);
        break;
      case 2:
        what = "seckey_tweak_mul by 0", expected = TARKEL_ERR_TWEAKED_SECRET_KEY_ZERO;
        status = tarkel_seckey_tweak_mul(out, key_a, zero32);
        break;
      case 3:
        what = "ecdh with the key n", expected = TARKEL_ERR_INVALID_PRIVATE_KEY;
        status = tarkel_ecdh(out, &pub, order);
        break;
      case 4:
        what = "ecdh_point with a key at infinity", expected = TARKEL_ERR_PUBKEY_INFINITY, size = 33;
        status = tarkel_ecdh_point(out, &infinity, key_a);
        break;
      case 5:
        what = "ecdh_hashed with the key 0", expected = TARKEL_ERR_INVALID_PRIVATE_KEY;
        status = tarkel_ecdh_hashed(out, &pub, zero32);
        break;
      case 6:
        what = "ecdh_hashed_with a hash that fails", expected = TARKEL_ERR_ECDH_HASH_FAILED, size = 64;
        status = tarkel_ecdh_hashed_with(out, &len, &pub, key_a, refuse, NULL);
        break;
      case 7:
        what = "ellswift_ecdh_xonly with the key 0", expected = TARKEL_ERR_INVALID_PRIVATE_KEY;
        status = tarkel_ellswift_ecdh_xonly(out, out + 64, zero32);
        break;
      case 8:
        what = "ellswift_ecdh with the key n", expected = TARKEL_ERR_INVALID_PRIVATE_KEY;
        status = tarkel_ellswift_ecdh(out, out + 64, out + 128, order, 1);
        break;
      case 9:
        what = "seckey_import of a bad file", expected = TARKEL_ERR_KEY_FILE_TRUNCATED;
        status = tarkel_seckey_import(out, bad_file, 3);
        break;
      case 10:
        what = "seckey_export_der into a short buffer", expected = TARKEL_ERR_KEY_FILE_OUTPUT_LENGTH,
        size = 100;
        status = tarkel_seckey_export_der(out, 100, &len, key_a);
        CHECK(len == TARKEL_SECKEY_DER_SIZE, "the length needed");
        break;
      case 11:
        what = "seckey_export_pkcs8_pem of the key n", expected = TARKEL_ERR_INVALID_PRIVATE_KEY, size = 256;
        status = tarkel_seckey_export_pkcs8_pem(out, 256, &len, order);
        break;
      case 12:
        what = "keypair_seckey of no pair", expected = TARKEL_ERR_NULL_ARGUMENT;
        status = tarkel_keypair_seckey(out, NULL);
        break;
      case 13:
        what = "ecdh with no public key", expected = TARKEL_ERR_NULL_ARGUMENT;
        status = tarkel_ecdh(out, NULL, key_a);
        break;
    }
    CHECK(status == expected, "%s: status %d (%s), not %d", what, status, tarkel_error_message(status),
          expected);
    CHECK(all_zero(out, size), "%s: the secret output is not zeroed", what);
    CHECK(size == sizeof out || out[size] == 0xaa, "%s: written past its output", what);
  }
}

/* The statuses are the library's codes, with its messages. */
static void statuses_and_messages(void) {
  tarkel_ecdsa_signature sig;
  unsigned char der[3] = {0x31, 0x01, 0x00};
  CHECK(strcmp(tarkel_error_message(0), "success") == 0, "message of 0");
  CHECK(strcmp(tarkel_error_message(100000), "unknown error") == 0, "message of an unknown status");
  CHECK(strcmp(tarkel_error_message(1), "unknown error") == 0, "an internal code is no status");
  CHECK(tarkel_ecdsa_signature_parse_der(&sig, der, sizeof der) == TARKEL_ERR_DER_NOT_SEQUENCE,
        "DER refusal");
  CHECK(strcmp(tarkel_error_message(TARKEL_ERR_DER_NOT_SEQUENCE),
               "invalid signature encoding: not a sequence") == 0,
        "message of a DER refusal");
  CHECK(strcmp(tarkel_error_message(TARKEL_ERR_NULL_ARGUMENT), "null pointer argument") == 0,
        "message of a null");
  CHECK(strcmp(tarkel_error_message(-2), strerror(2)) == 0, "message of an errno");
  CHECK(strcmp(tarkel_error_message(INT_MIN), "unknown error") == 0, "the most negative status");
  CHECK(tarkel_pubkey_parse(NULL, der, 3) == TARKEL_ERR_NULL_ARGUMENT, "null output");
  CHECK(tarkel_ecdsa_verify(NULL, &sig, zero32, NULL) == TARKEL_ERR_NULL_ARGUMENT, "null context");
}

/* The library that runs is the one whose header the test was built with. */
static void version(void) {
  CHECK(strcmp(tarkel_version(), TARKEL_VERSION_STRING) == 0, "version %s, built with %s", tarkel_version(),
        TARKEL_VERSION_STRING);
}

static void contexts(void) {
  tarkel_context* none = tarkel_context_create(TARKEL_CONTEXT_NONE);
  const tarkel_context* fixed = tarkel_context_static();
  tarkel_ecdsa_signature sig;
  tarkel_pubkey pub;
  CHECK(none != NULL && !tarkel_context_can_sign(none) && !tarkel_context_can_verify(none), "flags 0");
  CHECK(tarkel_context_can_sign(ctx) && tarkel_context_can_verify(ctx), "both flags");
  CHECK(!tarkel_context_can_sign(fixed) && tarkel_context_can_verify(fixed),
        "the static context verifies only");
  CHECK(tarkel_context_randomize(ctx, key_a) == 0 && tarkel_context_randomize(ctx, NULL) == 0, "randomize");
  CHECK(tarkel_ecdsa_sign(fixed, &sig, zero32, key_a, NULL) == TARKEL_ERR_CONTEXT_CANNOT_SIGN,
        "sign, verify-only");
  CHECK(tarkel_ecdsa_sign(ctx, &sig, zero32, key_a, NULL) == 0 && tarkel_pubkey_create(&pub, key_a) == 0,
        "sign");
  CHECK(tarkel_ecdsa_verify(none, &sig, zero32, &pub) == TARKEL_ERR_CONTEXT_CANNOT_VERIFY,
        "verify without the flag");
  CHECK(tarkel_ecdsa_verify(fixed, &sig, zero32, &pub) == 0, "verify with the static context");
  tarkel_context_destroy(none);
  tarkel_context_destroy(NULL);
}

/* ECDSA through every form: signing, recovery, encodings and normalization agree with each other. */
static void ecdsa_forms(void) {
  unsigned char digest[32], compact[64], rec_bytes[65], der[72], enc[65];
  tarkel_ecdsa_signature sig, sig2, high, low;
  tarkel_ecdsa_recoverable_signature rec, rec2;
  tarkel_pubkey pub, recovered, parsed;
  size_t der_len, enc_len;
  int i;
  tarkel_sha256(digest, (const unsigned char*)"message", 7);
  tarkel_pubkey_create(&pub, key_a);
  CHECK(tarkel_ecdsa_sign(ctx, &sig, digest, key_a, NULL) == 0, "sign");
  CHECK(tarkel_ecdsa_sign(ctx, &sig2, digest, key_a, tweak) == 0 && memcmp(&sig, &sig2, 64) != 0,
        "extra entropy changes the signature");
  CHECK(tarkel_ecdsa_verify(ctx, &sig2, digest, &pub) == 0, "verify with extra entropy");
  CHECK(tarkel_ecdsa_sign_recoverable(ctx, &rec, digest, key_a, NULL) == 0 &&
            memcmp(rec.data, sig.data, 64) == 0,
        "the recoverable signature is the same r, s");
  CHECK(tarkel_ecdsa_recover(ctx, &recovered, &rec, digest) == 0 && tarkel_pubkey_cmp(&recovered, &pub) == 0,
        "recovery gives the signer's key");
  CHECK(tarkel_ecdsa_recoverable_signature_serialize_compact(rec_bytes, &rec) == 0 &&
            tarkel_ecdsa_recoverable_signature_parse_compact(&rec2, rec_bytes) == 0 &&
            memcmp(&rec, &rec2, 65) == 0,
        "recoverable compact round trip");
  rec_bytes[64] = 4;
  CHECK(tarkel_ecdsa_recoverable_signature_parse_compact(&rec2, rec_bytes) == TARKEL_ERR_RECOVERY_ID_RANGE,
        "id 4");
  CHECK(tarkel_ecdsa_recoverable_signature_convert(&sig2, &rec) == 0 && memcmp(&sig2, &sig, 64) == 0,
        "convert");
  CHECK(tarkel_ecdsa_signature_serialize_der(der, &der_len, &sig) == 0 &&
            tarkel_ecdsa_signature_parse_der(&sig2, der, der_len) == 0 && memcmp(&sig2, &sig, 64) == 0,
        "DER round trip");
  CHECK(tarkel_ecdsa_signature_serialize_compact(compact, &sig) == 0 && memcmp(compact, sig.data, 64) == 0,
        "compact");
  /* s -> n - s: the high form verifies too, and normalizing gives back the signature. */
  high = sig;
  {
    int borrow = 0;
    for (i = 31; i >= 0; --i) {
      int d = order[i] - sig.data[32 + i] - borrow;
      borrow = d < 0;
      high.data[32 + i] = (unsigned char)(d + (borrow ? 256 : 0));
    }
  }
  CHECK(tarkel_ecdsa_verify(ctx, &high, digest, &pub) == 0, "high s verifies");
  CHECK(tarkel_ecdsa_signature_normalize(&low, &high) == 1 && memcmp(&low, &sig, 64) == 0,
        "normalize high s");
  CHECK(tarkel_ecdsa_signature_normalize(&low, &sig) == 0 && memcmp(&low, &sig, 64) == 0, "low s unchanged");
  digest[0] ^= 1;
  CHECK(tarkel_ecdsa_verify(ctx, &sig, digest, &pub) == TARKEL_ERR_INVALID_SIGNATURE, "another digest");
  CHECK(tarkel_pubkey_serialize(enc, &enc_len, &pub, TARKEL_EC_COMPRESSED) == 0 && enc_len == 33 &&
            tarkel_pubkey_parse(&parsed, enc, enc_len) == 0 && tarkel_pubkey_cmp(&parsed, &pub) == 0,
        "compressed round trip");
  CHECK(tarkel_pubkey_serialize(enc, &enc_len, &pub, TARKEL_EC_UNCOMPRESSED) == 0 && enc_len == 65 &&
            enc[0] == 4 && memcmp(enc + 1, pub.data, 64) == 0,
        "uncompressed encoding holds x, y");
  CHECK(tarkel_pubkey_serialize(enc, &enc_len, &pub, 3) == TARKEL_ERR_SERIALIZATION_FLAGS, "bad flags");
  CHECK(tarkel_seckey_verify(key_a) == 0 && tarkel_seckey_verify(order) == TARKEL_ERR_INVALID_PRIVATE_KEY,
        "seckey verify");
}

/* The two sides of every tweak agree, and the sums that reach infinity are refused. */
static void tweaks(void) {
  unsigned char sk[32];
  tarkel_pubkey pub = {{0}}, tweaked = {{0}}, derived = {{0}}, negated = {{0}}, both[2], sum, ab[2], pub_b;
  tarkel_pubkey_create(&pub, key_a);
  CHECK(tarkel_seckey_tweak_add(sk, key_a, tweak) == 0 && tarkel_pubkey_create(&derived, sk) == 0 &&
            tarkel_pubkey_tweak_add(&tweaked, &pub, tweak) == 0 && tarkel_pubkey_cmp(&derived, &tweaked) == 0,
        "add");
  CHECK(tarkel_seckey_tweak_mul(sk, key_a, tweak) == 0 && tarkel_pubkey_create(&derived, sk) == 0 &&
            tarkel_pubkey_tweak_mul(&tweaked, &pub, tweak) == 0 && tarkel_pubkey_cmp(&derived, &tweaked) == 0,
        "mul");
  CHECK(tarkel_seckey_negate(sk, key_a) == 0 && tarkel_pubkey_create(&derived, sk) == 0 &&
            tarkel_pubkey_negate(&negated, &pub) == 0 && tarkel_pubkey_cmp(&derived, &negated) == 0,
        "negate");
  memcpy(sk, key_a, 32);
  CHECK(tarkel_seckey_negate(sk, sk) == 0 && tarkel_seckey_negate(sk, sk) == 0 && memcmp(sk, key_a, 32) == 0,
        "negate in place twice");
  both[0] = pub, both[1] = negated;
  CHECK(tarkel_pubkey_combine(&sum, both, 2) == TARKEL_ERR_RESULT_INFINITY, "P + -P");
  CHECK(tarkel_pubkey_combine(&sum, both, 0) == TARKEL_ERR_COMBINE_EMPTY, "no keys");
  tarkel_pubkey_create(&pub_b, key_b);
  ab[0] = pub, ab[1] = pub_b;
  {
    unsigned char a_plus_b[32];
    int i, carry = 0;
    /* a + b below n for these keys: the sum of the secret keys' public key is the combined key. */
    for (i = 31; i >= 0; --i) {
      int s = key_a[i] + key_b[i] + carry;
      a_plus_b[i] = (unsigned char)s;
      carry = s >> 8;
    }
    CHECK(tarkel_pubkey_combine(&sum, ab, 2) == 0 && tarkel_pubkey_create(&derived, a_plus_b) == 0 &&
              tarkel_pubkey_cmp(&sum, &derived) == 0,
          "combine");
  }
}

static void ecdh_forms(void) {
  unsigned char x[32], point[33], hashed[32], own[32], xy[64], ours[32], theirs[32];
  tarkel_pubkey pub_a, pub_b;
  size_t len = 0;
  tarkel_pubkey_create(&pub_a, key_a);
  tarkel_pubkey_create(&pub_b, key_b);
  CHECK(tarkel_ecdh(ours, &pub_b, key_a) == 0 && tarkel_ecdh(theirs, &pub_a, key_b) == 0 &&
            memcmp(ours, theirs, 32) == 0,
        "both sides agree");
  CHECK(tarkel_ecdh(x, &pub_b, key_a) == 0 && tarkel_ecdh_point(point, &pub_b, key_a) == 0 &&
            memcmp(point + 1, x, 32) == 0,
        "the point's x is the raw secret");
  CHECK(tarkel_ecdh_hashed(hashed, &pub_b, key_a) == 0 && tarkel_sha256(own, point, 33) == 0 &&
            memcmp(own, hashed, 32) == 0,
        "the default hashed form is SHA-256 of the point");
  CHECK(tarkel_ecdh_hashed_with(xy, &len, &pub_b, key_a, copy_point, NULL) == 0 && len == 64 &&
            memcmp(xy, x, 32) == 0 && point[0] == (2 | (xy[63] & 1)),
        "a custom hash sees x and y");
}

static void schnorr_and_batches(void) {
  unsigned char sigs[3][64], msgs[3][5] = {"one", "two", "three"}, x[32];
  tarkel_keypair* pair;
  tarkel_xonly_pubkey key, from_pub, tweaked;
  tarkel_pubkey pub;
  tarkel_schnorr_batch_item items[3];
  size_t first = 0;
  int i, odd = -1, odd2 = -1;
  CHECK(tarkel_keypair_create(&pair, key_a) == 0 && tarkel_keypair_xonly_pubkey(&key, &odd, pair) == 0,
        "pair");
  CHECK(tarkel_keypair_pubkey(&pub, pair) == 0 &&
            tarkel_xonly_pubkey_from_pubkey(&from_pub, &odd2, &pub) == 0 &&
            memcmp(&from_pub, &key, sizeof key) == 0 && odd == odd2,
        "the pair's x-only key and parity");
  for (i = 0; i < 3; ++i) {
    CHECK(tarkel_schnorr_sign(ctx, sigs[i], msgs[i], 5, pair, tweak) == 0, "sign %d", i);
    items[i].signature = sigs[i], items[i].msg = msgs[i], items[i].msg_len = 5, items[i].key = &key;
  }
  CHECK(tarkel_schnorr_verify_batch(ctx, items, 3, &first) == 0 && first == 3, "a valid batch");
  CHECK(tarkel_schnorr_verify_batch(ctx, items, 0, NULL) == 0, "an empty batch");
  sigs[2][63] ^= 1;
  CHECK(tarkel_schnorr_verify_batch(ctx, items, 3, NULL) != 0, "a batch with a bad signature");
  CHECK(tarkel_schnorr_verify_batch(ctx, items, 3, &first) != 0 && first == 2, "its index: %u",
        (unsigned)first);
  /* Tweaking the pair follows tweaking its x-only key. */
  CHECK(tarkel_xonly_pubkey_tweak_add(&tweaked, &odd, &key, tweak) == 0 &&
            tarkel_xonly_pubkey_serialize(x, &tweaked) == 0,
        "x-only tweak");
  CHECK(tarkel_xonly_pubkey_tweak_add_check(x, odd, &key, tweak) == 0, "tweak check");
  CHECK(tarkel_xonly_pubkey_tweak_add_check(x, !odd, &key, tweak) == TARKEL_ERR_TWEAKED_KEY_PARITY,
        "wrong parity");
  CHECK(tarkel_keypair_xonly_tweak_add(pair, tweak) == 0 &&
            tarkel_keypair_xonly_pubkey(&key, NULL, pair) == 0 && memcmp(&key, &tweaked, sizeof key) == 0,
        "the tweaked pair");
  CHECK(tarkel_schnorr_sign(ctx, sigs[0], msgs[0], 5, pair, NULL) == 0 &&
            tarkel_schnorr_verify(ctx, sigs[0], msgs[0], 5, &tweaked) == 0,
        "the tweaked pair signs for the tweaked key");
  tarkel_keypair_destroy(pair);
}

/* Many signatures at once: more than a piece of 64, so that the lanes and the threads both share the
 * work, with a broken signature now and then. Each status must be what verifying alone answers, for
 * every number of threads, and a refusal of the whole call leaves no status at 0. */
#define MANY 70
static void many_verifications(void) {
  static tarkel_ecdsa_verify_item ecdsa[MANY];
  static unsigned char sigs[MANY][64], msgs[MANY][MANY];
  static const unsigned threads[3] = {1, 3, 0};
  tarkel_schnorr_batch_item schnorr[MANY];
  tarkel_xonly_pubkey xonly[2];
  tarkel_pubkey pubs[2];
  tarkel_keypair* pairs[2];
  tarkel_context* none = tarkel_context_create(TARKEL_CONTEXT_NONE);
  int statuses[MANY], alone[MANY], broken_ecdsa = 0, broken_schnorr = 0, valid, i, t;
  size_t first = 0, expected_first = MANY;
  for (i = 0; i < 2; ++i) {
    tarkel_keypair_create(&pairs[i], i == 0 ? key_a : key_b);
    tarkel_keypair_xonly_pubkey(&xonly[i], NULL, pairs[i]);
    tarkel_pubkey_create(&pubs[i], i == 0 ? key_a : key_b);
  }
  for (i = 0; i < MANY; ++i) {
    unsigned char n = (unsigned char)i;
    memset(msgs[i], n, (size_t)i);
    tarkel_sha256(ecdsa[i].digest, &n, 1);
    CHECK(tarkel_ecdsa_sign(ctx, &ecdsa[i].sig, ecdsa[i].digest, i % 2 ? key_b : key_a, NULL) == 0, "sign %d",
          i);
    ecdsa[i].pubkey = pubs[i % 2];
    CHECK(tarkel_schnorr_sign(ctx, sigs[i], msgs[i], (size_t)i, pairs[i % 2], NULL) == 0, "schnorr sign %d",
          i);
    schnorr[i].signature = sigs[i], schnorr[i].msg = i == 0 ? NULL : msgs[i], schnorr[i].msg_len = (size_t)i;
    schnorr[i].key = &xonly[i % 2];
  }
  /* Broken: another digest or message, another key, s flipped, r zero (ECDSA) or past p (Schnorr). */
  for (i = 3; i < MANY; i += 7) {
    switch ((i / 7) % 4) {
      case 0:
        ecdsa[i].digest[5] ^= 1, msgs[i][0] ^= 1;
        break;
      case 1:
        ecdsa[i].pubkey = pubs[(i + 1) % 2], schnorr[i].key = &xonly[(i + 1) % 2];
        break;
      case 2:
        ecdsa[i].sig.data[63] ^= 1, sigs[i][63] ^= 1;
        break;
      default:
        memset(ecdsa[i].sig.data, 0, 32), memset(sigs[i], 0xff, 32);
        break;
    }
  }
  for (i = 0; i < MANY; ++i) {
    alone[i] = tarkel_ecdsa_verify(ctx, &ecdsa[i].sig, ecdsa[i].digest, &ecdsa[i].pubkey);
    broken_ecdsa += alone[i] != 0;
  }
  CHECK(broken_ecdsa == 10, "%d ECDSA signatures broken, not 10", broken_ecdsa);
  for (t = 0; t < 3; ++t) {
    memset(statuses, 0, sizeof statuses);
    CHECK(tarkel_ecdsa_verify_many(ctx, ecdsa, MANY, statuses, threads[t]) == 0, "ECDSA, %u threads",
          threads[t]);
    CHECK(memcmp(statuses, alone, sizeof alone) == 0, "ECDSA statuses as alone, %u threads", threads[t]);
  }
  for (i = 0; i < MANY; ++i) {
    alone[i] = tarkel_schnorr_verify(ctx, sigs[i], schnorr[i].msg, schnorr[i].msg_len, schnorr[i].key);
    broken_schnorr += alone[i] != 0;
    if (alone[i] != 0 && expected_first == MANY) expected_first = (size_t)i;
  }
  CHECK(broken_schnorr == 10 && expected_first == 3, "%d Schnorr signatures broken, the first %u",
        broken_schnorr, (unsigned)expected_first);
  for (t = 0; t < 3; ++t) {
    memset(statuses, 0, sizeof statuses);
    CHECK(tarkel_schnorr_verify_many(ctx, schnorr, MANY, statuses, threads[t]) == 0, "Schnorr, %u threads",
          threads[t]);
    CHECK(memcmp(statuses, alone, sizeof alone) == 0, "Schnorr statuses as alone, %u threads", threads[t]);
    CHECK(tarkel_schnorr_verify_batch_threads(ctx, schnorr, MANY, &first, threads[t]) != 0 &&
              first == expected_first,
          "the batch names %u, %u threads", (unsigned)first, threads[t]);
    CHECK(tarkel_schnorr_verify_batch_threads(ctx, schnorr, 3, &first, threads[t]) == 0 && first == 3,
          "a valid batch, %u threads", threads[t]);
  }
  CHECK(tarkel_schnorr_verify_batch_threads(ctx, schnorr, 0, NULL, 2) == 0, "an empty batch");
  /* Past one piece of 1,024, so that the pieces go to threads: one broken signature in the second. */
  {
    static tarkel_schnorr_batch_item big[1100];
    for (i = 0; i < 1100; ++i) big[i] = schnorr[1 + i % 2];
    for (t = 0; t < 3; ++t) {
      big[1050] = schnorr[3];
      CHECK(tarkel_schnorr_verify_batch_threads(ctx, big, 1100, &first, threads[t]) != 0 && first == 1050,
            "a long batch names %u, %u threads", (unsigned)first, threads[t]);
      big[1050] = schnorr[1];
      CHECK(tarkel_schnorr_verify_batch_threads(ctx, big, 1100, &first, threads[t]) == 0 && first == 1100,
            "a long valid batch, %u threads", threads[t]);
    }
  }
  /* Refusals of the whole call: every status set to the refusal. */
  for (i = 0; i < 4; ++i) {
    int status = 0, expected = i == 0 ? TARKEL_ERR_CONTEXT_CANNOT_VERIFY : TARKEL_ERR_NULL_ARGUMENT;
    const tarkel_xonly_pubkey* kept = schnorr[1].key;
    if (i == 3) schnorr[1].key = NULL;
    memset(statuses, 0, sizeof statuses);
    status = i == 0   ? tarkel_ecdsa_verify_many(none, ecdsa, MANY, statuses, 1)
             : i == 1 ? tarkel_ecdsa_verify_many(ctx, NULL, MANY, statuses, 1)
             : i == 2 ? tarkel_schnorr_verify_many(NULL, schnorr, MANY, statuses, 1)
                      : tarkel_schnorr_verify_many(ctx, schnorr, MANY, statuses, 1);
    for (valid = 0, t = 0; t < MANY; ++t) valid += statuses[t] != expected;
    CHECK(status == expected && valid == 0, "refusal %d: %d, %d statuses not the refusal", i, status, valid);
    if (i == 3) {
      CHECK(tarkel_schnorr_verify_batch_threads(ctx, schnorr, MANY, NULL, 1) == TARKEL_ERR_NULL_ARGUMENT,
            "a batch with a NULL key");
      schnorr[1].key = kept;
    }
  }
  CHECK(tarkel_ecdsa_verify_many(none, ecdsa, 0, NULL, 1) == TARKEL_ERR_CONTEXT_CANNOT_VERIFY &&
            tarkel_ecdsa_verify_many(ctx, NULL, 0, NULL, 1) == 0 &&
            tarkel_schnorr_verify_many(ctx, schnorr, 1, NULL, 1) == TARKEL_ERR_NULL_ARGUMENT,
        "no items, and no statuses");
  for (i = 0; i < 2; ++i) tarkel_keypair_destroy(pairs[i]);
  tarkel_context_destroy(none);
}

/* Hex both ways, with each refusal zeroing the output. */
static void hex_forms(void) {
  static const unsigned char bytes[5] = {0x00, 0x0f, 0xa5, 0xf0, 0xff};
  char text[16];
  unsigned char out[8];
  size_t i;
  static const struct {
    const char* hex;
    size_t out_len;
    int status;
  } decodes[] = {{"000FA5f0Ff", 5, 0},
                 {"000fa5f0f", 5, TARKEL_ERR_HEX_ODD_LENGTH},
                 {"000fa5f0ff", 4, TARKEL_ERR_HEX_OUTPUT_LENGTH},
                 {"000fa5f0ff", 6, TARKEL_ERR_HEX_OUTPUT_LENGTH},
                 {"000fa5f0fg", 5, TARKEL_ERR_HEX_INVALID_DIGIT},
                 {"0x0fa5f0ff", 5, TARKEL_ERR_HEX_INVALID_DIGIT},
                 {"00 fa5f0ff", 5, TARKEL_ERR_HEX_INVALID_DIGIT},
                 {"/0:0@0G0`0g", 5, TARKEL_ERR_HEX_ODD_LENGTH},
                 {"/0:0@0G0`0", 5, TARKEL_ERR_HEX_INVALID_DIGIT}};
  memset(text, 'x', sizeof text);
  CHECK(tarkel_hex_encode(text, 11, bytes, 5) == 0 && strcmp(text, "000fa5f0ff") == 0, "encode");
  CHECK(tarkel_hex_encode(text, sizeof text, NULL, 0) == 0 && text[0] == '\0', "encode nothing");
  memset(text, 'x', sizeof text);
  CHECK(tarkel_hex_encode(text, 10, bytes, 5) == TARKEL_ERR_HEX_OUTPUT_LENGTH &&
            all_zero((unsigned char*)text, 10) && text[10] == 'x',
        "no room for the terminating zero: the output zeroed, no further");
  CHECK(tarkel_hex_encode(NULL, 0, bytes, 5) == TARKEL_ERR_HEX_OUTPUT_LENGTH &&
            tarkel_hex_encode(NULL, 11, bytes, 5) == TARKEL_ERR_NULL_ARGUMENT,
        "encode without an output");
  memset(text, 'x', sizeof text);
  CHECK(
      tarkel_hex_encode(text, 11, NULL, 5) == TARKEL_ERR_NULL_ARGUMENT && all_zero((unsigned char*)text, 11),
      "encode without the bytes");
  CHECK(tarkel_hex_encode(text, 11, bytes, (size_t)-1 / 2 + 1) == TARKEL_ERR_HEX_OUTPUT_LENGTH,
        "a length whose hex does not fit a size_t");
  for (i = 0; i < sizeof decodes / sizeof decodes[0]; ++i) {
    int status;
    memset(out, 0xaa, sizeof out);
    status = tarkel_hex_decode(out, decodes[i].out_len, decodes[i].hex, strlen(decodes[i].hex));
    CHECK(status == decodes[i].status, "decode %s: %d, not %d", decodes[i].hex, status, decodes[i].status);
    CHECK(status == 0 ? memcmp(out, bytes, 5) == 0 : all_zero(out, decodes[i].out_len), "decode %s: output",
          decodes[i].hex);
    CHECK(out[decodes[i].out_len] == 0xaa, "decode %s: written past its output", decodes[i].hex);
  }
  memset(out, 0xaa, sizeof out);
  CHECK(tarkel_hex_decode(out, 4, NULL, 8) == TARKEL_ERR_NULL_ARGUMENT && all_zero(out, 4),
        "decode NULL text");
  CHECK(tarkel_hex_decode(NULL, 0, NULL, 0) == 0 &&
            tarkel_hex_decode(NULL, 2, "abcd", 4) == TARKEL_ERR_NULL_ARGUMENT,
        "decode nothing, and without an output");
}

/* A two-signer MuSig2 session from nonces to the signature, which verifies under the aggregate key; a
 * secret nonce signs once. */
static void musig_session(void) {
  const unsigned char* secrets[2] = {key_a, key_b};
  unsigned char keys[66], pubnonces[132], aggnonce[66], psigs[64], sig[64], msg[32] = "a message to both";
  tarkel_keypair* pairs[2];
  tarkel_musig_secnonce* nonces[2];
  tarkel_musig_keyagg_cache cache;
  tarkel_musig_session* session = tarkel_musig_session_create();
  tarkel_xonly_pubkey agg;
  tarkel_musig_blame blame;
  int i;
  for (i = 0; i < 2; ++i) {
    tarkel_pubkey pub;
    unsigned char pk[65];
    size_t len;
    tarkel_keypair_create(&pairs[i], secrets[i]);
    tarkel_keypair_pubkey(&pub, pairs[i]);
    tarkel_pubkey_serialize(pk, &len, &pub, TARKEL_EC_COMPRESSED);
    memcpy(keys + 33 * i, pk, 33);
  }
  CHECK(tarkel_musig_key_sort(keys, 2) == 0 && memcmp(keys, keys + 33, 33) < 0, "sorted");
  CHECK(tarkel_musig_key_agg(&cache, keys, 2, NULL) == 0 && tarkel_musig_aggregate_xonly(&agg, &cache) == 0,
        "agg");
  for (i = 0; i < 2; ++i) {
    tarkel_pubkey pub;
    unsigned char pk[65];
    size_t len, at;
    tarkel_keypair_pubkey(&pub, pairs[i]);
    tarkel_pubkey_serialize(pk, &len, &pub, TARKEL_EC_COMPRESSED);
    at = memcmp(pk, keys, 33) == 0 ? 0 : 1;
    nonces[at] = tarkel_musig_secnonce_create();
    CHECK(tarkel_musig_nonce_gen(nonces[at], pubnonces + 66 * at, pk, secrets[i], NULL, msg, 32, NULL, 0,
                                 NULL, NULL) == 0,
          "nonce %d", i);
    if (at != (size_t)i) {
      tarkel_keypair* t = pairs[0];
      pairs[0] = pairs[1], pairs[1] = t;
    }
  }
  CHECK(tarkel_musig_nonce_agg(aggnonce, pubnonces, 2, NULL) == 0, "nonce agg");
  CHECK(tarkel_musig_session_start(session, aggnonce, &cache, msg, 32, NULL) == 0, "session");
  for (i = 0; i < 2; ++i) {
    CHECK(tarkel_musig_partial_sign(psigs + 32 * i, nonces[i], pairs[i], keys, 2, session, NULL) == 0,
          "psig %d", i);
    CHECK(!tarkel_musig_secnonce_usable(nonces[i]), "nonce %d used up", i);
    CHECK(tarkel_musig_partial_sig_verify(psigs + 32 * i, pubnonces + 66 * i, keys + 33 * i, session,
                                          (size_t)i, NULL) == 0,
          "psig %d verifies", i);
  }
  CHECK(tarkel_musig_partial_sign(psigs, nonces[0], pairs[0], keys, 2, session, NULL) ==
            TARKEL_ERR_MUSIG_SECRET_NONCE_INVALID,
        "a nonce signs once");
  CHECK(tarkel_musig_partial_sig_verify(psigs, pubnonces + 66, keys + 33, session, 1, &blame) != 0 &&
            blame.input == TARKEL_MUSIG_INPUT_PARTIAL_SIGNATURE && blame.signer == 1,
        "a partial signature under another signer is blamed on it");
  CHECK(tarkel_musig_partial_sig_agg(sig, psigs, 2, session, NULL) == 0 &&
            tarkel_schnorr_verify(ctx, sig, msg, 32, &agg) == 0,
        "the aggregate verifies as BIP 340");
  for (i = 0; i < 2; ++i) {
    tarkel_musig_secnonce_destroy(nonces[i]);
    tarkel_keypair_destroy(pairs[i]);
  }
  tarkel_musig_session_destroy(session);
}

static void ellswift_forms(void) {
  unsigned char enc[64], enc2[64], rnd[32], x[32], pub_x[32];
  tarkel_pubkey pub;
  tarkel_xonly_pubkey decoded, xonly;
  memset(rnd, 7, 32);
  tarkel_pubkey_create(&pub, key_a);
  tarkel_xonly_pubkey_from_pubkey(&xonly, NULL, &pub);
  tarkel_xonly_pubkey_serialize(pub_x, &xonly);
  CHECK(tarkel_ellswift_encode(enc, &pub, rnd) == 0 && tarkel_ellswift_create(enc2, key_a, rnd) == 0 &&
            memcmp(enc, enc2, 64) == 0,
        "encode and create agree");
  CHECK(tarkel_ellswift_decode(&decoded, enc) == 0 && tarkel_xonly_pubkey_serialize(x, &decoded) == 0 &&
            memcmp(x, pub_x, 32) == 0,
        "decode gives the key's x");
  CHECK(tarkel_ellswift_create(enc2, key_a, NULL) == 0 && tarkel_ellswift_decode(&decoded, enc2) == 0 &&
            tarkel_xonly_pubkey_serialize(x, &decoded) == 0 && memcmp(x, pub_x, 32) == 0,
        "system randomness");
}

static void key_files(void) {
  unsigned char file[256], sk[32];
  size_t len = 0;
  tarkel_pubkey pub, imported;
  int i;
  typedef int (*seckey_export)(unsigned char*, size_t, size_t*, const unsigned char*);
  static const struct {
    seckey_export op;
    size_t size;
    const char* start;
  } exports[4] = {
      {tarkel_seckey_export_der, TARKEL_SECKEY_DER_SIZE, "\x30"},
      {tarkel_seckey_export_pem, TARKEL_SECKEY_PEM_SIZE, "-----BEGIN EC PRIVATE KEY-----\n"},
      {tarkel_seckey_export_pkcs8_der, TARKEL_SECKEY_PKCS8_DER_SIZE, "\x30"},
      {tarkel_seckey_export_pkcs8_pem, TARKEL_SECKEY_PKCS8_PEM_SIZE, "-----BEGIN PRIVATE KEY-----\n"}};
  for (i = 0; i < 4; ++i) {
    memset(sk, 0, 32);
    CHECK(exports[i].op(file, sizeof file, &len, key_a) == 0 && len == exports[i].size &&
              memcmp(file, exports[i].start, strlen(exports[i].start)) == 0,
          "secret key export %d", i);
    CHECK(tarkel_seckey_import(sk, file, len) == 0 && memcmp(sk, key_a, 32) == 0, "import of export %d", i);
  }
  tarkel_pubkey_create(&pub, key_a);
  CHECK(tarkel_pubkey_export_der(file, sizeof file, &len, &pub, TARKEL_EC_COMPRESSED) == 0 &&
            len == TARKEL_PUBKEY_DER_COMPRESSED_SIZE && tarkel_pubkey_import(&imported, file, len) == 0 &&
            tarkel_pubkey_cmp(&imported, &pub) == 0,
        "public key DER");
  CHECK(tarkel_pubkey_export_pem(file, sizeof file, &len, &pub, TARKEL_EC_UNCOMPRESSED) == 0 &&
            len == TARKEL_PUBKEY_PEM_UNCOMPRESSED_SIZE && tarkel_pubkey_import(&imported, file, len) == 0 &&
            tarkel_pubkey_cmp(&imported, &pub) == 0,
        "public key PEM");
  CHECK(tarkel_pubkey_export_der(file, 10, &len, &pub, TARKEL_EC_COMPRESSED) ==
                TARKEL_ERR_KEY_FILE_OUTPUT_LENGTH &&
            len == TARKEL_PUBKEY_DER_COMPRESSED_SIZE,
        "public key DER, short output");
}

/* FIPS 180-4's "abc" and RFC 4231's second case, one-shot and in pieces; the tagged hash against its
 * definition over SHA-256. */
static void hashes(void) {
  static const unsigned char abc_digest[32] = {
      0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
      0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  static const unsigned char hmac_tag[32] = {0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e, 0x6a, 0x04, 0x24,
                                             0x26, 0x08, 0x95, 0x75, 0xc7, 0x5a, 0x00, 0x3f, 0x08, 0x9d, 0x27,
                                             0x39, 0x83, 0x9d, 0xec, 0x58, 0xb9, 0x64, 0xec, 0x38, 0x43};
  const unsigned char* data = (const unsigned char*)"what do ya want for nothing?";
  const unsigned char* tag = (const unsigned char*)"BIP0340/challenge";
  unsigned char out[32], tag_hash[32], prefixed[64 + 3];
  tarkel_sha256_state* sha = tarkel_sha256_create();
  tarkel_tagged_sha256_state* tagged = tarkel_tagged_sha256_create(tag, 17);
  tarkel_hmac_sha256_state* hmac = tarkel_hmac_sha256_create((const unsigned char*)"Jefe", 4);
  CHECK(tarkel_sha256(out, (const unsigned char*)"abc", 3) == 0 && memcmp(out, abc_digest, 32) == 0,
        "SHA-256 abc");
  CHECK(tarkel_sha256_update(sha, (const unsigned char*)"a", 1) == 0 &&
            tarkel_sha256_update(sha, (const unsigned char*)"bc", 2) == 0 &&
            tarkel_sha256_finalize(sha, out) == 0 && memcmp(out, abc_digest, 32) == 0,
        "SHA-256 abc in pieces");
  CHECK(tarkel_sha256_update(sha, (const unsigned char*)"abc", 3) == 0 &&
            tarkel_sha256_finalize(sha, out) == 0 && memcmp(out, abc_digest, 32) == 0,
        "SHA-256 starts again after finalize");
  CHECK(tarkel_sha256_update(sha, (const unsigned char*)"xyz", 3) == 0 && tarkel_sha256_reset(sha) == 0 &&
            tarkel_sha256_update(sha, (const unsigned char*)"abc", 3) == 0 &&
            tarkel_sha256_finalize(sha, out) == 0 && memcmp(out, abc_digest, 32) == 0,
        "SHA-256 after a reset");
  CHECK(tarkel_hmac_sha256(out, (const unsigned char*)"Jefe", 4, data, 28) == 0 &&
            memcmp(out, hmac_tag, 32) == 0,
        "HMAC RFC 4231 case 2");
  CHECK(tarkel_hmac_sha256_update(hmac, data, 10) == 0 &&
            tarkel_hmac_sha256_update(hmac, data + 10, 18) == 0 &&
            tarkel_hmac_sha256_finalize(hmac, out) == 0 && memcmp(out, hmac_tag, 32) == 0,
        "HMAC in pieces");
  CHECK(tarkel_hmac_sha256_set_key(hmac, (const unsigned char*)"other", 5) == 0 &&
            tarkel_hmac_sha256_set_key(hmac, (const unsigned char*)"Jefe", 4) == 0 &&
            tarkel_hmac_sha256_update(hmac, data, 28) == 0 && tarkel_hmac_sha256_finalize(hmac, out) == 0 &&
            memcmp(out, hmac_tag, 32) == 0,
        "HMAC after a change of key");
  tarkel_sha256(tag_hash, tag, 17);
  memcpy(prefixed, tag_hash, 32);
  memcpy(prefixed + 32, tag_hash, 32);
  memcpy(prefixed + 64, "abc", 3);
  tarkel_sha256(tag_hash, prefixed, sizeof prefixed);
  CHECK(tarkel_tagged_sha256(out, tag, 17, (const unsigned char*)"abc", 3) == 0 &&
            memcmp(out, tag_hash, 32) == 0,
        "tagged hash");
  CHECK(tarkel_tagged_sha256_update(tagged, (const unsigned char*)"ab", 2) == 0 &&
            tarkel_tagged_sha256_update(tagged, (const unsigned char*)"c", 1) == 0 &&
            tarkel_tagged_sha256_finalize(tagged, out) == 0 && memcmp(out, tag_hash, 32) == 0,
        "tagged hash in pieces");
  tarkel_sha256_destroy(sha);
  tarkel_tagged_sha256_destroy(tagged);
  tarkel_hmac_sha256_destroy(hmac);
}

/* Trees the published vectors do not hold: an odd leaf version and a cycle, refused. */
static void tap_trees(void) {
  unsigned char script[1] = {0x51}, leaf[32], root[32];
  tarkel_tap_tree odd = {0xc1, script, 1, NULL, NULL}, cycle = {0xc0, NULL, 0, NULL, NULL};
  tarkel_tap_tree good = {0xc0, script, 1, NULL, NULL};
  cycle.left = &cycle, cycle.right = &good;
  CHECK(tarkel_tap_tree_merkle_root(root, &odd) == TARKEL_ERR_TAP_LEAF_VERSION_ODD, "odd version");
  CHECK(tarkel_tap_tree_merkle_root(root, &cycle) == TARKEL_ERR_TAP_TREE_TOO_DEEP, "a cycle");
  CHECK(tarkel_tap_tree_merkle_root(root, &good) == 0 && tarkel_tap_leaf_hash(leaf, 0xc0, script, 1) == 0 &&
            memcmp(root, leaf, 32) == 0,
        "a leaf's root is its hash");
}

static void wiping_and_comparing(void) {
  unsigned char a[40], b[40];
  memset(a, 0x5c, sizeof a);
  memcpy(b, a, sizeof b);
  CHECK(tarkel_ct_equal(a, b, sizeof a) == 1, "equal bytes");
  b[39] ^= 0x80;
  CHECK(tarkel_ct_equal(a, b, sizeof a) == 0 && tarkel_ct_equal(a, b, 39) == 1, "the last byte differs");
  tarkel_memclear(a, 33);
  CHECK(all_zero(a, 33) && a[33] == 0x5c, "memclear zeroes its bytes and no more");
}

static void random_bytes(void) {
  unsigned char a[32], b[32];
  CHECK(tarkel_seckey_generate(a) == 0 && tarkel_seckey_verify(a) == 0, "generated key");
  CHECK(tarkel_fill_random(a, 32) == 0 && tarkel_fill_random(b, 32) == 0 && memcmp(a, b, 32) != 0,
        "random bytes");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: %s VECTOR_FILE\n", argv[0]);
    return 2;
  }
  ctx = tarkel_context_create(TARKEL_CONTEXT_SIGN | TARKEL_CONTEXT_VERIFY);
  if (ctx == NULL) return 2;
  make_keys();
  replay(argv[1]);
  secret_outputs_zeroed_on_failure();
  statuses_and_messages();
  version();
  contexts();
  ecdsa_forms();
  tweaks();
  ecdh_forms();
  schnorr_and_batches();
  many_verifications();
  hex_forms();
  musig_session();
  ellswift_forms();
  key_files();
  hashes();
  tap_trees();
  wiping_and_comparing();
  random_bytes();
  tarkel_context_destroy(ctx);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
