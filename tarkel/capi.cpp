// SPDX-License-Identifier: MIT
// The C interface of <tarkel.h>: each function checks its pointers, copies the caller's records into
// the library's types, calls the C++ operation and turns its answer into a status. Nothing thrown
// leaves: every body runs inside guard(), which answers TARKEL_ERR_INTERNAL_FAILURE for an exception.

#include <tarkel.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <tarkel/ct.hpp>
#include <tarkel/error_internal.hpp>
#include <tarkel/tarkel.hpp>

// The handle behind the C context pointer. Either it owns a Context made by tarkel_context_create,
// or its pointer is null and contextOf() falls back to ContextStatic, so code here should go
// through contextOf() rather than dereference owned.
struct tarkel_context {
  std::unique_ptr<tarkel::Context> owned;  // null for the static context
};
struct tarkel_keypair {
  tarkel::KeyPair pair;
};
// Holds the secret nonce by value, so that the functions taking this handle can overwrite it in
// place: tarkel_musig_nonce_gen replaces it before generating, and tarkel_musig_partial_sign after
// signing.
struct tarkel_musig_secnonce {
  tarkel::MusigSecretNonce nonce;
};
// Default-constructed until tarkel_musig_session_start succeeds on it. A failed start leaves
// whatever session was here before.
struct tarkel_musig_session {
  tarkel::MusigSession session;
};
struct tarkel_sha256_state {
  tarkel::Sha256 hash;
};
struct tarkel_tagged_sha256_state {
  tarkel::TaggedSha256 hash;
};
struct tarkel_hmac_sha256_state {
  tarkel::HmacSha256 hmac;
};

namespace tarkel {
namespace {

// The C records hold exactly the bytes of the library's own.
static_assert(sizeof(tarkel_pubkey::data) == sizeof(PublicKey::data));
static_assert(sizeof(tarkel_xonly_pubkey::data) == sizeof(XOnlyPublicKey::data));
static_assert(sizeof(tarkel_ecdsa_signature::data) == sizeof(ECDSASignature::data));
static_assert(sizeof(tarkel_ecdsa_recoverable_signature::data) == sizeof(ECDSARecoverableSignature::data));
static_assert(sizeof(tarkel_musig_keyagg_cache::data) == sizeof(MusigKeyAggCache::data));
// The C prototypes spell their sizes as plain numbers, and fixed<N>() reads N bytes with no length
// to check. A size that drifted from the library's would read or write past a caller's array, so a
// mismatch stops the build instead.
static_assert(TARKEL_SECKEY_SIZE == ECSeckeySize && TARKEL_DIGEST_SIZE == MessageDigestSize);
static_assert(TARKEL_ECDSA_DER_MAX_SIZE == ECDSASignatureDERMaxSize);
static_assert(TARKEL_SHARED_POINT_SIZE == SharedPointSize &&
              TARKEL_SHARED_HASH_MAX_SIZE == SharedHashMaxSize);
static_assert(TARKEL_MUSIG_NONCE_SIZE == MusigNonceSize && TARKEL_MUSIG_CACHE_SIZE == MusigCacheSize);
static_assert(TARKEL_SECKEY_PKCS8_PEM_SIZE == ECSeckeyPKCS8PEMSize &&
              TARKEL_PUBKEY_PEM_UNCOMPRESSED_SIZE == ECPubkeyPEMUncompressedSize);
// tarkel_context_create passes the caller's flags on after a mere widening, with no table between
// the two sets of constants, so their values have to agree.
static_assert(TARKEL_CONTEXT_SIGN == static_cast<unsigned>(ContextSign) &&
              TARKEL_CONTEXT_VERIFY == static_cast<unsigned>(ContextVerify));
// The same holds for the serialization forms: ECFlag{flags} reinterprets the caller's number
// directly.
static_assert(TARKEL_EC_COMPRESSED == static_cast<unsigned>(ECCompressed) &&
              TARKEL_EC_UNCOMPRESSED == static_cast<unsigned>(ECUncompressed));
// The statuses are the codes' values: the first, the last before the C interface's and its two.
static_assert(TARKEL_ERR_EMPTY_INPUT == static_cast<int>(Errc::emptyInput));
static_assert(TARKEL_ERR_MUSIG_CACHE_INVALID == static_cast<int>(Errc::musigCacheInvalid));
static_assert(TARKEL_ERR_NULL_ARGUMENT == static_cast<int>(Errc::nullArgument));
static_assert(TARKEL_ERR_INTERNAL_FAILURE == static_cast<int>(Errc::internalFailure));
// Ties the length of the message table to the value of the last code, so that adding a code
// without its entry, or an entry without its code, fails to compile.
static_assert(errorTable.size() == TARKEL_ERR_INTERNAL_FAILURE);

// Plain int rather than Errc, because the lambdas given to guard() mix these constants with
// results of status(), and a lambda's deduced return type must be the same at each return.
constexpr int nullArgument = static_cast<int>(Errc::nullArgument);
constexpr int internalFailure = static_cast<int>(Errc::internalFailure);

using Bytes = std::span<const std::uint8_t>;
// A view whose length is part of its type. Building one from a bare pointer checks nothing; the
// caller's array must really have N bytes.
template <std::size_t N>
using Fixed = std::span<const std::uint8_t, N>;

// The status of ec: 0, a tarkel code's value, or minus the errno of a system failure.
int status(std::error_code ec) noexcept {
  // An empty error_code is success whatever its category, so this test comes before the categories
  // are looked at.
  if (!ec) return 0;
  if (ec.category() == errorCategory()) return ec.value();
  // System errors are negated to keep them apart from the library's positive codes: an errno of 12
  // is returned as -12, and tarkel_error_message turns it back to 12 for strerror. A value that is
  // zero or below has no such negative form and becomes internalFailure.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return ec.value() > 0 ? -ec.value() : internalFailure;
  }
  // An error of a foreign category has a number that could coincide with an unrelated tarkel code,
  // so the number is dropped.
  return internalFailure;
}
int status(Errc e) noexcept { return static_cast<int>(e); }

// Runs body, answering internalFailure for anything it throws.
template <class Body>
int guard(Body&& body) noexcept {
  // The functions around this are noexcept and called from C: an exception that got past here
  // would end the process. The usual one is std::bad_alloc from the vectors that copy the caller's
  // arrays.
  try {
    return body();
  } catch (...) {
    return internalFailure;
  }
}
// Runs body in a frame of its own, below its caller's, which the caller's wipeStack then reaches: the
// copies and spills of secrets that body leaves in its frame (where a compiler inlines the library's
// last steps into it, as g++ does on aarch64) are cleared with the rest of the stack.
template <class Body>
[[gnu::noinline]] int guardBelow(Body& body) noexcept {
  // body arrives as an lvalue reference and is run through guard(), so an exception is already
  // turned into a status when this frame is left and wipeStack() can follow on every path.
  return guard(body);
}
// As guard, and zeroes the secret output on every failure and the stack that the work used.
template <class Body>
int guardSecret(std::uint8_t* output, std::size_t size, Body&& body) noexcept {
  // The order matters. The work has to return first, so that its frame is dead and lies in the
  // region wipeStack() clears; the output is cleared last, once the status is known. The result
  // itself is no secret and survives in this frame.
  const int result = guardBelow(body);
  wipeStack();
  // The full size is cleared, not just what was written, so a caller who ignores the status finds
  // zeros rather than part of a key. A null output reaches here from the calls that accept a
  // zero-sized buffer.
  if (result != 0 && output != nullptr) memclear({output, size});
  return result;
}

template <class... P>
bool anyNull(const P*... p) noexcept {
  // Takes pointers of different types in one call, which is why it is a template. It covers plain
  // pointers only; a pointer paired with a length needs its own test, since null is accepted there
  // when the length is 0.
  return ((p == nullptr) || ...);
}

Bytes bytes(const unsigned char* data, std::size_t size) noexcept {
  // Drops the pointer when the size is 0, so null with length 0 and a valid pointer with length 0
  // both become the same empty span. The entry points refuse null with a nonzero length before
  // they call this.
  return size == 0 ? Bytes{} : Bytes{data, size};
}
template <std::size_t N>
Fixed<N> fixed(const unsigned char* data) noexcept {
  // The pointer must be non-null and have N readable bytes; the entry points check the first, and
  // the array sizes in the C prototypes state the second.
  return Fixed<N>{data, N};
}
// For arguments that the C caller may leave out: null means not given, which the library receives
// as an empty optional. That differs from 32 zero bytes, which count as a given value.
template <std::size_t N>
std::optional<Fixed<N>> optionalFixed(const unsigned char* data) noexcept {
  if (data == nullptr) return std::nullopt;
  return Fixed<N>{data, N};
}

// Copies the opaque bytes without looking at them. A record that was never filled by a successful
// call is therefore passed on as it is, and any refusal has to come from the operation that uses
// it.
PublicKey toKey(const tarkel_pubkey* key) noexcept {
  PublicKey out;
  std::memcpy(out.data.data(), key->data, out.data.size());
  return out;
}
void fromKey(tarkel_pubkey* out, const PublicKey& key) noexcept {
  std::memcpy(out->data, key.data.data(), key.data.size());
}
XOnlyPublicKey toKey(const tarkel_xonly_pubkey* key) noexcept {
  XOnlyPublicKey out;
  std::memcpy(out.data.data(), key->data, out.data.size());
  return out;
}
void fromKey(tarkel_xonly_pubkey* out, const XOnlyPublicKey& key) noexcept {
  std::memcpy(out->data, key.data.data(), key.data.size());
}
// Converts a record in either direction between its C struct and its library type. Taking the
// address of element 0 works for a C array as well as for a std::array, and the assertion inside
// repeats the size check for whichever pair is instantiated.
template <class To, class From>
To copyRecord(const From& from) noexcept {
  To to;
  static_assert(sizeof(to.data) == sizeof(from.data));
  std::memcpy(&to.data[0], &from.data[0], sizeof(to.data));
  return to;
}
template <std::size_t N>
void copyOut(unsigned char* out, std::span<const std::uint8_t, N> from) noexcept {
  std::memcpy(out, from.data(), N);
}

// Gives the library's context behind a non-null handle. The static handle owns nothing, so a null
// owned selects ContextStatic instead of being an error.
const Context& contextOf(const tarkel_context* ctx) noexcept {
  if (ctx->owned) return *ctx->owned;
  return *ContextStatic;
}

// Sets a MuSig2 blame, when given, and returns the status.
int blamed(const MusigError& e, tarkel_musig_blame* blame) noexcept {
  // The blame is written whenever the caller gave one, on success too, so its fields mean
  // something only next to a nonzero status. Calls refused earlier for a null argument do not get
  // here and leave it untouched.
  if (blame != nullptr) {
    blame->input = static_cast<int>(e.input());
    blame->signer = e.signer();
  }
  return status(e.error());
}
// count records of N bytes laid end to end.
template <class Record>
std::vector<Record> records(const unsigned char* data, std::size_t count) {
  // Allocates and may throw, so it has to be called from inside guard(). With count 0 the loop
  // does not run and data may be null.
  std::vector<Record> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Two shapes of record are handled. Types with a data member, such as MusigPublicNonce, are
    // filled through it; for a std::array, data is a member function and naming it without a call
    // is ill-formed, so the test is false and the array itself is filled. In both, record i starts
    // at i times the record's size.
    if constexpr (requires { out[i].data; }) {
      std::memcpy(out[i].data.data(), data + i * out[i].data.size(), out[i].data.size());
    } else {
      std::memcpy(out[i].data(), data + i * out[i].size(), out[i].size());
    }
  }
  return out;
}

// Runs the verifications of a call over many signatures and writes their statuses; a refusal of the
// whole call is written into every status, so that none is left reading as valid.
template <class Run>
int verifyMany(int* statuses, std::size_t count, Run&& run) noexcept {
  // Without an array there is nowhere to put verdicts, which is accepted just for an empty call.
  // That one still runs, so a null context is reported as it would be otherwise.
  if (statuses == nullptr)
    return count == 0 ? guard([&] { return run(std::span<Verdict>{}); }) : nullArgument;
  const int result = guard([&] {
    std::vector<Verdict> verdicts(count);
    // The return value tells whether the call as a whole could be carried out, not whether the
    // signatures are valid. With three items of which the second is bad, the function returns 0
    // and the statuses read 0, a nonzero code, 0, so callers must look at the array.
    const int refused = run(std::span<Verdict>(verdicts));
    if (refused != 0) return refused;
    for (std::size_t i = 0; i < count; ++i) statuses[i] = status(verdicts[i].error());
    return 0;
  });
  // Also reached when an exception was caught, for instance while allocating the verdicts. The
  // statuses are written in one of two places, per item above or uniformly here.
  if (result != 0) std::fill_n(statuses, count, result);
  return result;
}

// The library's items of a C batch, or nothing for a NULL pointer among them.
std::optional<std::vector<SchnorrBatchItem>> schnorrItems(const tarkel_schnorr_batch_item* items,
                                                          std::size_t count) {
  // Builds the whole copy before any verification. A null signature or key in one item gives up on
  // the entire batch, as does a null message with a nonzero length; a null message of length 0 is
  // an empty message.
  std::vector<SchnorrBatchItem> batch(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (anyNull(items[i].signature, items[i].key) || (items[i].msg == nullptr && items[i].msg_len != 0)) {
      return std::nullopt;
    }
    std::memcpy(batch[i].signature.data.data(), items[i].signature, SchnorrSignatureSize);
    // The message is passed as a span over the caller's memory, not copied like the signature and
    // key, so it has to stay unchanged until the verification returns.
    batch[i].message = bytes(items[i].msg, items[i].msg_len);
    batch[i].key = toKey(items[i].key);
  }
  return batch;
}

// The status of a C batch, and its first invalid signature when asked: verified whole, or in pieces
// on threads when given a parallelism.
int verifyBatch(const tarkel_context* ctx, const tarkel_schnorr_batch_item* items, std::size_t count,
                std::size_t* first_invalid, std::optional<Parallelism> parallelism) noexcept {
  // The statuses of a null pointer inside an item and of a null array are the same, nullArgument;
  // the caller cannot tell from the code which it was.
  if (anyNull(ctx) || (items == nullptr && count != 0)) return nullArgument;
  return guard([&] {
    const std::optional<std::vector<SchnorrBatchItem>> batch = schnorrItems(items, count);
    if (!batch) return nullArgument;
    const Context& context = contextOf(ctx);
    // Without a place for the index, the overloads that do not report one are called. The optional
    // parallelism selects between the plain and the threaded form in both branches.
    if (first_invalid == nullptr) {
      return status((parallelism ? SchnorrVerifyBatch(context, *batch, *parallelism)
                                 : SchnorrVerifyBatch(context, *batch))
                        .error());
    }
    // The library writes into a local, which is copied to the caller once the verification has
    // returned, whatever its verdict. When an argument is null or an exception is caught, the
    // caller's index keeps its old value, so it should be read only after checking the status.
    std::size_t first = 0;
    const int result = status((parallelism ? SchnorrVerifyBatch(context, *batch, first, *parallelism)
                                           : SchnorrVerifyBatch(context, *batch, first))
                                  .error());
    *first_invalid = first;
    return result;
  });
}

// A secret key read from 32 bytes, or the status of its refusal.
Result<SecretKey> readKey(const unsigned char* seckey) noexcept {
  return SecretKey::fromBytes(fixed<ECSeckeySize>(seckey));
}

// The copy of a C script tree as the library's TapTree nodes, kept in a deque so that the nodes stay
// where they are. Past the deepest allowed level a node becomes a branch of itself, which the library
// refuses as too deep where it meets it, so a cycle in the caller's tree ends there too.
const TapTree* copyTree(std::deque<TapTree>& nodes, const tarkel_tap_tree* tree, std::size_t depth) {
  // A deque keeps references to its elements valid when more are added at the end. With a vector,
  // the recursive calls below could move the elements, and both this reference and the child
  // pointers already stored would dangle.
  TapTree& node = nodes.emplace_back();
  if (depth > TapTreeMaxDepth) {
    node.left = node.right = &node;
    return &node;
  }
  // The script is a span over the caller's bytes, so the C tree's scripts must outlive the use of
  // the copy. The root is at depth 0, and a child is one level deeper than its parent.
  node.leafVersion = tree->leaf_version;
  node.script = bytes(tree->script, tree->script_len);
  if (tree->left != nullptr) node.left = copyTree(nodes, tree->left, depth + 1);
  if (tree->right != nullptr) node.right = copyTree(nodes, tree->right, depth + 1);
  return &node;
}

// Its owned pointer is null from the start, which is how contextOf() recognizes it. Being
// constant-initialized, it can be used from static constructors that run before this file's would
// have.
constinit tarkel_context staticContext{};

}  // namespace
}  // namespace tarkel

// The C functions take their C linkage from their declarations in <tarkel.h>.
using namespace tarkel;  // NOLINT(google-build-using-namespace): they stand outside the namespace

// The inverse of status() for a reader: 0 is success, negative values are errnos and positive ones
// are looked up in the library's table. It returns a pointer that the caller must not free.
const char* tarkel_error_message(int value) noexcept {
  if (value == 0) return "success";
  // The smallest int has no positive counterpart, so negating it would overflow; it is answered
  // before the negation.
  if (value < 0) return value == std::numeric_limits<int>::min() ? "unknown error" : std::strerror(-value);
  const ErrorEntry* entry = findError(value);
  // A code that exists but is not marked public gets the same text as one that does not exist, so
  // internal codes do not show through the C interface.
  if (entry == nullptr || !entry->isPublic) return "unknown error";
  return entry->message.data();  // every message is a literal, so it ends in a zero
}

const char* tarkel_version(void) noexcept { return TARKEL_VERSION_STRING; }

// Returns null for every failure, be it flags that ContextCreate refuses or an allocation that
// throws; there is no status to tell them apart.
tarkel_context* tarkel_context_create(unsigned flags) noexcept {
  try {
    auto ctx = std::make_unique<tarkel_context>();
    ctx->owned = ContextCreate(static_cast<std::uint64_t>(flags));
    // The wrapper is released to the caller once it holds a context. Otherwise ctx still owns it
    // and frees it on return, so that a wrapper with a null owned, which would pass for the static
    // context, is not handed out.
    return ctx->owned ? ctx.release() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void tarkel_context_destroy(tarkel_context* ctx) noexcept {
  // The static context is a global object and not from new, so it must not reach delete; passing
  // it here does nothing, and neither does null.
  if (ctx == nullptr || ctx == &staticContext) return;
  ContextDestroy(ctx->owned.get());
  delete ctx;
}

const tarkel_context* tarkel_context_static(void) noexcept { return &staticContext; }

// A null seed32 is passed on as an empty optional rather than refused, so the choice between a
// seeded and an unseeded call is left to ContextRandomize.
int tarkel_context_randomize(tarkel_context* ctx, const unsigned char* seed32) noexcept {
  if (ctx == nullptr) return nullArgument;
  return guard([&] {
    const std::optional<Fixed<32>> seed = optionalFixed<32>(seed32);
    return status(ContextRandomize(const_cast<Context*>(&contextOf(ctx)), seed));
  });
}

// Null counts as a context that cannot sign, so the answer is 0 or 1 and not a status.
int tarkel_context_can_sign(const tarkel_context* ctx) noexcept {
  return ctx != nullptr && canSign(contextOf(ctx));
}
int tarkel_context_can_verify(const tarkel_context* ctx) noexcept {
  return ctx != nullptr && canVerify(contextOf(ctx));
}

int tarkel_seckey_verify(const unsigned char seckey[32]) noexcept {
  if (seckey == nullptr) return nullArgument;
  return status(ECSeckeyVerify(fixed<ECSeckeySize>(seckey)).error());
}

// The key is generated into the library's own type and copied out at the end; if the generation
// fails, guardSecret zeroes the 32 bytes, and an old key in the buffer does not survive to be
// mistaken for a new one.
int tarkel_seckey_generate(unsigned char seckey[32]) noexcept {
  if (seckey == nullptr) return nullArgument;
  return guardSecret(seckey, 32, [&] {
    Result<SecretKey> key = SecretKey::generate();
    if (!key) return status(key.error());
    copyOut(seckey, key->bytes());
    return 0;
  });
}

// The public key is built in a local and copied out on success alone. This pattern recurs through
// the file: on failure a public output keeps its former contents, whereas a secret output is
// zeroed.
int tarkel_pubkey_create(tarkel_pubkey* pubkey, const unsigned char seckey[32]) noexcept {
  if (anyNull(pubkey, seckey)) return nullArgument;
  return guard([&] {
    PublicKey key;
    const int result =
        status(ECPubkeyCreate(key, std::span<const std::uint8_t>(fixed<ECSeckeySize>(seckey))));
    if (result == 0) fromKey(pubkey, key);
    return result;
  });
}

// A null input with length 0 is handed to the parser as an empty one, so it gets the parser's
// status for empty input rather than nullArgument.
int tarkel_pubkey_parse(tarkel_pubkey* pubkey, const unsigned char* input, size_t input_len) noexcept {
  if (anyNull(pubkey) || (input == nullptr && input_len != 0)) return nullArgument;
  return guard([&] {
    PublicKey key;
    const int result = status(ECPubkeyParse(key, bytes(input, input_len)));
    if (result == 0) fromKey(pubkey, key);
    return result;
  });
}

int tarkel_pubkey_serialize(unsigned char output[65], size_t* output_len, const tarkel_pubkey* pubkey,
                            unsigned flags) noexcept {
  if (anyNull(output, output_len, pubkey)) return nullArgument;
  return guard([&] {
    // Checked here because ECPubkeySerialize reports its failures as 0 bytes written, and that is
    // read below as the point at infinity. With the flags already known to be one of the two
    // forms, the two errors stay distinct.
    if (flags != TARKEL_EC_COMPRESSED && flags != TARKEL_EC_UNCOMPRESSED)
      return status(Errc::serializationFlags);
    std::array<std::uint8_t, ECPubkeyUncompressedSize> out{};
    const std::size_t written = ECPubkeySerialize(out, toKey(pubkey), ECFlag{flags});
    if (written == 0) return status(Errc::pubkeyInfinity);
    // Only the bytes produced are copied: for a compressed key that is 33, and output[33] to
    // output[64] are left as they were. The length is stored on success alone, so a failed call
    // leaves the caller's value.
    std::memcpy(output, out.data(), written);
    *output_len = written;
    return 0;
  });
}

int tarkel_pubkey_cmp(const tarkel_pubkey* pubkey1, const tarkel_pubkey* pubkey2) noexcept {
  if (anyNull(pubkey1, pubkey2)) return 0;
  return ECPubkeyCmp(toKey(pubkey1), toKey(pubkey2));
}

// The secret tweaks, which make a new key from a key and perhaps a tweak.
namespace {
// Shared by the three tweaks of a secret key. The input key is read and op has finished before
// anything is written, so output may be the same array as seckey. In that case a failure also
// wipes the caller's key, since guardSecret zeroes the output.
template <class Op>
int seckeyTweak(unsigned char* output, const unsigned char* seckey, Op&& op) noexcept {
  return guardSecret(output, 32, [&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    Result<SecretKey> tweaked = op(*key);
    if (!tweaked) return status(tweaked.error());
    copyOut(output, tweaked->bytes());
    return 0;
  });
}
}  // namespace

int tarkel_seckey_negate(unsigned char output[32], const unsigned char seckey[32]) noexcept {
  // A null input is refused before guardSecret runs, so the output is cleared by hand here,
  // keeping the rule that a failed call leaves zeros. The same line guards the other tweaks and
  // the key agreements.
  if (anyNull(output, seckey))
    return output != nullptr ? (memclear({output, 32}), nullArgument) : nullArgument;
  return seckeyTweak(output, seckey, [](const SecretKey& key) { return ECSeckeyNegate(key); });
}

int tarkel_seckey_tweak_add(unsigned char output[32], const unsigned char seckey[32],
                            const unsigned char tweak[32]) noexcept {
  if (anyNull(output, seckey, tweak))
    return output != nullptr ? (memclear({output, 32}), nullArgument) : nullArgument;
  // The tweak is captured by reference and turned into a view when op runs, which is after the key
  // was accepted. A bad key is therefore reported ahead of a bad tweak.
  return seckeyTweak(output, seckey,
                     [&](const SecretKey& key) { return ECSeckeyTweakAdd(key, fixed<ECTweakSize>(tweak)); });
}

int tarkel_seckey_tweak_mul(unsigned char output[32], const unsigned char seckey[32],
                            const unsigned char tweak[32]) noexcept {
  if (anyNull(output, seckey, tweak))
    return output != nullptr ? (memclear({output, 32}), nullArgument) : nullArgument;
  return seckeyTweak(output, seckey,
                     [&](const SecretKey& key) { return ECSeckeyTweakMul(key, fixed<ECTweakSize>(tweak)); });
}

// The result goes through a local, so output and pubkey may be the same record and a refused key
// leaves it unchanged. The two tweaks below work the same way.
int tarkel_pubkey_negate(tarkel_pubkey* output, const tarkel_pubkey* pubkey) noexcept {
  if (anyNull(output, pubkey)) return nullArgument;
  return guard([&] {
    PublicKey out;
    const int result = status(ECPubkeyNegate(out, toKey(pubkey)));
    if (result == 0) fromKey(output, out);
    return result;
  });
}

int tarkel_pubkey_tweak_add(tarkel_pubkey* output, const tarkel_pubkey* pubkey,
                            const unsigned char tweak[32]) noexcept {
  if (anyNull(output, pubkey, tweak)) return nullArgument;
  return guard([&] {
    PublicKey out;
    const int result = status(ECPubkeyTweakAdd(out, toKey(pubkey), fixed<ECTweakSize>(tweak)));
    if (result == 0) fromKey(output, out);
    return result;
  });
}

int tarkel_pubkey_tweak_mul(tarkel_pubkey* output, const tarkel_pubkey* pubkey,
                            const unsigned char tweak[32]) noexcept {
  if (anyNull(output, pubkey, tweak)) return nullArgument;
  return guard([&] {
    PublicKey out;
    const int result = status(ECPubkeyTweakMul(out, toKey(pubkey), fixed<ECTweakSize>(tweak)));
    if (result == 0) fromKey(output, out);
    return result;
  });
}

// A count of 0 is not refused here but passed on as an empty list, for ECPubkeyCombine to answer.
// The copy of the keys may throw, which guard() turns into internalFailure.
int tarkel_pubkey_combine(tarkel_pubkey* output, const tarkel_pubkey* pubkeys, size_t count) noexcept {
  if (anyNull(output) || (pubkeys == nullptr && count != 0)) return nullArgument;
  return guard([&] {
    std::vector<PublicKey> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = toKey(&pubkeys[i]);
    PublicKey out;
    const int result = status(ECPubkeyCombine(out, keys));
    if (result == 0) fromKey(output, out);
    return result;
  });
}

// The caller's record is assigned on success only, so a signature that fails to parse does not
// replace an earlier one.
int tarkel_ecdsa_signature_parse_compact(tarkel_ecdsa_signature* sig,
                                         const unsigned char input[64]) noexcept {
  if (anyNull(sig, input)) return nullArgument;
  ECDSASignature out;
  const int result = status(ECDSASignatureParseCompact(out, fixed<ECDSASignatureCompactSize>(input)));
  if (result == 0) *sig = copyRecord<tarkel_ecdsa_signature>(out);
  return result;
}

int tarkel_ecdsa_signature_parse_der(tarkel_ecdsa_signature* sig, const unsigned char* input,
                                     size_t input_len) noexcept {
  if (anyNull(sig) || (input == nullptr && input_len != 0)) return nullArgument;
  ECDSASignature out;
  const int result = status(ECDSASignatureParseDER(out, bytes(input, input_len)));
  if (result == 0) *sig = copyRecord<tarkel_ecdsa_signature>(out);
  return result;
}

int tarkel_ecdsa_signature_serialize_compact(unsigned char output[64],
                                             const tarkel_ecdsa_signature* sig) noexcept {
  if (anyNull(output, sig)) return nullArgument;
  std::array<std::uint8_t, ECDSASignatureCompactSize> out{};
  // The buffer has exactly the compact size, so any other length means the serializer did not do
  // its work; the caller's output is then left alone.
  if (ECDSASignatureSerializeCompact(out, copyRecord<ECDSASignature>(*sig)) != out.size())
    return internalFailure;
  std::memcpy(output, out.data(), out.size());
  return 0;
}

// The encoding varies in length, so the caller must use output_len and not the size of the array.
// The bytes after it are not touched.
int tarkel_ecdsa_signature_serialize_der(unsigned char output[72], size_t* output_len,
                                         const tarkel_ecdsa_signature* sig) noexcept {
  if (anyNull(output, output_len, sig)) return nullArgument;
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> out{};
  const std::size_t written = ECDSASignatureSerializeDER(out, copyRecord<ECDSASignature>(*sig));
  if (written == 0) return internalFailure;
  std::memcpy(output, out.data(), written);
  *output_len = written;
  return 0;
}

// Returns whether the signature was changed, not a status: 1 when it was, 0 when it was already
// normal. Null arguments also give 0, with output not written. Otherwise output is written in both
// cases, and it may be the same record as sig.
int tarkel_ecdsa_signature_normalize(tarkel_ecdsa_signature* output,
                                     const tarkel_ecdsa_signature* sig) noexcept {
  if (anyNull(output, sig)) return 0;
  ECDSASignature out;
  const bool changed = ECDSASignatureNormalize(out, copyRecord<ECDSASignature>(*sig));
  *output = copyRecord<tarkel_ecdsa_signature>(out);
  return changed ? 1 : 0;
}

// extra_entropy32 may be null, which the signer sees as no extra entropy. The secret key is
// checked first, so an invalid one is reported before the signing starts and the caller's
// signature stays unchanged.
int tarkel_ecdsa_sign(const tarkel_context* ctx, tarkel_ecdsa_signature* sig, const unsigned char digest[32],
                      const unsigned char seckey[32], const unsigned char* extra_entropy32) noexcept {
  if (anyNull(ctx, sig, digest, seckey)) return nullArgument;
  return guard([&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    ECDSASignature out;
    const int result = status(ECDSASign(contextOf(ctx), out, MessageDigest(fixed<MessageDigestSize>(digest)),
                                        *key, optionalFixed<32>(extra_entropy32)));
    if (result == 0) *sig = copyRecord<tarkel_ecdsa_signature>(out);
    return result;
  });
}

int tarkel_ecdsa_verify(const tarkel_context* ctx, const tarkel_ecdsa_signature* sig,
                        const unsigned char digest[32], const tarkel_pubkey* pubkey) noexcept {
  if (anyNull(ctx, sig, digest, pubkey)) return nullArgument;
  return status(ECDSAVerify(contextOf(ctx), copyRecord<ECDSASignature>(*sig),
                            MessageDigest(fixed<MessageDigestSize>(digest)), toKey(pubkey))
                    .error());
}

int tarkel_ecdsa_verify_many(const tarkel_context* ctx, const tarkel_ecdsa_verify_item* items, size_t count,
                             int* statuses, unsigned threads) noexcept {
  return verifyMany(statuses, count, [&](std::span<Verdict> verdicts) {
    // Tested inside the callback and not before verifyMany, so that the refusal is also written
    // into every status. Returning early from the function would leave the caller's array with its
    // old contents.
    if (anyNull(ctx) || (items == nullptr && count != 0)) return nullArgument;
    std::vector<ECDSAVerifyItem> list;
    // The items are copied into the library's types before the work is split, with the digests
    // passed on as views of the caller's array.
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      list.push_back({copyRecord<ECDSASignature>(items[i].sig),
                      MessageDigest(fixed<MessageDigestSize>(items[i].digest)), toKey(&items[i].pubkey)});
    }
    return status(ECDSAVerifyMany(contextOf(ctx), list, verdicts, Parallelism{threads}));
  });
}

int tarkel_ecdsa_sign_recoverable(const tarkel_context* ctx, tarkel_ecdsa_recoverable_signature* sig,
                                  const unsigned char digest[32], const unsigned char seckey[32],
                                  const unsigned char* extra_entropy32) noexcept {
  if (anyNull(ctx, sig, digest, seckey)) return nullArgument;
  return guard([&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    ECDSARecoverableSignature out;
    const int result =
        status(ECDSASignRecoverable(contextOf(ctx), out, MessageDigest(fixed<MessageDigestSize>(digest)),
                                    *key, optionalFixed<32>(extra_entropy32)));
    if (result == 0) *sig = copyRecord<tarkel_ecdsa_recoverable_signature>(out);
    return result;
  });
}

int tarkel_ecdsa_recoverable_signature_parse_compact(tarkel_ecdsa_recoverable_signature* sig,
                                                     const unsigned char input[65]) noexcept {
  if (anyNull(sig, input)) return nullArgument;
  ECDSARecoverableSignature out;
  const int result =
      status(ECDSARecoverableSignatureParseCompact(out, fixed<ECDSARecoverableSignatureCompactSize>(input)));
  if (result == 0) *sig = copyRecord<tarkel_ecdsa_recoverable_signature>(out);
  return result;
}

int tarkel_ecdsa_recoverable_signature_serialize_compact(
    unsigned char output[65], const tarkel_ecdsa_recoverable_signature* sig) noexcept {
  if (anyNull(output, sig)) return nullArgument;
  std::array<std::uint8_t, ECDSARecoverableSignatureCompactSize> out{};
  if (ECDSARecoverableSignatureSerializeCompact(out, copyRecord<ECDSARecoverableSignature>(*sig)) !=
      out.size()) {
    // The one failure expected from a full-size buffer is a recovery id out of range, so a short
    // result gets that status, unlike the plain signature's internalFailure.
    return status(Errc::recoveryIdRange);
  }
  std::memcpy(output, out.data(), out.size());
  return 0;
}

// Cannot fail once the pointers are checked: the conversion returns nothing to test, so output is
// always written.
int tarkel_ecdsa_recoverable_signature_convert(tarkel_ecdsa_signature* output,
                                               const tarkel_ecdsa_recoverable_signature* sig) noexcept {
  if (anyNull(output, sig)) return nullArgument;
  ECDSASignature out;
  ECDSARecoverableSignatureConvert(out, copyRecord<ECDSARecoverableSignature>(*sig));
  *output = copyRecord<tarkel_ecdsa_signature>(out);
  return 0;
}

// The recovered key is written on success only. A record that parses can still fail to yield a
// key, so the status has to be checked before pubkey is used.
int tarkel_ecdsa_recover(const tarkel_context* ctx, tarkel_pubkey* pubkey,
                         const tarkel_ecdsa_recoverable_signature* sig,
                         const unsigned char digest[32]) noexcept {
  if (anyNull(ctx, pubkey, sig, digest)) return nullArgument;
  PublicKey out;
  const int result = status(ECDSARecover(contextOf(ctx), out, copyRecord<ECDSARecoverableSignature>(*sig),
                                         MessageDigest(fixed<MessageDigestSize>(digest))));
  if (result == 0) fromKey(pubkey, out);
  return result;
}

// The ECDH forms: each writes a secret of N bytes from the library's secret record.
namespace {
// Output is the record that holds the secret on the library's side and op the operation that fills
// it. The record lives in the body's frame, which guardSecret wipes after the copy, and size says
// how many of its leading bytes the caller gets.
template <class Output, class Op>
int ecdhForm(unsigned char* output, std::size_t size, const tarkel_pubkey* pubkey,
             const unsigned char* seckey, Op&& op) noexcept {
  if (anyNull(output, pubkey, seckey))
    return output != nullptr ? (memclear({output, size}), nullArgument) : nullArgument;
  return guardSecret(output, size, [&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    Output out;
    const int result = status(op(out, toKey(pubkey), *key));
    if (result == 0) std::memcpy(output, out.bytes().data(), size);
    return result;
  });
}

// Packs the caller's function and its argument into one object, because the library's hook carries
// a single pointer. It lives on the stack of tarkel_ecdh_hashed_with, which is enough since the
// hook is called before that function returns.
struct HashCall {
  tarkel_ecdh_hash_function hash;
  void* data;
};
// Adapts the C callback to the library's hook, giving it the two coordinates and room for
// SharedHashMaxSize bytes.
std::size_t callHash(std::span<std::uint8_t, SharedHashMaxSize> out, std::span<const std::uint8_t, 32> x,
                     std::span<const std::uint8_t, 32> y, void* data) {
  const HashCall& call = *static_cast<const HashCall*>(data);
  const int written = call.hash(out.data(), x.data(), y.data(), call.data);
  // A negative return is how the C function reports failure. It is mapped to 0, because converting
  // it straight to size_t would make -1 the largest possible length.
  return written < 0 ? 0 : static_cast<std::size_t>(written);
}
}  // namespace

int tarkel_ecdh(unsigned char output[32], const tarkel_pubkey* pubkey,
                const unsigned char seckey[32]) noexcept {
  return ecdhForm<SharedSecret>(
      output, SharedSecretSize, pubkey, seckey,
      [](SharedSecret& o, const PublicKey& p, const SecretKey& k) { return ECDH(o, p, k); });
}

int tarkel_ecdh_point(unsigned char output[33], const tarkel_pubkey* pubkey,
                      const unsigned char seckey[32]) noexcept {
  return ecdhForm<SharedPoint>(
      output, SharedPointSize, pubkey, seckey,
      [](SharedPoint& o, const PublicKey& p, const SecretKey& k) { return ECDHPoint(o, p, k); });
}

// The record has room for longer digests, so the size is given as 32 here and only that many
// leading bytes are copied.
int tarkel_ecdh_hashed(unsigned char output[32], const tarkel_pubkey* pubkey,
                       const unsigned char seckey[32]) noexcept {
  return ecdhForm<SharedHash>(
      output, 32, pubkey, seckey,
      [](SharedHash& o, const PublicKey& p, const SecretKey& k) { return ECDHHashed(o, p, k); });
}

int tarkel_ecdh_hashed_with(unsigned char output[64], size_t* output_len, const tarkel_pubkey* pubkey,
                            const unsigned char seckey[32], tarkel_ecdh_hash_function hash,
                            void* data) noexcept {
  // These two pointers are not known to ecdhForm, so they are tested here, with the output cleared
  // as ecdhForm would do. The whole array of SharedHashMaxSize bytes is cleared, since that is
  // what the caller had to provide.
  if (output_len == nullptr || hash == nullptr) {
    if (output != nullptr) memclear({output, SharedHashMaxSize});
    return nullArgument;
  }
  HashCall call{hash, data};
  std::size_t written = 0;
  const int result = ecdhForm<SharedHash>(
      output, SharedHashMaxSize, pubkey, seckey, [&](SharedHash& o, const PublicKey& p, const SecretKey& k) {
        const std::error_code ec = ECDHHashedWith(o, p, k, callHash, &call);
        // Taken while the record still exists: o belongs to ecdhForm and is gone by the time the
        // length is needed below.
        written = o.digest().size();
        return ec;
      });
  if (result == 0) {
    // ecdhForm copied the full record, so what lies behind the digest is cleared. If the callback
    // returned 20, bytes 20 to 63 become zero and output_len is 20. On failure the output was
    // already zeroed as a whole and output_len is not set.
    memclear({output + written, SharedHashMaxSize - written});
    *output_len = written;
  }
  return result;
}

int tarkel_keypair_create(tarkel_keypair** pair, const unsigned char seckey[32]) noexcept {
  // The handle is set to null right after this check, before anything can fail, so that a caller
  // who ignores the status holds null and may still pass it to tarkel_keypair_destroy. An
  // allocation that throws is reported as internalFailure with the handle still null.
  if (pair == nullptr) return nullArgument;
  *pair = nullptr;
  if (seckey == nullptr) return nullArgument;
  return guard([&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    Result<KeyPair> made = KeyPair::fromSecretKey(*key);
    if (!made) return status(made.error());
    *pair = new tarkel_keypair{std::move(*made)};
    return 0;
  });
}

// As tarkel_keypair_create, with a fresh key in place of the caller's. The caller owns the new
// handle and gives it back to tarkel_keypair_destroy.
int tarkel_keypair_generate(tarkel_keypair** pair) noexcept {
  if (pair == nullptr) return nullArgument;
  *pair = nullptr;
  return guard([&] {
    Result<KeyPair> made = KeyPair::generate();
    if (!made) return status(made.error());
    *pair = new tarkel_keypair{std::move(*made)};
    return 0;
  });
}

void tarkel_keypair_destroy(tarkel_keypair* pair) noexcept { delete pair; }

int tarkel_keypair_seckey(unsigned char seckey[32], const tarkel_keypair* pair) noexcept {
  if (seckey == nullptr) return nullArgument;
  return guardSecret(seckey, 32, [&] {
    // Tested inside the body rather than at the top, so that guardSecret zeroes seckey for a null
    // pair too.
    if (pair == nullptr) return nullArgument;
    Result<SecretKey> key = pair->pair.secretKey();
    if (!key) return status(key.error());
    copyOut(seckey, key->bytes());
    return 0;
  });
}

int tarkel_keypair_pubkey(tarkel_pubkey* pubkey, const tarkel_keypair* pair) noexcept {
  if (anyNull(pubkey, pair)) return nullArgument;
  fromKey(pubkey, pair->pair.publicKey());
  return 0;
}

// odd_y may be null when the caller has no use for the parity, which an x-only key does not carry
// itself. Signing code that later tweaks or checks the key needs it, as in
// tarkel_xonly_pubkey_tweak_add_check.
int tarkel_keypair_xonly_pubkey(tarkel_xonly_pubkey* key, int* odd_y, const tarkel_keypair* pair) noexcept {
  if (anyNull(key, pair)) return nullArgument;
  fromKey(key, pair->pair.xOnlyPublicKey());
  if (odd_y != nullptr) *odd_y = pair->pair.oddY() ? 1 : 0;
  return 0;
}

// Changes the pair in place: there is no separate output, so the untweaked pair is no longer
// available through this handle after a success.
int tarkel_keypair_xonly_tweak_add(tarkel_keypair* pair, const unsigned char tweak[32]) noexcept {
  if (anyNull(pair, tweak)) return nullArgument;
  return status(KeyPairXOnlyTweakAdd(pair->pair, fixed<SchnorrTweakSize>(tweak)));
}

int tarkel_xonly_pubkey_parse(tarkel_xonly_pubkey* key, const unsigned char input[32]) noexcept {
  if (anyNull(key, input)) return nullArgument;
  XOnlyPublicKey out;
  const int result = status(XOnlyPubkeyParse(out, fixed<XOnlyPubkeySize>(input)));
  if (result == 0) fromKey(key, out);
  return result;
}

int tarkel_xonly_pubkey_serialize(unsigned char output[32], const tarkel_xonly_pubkey* key) noexcept {
  if (anyNull(output, key)) return nullArgument;
  std::array<std::uint8_t, XOnlyPubkeySize> out{};
  XOnlyPubkeySerialize(out, toKey(key));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

// Neither the key nor the parity is written unless the conversion succeeds, so the two always
// belong together.
int tarkel_xonly_pubkey_from_pubkey(tarkel_xonly_pubkey* key, int* odd_y,
                                    const tarkel_pubkey* pubkey) noexcept {
  if (anyNull(key, pubkey)) return nullArgument;
  XOnlyPublicKey out;
  bool odd = false;
  const int result = status(XOnlyPubkeyFromPubkey(out, odd, toKey(pubkey)));
  if (result != 0) return result;
  fromKey(key, out);
  if (odd_y != nullptr) *odd_y = odd ? 1 : 0;
  return 0;
}

int tarkel_xonly_pubkey_tweak_add(tarkel_xonly_pubkey* output, int* odd_y, const tarkel_xonly_pubkey* key,
                                  const unsigned char tweak[32]) noexcept {
  if (anyNull(output, key, tweak)) return nullArgument;
  XOnlyPublicKey out;
  bool odd = false;
  const int result = status(XOnlyPubkeyTweakAdd(out, odd, toKey(key), fixed<SchnorrTweakSize>(tweak)));
  if (result != 0) return result;
  fromKey(output, out);
  if (odd_y != nullptr) *odd_y = odd ? 1 : 0;
  return 0;
}

// Answers by status, 0 meaning that the tweaked key matches. Any nonzero tweaked_odd_y stands for
// odd, so the value stored by tarkel_xonly_pubkey_tweak_add can be passed back as it is.
int tarkel_xonly_pubkey_tweak_add_check(const unsigned char tweaked_x[32], int tweaked_odd_y,
                                        const tarkel_xonly_pubkey* key,
                                        const unsigned char tweak[32]) noexcept {
  if (anyNull(tweaked_x, key, tweak)) return nullArgument;
  return status(XOnlyPubkeyTweakAddCheck(fixed<32>(tweaked_x), tweaked_odd_y != 0, toKey(key),
                                         fixed<SchnorrTweakSize>(tweak))
                    .error());
}

// The message may have any length, including 0 with a null pointer. A null aux_rand32 is passed on
// as no auxiliary randomness, and the signature is copied out only after a success.
int tarkel_schnorr_sign(const tarkel_context* ctx, unsigned char sig[64], const unsigned char* msg,
                        size_t msg_len, const tarkel_keypair* pair,
                        const unsigned char* aux_rand32) noexcept {
  if (anyNull(ctx, sig, pair) || (msg == nullptr && msg_len != 0)) return nullArgument;
  SchnorrSignature out;
  const int result = status(SchnorrSign(contextOf(ctx), out, bytes(msg, msg_len), pair->pair,
                                        optionalFixed<SchnorrAuxSize>(aux_rand32)));
  if (result == 0) std::memcpy(sig, out.data.data(), out.data.size());
  return result;
}

int tarkel_schnorr_verify(const tarkel_context* ctx, const unsigned char sig[64], const unsigned char* msg,
                          size_t msg_len, const tarkel_xonly_pubkey* key) noexcept {
  if (anyNull(ctx, sig, key) || (msg == nullptr && msg_len != 0)) return nullArgument;
  SchnorrSignature signature;
  std::memcpy(signature.data.data(), sig, signature.data.size());
  return status(SchnorrVerify(contextOf(ctx), signature, bytes(msg, msg_len), toKey(key)).error());
}

// Without a parallelism verifyBatch calls the overload that takes none, so this form does not
// involve the threads argument of the next function.
int tarkel_schnorr_verify_batch(const tarkel_context* ctx, const tarkel_schnorr_batch_item* items,
                                size_t count, size_t* first_invalid) noexcept {
  return verifyBatch(ctx, items, count, first_invalid, std::nullopt);
}

int tarkel_schnorr_verify_batch_threads(const tarkel_context* ctx, const tarkel_schnorr_batch_item* items,
                                        size_t count, size_t* first_invalid, unsigned threads) noexcept {
  return verifyBatch(ctx, items, count, first_invalid, Parallelism{threads});
}

// Like tarkel_ecdsa_verify_many, a verdict per signature. One item with a null pointer refuses the
// whole call, and all count statuses then read nullArgument, including those of items that were
// well formed.
int tarkel_schnorr_verify_many(const tarkel_context* ctx, const tarkel_schnorr_batch_item* items,
                               size_t count, int* statuses, unsigned threads) noexcept {
  return verifyMany(statuses, count, [&](std::span<Verdict> verdicts) {
    if (anyNull(ctx) || (items == nullptr && count != 0)) return nullArgument;
    const std::optional<std::vector<SchnorrBatchItem>> batch = schnorrItems(items, count);
    if (!batch) return nullArgument;
    return status(SchnorrVerifyMany(contextOf(ctx), *batch, verdicts, Parallelism{threads}));
  });
}

// Null randomness selects the overload that takes none, rather than passing zeros, so the library
// can tell the two cases apart.
int tarkel_ellswift_encode(unsigned char output[64], const tarkel_pubkey* pubkey,
                           const unsigned char* randomness32) noexcept {
  if (anyNull(output, pubkey)) return nullArgument;
  EllSwiftPublicKey out;
  const std::error_code ec =
      randomness32 == nullptr
          ? EllSwiftEncode(out, toKey(pubkey))
          : EllSwiftEncode(out, toKey(pubkey), fixed<EllSwiftRandomnessSize>(randomness32));
  if (!ec) std::memcpy(output, out.data.data(), out.data.size());
  return status(ec);
}

int tarkel_ellswift_create(unsigned char output[64], const unsigned char seckey[32],
                           const unsigned char* randomness32) noexcept {
  if (anyNull(output, seckey)) return nullArgument;
  return guard([&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    EllSwiftPublicKey out;
    const std::error_code ec = randomness32 == nullptr
                                   ? EllSwiftCreate(out, *key)
                                   : EllSwiftCreate(out, *key, fixed<EllSwiftRandomnessSize>(randomness32));
    if (!ec) std::memcpy(output, out.data.data(), out.data.size());
    return status(ec);
  });
}

// Decoding has no failure to report: apart from null pointers, whatever 64 bytes are given produce
// a key and the status 0.
int tarkel_ellswift_decode(tarkel_xonly_pubkey* key, const unsigned char encoding[64]) noexcept {
  if (anyNull(key, encoding)) return nullArgument;
  EllSwiftPublicKey in;
  std::memcpy(in.data.data(), encoding, in.data.size());
  XOnlyPublicKey out;
  EllSwiftDecode(out, in);
  fromKey(key, out);
  return 0;
}

namespace {
EllSwiftPublicKey readEllSwift(const unsigned char* encoding) noexcept {
  EllSwiftPublicKey out;
  std::memcpy(out.data.data(), encoding, out.data.size());
  return out;
}
}  // namespace

int tarkel_ellswift_ecdh_xonly(unsigned char output[32], const unsigned char theirs[64],
                               const unsigned char seckey[32]) noexcept {
  if (anyNull(output, theirs, seckey))
    return output != nullptr ? (memclear({output, 32}), nullArgument) : nullArgument;
  return guardSecret(output, 32, [&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    SharedSecret out;
    const int result = status(EllSwiftECDHXOnly(out, readEllSwift(theirs), *key));
    if (result == 0) copyOut(output, out.bytes());
    return result;
  });
}

// Both encodings are needed, and in their roles: theirs is the other side's, ours is this side's
// own. The two parties must pass opposite values of initiator, where any nonzero value means
// initiator, or their secrets will not agree.
int tarkel_ellswift_ecdh(unsigned char output[32], const unsigned char theirs[64],
                         const unsigned char ours[64], const unsigned char seckey[32],
                         int initiator) noexcept {
  if (anyNull(output, theirs, ours, seckey)) {
    return output != nullptr ? (memclear({output, 32}), nullArgument) : nullArgument;
  }
  return guardSecret(output, 32, [&] {
    Result<SecretKey> key = readKey(seckey);
    if (!key) return status(key.error());
    SharedSecret out;
    const int result =
        status(EllSwiftECDH(out, readEllSwift(theirs), readEllSwift(ours), *key,
                            initiator != 0 ? EllSwiftRole::initiator : EllSwiftRole::responder));
    if (result == 0) copyOut(output, out.bytes());
    return result;
  });
}

// Sorts in place as the caller sees it, though the work is done on a copy. If making the copy
// throws, the caller's order is untouched, because the write-back begins after the sort has
// finished.
int tarkel_musig_key_sort(unsigned char* keys, size_t count) noexcept {
  if (keys == nullptr && count != 0) return nullArgument;
  return guard([&] {
    std::vector<MusigPublicKey> list = records<MusigPublicKey>(keys, count);
    MusigKeySort(list);
    for (std::size_t i = 0; i < count; ++i)
      std::memcpy(keys + i * MusigPublicKeySize, list[i].data(), MusigPublicKeySize);
    return 0;
  });
}

// The blame, when given, names the input and signer at fault, and the cache is replaced on success
// only. If copying the keys throws, neither is written and the status is internalFailure.
int tarkel_musig_key_agg(tarkel_musig_keyagg_cache* cache, const unsigned char* keys, size_t count,
                         tarkel_musig_blame* blame) noexcept {
  if (anyNull(cache) || (keys == nullptr && count != 0)) return nullArgument;
  return guard([&] {
    MusigKeyAggCache out;
    const int result = blamed(MusigKeyAgg(out, records<MusigPublicKey>(keys, count)), blame);
    if (result == 0) *cache = copyRecord<tarkel_musig_keyagg_cache>(out);
    return result;
  });
}

int tarkel_musig_aggregate_xonly(tarkel_xonly_pubkey* key, const tarkel_musig_keyagg_cache* cache) noexcept {
  if (anyNull(key, cache)) return nullArgument;
  XOnlyPublicKey out;
  const int result = status(MusigAggregateXOnly(out, copyRecord<MusigKeyAggCache>(*cache)));
  if (result == 0) fromKey(key, out);
  return result;
}

int tarkel_musig_aggregate_plain(tarkel_pubkey* key, const tarkel_musig_keyagg_cache* cache) noexcept {
  if (anyNull(key, cache)) return nullArgument;
  PublicKey out;
  const int result = status(MusigAggregatePlain(out, copyRecord<MusigKeyAggCache>(*cache)));
  if (result == 0) fromKey(key, out);
  return result;
}

namespace {
// The mode is a comparison with one constant: whatever is not TARKEL_MUSIG_TWEAK_XONLY is taken as
// a plain tweak.
MusigTweak toTweak(const tarkel_musig_tweak& tweak) noexcept {
  MusigTweak out;
  std::memcpy(out.tweak.data(), tweak.tweak, out.tweak.size());
  out.mode = tweak.mode == TARKEL_MUSIG_TWEAK_XONLY ? MusigTweakMode::xOnly : MusigTweakMode::plain;
  return out;
}
}  // namespace

int tarkel_musig_apply_tweak(tarkel_musig_keyagg_cache* cache, const tarkel_musig_tweak* tweak) noexcept {
  if (anyNull(cache, tweak)) return nullArgument;
  // The tweak is applied to a copy, so a refused one leaves the caller's cache as it was.
  // Successive calls accumulate, each starting from the cache the last one stored.
  MusigKeyAggCache out = copyRecord<MusigKeyAggCache>(*cache);
  const int result = status(MusigApplyTweak(out, toTweak(*tweak)));
  if (result == 0) *cache = copyRecord<tarkel_musig_keyagg_cache>(out);
  return result;
}

// For a cache that comes from outside the process as bytes. The caller's record is filled only
// once the library accepts them, whereas copyRecord by itself checks nothing.
int tarkel_musig_cache_parse(tarkel_musig_keyagg_cache* cache, const unsigned char input[162]) noexcept {
  if (anyNull(cache, input)) return nullArgument;
  MusigKeyAggCache out;
  const int result = status(MusigCacheParse(out, fixed<MusigCacheSize>(input)));
  if (result == 0) *cache = copyRecord<tarkel_musig_keyagg_cache>(out);
  return result;
}

tarkel_musig_secnonce* tarkel_musig_secnonce_create(void) noexcept {
  // Returns null when memory runs out instead of throwing, as C callers expect of an allocator.
  // The nonce inside is default-constructed and waits for tarkel_musig_nonce_gen.
  return new (std::nothrow) tarkel_musig_secnonce{};
}
void tarkel_musig_secnonce_destroy(tarkel_musig_secnonce* secnonce) noexcept { delete secnonce; }
int tarkel_musig_secnonce_usable(const tarkel_musig_secnonce* secnonce) noexcept {
  return secnonce != nullptr && secnonce->nonce.usable();
}

int tarkel_musig_nonce_gen(tarkel_musig_secnonce* secnonce, unsigned char pubnonce[66],
                           const unsigned char pk[33], const unsigned char* seckey,
                           const unsigned char* aggregate_xonly32, const unsigned char* msg, size_t msg_len,
                           const unsigned char* extra_input, size_t extra_input_len,
                           const unsigned char* rand32, tarkel_musig_blame* blame) noexcept {
  if (secnonce == nullptr) return nullArgument;
  // Done before the other checks so that an earlier nonce is gone however this call ends.
  // Otherwise a caller who overlooked a failure could go on to sign with the old nonce, and using
  // a nonce twice reveals the secret key.
  secnonce->nonce = MusigSecretNonce{};
  if (anyNull(pubnonce, pk)) return nullArgument;
  return guard([&] {
    MusigPublicKey key;
    std::memcpy(key.data(), pk, key.size());
    // Declared outside the branch because inputs keeps a pointer to the key, which must remain
    // valid until MusigNonceGen has returned.
    std::optional<SecretKey> secret;
    if (seckey != nullptr) {
      Result<SecretKey> read = readKey(seckey);
      if (!read) return status(read.error());
      secret.emplace(std::move(*read));
    }
    MusigNonceInputs inputs;
    inputs.secretKey = secret ? &*secret : nullptr;
    inputs.aggregateKey = optionalFixed<32>(aggregate_xonly32);
    // Here null means no message and leaves the field at its default, while a non-null pointer
    // with length 0 sets an empty message. Elsewhere in this file the two are treated alike. The
    // extra input follows the same rule, and a length given with a null pointer is ignored.
    if (msg != nullptr) inputs.message = bytes(msg, msg_len);
    if (extra_input != nullptr) inputs.extraInput = bytes(extra_input, extra_input_len);
    MusigPublicNonce out;
    const int result =
        blamed(MusigNonceGen(secnonce->nonce, out, key, inputs, optionalFixed<32>(rand32)), blame);
    if (result == 0) std::memcpy(pubnonce, out.data.data(), out.data.size());
    return result;
  });
}

// Input and output have the same layout; the point of the call is the check. Bytes are copied to
// pubnonce only if they parse, so the same array may serve for both.
int tarkel_musig_pubnonce_parse(unsigned char pubnonce[66], const unsigned char input[66]) noexcept {
  if (anyNull(pubnonce, input)) return nullArgument;
  MusigPublicNonce out;
  const int result = status(MusigPublicNonceParse(out, fixed<MusigNonceSize>(input)));
  if (result == 0) std::memcpy(pubnonce, out.data.data(), out.data.size());
  return result;
}

int tarkel_musig_aggnonce_parse(unsigned char aggnonce[66], const unsigned char input[66]) noexcept {
  if (anyNull(aggnonce, input)) return nullArgument;
  MusigAggregateNonce out;
  const int result = status(MusigAggregateNonceParse(out, fixed<MusigNonceSize>(input)));
  if (result == 0) std::memcpy(aggnonce, out.data.data(), out.data.size());
  return result;
}

int tarkel_musig_partial_sig_parse(unsigned char psig[32], const unsigned char input[32]) noexcept {
  if (anyNull(psig, input)) return nullArgument;
  MusigPartialSignature out;
  const int result = status(MusigPartialSignatureParse(out, fixed<MusigPartialSignatureSize>(input)));
  if (result == 0) std::memcpy(psig, out.data.data(), out.data.size());
  return result;
}

// Each nonce is 66 bytes, laid end to end. On failure the blame can point to the signer whose
// nonce was at fault, and aggnonce is not written.
int tarkel_musig_nonce_agg(unsigned char aggnonce[66], const unsigned char* pubnonces, size_t count,
                           tarkel_musig_blame* blame) noexcept {
  if (anyNull(aggnonce) || (pubnonces == nullptr && count != 0)) return nullArgument;
  return guard([&] {
    MusigAggregateNonce out;
    const int result = blamed(MusigNonceAgg(out, records<MusigPublicNonce>(pubnonces, count)), blame);
    if (result == 0) std::memcpy(aggnonce, out.data.data(), out.data.size());
    return result;
  });
}

tarkel_musig_session* tarkel_musig_session_create(void) noexcept {
  return new (std::nothrow) tarkel_musig_session{};
}

void tarkel_musig_session_destroy(tarkel_musig_session* session) noexcept {
  if (session == nullptr) return;
  // Overwrites the session before its memory goes back to the allocator; after the delete it could
  // no longer be touched.
  memclear({reinterpret_cast<std::uint8_t*>(&session->session), sizeof(session->session)});
  delete session;
}

// The new session is built in a local and assigned on success, so a failed start does not damage a
// session already in the handle. The same handle can be started again for another signing.
int tarkel_musig_session_start(tarkel_musig_session* session, const unsigned char aggnonce[66],
                               const tarkel_musig_keyagg_cache* cache, const unsigned char* msg,
                               size_t msg_len, tarkel_musig_blame* blame) noexcept {
  if (anyNull(session, aggnonce, cache) || (msg == nullptr && msg_len != 0)) return nullArgument;
  MusigAggregateNonce nonce;
  std::memcpy(nonce.data.data(), aggnonce, nonce.data.size());
  MusigSession out;
  const int result =
      blamed(MusigSessionStart(out, nonce, copyRecord<MusigKeyAggCache>(*cache), bytes(msg, msg_len)), blame);
  if (result == 0) session->session = out;
  return result;
}

int tarkel_musig_partial_sign(unsigned char psig[32], tarkel_musig_secnonce* secnonce,
                              const tarkel_keypair* pair, const unsigned char* keys, size_t count,
                              const tarkel_musig_session* session, tarkel_musig_blame* blame) noexcept {
  if (secnonce == nullptr) return nullArgument;
  // A call that gets as far as a non-null secnonce uses it up, even when another argument is null.
  // The caller then has to generate a new nonce and cannot retry with this one, which keeps a
  // nonce from ever serving two signatures.
  if (anyNull(psig, pair, session) || (keys == nullptr && count != 0)) {
    secnonce->nonce = MusigSecretNonce{};
    return nullArgument;
  }
  const int result = guard([&] {
    MusigPartialSignature out;
    // The nonce is handed over by move while the keys are copied in the same call expression, and
    // C++ does not fix which happens first. If the copy throws, the nonce may or may not have been
    // moved from, hence the reset after guard().
    const int signed_ = blamed(MusigPartialSign(out, std::move(secnonce->nonce), pair->pair,
                                                records<MusigPublicKey>(keys, count), session->session),
                               blame);
    if (signed_ == 0) std::memcpy(psig, out.data.data(), out.data.size());
    return signed_;
  });
  secnonce->nonce = MusigSecretNonce{};  // used up, also where the keys could not be copied
  return result;
}

// signer is the index of this key among the signers and is what the blame refers to. The verdict
// carries a MusigError in fault(), from which both the status and the blame are taken.
int tarkel_musig_partial_sig_verify(const unsigned char psig[32], const unsigned char pubnonce[66],
                                    const unsigned char pk[33], const tarkel_musig_session* session,
                                    size_t signer, tarkel_musig_blame* blame) noexcept {
  if (anyNull(psig, pubnonce, pk, session)) return nullArgument;
  MusigPartialSignature partial;
  std::memcpy(partial.data.data(), psig, partial.data.size());
  MusigPublicNonce nonce;
  std::memcpy(nonce.data.data(), pubnonce, nonce.data.size());
  MusigPublicKey key;
  std::memcpy(key.data(), pk, key.size());
  return blamed(MusigPartialSigVerify(partial, nonce, key, session->session, signer).fault(), blame);
}

// The partial signatures are 32 bytes each, end to end. sig receives an ordinary 64-byte Schnorr
// signature, in the form that tarkel_schnorr_verify reads.
int tarkel_musig_partial_sig_agg(unsigned char sig[64], const unsigned char* psigs, size_t count,
                                 const tarkel_musig_session* session, tarkel_musig_blame* blame) noexcept {
  if (anyNull(sig, session) || (psigs == nullptr && count != 0)) return nullArgument;
  return guard([&] {
    SchnorrSignature out;
    const int result = blamed(
        MusigPartialSigAgg(out, records<MusigPartialSignature>(psigs, count), session->session), blame);
    if (result == 0) std::memcpy(sig, out.data.data(), out.data.size());
    return result;
  });
}

// Makes the nonce and the partial signature in one call, so there is no secnonce handle to keep or
// use up. aggothernonce is the aggregate of the other signers' nonces, without this signer's own.
int tarkel_musig_deterministic_sign(unsigned char pubnonce[66], unsigned char psig[32],
                                    const tarkel_keypair* pair, const unsigned char aggothernonce[66],
                                    const unsigned char* keys, size_t count, const tarkel_musig_tweak* tweaks,
                                    size_t tweak_count, const unsigned char* msg, size_t msg_len,
                                    const unsigned char* rand32, tarkel_musig_blame* blame) noexcept {
  if (anyNull(pubnonce, psig, pair, aggothernonce) || (keys == nullptr && count != 0) ||
      (tweaks == nullptr && tweak_count != 0) || (msg == nullptr && msg_len != 0)) {
    return nullArgument;
  }
  return guard([&] {
    MusigAggregateNonce other;
    std::memcpy(other.data.data(), aggothernonce, other.data.size());
    std::vector<MusigTweak> tweakList(tweak_count);
    for (std::size_t i = 0; i < tweak_count; ++i) tweakList[i] = toTweak(tweaks[i]);
    MusigPublicNonce nonce;
    MusigPartialSignature partial;
    const int result =
        blamed(MusigDeterministicSign(nonce, partial, pair->pair, other, records<MusigPublicKey>(keys, count),
                                      tweakList, bytes(msg, msg_len), optionalFixed<32>(rand32)),
               blame);
    // The two outputs belong to one another, so they are written together or not at all.
    if (result == 0) {
      std::memcpy(pubnonce, nonce.data.data(), nonce.data.size());
      std::memcpy(psig, partial.data.data(), partial.data.size());
    }
    return result;
  });
}

int tarkel_tap_leaf_hash(unsigned char output[32], unsigned char leaf_version, const unsigned char* script,
                         size_t script_len) noexcept {
  if (anyNull(output) || (script == nullptr && script_len != 0)) return nullArgument;
  std::array<std::uint8_t, TapHashSize> out{};
  TapLeafHash(out, leaf_version, bytes(script, script_len));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

// The result goes through a local array, so output may overlap either input, which helps when
// folding a path upwards in one buffer.
int tarkel_tap_branch_hash(unsigned char output[32], const unsigned char a[32],
                           const unsigned char b[32]) noexcept {
  if (anyNull(output, a, b)) return nullArgument;
  std::array<std::uint8_t, TapHashSize> out{};
  TapBranchHash(out, fixed<TapHashSize>(a), fixed<TapHashSize>(b));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

// A null merkle_root32 stands for an output without scripts and is passed as an empty optional,
// which is not the same as a root of 32 zero bytes.
int tarkel_tap_tweak_hash(unsigned char output[32], const tarkel_xonly_pubkey* key,
                          const unsigned char* merkle_root32) noexcept {
  if (anyNull(output, key)) return nullArgument;
  std::array<std::uint8_t, TapHashSize> out{};
  TapTweakHash(out, toKey(key), optionalFixed<TapHashSize>(merkle_root32));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

int tarkel_tap_tree_merkle_root(unsigned char root[32], const tarkel_tap_tree* tree) noexcept {
  if (anyNull(root, tree)) return nullArgument;
  return guard([&] {
    // Has to outlive the computation of the root: top and the child pointers point into it.
    std::deque<TapTree> nodes;
    const TapTree* top = copyTree(nodes, tree, 0);
    std::array<std::uint8_t, TapHashSize> out{};
    const int result = status(TapTreeMerkleRoot(out, *top));
    if (result == 0) std::memcpy(root, out.data(), out.size());
    return result;
  });
}

// Takes the same optional root as tarkel_tap_tweak_hash. The parity is worth keeping by whoever
// will spend through a script, since the x-only output does not include it.
int tarkel_taproot_output_key(tarkel_xonly_pubkey* output, int* odd_y,
                              const tarkel_xonly_pubkey* internal_key,
                              const unsigned char* merkle_root32) noexcept {
  if (anyNull(output, internal_key)) return nullArgument;
  XOnlyPublicKey out;
  bool odd = false;
  const int result =
      status(TaprootOutputKey(out, odd, toKey(internal_key), optionalFixed<TapHashSize>(merkle_root32)));
  if (result != 0) return result;
  fromKey(output, out);
  if (odd_y != nullptr) *odd_y = odd ? 1 : 0;
  return 0;
}

// The secret side of tarkel_taproot_output_key: with the same root, the pair ends up matching that
// output key. It changes the pair in place, so applying it twice tweaks twice.
int tarkel_keypair_taproot_tweak(tarkel_keypair* pair, const unsigned char* merkle_root32) noexcept {
  if (pair == nullptr) return nullArgument;
  return status(KeyPairTaprootTweak(pair->pair, optionalFixed<TapHashSize>(merkle_root32)));
}

// The key-file exports: each writes the file into a scratch array of its full size, then into the
// caller's buffer when it fits; the scratch copy of a secret key's file is wiped, and so is the caller's
// buffer when the export fails.
namespace {
template <std::size_t N, class Export>
int seckeyExport(Export&& exportFile, unsigned char* output, size_t output_size, size_t* written,
                 const unsigned char* seckey) noexcept {
  if (output == nullptr && output_size != 0) return nullArgument;
  // With size 0 there is nothing to wipe, and a null pointer tells guardSecret so, whether or not
  // the caller passed an address.
  std::uint8_t* const out = output_size == 0 ? nullptr : output;
  if (anyNull(written, seckey)) {
    if (out != nullptr) memclear({out, output_size});
    return nullArgument;
  }
  return guardSecret(out, output_size, [&] {
    std::array<std::uint8_t, N> file{};
    std::size_t length = 0;
    int result = status(exportFile(file, length, fixed<ECSeckeySize>(seckey)));
    // The file is complete in the scratch array before its length is compared, so the length
    // stored below is the true one even when the buffer is too small. A caller can thus pass a
    // size of 0, get keyFileOutputLength and read from written how much to allocate.
    if (result == 0 && length > output_size) result = status(Errc::keyFileOutputLength);
    if (result == 0) std::memcpy(out, file.data(), length);
    *written = length;
    // Runs on success and failure alike, since the file contains the secret key in either case
    // once it was produced.
    memclear(file);
    return result;
  });
}
template <class Export>
int pubkeyExport(Export&& exportFile, unsigned char* output, size_t output_size, size_t* written,
                 const tarkel_pubkey* pubkey, unsigned flags) noexcept {
  if (anyNull(written, pubkey) || (output == nullptr && output_size != 0)) return nullArgument;
  return guard([&] {
    // One array serves both formats, so it takes the larger of the two uncompressed sizes; the
    // compressed forms are shorter.
    std::array<std::uint8_t, std::max(ECPubkeyDERUncompressedSize, ECPubkeyPEMUncompressedSize)> file{};
    std::size_t length = 0;
    int result = status(exportFile(file, length, toKey(pubkey), ECFlag{flags}));
    // As for secret keys, the needed length is reported together with the refusal. The caller's
    // buffer is not cleared on failure, because a public key is no secret.
    if (result == 0 && length > output_size) result = status(Errc::keyFileOutputLength);
    if (result == 0) std::memcpy(output, file.data(), length);
    *written = length;
    return result;
  });
}
}  // namespace

int tarkel_seckey_export_der(unsigned char* output, size_t output_size, size_t* written,
                             const unsigned char seckey[32]) noexcept {
  return seckeyExport<ECSeckeyDERSize>(
      [](auto& file, std::size_t& length, auto key) { return ECSeckeyExportDER(file, length, key); }, output,
      output_size, written, seckey);
}
int tarkel_seckey_export_pem(unsigned char* output, size_t output_size, size_t* written,
                             const unsigned char seckey[32]) noexcept {
  return seckeyExport<ECSeckeyPEMSize>(
      [](auto& file, std::size_t& length, auto key) { return ECSeckeyExportPEM(file, length, key); }, output,
      output_size, written, seckey);
}
int tarkel_seckey_export_pkcs8_der(unsigned char* output, size_t output_size, size_t* written,
                                   const unsigned char seckey[32]) noexcept {
  return seckeyExport<ECSeckeyPKCS8DERSize>(
      [](auto& file, std::size_t& length, auto key) { return ECSeckeyExportPKCS8DER(file, length, key); },
      output, output_size, written, seckey);
}
int tarkel_seckey_export_pkcs8_pem(unsigned char* output, size_t output_size, size_t* written,
                                   const unsigned char seckey[32]) noexcept {
  return seckeyExport<ECSeckeyPKCS8PEMSize>(
      [](auto& file, std::size_t& length, auto key) { return ECSeckeyExportPKCS8PEM(file, length, key); },
      output, output_size, written, seckey);
}

int tarkel_seckey_import(unsigned char seckey[32], const unsigned char* input, size_t input_len) noexcept {
  if (seckey == nullptr) return nullArgument;
  // The output is cleared here because guardSecret has not started yet; a null input of length 0
  // goes on to the import as an empty file.
  if (input == nullptr && input_len != 0) return memclear({seckey, 32}), nullArgument;
  return guardSecret(seckey, 32, [&] {
    // The key is decoded into a scratch array and copied only after the whole file was accepted.
    // The scratch is cleared on both paths.
    std::array<std::uint8_t, ECSeckeySize> out{};
    const int result = status(ECSeckeyImport(out, bytes(input, input_len)));
    if (result == 0) std::memcpy(seckey, out.data(), out.size());
    memclear(out);
    return result;
  });
}

int tarkel_pubkey_export_der(unsigned char* output, size_t output_size, size_t* written,
                             const tarkel_pubkey* pubkey, unsigned flags) noexcept {
  return pubkeyExport([](auto& file, std::size_t& length, const PublicKey& key,
                         ECFlag form) { return ECPubkeyExportDER(file, length, key, form); },
                      output, output_size, written, pubkey, flags);
}
int tarkel_pubkey_export_pem(unsigned char* output, size_t output_size, size_t* written,
                             const tarkel_pubkey* pubkey, unsigned flags) noexcept {
  return pubkeyExport([](auto& file, std::size_t& length, const PublicKey& key,
                         ECFlag form) { return ECPubkeyExportPEM(file, length, key, form); },
                      output, output_size, written, pubkey, flags);
}

// The counterpart of the two exports above. The caller does not say which format the input has,
// and pubkey changes on success only.
int tarkel_pubkey_import(tarkel_pubkey* pubkey, const unsigned char* input, size_t input_len) noexcept {
  if (anyNull(pubkey) || (input == nullptr && input_len != 0)) return nullArgument;
  PublicKey out;
  const int result = status(ECPubkeyImport(out, bytes(input, input_len)));
  if (result == 0) fromKey(pubkey, out);
  return result;
}

// The digest is computed into a local first, so output may lie inside data.
int tarkel_sha256(unsigned char output[32], const unsigned char* data, size_t data_len) noexcept {
  if (anyNull(output) || (data == nullptr && data_len != 0)) return nullArgument;
  std::array<std::uint8_t, Sha256::digestSize> out{};
  sha256(out, bytes(data, data_len));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

tarkel_sha256_state* tarkel_sha256_create(void) noexcept { return new (std::nothrow) tarkel_sha256_state{}; }
void tarkel_sha256_destroy(tarkel_sha256_state* hash) noexcept { delete hash; }

// Starts a new message in the same state, which saves the caller a destroy and a create.
int tarkel_sha256_reset(tarkel_sha256_state* hash) noexcept {
  if (hash == nullptr) return nullArgument;
  hash->hash.reset();
  return 0;
}

// Can be called repeatedly: the pieces are hashed as one message in the order given. A piece of
// length 0 changes nothing.
int tarkel_sha256_update(tarkel_sha256_state* hash, const unsigned char* data, size_t data_len) noexcept {
  if (anyNull(hash) || (data == nullptr && data_len != 0)) return nullArgument;
  hash->hash.update(bytes(data, data_len));
  return 0;
}

int tarkel_sha256_finalize(tarkel_sha256_state* hash, unsigned char output[32]) noexcept {
  if (anyNull(hash, output)) return nullArgument;
  std::array<std::uint8_t, Sha256::digestSize> out{};
  hash->hash.finalize(out);
  std::memcpy(output, out.data(), out.size());
  return 0;
}

int tarkel_tagged_sha256(unsigned char output[32], const unsigned char* tag, size_t tag_len,
                         const unsigned char* data, size_t data_len) noexcept {
  if (anyNull(output) || (tag == nullptr && tag_len != 0) || (data == nullptr && data_len != 0))
    return nullArgument;
  std::array<std::uint8_t, Sha256::digestSize> out{};
  taggedSha256(out, std::string_view(reinterpret_cast<const char*>(tag), tag_len), bytes(data, data_len));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

tarkel_tagged_sha256_state* tarkel_tagged_sha256_create(const unsigned char* tag, size_t tag_len) noexcept {
  if (tag == nullptr && tag_len != 0) return nullptr;
  // A null tag gets the address of an empty literal, so the view has a valid pointer; its length
  // is 0 in that case because of the check above.
  const std::string_view name(tag == nullptr ? "" : reinterpret_cast<const char*>(tag), tag_len);
  return new (std::nothrow) tarkel_tagged_sha256_state{TaggedSha256(name)};
}
void tarkel_tagged_sha256_destroy(tarkel_tagged_sha256_state* hash) noexcept { delete hash; }

int tarkel_tagged_sha256_update(tarkel_tagged_sha256_state* hash, const unsigned char* data,
                                size_t data_len) noexcept {
  if (anyNull(hash) || (data == nullptr && data_len != 0)) return nullArgument;
  hash->hash.update(bytes(data, data_len));
  return 0;
}

int tarkel_tagged_sha256_finalize(tarkel_tagged_sha256_state* hash, unsigned char output[32]) noexcept {
  if (anyNull(hash, output)) return nullArgument;
  std::array<std::uint8_t, Sha256::digestSize> out{};
  hash->hash.finalize(out);
  std::memcpy(output, out.data(), out.size());
  return 0;
}

int tarkel_hmac_sha256(unsigned char output[32], const unsigned char* key, size_t key_len,
                       const unsigned char* data, size_t data_len) noexcept {
  if (anyNull(output) || (key == nullptr && key_len != 0) || (data == nullptr && data_len != 0))
    return nullArgument;
  std::array<std::uint8_t, Sha256::digestSize> out{};
  hmacSha256(out, bytes(key, key_len), bytes(data, data_len));
  std::memcpy(output, out.data(), out.size());
  return 0;
}

// Null is returned both for a null key with a nonzero length and when memory runs out. An empty
// key is accepted.
tarkel_hmac_sha256_state* tarkel_hmac_sha256_create(const unsigned char* key, size_t key_len) noexcept {
  if (key == nullptr && key_len != 0) return nullptr;
  return new (std::nothrow) tarkel_hmac_sha256_state{HmacSha256(bytes(key, key_len))};
}
void tarkel_hmac_sha256_destroy(tarkel_hmac_sha256_state* hmac) noexcept { delete hmac; }

// Replaces the key in an existing state, so one allocation can serve several keys.
int tarkel_hmac_sha256_set_key(tarkel_hmac_sha256_state* hmac, const unsigned char* key,
                               size_t key_len) noexcept {
  if (anyNull(hmac) || (key == nullptr && key_len != 0)) return nullArgument;
  hmac->hmac.setKey(bytes(key, key_len));
  return 0;
}

int tarkel_hmac_sha256_update(tarkel_hmac_sha256_state* hmac, const unsigned char* data,
                              size_t data_len) noexcept {
  if (anyNull(hmac) || (data == nullptr && data_len != 0)) return nullArgument;
  hmac->hmac.update(bytes(data, data_len));
  return 0;
}

int tarkel_hmac_sha256_finalize(tarkel_hmac_sha256_state* hmac, unsigned char output[32]) noexcept {
  if (anyNull(hmac, output)) return nullArgument;
  std::array<std::uint8_t, Sha256::digestSize> out{};
  hmac->hmac.finalize(out);
  std::memcpy(output, out.data(), out.size());
  return 0;
}

int tarkel_fill_random(unsigned char* output, size_t output_len) noexcept {
  if (output == nullptr && output_len != 0) return nullArgument;
  // Nothing to draw, so the random source is not asked and cannot fail; this also covers a null
  // output.
  if (output_len == 0) return 0;
  const int result = status(fillRandom({output, output_len}));
  // Bytes written before the failure are cleared with the rest, so a partly random buffer is not
  // mistaken for a full one.
  if (result != 0) memclear({output, output_len});
  return result;
}

// The bytes may be a secret key, so the hex calls treat their outputs as secret outputs.
int tarkel_hex_encode(char* output, size_t output_size, const unsigned char* data, size_t data_len) noexcept {
  // Null output is let through with size 0, which then ends as hexOutputLength below. The
  // remaining checks are inside the body so that guardSecret clears the buffer when they fail,
  // leaving an empty string.
  if (output == nullptr && output_size != 0) return nullArgument;
  return guardSecret(reinterpret_cast<std::uint8_t*>(output), output_size, [&] {
    if (data == nullptr && data_len != 0) return nullArgument;
    // Room is needed for two digits a byte and the closing zero. For 32 bytes a size of 65 passes,
    // as 64 / 2 = 32, while 64 fails, as 63 / 2 = 31. Dividing the size instead of doubling
    // data_len avoids overflow, and testing for 0 first keeps the subtraction from wrapping.
    if (output_size == 0 || data_len > (output_size - 1) / 2) return status(Errc::hexOutputLength);
    const std::size_t digits = 2 * data_len;
    const int result = status(hexEncode({output, digits}, bytes(data, data_len)));
    if (result == 0) output[digits] = '\0';
    return result;
  });
}

// The decoder receives the exact output span, so output_len is the number of bytes expected and
// not a capacity. On failure the digits already decoded are zeroed along with the rest.
int tarkel_hex_decode(unsigned char* output, size_t output_len, const char* hex, size_t hex_len) noexcept {
  if (output == nullptr && output_len != 0) return nullArgument;
  return guardSecret(output, output_len, [&] {
    if (hex == nullptr && hex_len != 0) return nullArgument;
    const std::span<std::uint8_t> out =
        output_len == 0 ? std::span<std::uint8_t>{} : std::span{output, output_len};
    return status(hexDecode(out, std::string_view(hex == nullptr ? "" : hex, hex_len)));
  });
}

// Null or a size of 0 is ignored, as there is no status to return.
void tarkel_memclear(void* data, size_t size) noexcept {
  if (data != nullptr && size != 0) memclear({static_cast<std::uint8_t*>(data), size});
}

// Returns 1 for equal and 0 for different, unlike the functions that return a status. Size 0 is
// tested first, so two empty ranges are equal even when a pointer is null; a null pointer with a
// nonzero size compares as different.
int tarkel_ct_equal(const void* a, const void* b, size_t size) noexcept {
  if (size == 0) return 1;
  if (a == nullptr || b == nullptr) return 0;
  return ctEqual({static_cast<const std::uint8_t*>(a), size}, {static_cast<const std::uint8_t*>(b), size})
             ? 1
             : 0;
}
