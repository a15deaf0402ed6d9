/* SPDX-License-Identifier: MIT */
/* The C interface as a foreign-function interface sees it: the shared library loaded with dlopen and
 * its functions found by their names with dlsym, nothing linked. Derives a key, signs, verifies, and
 * turns a refusal into its message. Usage: tarkel_capi_dlopen PATH_OF_LIBTARKEL */

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <tarkel.h>

typedef tarkel_context* (*context_create_fn)(unsigned);
typedef void (*context_destroy_fn)(tarkel_context*);
typedef int (*pubkey_create_fn)(tarkel_pubkey*, const unsigned char*);
typedef int (*pubkey_serialize_fn)(unsigned char*, size_t*, const tarkel_pubkey*, unsigned);
typedef int (*sha256_fn)(unsigned char*, const unsigned char*, size_t);
typedef int (*ecdsa_sign_fn)(const tarkel_context*, tarkel_ecdsa_signature*, const unsigned char*,
                             const unsigned char*, const unsigned char*);
typedef int (*ecdsa_verify_fn)(const tarkel_context*, const tarkel_ecdsa_signature*, const unsigned char*,
                               const tarkel_pubkey*);
typedef const char* (*error_message_fn)(int);
typedef const char* (*version_fn)(void);

static void* library;
static int passed, failed;

/* The function of that name; a function pointer is copied from dlsym's object pointer, which ISO C
 * does not convert. */
static int find(const char* name, void* fn, size_t size) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    printf("no %s in the library: %s\n", name, dlerror());
    return 0;
  }
  memcpy(fn, &symbol, size);
  return 1;
}

static void check(int ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

static void print_hex(const char* label, const unsigned char* bytes, size_t size) {
  size_t i;
  printf("%s", label);
  for (i = 0; i < size; ++i) printf("%02x", bytes[i]);
  printf("\n");
}

int main(int argc, char** argv) {
  /* The secret key 1, whose public key is the generator G. */
  static const unsigned char one[32] = {[31] = 1};
  static const unsigned char generator[33] = {
      0x02, 0x79, 0xbe, 0x66, 0x7e, 0xf9, 0xdc, 0xbb, 0xac, 0x55, 0xa0, 0x62, 0x95, 0xce, 0x87, 0x0b, 0x07,
      0x02, 0x9b, 0xfc, 0xdb, 0x2d, 0xce, 0x28, 0xd9, 0x59, 0xf2, 0x81, 0x5b, 0x16, 0xf8, 0x17, 0x98};
  context_create_fn context_create;
  context_destroy_fn context_destroy;
  pubkey_create_fn pubkey_create;
  pubkey_serialize_fn pubkey_serialize;
  sha256_fn sha256;
  ecdsa_sign_fn ecdsa_sign;
  ecdsa_verify_fn ecdsa_verify;
  error_message_fn error_message;
  version_fn version;
  tarkel_context* ctx;
  tarkel_pubkey pubkey;
  tarkel_ecdsa_signature sig;
  unsigned char encoded[65], digest[32];
  size_t encoded_len = 0;
  int status;
  if (argc != 2) {
    printf("usage: %s PATH_OF_LIBTARKEL\n", argv[0]);
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    printf("cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  if (!find("tarkel_context_create", &context_create, sizeof context_create) ||
      !find("tarkel_context_destroy", &context_destroy, sizeof context_destroy) ||
      !find("tarkel_pubkey_create", &pubkey_create, sizeof pubkey_create) ||
      !find("tarkel_pubkey_serialize", &pubkey_serialize, sizeof pubkey_serialize) ||
      !find("tarkel_sha256", &sha256, sizeof sha256) ||
      !find("tarkel_ecdsa_sign", &ecdsa_sign, sizeof ecdsa_sign) ||
      !find("tarkel_ecdsa_verify", &ecdsa_verify, sizeof ecdsa_verify) ||
      !find("tarkel_error_message", &error_message, sizeof error_message) ||
      !find("tarkel_version", &version, sizeof version)) {
    return 1;
  }
  printf("loaded %s, version %s\n", argv[1], version());

  ctx = context_create(TARKEL_CONTEXT_SIGN | TARKEL_CONTEXT_VERIFY);
  check(ctx != NULL, "context");
  check(pubkey_create(&pubkey, one) == 0 &&
            pubkey_serialize(encoded, &encoded_len, &pubkey, TARKEL_EC_COMPRESSED) == 0 &&
            encoded_len == 33 && memcmp(encoded, generator, 33) == 0,
        "the public key of 1 is G");
  print_hex("public key of 1: ", encoded, encoded_len);

  sha256(digest, (const unsigned char*)"hello from dlopen", 17);
  check(ecdsa_sign(ctx, &sig, digest, one, NULL) == 0, "sign");
  print_hex("signature: ", sig.data, sizeof sig.data);
  status = ecdsa_verify(ctx, &sig, digest, &pubkey);
  printf("verify: %d (%s)\n", status, error_message(status));
  check(status == 0, "verify");

  digest[0] ^= 1;
  status = ecdsa_verify(ctx, &sig, digest, &pubkey);
  printf("verify another digest: %d (%s)\n", status, error_message(status));
  check(status == TARKEL_ERR_INVALID_SIGNATURE && strcmp(error_message(status), "invalid signature") == 0,
        "a signature of another digest is refused with its message");

  context_destroy(ctx);
  dlclose(library);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
