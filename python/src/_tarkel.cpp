// SPDX-License-Identifier: MIT
// The Python module tarkel._tarkel: the library's keys, signatures and key agreement as Python classes,
// bytes in and bytes out, every refusal raised as tarkel.Error with the library's message. Each call
// that does curve arithmetic releases the GIL for it, so that threads work in parallel.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/error.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/musig.hpp>
#include <tarkel/parallel.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/tweak.hpp>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarkel {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The one context of the module: signs and verifies, randomized at import, only read afterwards.
std::unique_ptr<Context> context;
// Dereferences without a check: the module's initialization fills context before it registers the
// functions that call this, and gives up the import when that fails.
const Context& ctx() { return *context; }

// tarkel.Error, made at import.
PyObject* errorType = nullptr;

// Builds the exception instance first, so that input and signer can be set on it, then makes it
// Python's pending error. error_already_set picks that up and carries it through the C++ frames to
// pybind11, which hands it to the caller. Each step touches Python objects, so the GIL must be
// held here: code under nogil returns its error instead, and check raises it afterwards.
[[noreturn]] void raise(const std::string& message, py::object input = py::none(),
                        py::object signer = py::none()) {
  py::object error = py::reinterpret_borrow<py::object>(errorType)(message);
  error.attr("input") = std::move(input);
  error.attr("signer") = std::move(signer);
  PyErr_SetObject(errorType, error.ptr());
  throw py::error_already_set();
}

// Goes through the overload above with the category's text, so input and signer are both None.
[[noreturn]] void raise(std::error_code reason) { raise(reason.message()); }

// Returns for a zero code and throws for the rest, so the lines after a check may use the output
// that the checked call filled. In check(nogil(...)) the argument is finished first, which means
// the GIL is held again by the time raise runs.
void check(std::error_code reason) {
  if (reason) raise(reason);
}

// These strings reach Python as Error.input, and the docstring of tarkel.Error lists them, so
// changing one changes the interface. A null pointer stands for no input at fault, and check turns
// it into None.
const char* inputName(MusigInput input) {
  switch (input) {
    case MusigInput::publicKey:
      return "public_key";
    case MusigInput::publicNonce:
      return "public_nonce";
    case MusigInput::partialSignature:
      return "partial_signature";
    case MusigInput::aggregateNonce:
      return "aggregate_nonce";
    case MusigInput::none:
      break;
  }
  return nullptr;
}

// A MuSig2 refusal carries the input at fault and the signer who gave it.
void check(const MusigError& fault) {
  if (!fault) return;
  const char* input = inputName(fault.input());
  // Signer indices start at 0, so a missing signer is told by noSigner and not by zero. A fault of
  // the first signer gives the int 0, which Python code must tell from None with "is None" rather
  // than by truth.
  raise(fault.error().message(), input ? py::object(py::str(input)) : py::none(),
        fault.signer() == MusigError::noSigner ? py::none() : py::object(py::int_(fault.signer())));
}

// Copies nothing: the span points into the bytes object's own storage, which does not move or
// change while the object lives. Whoever uses the span must keep a reference to the object until
// the last read, also while the GIL is released. For bound functions the caller's arguments do
// that; SchnorrBatch holds references of its own.
Bytes view(const py::bytes& b) {
  return {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(b.ptr())),
          static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr()))};
}

// Copies into a new Python object, so the source may be wiped or go out of scope right after, but
// the GIL must be held.
py::bytes toBytes(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The bytes of b as exactly N, or an Error naming what they are.
template <std::size_t N>
std::span<const std::uint8_t, N> fixed(const py::bytes& b, const char* what) {
  const Bytes v = view(b);
  // This test has to come before first<N>(), which is undefined on a span shorter than N. With N =
  // 32, an input of 31 or 33 bytes raises "... must be 32 bytes". The returned span still points
  // into b, so it lives no longer than b does.
  if (v.size() != N) raise(std::string(what) + " must be " + std::to_string(N) + " bytes");
  return v.first<N>();
}

// Keeps an argument left out apart from one of the wrong length: None gives nullopt, which callers
// pass on to the library or use to choose an overload, while b"" counts as given and raises for
// its 0 bytes.
template <std::size_t N>
std::optional<std::span<const std::uint8_t, N>> optionalFixed(const std::optional<py::bytes>& b,
                                                              const char* what) {
  if (!b) return std::nullopt;
  return fixed<N>(*b, what);
}

MessageDigest digestOf(const py::bytes& b) {
  // The length rule is left to MessageDigest::fromBytes, whose own error is raised, so the message
  // here is the library's and not the one that fixed builds.
  Result<MessageDigest> digest = MessageDigest::fromBytes(view(b));
  if (!digest) raise(digest.error());
  return *digest;
}

// Turns a Result into something pybind11 can own. An error is raised before the value is touched;
// a value is moved to the heap under the unique_ptr holder that SecretKey and KeyPair are declared
// with. It takes an rvalue, so callers can pass it the result of nogil directly, the GIL being
// held again by then.
template <class T>
std::unique_ptr<T> take(Result<T>&& result) {
  if (!result) raise(result.error());
  return std::make_unique<T>(*std::move(result));
}

// Bytes beyond which hashing them takes over a microsecond, worth releasing the GIL for.
constexpr std::size_t longHash = 256;

// Runs f with the GIL released.
template <class F>
auto nogil(F&& f) {
  // The destructor of release takes the GIL back after f's result has been built, on a normal
  // return and on an exception alike. While it is released, f must not create, read through the
  // Python API, or drop a Python object, nor call raise or check. Callers therefore do their
  // views, casts and length checks beforehand. The plain auto return type hands the result back by
  // value.
  py::gil_scoped_release release;
  return f();
}

// What a secret refuses: printing, formatting and pickling.
template <class Class>
void guardSecret(Class& cls, const char* name) {
  // The repr is a fixed text instead of a refusal, so that printing a list of keys or a debugger's
  // display still works without showing the secret. The lambdas below keep name as a bare pointer,
  // so it must outlive the class; the calls pass string literals.
  const std::string redacted = std::string("<tarkel.") + name + " (secret)>";
  cls.def(
      "__repr__", [redacted](py::object) { return redacted; }, "A fixed text: the secret is never shown.");
  cls.def(
      "__str__",
      [name](py::object) -> py::str { throw py::type_error(std::string(name) + " is secret: no str()"); },
      "Refused: a secret has no text form.");
  cls.def(
      "__format__",
      [name](py::object, py::object) -> py::str {
        throw py::type_error(std::string(name) + " is secret: it cannot be formatted");
      },
      "Refused: a secret has no text form.");
  // Both pickle and the copy module ask for __reduce_ex__, so copy.copy() on a secret is refused
  // along with pickling. __reduce__ below covers code that calls it by name.
  cls.def(
      "__reduce_ex__",
      [name](py::object, py::object) -> py::object {
        throw py::type_error(std::string(name) + " is secret: it cannot be pickled");
      },
      "Refused: a secret is never pickled.");
  cls.def(
      "__reduce__",
      [name](py::object) -> py::object {
        throw py::type_error(std::string(name) + " is secret: it cannot be pickled");
      },
      "Refused: a secret is never pickled.");
}

// The constructor, from_bytes and unpickling all come through here, so a key read from a pickle
// gets the same checks as one given by the caller. The view is made before the GIL is released,
// and the error is raised after it is back.
PublicKey parsePublicKey(const py::bytes& data) {
  const Bytes in = view(data);
  PublicKey key;
  check(nogil([&] { return ECPubkeyParse(key, in); }));
  return key;
}

py::bytes serialize(const PublicKey& key, bool compressed) {
  std::array<std::uint8_t, ECPubkeyUncompressedSize> out{};
  // The serializer returns the length written: 33 bytes compressed, 65 uncompressed, and 0 for a
  // key that has no encoding, which is raised as an error. Hashing, repr and pickling of a
  // PublicKey use this function too, so they raise for such a key as well.
  const std::size_t n = ECPubkeySerialize(out, key, compressed ? ECCompressed : ECUncompressed);
  if (n == 0) raise(make_error_code(Errc::pubkeyInfinity));
  return toBytes(std::span(out).first(n));
}

// Checking that a point has this x takes curve arithmetic, hence the released GIL. As with
// parsePublicKey, the constructor, from_bytes and unpickling share this one path.
XOnlyPublicKey parseXOnly(const py::bytes& data) {
  const Bytes in = view(data);
  XOnlyPublicKey key;
  check(nogil([&] { return XOnlyPubkeyParse(key, in); }));
  return key;
}

py::bytes serialize(const XOnlyPublicKey& key) {
  std::array<std::uint8_t, XOnlyPubkeySize> out{};
  XOnlyPubkeySerialize(out, key);
  return toBytes(out);
}

// A refusal by the parser is raised here. The verify functions built on this therefore answer
// False just for a signature that parses, and raise for one that does not.
SchnorrSignature parseSchnorr(const py::bytes& data) {
  SchnorrSignature sig;
  check(SchnorrSignatureParse(sig, view(data)));
  return sig;
}

ECDSASignature parseCompact(const py::bytes& data) {
  ECDSASignature sig;
  check(ECDSASignatureParseCompact(sig, view(data)));
  return sig;
}

// Unlike the compact form, the input has no fixed length, so the view goes to the parser as it is,
// and the parser decides what to refuse.
ECDSASignature parseDER(const py::bytes& data) {
  ECDSASignature sig;
  check(ECDSASignatureParseDER(sig, view(data)));
  return sig;
}

py::bytes compactOf(const ECDSASignature& sig) { return toBytes(sig.data); }

py::bytes derOf(const ECDSASignature& sig) {
  // The length of DER depends on the leading bytes of r and s, so the buffer has the largest size
  // and only the first n bytes are returned.
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> out{};
  const std::size_t n = ECDSASignatureSerializeDER(out, sig);
  return toBytes(std::span(out).first(n));
}

// A key file written by one of the exports into a buffer of its size.
template <std::size_t N, class Export>
py::bytes exportFile(Export&& write) {
  // N must be large enough for the longest form that the given export can write. The shorter forms
  // use the same buffer, and written, not N, decides how much is returned.
  std::array<std::uint8_t, N> out{};
  std::size_t written = 0;
  const std::error_code reason = write(std::span<std::uint8_t>(out), written);
  // The order matters. The file is copied into Python's object first, the buffer is wiped second,
  // and the error is raised last. Raising before memclear would skip the wipe after a failed
  // export and could leave part of a secret key on the stack. On failure the empty bytes object is
  // dropped when check throws.
  py::bytes file = reason ? py::bytes() : toBytes(std::span(out).first(written));
  memclear(out);
  check(reason);
  return file;
}

// Digest and entropy are checked while the GIL is held, since both checks may raise, and just the
// signing runs without it. entropy still points into the caller's bytes object, which stays
// referenced for the length of the call. When extra is None, the library gets an empty optional.
ECDSASignature ecdsaSign(const SecretKey& key, const py::bytes& digest,
                         const std::optional<py::bytes>& extra) {
  const MessageDigest d = digestOf(digest);
  const auto entropy = optionalFixed<32>(extra, "extra entropy");
  ECDSASignature sig;
  check(nogil([&] { return ECDSASign(ctx(), sig, d, key, entropy); }));
  return sig;
}

ECDSARecoverableSignature ecdsaSignRecoverable(const SecretKey& key, const py::bytes& digest,
                                               const std::optional<py::bytes>& extra) {
  const MessageDigest d = digestOf(digest);
  const auto entropy = optionalFixed<32>(extra, "extra entropy");
  ECDSARecoverableSignature sig;
  // ctx() may be used by several threads in here at once, since after import the context is only
  // read.
  check(nogil([&] { return ECDSASignRecoverable(ctx(), sig, d, key, entropy); }));
  return sig;
}

// Shared by verify, which keeps just valid(), and check, which raises the verdict's error(). A
// digest that is refused raises in both, because that is an unusable argument and not a failed
// signature.
Verdict ecdsaVerdict(const PublicKey& key, const ECDSASignature& sig, const py::bytes& digest) {
  const MessageDigest d = digestOf(digest);
  return nogil([&] { return ECDSAVerify(ctx(), sig, d, key); });
}

// Takes the signature as raw bytes, where ecdsaVerdict takes a parsed object, so it is parsed on
// each call and a malformed one raises. The message may have any length, including 0, and is not
// copied.
Verdict schnorrVerdict(const XOnlyPublicKey& key, const py::bytes& sig, const py::bytes& message) {
  const SchnorrSignature s = parseSchnorr(sig);
  const Bytes m = view(message);
  return nogil([&] { return SchnorrVerify(ctx(), s, m, key); });
}

// A Schnorr batch read from three sequences of equal length; the messages' bytes stay referenced here
// while the batch runs without the GIL.
struct SchnorrBatch {
  std::vector<py::bytes> messages;
  std::vector<SchnorrBatchItem> items;

  // The lengths are compared before anything is cast, so a mismatch raises without reading an
  // element. The constructor handles Python objects throughout and must run with the GIL held;
  // afterwards items can be used without it.
  SchnorrBatch(const py::sequence& signatures, const py::sequence& messageList, const py::sequence& keys) {
    const std::size_t n = signatures.size();
    if (messageList.size() != n || keys.size() != n)
      raise("signatures, messages and keys must be of the same length");
    messages.reserve(n);
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      // A sequence may make its elements on request, in which case nothing else would hold this
      // bytes object after the line. Keeping it in messages, and taking the view from there, keeps
      // the span in items valid.
      messages.push_back(py::cast<py::bytes>(messageList[i]));
      items.push_back({parseSchnorr(py::cast<py::bytes>(signatures[i])), view(messages.back()),
                       py::cast<const XOnlyPublicKey&>(keys[i])});
    }
  }
};

// The threads a call over many signatures may use, from Python's int: 0 for all of the machine's.
Parallelism parallelismOf(int threads) {
  // The sign is tested before the cast, because a negative int would wrap to a huge unsigned
  // count: -1 becomes 4294967295 where unsigned has 32 bits.
  if (threads < 0) raise("threads must be 0 or more");
  return Parallelism{static_cast<unsigned>(threads)};
}

// One bool a verdict, whether it is valid.
std::vector<bool> validities(std::span<const Verdict> verdicts) {
  // Entry i answers for verdict i. pybind11 turns the vector into a Python list of bool.
  std::vector<bool> valid(verdicts.size());
  for (std::size_t i = 0; i < verdicts.size(); ++i) valid[i] = verdicts[i].valid();
  return valid;
}

// The hash of ECDHHashedWith as a Python callable of x and y; an exception it raises is kept for the
// caller, the library seeing a failed hash.
struct PythonHash {
  py::function function;
  // Set when the callable raised. ecdh_hashed looks here before it looks at the library's error,
  // so that the caller sees the exception from their own function.
  std::optional<py::error_already_set> raised;

  // A static function with a void pointer, since the library takes a plain function and passes
  // data through; data is the PythonHash on ecdh_hashed's stack. It calls into Python, so it needs
  // the GIL, which is why ecdh_hashed does not wrap ECDHHashedWith in nogil.
  static std::size_t call(std::span<std::uint8_t, SharedHashMaxSize> out, std::span<const std::uint8_t, 32> x,
                          std::span<const std::uint8_t, 32> y, void* data) {
    auto& self = *static_cast<PythonHash*>(data);
    // Exceptions stop in this function instead of passing through the library's frames. One raised
    // in Python is kept for later; another kind, such as the failed cast of a result that is not
    // bytes, is swallowed and shows up as the library's error for a failed hash.
    try {
      const py::bytes digest = py::cast<py::bytes>(self.function(toBytes(x), toBytes(y)));
      const Bytes d = view(digest);
      // The size is checked before the copy, since out has a fixed size. Returning 0 is the sign
      // for failure, so an empty digest could not be told from one and is refused with those that
      // are too long. A 32-byte digest is copied to the front of out and 32 is returned.
      if (d.empty() || d.size() > out.size()) return 0;
      std::copy(d.begin(), d.end(), out.begin());
      return d.size();
    } catch (py::error_already_set& e) {
      self.raised = std::move(e);
    } catch (...) {
    }
    return 0;
  }
};

// Checks lengths and copies, keeping the order of the list. Whether the 33 bytes are a point is
// not looked at here. The copies own their bytes, so the result can be used after the GIL is
// released.
std::vector<MusigPublicKey> musigKeys(const std::vector<py::bytes>& keys) {
  std::vector<MusigPublicKey> out;
  out.reserve(keys.size());
  for (const py::bytes& k : keys) {
    const auto v = fixed<MusigPublicKeySize>(k, "an individual public key");
    MusigPublicKey key;
    std::copy(v.begin(), v.end(), key.begin());
    out.push_back(key);
  }
  return out;
}

MusigAggregateNonce musigAggregateNonce(const py::bytes& data) {
  MusigAggregateNonce nonce;
  // The parser's error says nothing about which argument was bad, so it is wrapped in a MusigError
  // here. That way Error.input reads "aggregate_nonce" in Python.
  check(MusigError(MusigAggregateNonceParse(nonce, view(data)), MusigInput::aggregateNonce));
  return nonce;
}

// Checks just the length. Whether the value is in range is left to the library call that applies
// the tweak.
MusigTweak musigTweak(const py::bytes& tweak, bool xOnly) {
  MusigTweak t;
  const auto v = fixed<32>(tweak, "a tweak");
  std::copy(v.begin(), v.end(), t.tweak.begin());
  t.mode = xOnly ? MusigTweakMode::xOnly : MusigTweakMode::plain;
  return t;
}

template <class T>
py::bytes dataOf(const T& record) {
  return toBytes(record.data);
}

}  // namespace
}  // namespace tarkel

PYBIND11_MODULE(_tarkel, m) {
  using namespace tarkel;
  m.doc() =
      "The compiled core of tarkel: keys, ECDSA, Schnorr, ECDH, ElligatorSwift and MuSig2 on the curve.";

  // The context comes first, because the functions registered below use it through ctx() without a
  // check. Throwing from here makes the import fail instead of leaving a module that cannot work.
  context = ContextCreate(ContextSign | ContextVerify);
  if (!context) throw std::runtime_error("tarkel: no context");
  std::array<std::uint8_t, 32> seed{};
  // Both calls return something that tests true on failure. With ||, the context is randomized
  // just when the seed was filled.
  if (fillRandom(seed) || ContextRandomize(*context, std::span<const std::uint8_t>(seed)))
    throw std::runtime_error("tarkel: the context could not be randomized");
  // The context has taken in the seed by now, so the copy on the stack is wiped.
  memclear(seed);

  // These become attributes of the class itself, so an Error that Python code creates on its own
  // has input and signer as None too. raise sets both on the instance.
  py::dict errorDict;
  errorDict["input"] = py::none();
  errorDict["signer"] = py::none();
  // Derives from ValueError, so "except ValueError" also catches the library's refusals. The call
  // returns a new reference, which errorType keeps for raise for as long as the process runs; the
  // module attribute set below holds another.
  errorType = PyErr_NewExceptionWithDoc(
      "tarkel.Error",
      "A refusal of the library, with its message. For MuSig2, input names the input at fault "
      "('public_key', 'public_nonce', 'partial_signature', 'aggregate_nonce') and signer the index of the "
      "signer who gave it; both are None otherwise.",
      PyExc_ValueError, errorDict.ptr());
  if (!errorType) throw py::error_already_set();
  m.attr("Error") = py::handle(errorType);

  // Hashes.
  m.def(
      "sha256",
      [](const py::bytes& data) {
        const Bytes in = view(data);
        // Short input is hashed with the GIL held, because handing it over costs time as well. The
        // limit itself counts as short: 256 bytes keep the GIL and 257 release it. toBytes runs
        // after either branch, when the GIL is held.
        return toBytes(in.size() > longHash ? nogil([&] { return sha256(in); }) : sha256(in));
      },
      "data"_a, "Returns SHA-256(data), 32 bytes.");
  m.def(
      "tagged_hash",
      [](const std::string& tag, const py::bytes& data) {
        const Bytes in = view(data);
        return toBytes(in.size() > longHash ? nogil([&] { return taggedSha256(tag, in); })
                                            : taggedSha256(tag, in));
      },
      "tag"_a, "data"_a,
      "Returns BIP 340's tagged hash SHA-256(SHA-256(tag) || SHA-256(tag) || data), 32 bytes.");
  m.def(
      "hmac_sha256",
      [](const py::bytes& key, const py::bytes& data) {
        const Bytes k = view(key), in = view(data);
        // Only the length of data decides; a long key with short data is hashed under the GIL.
        return toBytes(in.size() > longHash ? nogil([&] { return hmacSha256(k, in); }) : hmacSha256(k, in));
      },
      "key"_a, "data"_a, "Returns HMAC-SHA-256(key, data), 32 bytes.");

  // Public keys.
  py::class_<PublicKey> publicKeyClass(m, "PublicKey", "A public key: a point of the curve.");
  publicKeyClass
      .def(py::init(&parsePublicKey), "data"_a,
           "Reads a public key of 33 bytes (compressed) or 65 (uncompressed); Error when it is no point.")
      .def_static("from_bytes", &parsePublicKey, "data"_a, "The same as PublicKey(data).")
      .def(
          "to_bytes", [](const PublicKey& k, bool compressed) { return serialize(k, compressed); },
          "compressed"_a = true, "The key's encoding: 33 bytes compressed, or 65 uncompressed.")
      .def(
          "verify",
          [](const PublicKey& k, const ECDSASignature& sig, const py::bytes& digest) {
            // False covers a signature that does not verify. A digest the library refuses still
            // raises from here.
            return ecdsaVerdict(k, sig, digest).valid();
          },
          "signature"_a, "digest"_a,
          "Whether signature is a valid ECDSA signature of the 32-byte digest by this key. Both s and n - s "
          "verify; normalize() first to insist on low s.")
      .def(
          "check",
          [](const PublicKey& k, const ECDSASignature& sig, const py::bytes& digest) {
            // A valid verdict gives an error code of zero, so check returns and Python gets None.
            check(ecdsaVerdict(k, sig, digest).error());
          },
          "signature"_a, "digest"_a,
          "As verify(), but raises Error with the reason when the signature is not valid.")
      .def(
          "negate",
          [](const PublicKey& k) {
            PublicKey out;
            check(nogil([&] { return ECPubkeyNegate(out, k); }));
            return out;
          },
          "Returns -P.")
      .def(
          "tweak_add",
          [](const PublicKey& k, const py::bytes& tweak) {
            // The length is checked here and the range of t by the library, both ending in
            // tarkel.Error. k is const and the sum goes to a new key, so the Python object keeps
            // its value and with it its hash.
            const auto t = fixed<ECTweakSize>(tweak, "a tweak");
            PublicKey out;
            check(nogil([&] { return ECPubkeyTweakAdd(out, k, t); }));
            return out;
          },
          "tweak"_a, "Returns P + t*G for the 32-byte big-endian t, which must be below n.")
      .def(
          "tweak_mul",
          [](const PublicKey& k, const py::bytes& tweak) {
            const auto t = fixed<ECTweakSize>(tweak, "a tweak");
            PublicKey out;
            check(nogil([&] { return ECPubkeyTweakMul(out, k, t); }));
            return out;
          },
          "tweak"_a, "Returns t*P for the 32-byte big-endian t, which must be in [1, n-1].")
      .def_static(
          "combine",
          [](const std::vector<PublicKey>& keys) {
            // pybind11 has already copied the Python list into this vector, so the sum can run
            // without the GIL while other threads change the list.
            PublicKey out;
            check(nogil([&] { return ECPubkeyCombine(out, keys); }));
            return out;
          },
          "keys"_a, "Returns the sum of keys; Error for none or a sum at infinity.")
      .def(
          "xonly",
          [](const PublicKey& k) {
            XOnlyPublicKey x;
            bool odd = false;
            // odd must be returned with the key, since the x-only form drops the sign of y: P and
            // -P give the same x and differ just in this flag.
            check(XOnlyPubkeyFromPubkey(x, odd, k));
            return py::make_tuple(x, odd);
          },
          "Returns (the x-only key of the same x, whether this key's y is odd).")
      .def(
          "to_der",
          [](const PublicKey& k, bool compressed) {
            // The buffer has the size of the uncompressed file, the longer of the two, so it fits
            // both choices of compressed; n tells exportFile how much was written.
            return exportFile<ECPubkeyDERUncompressedSize>([&](std::span<std::uint8_t> out, std::size_t& n) {
              return ECPubkeyExportDER(out, n, k, compressed ? ECCompressed : ECUncompressed);
            });
          },
          "compressed"_a = false, "The key as a SubjectPublicKeyInfo (RFC 5480) in DER.")
      .def(
          "to_pem",
          [](const PublicKey& k, bool compressed) {
            return exportFile<ECPubkeyPEMUncompressedSize>([&](std::span<std::uint8_t> out, std::size_t& n) {
              return ECPubkeyExportPEM(out, n, k, compressed ? ECCompressed : ECUncompressed);
            });
          },
          "compressed"_a = false, "The key as a SubjectPublicKeyInfo in PEM labelled PUBLIC KEY, as bytes.")
      .def_static(
          "from_key_file",
          [](const py::bytes& file) {
            // The argument keeps the file's bytes referenced while the import parses them without
            // the GIL. Whether they are DER or PEM is found out by the library.
            const Bytes in = view(file);
            PublicKey k;
            check(nogil([&] { return ECPubkeyImport(k, in); }));
            return k;
          },
          "data"_a, "Reads a SubjectPublicKeyInfo in DER or in PEM; Error when it does not parse.")
      .def(
          "__eq__", [](const PublicKey& a, const PublicKey& b) { return a == b; }, py::is_operator(),
          "Whether both are the same point.")
      .def(
          "__lt__", [](const PublicKey& a, const PublicKey& b) { return a < b; }, py::is_operator(),
          "The order of the compressed encodings.")
      .def(
          "__hash__", [](const PublicKey& k) { return py::hash(serialize(k, true)); },
          "The hash of the compressed encoding.")
      .def(
          "__repr__",
          [](const PublicKey& k) {
            // Uses the hex() method of Python's bytes. The text is an expression that gives back
            // an equal key when it is evaluated with PublicKey in scope.
            return "PublicKey(bytes.fromhex('" + py::cast<std::string>(serialize(k, true).attr("hex")()) +
                   "'))";
          },
          "PublicKey(bytes.fromhex('<compressed hex>')).")
      .def(py::pickle([](const PublicKey& k) { return py::make_tuple(serialize(k, true)); },
                      [](const py::tuple& t) { return parsePublicKey(py::cast<py::bytes>(t[0])); }));

  // ECDSA signatures.
  py::class_<ECDSASignature>(m, "ECDSASignature", "An ECDSA signature: r and s.")
      .def_static("from_compact", &parseCompact, "data"_a, "Reads the 64-byte form r || s.")
      .def_static("from_der", &parseDER, "data"_a, "Reads strict DER; Error for anything else.")
      .def("to_compact", &compactOf, "The 64-byte form r || s.")
      .def("to_der", &derOf, "The DER encoding, 8 to 72 bytes.")
      .def(
          "normalize",
          [](const ECDSASignature& sig) {
            // sig stays as it is and the low-s form goes to out. A signature already low comes
            // back as an equal copy, so calling this twice changes nothing more.
            ECDSASignature out;
            ECDSASignatureNormalize(out, sig);
            return out;
          },
          "Returns the low-s form: s replaced by n - s when s is above n/2.")
      .def_property_readonly(
          "is_low_s",
          [](const ECDSASignature& sig) {
            // ECDSASignatureNormalize returns whether it had to change s, so the negation means
            // that s was low already. out is needed for the call and then dropped.
            ECDSASignature out;
            return !ECDSASignatureNormalize(out, sig);
          },
          "Whether s is at most n/2.")
      .def(
          "__eq__", [](const ECDSASignature& a, const ECDSASignature& b) { return a.data == b.data; },
          py::is_operator(), "Whether r and s are the same.")
      .def(
          "__hash__", [](const ECDSASignature& s) { return py::hash(compactOf(s)); }, "The hash of r || s.")
      .def(
          "__repr__",
          [](const ECDSASignature& s) {
            return "ECDSASignature.from_compact(bytes.fromhex('" +
                   py::cast<std::string>(compactOf(s).attr("hex")()) + "'))";
          },
          "The signature's compact form in hex.")
      .def(py::pickle([](const ECDSASignature& s) { return py::make_tuple(compactOf(s)); },
                      [](const py::tuple& t) { return parseCompact(py::cast<py::bytes>(t[0])); }));

  py::class_<ECDSARecoverableSignature>(m, "RecoverableSignature",
                                        "An ECDSA signature with the recovery id that gives back its key.")
      .def_static(
          "from_compact",
          [](const py::bytes& data) {
            ECDSARecoverableSignature sig;
            check(ECDSARecoverableSignatureParseCompact(sig, view(data)));
            return sig;
          },
          "data"_a, "Reads the 65-byte form r || s || id, id in 0..3.")
      .def("to_compact", &dataOf<ECDSARecoverableSignature>, "The 65-byte form r || s || id.")
      .def_property_readonly(
          "recovery_id", [](const ECDSARecoverableSignature& s) { return int{s.data[64]}; },
          "The id, 0 to 3.")
      .def(
          "to_signature",
          [](const ECDSARecoverableSignature& s) {
            ECDSASignature out;
            ECDSARecoverableSignatureConvert(out, s);
            return out;
          },
          "The ordinary signature r || s, without the id.")
      .def(
          "recover",
          [](const ECDSARecoverableSignature& s, const py::bytes& digest) {
            // The digest is parsed before the GIL is released, because a refusal raises. Recovery
            // gives back some key for many wrong digests too, so callers compare the result with
            // the key they expect.
            const MessageDigest d = digestOf(digest);
            PublicKey k;
            check(nogil([&] { return ECDSARecover(ctx(), k, s, d); }));
            return k;
          },
          "digest"_a, "The public key that made this signature of the 32-byte digest; Error when none did.")
      .def(
          "__eq__",
          [](const ECDSARecoverableSignature& a, const ECDSARecoverableSignature& b) {
            return a.data == b.data;
          },
          py::is_operator(), "Whether r, s and the id are the same.")
      .def(
          "__hash__", [](const ECDSARecoverableSignature& s) { return py::hash(dataOf(s)); },
          "The hash of the compact form.")
      .def(
          "__repr__",
          [](const ECDSARecoverableSignature& s) {
            return "RecoverableSignature.from_compact(bytes.fromhex('" +
                   py::cast<std::string>(dataOf(s).attr("hex")()) + "'))";
          },
          "The compact form in hex.")
      .def(py::pickle([](const ECDSARecoverableSignature& s) { return py::make_tuple(dataOf(s)); },
                      [](const py::tuple& t) {
                        ECDSARecoverableSignature sig;
                        // The cast makes a temporary that owns a reference, and it lives until the
                        // end of this whole statement, so the view stays valid while the parser
                        // reads it.
                        check(ECDSARecoverableSignatureParseCompact(sig, view(py::cast<py::bytes>(t[0]))));
                        return sig;
                      }));

  // x-only keys and Schnorr verification.
  py::class_<XOnlyPublicKey>(m, "XOnlyPublicKey", "A BIP 340 public key: the x of a point, whose y is even.")
      .def(py::init(&parseXOnly), "data"_a, "Reads 32 bytes of x; Error when no point has that x.")
      .def_static("from_bytes", &parseXOnly, "data"_a, "The same as XOnlyPublicKey(data).")
      .def("to_bytes", py::overload_cast<const XOnlyPublicKey&>(&serialize), "The 32 bytes of x.")
      .def(
          "verify",
          [](const XOnlyPublicKey& k, const py::bytes& sig, const py::bytes& message) {
            return schnorrVerdict(k, sig, message).valid();
          },
          "signature"_a, "message"_a,
          "Whether the 64-byte signature is a valid BIP 340 signature of message.")
      .def(
          "check",
          [](const XOnlyPublicKey& k, const py::bytes& sig, const py::bytes& message) {
            check(schnorrVerdict(k, sig, message).error());
          },
          "signature"_a, "message"_a, "As verify(), but raises Error with the reason when it is not valid.")
      .def(
          "tweak_add",
          [](const XOnlyPublicKey& k, const py::bytes& tweak) {
            const auto t = fixed<SchnorrTweakSize>(tweak, "a tweak");
            XOnlyPublicKey out;
            bool odd = false;
            // The result has its own parity apart from that of k: the x-only key returned stands
            // for the even y, and odd says whether the computed point had the other one.
            // tweak_add_check needs both values to confirm the tweak.
            check(nogil([&] { return XOnlyPubkeyTweakAdd(out, odd, k, t); }));
            return py::make_tuple(out, odd);
          },
          "tweak"_a, "Returns (the x-only key of P + t*G, whether that point's y is odd).")
      .def(
          "tweak_add_check",
          [](const XOnlyPublicKey& k, const py::bytes& tweakedX, bool tweakedOddY, const py::bytes& tweak) {
            // Arguments of the wrong length raise, while a well-formed x or parity that does not
            // match gives False.
            const auto x = fixed<32>(tweakedX, "a tweaked x");
            const auto t = fixed<SchnorrTweakSize>(tweak, "a tweak");
            return nogil([&] { return XOnlyPubkeyTweakAddCheck(x, tweakedOddY, k, t).valid(); });
          },
          "tweaked_x"_a, "tweaked_odd_y"_a, "tweak"_a,
          "Whether tweaked_x with the parity tweaked_odd_y is this key tweaked by tweak.")
      .def(
          "__eq__", [](const XOnlyPublicKey& a, const XOnlyPublicKey& b) { return a.data == b.data; },
          py::is_operator(), "Whether both are the same key.")
      .def(
          "__hash__", [](const XOnlyPublicKey& k) { return py::hash(serialize(k)); }, "The hash of x.")
      .def(
          "__repr__",
          [](const XOnlyPublicKey& k) {
            return "XOnlyPublicKey(bytes.fromhex('" + py::cast<std::string>(serialize(k).attr("hex")()) +
                   "'))";
          },
          "XOnlyPublicKey(bytes.fromhex('<hex of x>')).")
      .def(py::pickle([](const XOnlyPublicKey& k) { return py::make_tuple(serialize(k)); },
                      [](const py::tuple& t) { return parseXOnly(py::cast<py::bytes>(t[0])); }));

  // Secret keys.
  py::class_<SecretKey, std::unique_ptr<SecretKey>> secretKey(
      m, "SecretKey",
      "A secret key: 32 bytes in [1, n-1], wiped when collected, compared in constant time, never printed "
      "or pickled.");
  // Has to be called for a secret class explicitly; without it Python's default str() and pickling
  // hooks would apply. The class keeps a unique_ptr holder, matching what take returns.
  guardSecret(secretKey, "SecretKey");
  secretKey
      .def(py::init([](const py::bytes& data) { return take(SecretKey::fromBytes(view(data))); }), "data"_a,
           "The key of 32 big-endian bytes; Error unless they are in [1, n-1].")
      .def_static(
          "from_bytes", [](const py::bytes& data) { return take(SecretKey::fromBytes(view(data))); },
          "data"_a, "The same as SecretKey(data).")
      .def_static(
          "generate", [] { return take(nogil([] { return SecretKey::generate(); })); },
          "A new key from the system's secure random source.")
      .def(
          "to_bytes", [](const SecretKey& k) { return toBytes(k.bytes()); },
          "The 32 secret bytes. Python cannot wipe the copy: pass it on only where it must go.")
      .def(
          "public_key",
          [](const SecretKey& k) {
            PublicKey out;
            // Deriving the public key is a curve multiplication, so threads can do it in parallel.
            // The result is computed on each call and not stored, so keep it when it is needed
            // often.
            check(nogil([&] { return ECPubkeyCreate(out, k); }));
            return out;
          },
          "The public key k*G.")
      .def(
          "sign", &ecdsaSign, "digest"_a, "extra_entropy"_a = py::none(),
          "Signs the 32-byte digest by ECDSA with RFC 6979's nonce, low s; extra_entropy (32 bytes) is mixed "
          "into the nonce when given.")
      .def("sign_recoverable", &ecdsaSignRecoverable, "digest"_a, "extra_entropy"_a = py::none(),
           "As sign(), with the recovery id.")
      .def(
          "ecdh",
          [](const SecretKey& k, const PublicKey& theirs) {
            SharedSecret out;
            // The library function takes the output, then the other side's public key, then the
            // own secret key. The raw x is not hashed here; ecdh_hashed is the variant that does
            // that.
            check(nogil([&] { return ECDH(out, theirs, k); }));
            return toBytes(out.bytes());
          },
          "public_key"_a, "The x of k*P, 32 bytes (the raw shared secret).")
      .def(
          "ecdh_point",
          [](const SecretKey& k, const PublicKey& theirs) {
            SharedPoint out;
            check(nogil([&] { return ECDHPoint(out, theirs, k); }));
            return toBytes(out.bytes());
          },
          "public_key"_a, "The shared point k*P compressed, 33 bytes.")
      .def(
          "ecdh_hashed",
          [](const SecretKey& k, const PublicKey& theirs, std::optional<py::function> hash) {
            SharedHash out;
            if (!hash) {
              // The built-in hash touches no Python object, so this branch can release the GIL,
              // unlike the one below.
              check(nogil([&] { return ECDHHashed(out, theirs, k); }));
            } else {
              // Lives on this stack frame until the library call has returned, which is as long as
              // the callback uses the pointer to it.
              PythonHash call{*hash, std::nullopt};
              const std::error_code reason = ECDHHashedWith(out, theirs, k, &PythonHash::call, &call);
              // Comes before check(reason): when the callable raised, the library also reports a
              // failed hash, and checking first would hide the caller's own exception behind that
              // message. Without an exception, for example after a digest of the wrong length, the
              // library's error is raised.
              if (call.raised) throw std::move(*call.raised);
              check(reason);
            }
            return toBytes(out.digest());
          },
          "public_key"_a, "hash"_a = py::none(),
          "The library's hash of the shared point; or hash(x, y) of its two 32-byte coordinates, which must "
          "return 1 to 64 bytes.")
      .def(
          "negate", [](const SecretKey& k) { return take(nogil([&] { return ECSeckeyNegate(k); })); },
          "Returns n - k.")
      .def(
          "tweak_add",
          [](const SecretKey& k, const py::bytes& tweak) {
            const auto t = fixed<ECTweakSize>(tweak, "a tweak");
            // The result is a new key and k keeps its value. take raises the library's error for a
            // tweak out of range or a result that is not a valid key, after nogil has taken the
            // GIL back.
            return take(nogil([&] { return ECSeckeyTweakAdd(k, t); }));
          },
          "tweak"_a, "Returns k + t mod n; Error for t of n or more or a sum of 0.")
      .def(
          "tweak_mul",
          [](const SecretKey& k, const py::bytes& tweak) {
            const auto t = fixed<ECTweakSize>(tweak, "a tweak");
            return take(nogil([&] { return ECSeckeyTweakMul(k, t); }));
          },
          "tweak"_a, "Returns k*t mod n; Error for t of 0 or of n or more.")
      .def(
          "ellswift_create",
          [](const SecretKey& k, const std::optional<py::bytes>& randomness) {
            const auto r = optionalFixed<EllSwiftRandomnessSize>(randomness, "randomness");
            EllSwiftPublicKey out;
            // With randomness given, the encoding is a function of key and randomness, so it can
            // be reproduced; without it the other overload draws its own. A wrong length has
            // raised above instead of silently falling back to that overload.
            check(nogil([&] { return r ? EllSwiftCreate(out, k, *r) : EllSwiftCreate(out, k); }));
            return toBytes(out.data);
          },
          "randomness"_a = py::none(),
          "An ElligatorSwift encoding (64 bytes) of this key's public key, picked by the 32 bytes of "
          "randomness, drawn from the system when left out.")
      .def(
          "ellswift_ecdh",
          [](const SecretKey& k, const py::bytes& theirs, const py::bytes& ours, bool initiator) {
            EllSwiftPublicKey t, o;
            // Both encodings are checked for length and copied into the library's type before the
            // GIL is released. Their order counts: theirs comes first, and ours must be the
            // encoding that was sent to the other side.
            const auto tv = fixed<EllSwiftSize>(theirs, "an ElligatorSwift encoding");
            const auto ov = fixed<EllSwiftSize>(ours, "an ElligatorSwift encoding");
            std::copy(tv.begin(), tv.end(), t.data.begin());
            std::copy(ov.begin(), ov.end(), o.data.begin());
            SharedSecret out;
            // Both sides reach the same secret when one passes True and the other False, since BIP
            // 324's hash takes the two encodings in the initiator's order.
            const EllSwiftRole role = initiator ? EllSwiftRole::initiator : EllSwiftRole::responder;
            check(nogil([&] { return EllSwiftECDH(out, t, o, k, role); }));
            return toBytes(out.bytes());
          },
          "theirs"_a, "ours"_a, "initiator"_a,
          "BIP 324's shared secret of the two 64-byte encodings, ours being this key's; initiator says "
          "which side the caller is.")
      .def(
          "ellswift_ecdh_xonly",
          [](const SecretKey& k, const py::bytes& theirs) {
            EllSwiftPublicKey t;
            const auto tv = fixed<EllSwiftSize>(theirs, "an ElligatorSwift encoding");
            // Takes no encoding of this side and no role, because the result is the bare x and not
            // a hash over both encodings.
            std::copy(tv.begin(), tv.end(), t.data.begin());
            SharedSecret out;
            check(nogil([&] { return EllSwiftECDHXOnly(out, t, k); }));
            return toBytes(out.bytes());
          },
          "theirs"_a, "The 32-byte x of k*P for the x that the 64-byte encoding theirs decodes to.")
      .def(
          "to_der",
          [](const SecretKey& k, bool pkcs8) {
            // The PKCS#8 file is the longer one, so its size fits both. Just the library's export
            // releases the GIL; exportFile makes the bytes object and raises errors with it held.
            return exportFile<ECSeckeyPKCS8DERSize>([&](std::span<std::uint8_t> out, std::size_t& n) {
              return nogil(
                  [&] { return pkcs8 ? ECSeckeyExportPKCS8DER(out, n, k) : ECSeckeyExportDER(out, n, k); });
            });
          },
          "pkcs8"_a = false, "The key file in DER: an ECPrivateKey, or a PKCS#8 PrivateKeyInfo when pkcs8.")
      .def(
          "to_pem",
          [](const SecretKey& k, bool pkcs8) {
            // As in to_der, the buffer is sized for the longer form and wiped by exportFile. The
            // bytes object returned is Python's own copy, which that wipe does not reach.
            return exportFile<ECSeckeyPKCS8PEMSize>([&](std::span<std::uint8_t> out, std::size_t& n) {
              return nogil(
                  [&] { return pkcs8 ? ECSeckeyExportPKCS8PEM(out, n, k) : ECSeckeyExportPEM(out, n, k); });
            });
          },
          "pkcs8"_a = false,
          "The key file in PEM, as bytes: EC PRIVATE KEY, or PRIVATE KEY (PKCS#8) when pkcs8.")
      .def_static(
          "from_key_file",
          [](const py::bytes& file) {
            const Bytes in = view(file);
            // The format is recognized by the library. The caller's bytes object still holds the
            // file afterwards; nothing here can wipe it.
            return take(nogil([&] { return ECSeckeyImport(in); }));
          },
          "data"_a, "Reads an ECPrivateKey or PKCS#8 PrivateKeyInfo, in DER or PEM.")
      .def(
          "__eq__", [](const SecretKey& a, const SecretKey& b) { return a == b; }, py::is_operator(),
          "Whether both hold the same key, compared in constant time.");
  // Makes hash() raise TypeError, so a secret key cannot be a dict key or a set member, where its
  // hash would be stored and compared in ordinary time.
  secretKey.attr("__hash__") = py::none();

  // Key pairs and Schnorr signing.
  py::class_<KeyPair, std::unique_ptr<KeyPair>> keyPair(
      m, "KeyPair", "A secret key with its public key, for BIP 340 signing: secret as SecretKey is.");
  // A pair contains the secret key, so it gets the same refusals as SecretKey, and below it is
  // made unhashable in the same way.
  guardSecret(keyPair, "KeyPair");
  keyPair
      .def(
          py::init([](const SecretKey& k) { return take(nogil([&] { return KeyPair::fromSecretKey(k); })); }),
          "secret_key"_a, "The pair of secret_key.")
      .def_static(
          "generate", [] { return take(nogil([] { return KeyPair::generate(); })); },
          "A new pair from the system's secure random source.")
      .def(
          "secret_key", [](const KeyPair& p) { return take(p.secretKey()); }, "The secret key.")
      .def("public_key", &KeyPair::publicKey, "The public key, with its own parity.")
      .def("xonly_public_key", &KeyPair::xOnlyPublicKey, "The BIP 340 public key.")
      .def_property_readonly("odd_y", &KeyPair::oddY, "Whether the public key's y is odd.")
      .def(
          "tweak_add",
          [](const KeyPair& p, const py::bytes& tweak) {
            const auto t = fixed<SchnorrTweakSize>(tweak, "a tweak");
            std::unique_ptr<KeyPair> out;
            // KeyPairXOnlyTweakAdd changes the pair it is given, so a second pair is built from
            // the secret key and tweaked, leaving p as it was. The steps run under one release of
            // the GIL and cannot raise in there, so each failure is returned as an error code, the
            // one type that all the return statements share.
            const std::error_code reason = nogil([&] {
              Result<SecretKey> k = p.secretKey();
              if (!k) return k.error();
              Result<KeyPair> pair = KeyPair::fromSecretKey(*k);
              if (!pair) return pair.error();
              out = std::make_unique<KeyPair>(*std::move(pair));
              return KeyPairXOnlyTweakAdd(*out, t);
            });
            // Raises before out is returned, so a pair whose tweak failed is freed and does not
            // reach Python.
            check(reason);
            return out;
          },
          "tweak"_a, "A new pair whose x-only key is this one's tweaked by tweak (BIP 341 style).")
      .def(
          "sign",
          [](const KeyPair& p, const py::bytes& message, const std::optional<py::bytes>& auxRand) {
            // The message is signed as it is, without hashing it first as ECDSA's digest requires,
            // and may be empty. The view stays valid without the GIL because the caller's argument
            // holds the object.
            const Bytes msg = view(message);
            const auto aux = optionalFixed<SchnorrAuxSize>(auxRand, "aux_rand");
            SchnorrSignature sig;
            check(nogil([&] { return SchnorrSign(ctx(), sig, msg, p, aux); }));
            return toBytes(sig.data);
          },
          "message"_a, "aux_rand"_a = py::none(),
          "A BIP 340 signature (64 bytes) of message; aux_rand is 32 fresh random bytes, none making the "
          "nonce a function of key and message alone.")
      .def(
          "__eq__", [](const KeyPair& a, const KeyPair& b) { return a == b; }, py::is_operator(),
          "Whether both hold the same pair, compared in constant time.");
  // As for SecretKey, hash() on a pair raises TypeError.
  keyPair.attr("__hash__") = py::none();

  // Many at once.
  m.def(
      "ecdsa_verify_many",
      [](const py::sequence& keys, const py::sequence& digests, const py::sequence& signatures, int threads) {
        // Checked first, so a negative count raises before the sequences are read.
        const Parallelism parallelism = parallelismOf(threads);
        const std::size_t n = keys.size();
        if (digests.size() != n || signatures.size() != n)
          raise("keys, digests and signatures must be of the same length");
        // Items are gathered with the GIL held, because casting and digestOf touch Python objects
        // and may raise. One bad element, such as a digest of the wrong length, raises for the
        // whole call, while a signature that merely fails to verify gives False at its index.
        std::vector<ECDSAVerifyItem> items;
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
          items.push_back({py::cast<const ECDSASignature&>(signatures[i]),
                           digestOf(py::cast<py::bytes>(digests[i])), py::cast<const PublicKey&>(keys[i])});
        }
        // One slot an item, so the result lines up with the inputs. The error checked below is for
        // the call as a whole; the outcome of a single signature is in its verdict.
        std::vector<Verdict> verdicts(n);
        check(nogil([&] { return ECDSAVerifyMany(ctx(), items, verdicts, parallelism); }));
        return validities(verdicts);
      },
      "keys"_a, "digests"_a, "signatures"_a, py::kw_only(), "threads"_a = 1,
      "Whether each signature is valid for its digest and key: one bool a signature, in order, the\n"
      "same as verifying one by one. Many at a time in the lanes of AVX-512 IFMA where the processor\n"
      "has it, on up to threads threads (0 for one a hardware thread).");
  m.def(
      "schnorr_verify_many",
      [](const py::sequence& signatures, const py::sequence& messages, const py::sequence& keys,
         int threads) {
        const Parallelism parallelism = parallelismOf(threads);
        // batch must outlive the call without the GIL, as it holds the references that keep the
        // messages' bytes alive. Being a local of this function, it is destroyed after the GIL is
        // back, which dropping those references needs.
        const SchnorrBatch batch(signatures, messages, keys);
        std::vector<Verdict> verdicts(batch.items.size());
        check(nogil([&] { return SchnorrVerifyMany(ctx(), batch.items, verdicts, parallelism); }));
        return validities(verdicts);
      },
      "signatures"_a, "messages"_a, "keys"_a, py::kw_only(), "threads"_a = 1,
      "Whether each BIP 340 signature is valid for its message and x-only key: one bool a signature,\n"
      "in order, the same as verifying one by one; threads as for ecdsa_verify_many.");
  m.def(
      "schnorr_verify_batch",
      [](const py::sequence& signatures, const py::sequence& messages, const py::sequence& keys,
         int threads) {
        const Parallelism parallelism = parallelismOf(threads);
        const SchnorrBatch batch(signatures, messages, keys);
        // Gives one answer for the whole batch and not which signature failed;
        // schnorr_first_invalid finds that.
        return nogil([&] { return SchnorrVerifyBatch(ctx(), batch.items, parallelism).valid(); });
      },
      "signatures"_a, "messages"_a, "keys"_a, py::kw_only(), "threads"_a = 1,
      "Whether every BIP 340 signature is valid for its message and x-only key, verified as one batch,\n"
      "its pieces of 1,024 on up to threads threads (0 for one a hardware thread).");
  m.def(
      "schnorr_first_invalid",
      [](const py::sequence& signatures, const py::sequence& messages, const py::sequence& keys,
         int threads) -> py::object {
        const Parallelism parallelism = parallelismOf(threads);
        const SchnorrBatch batch(signatures, messages, keys);
        std::size_t first = 0;
        // This overload also writes the index of the first invalid signature to first. With three
        // signatures of which the second is bad, first is 1 and Python gets the int 1.
        const Verdict verdict =
            nogil([&] { return SchnorrVerifyBatch(ctx(), batch.items, first, parallelism); });
        if (verdict) return py::none();
        // An index outside the batch means that the failure belongs to no single signature, so the
        // verdict's error is raised instead of returning a position that does not exist.
        if (first >= batch.items.size()) raise(verdict.error());
        return py::int_(first);
      },
      "signatures"_a, "messages"_a, "keys"_a, py::kw_only(), "threads"_a = 1,
      "None when the batch is all valid, else the index of its first invalid signature; threads as\n"
      "for schnorr_verify_batch.");

  // ElligatorSwift.
  m.def(
      "ellswift_encode",
      [](const PublicKey& k, const std::optional<py::bytes>& randomness) {
        const auto r = optionalFixed<EllSwiftRandomnessSize>(randomness, "randomness");
        EllSwiftPublicKey out;
        // Works from the public key alone, where ellswift_create on SecretKey starts from the
        // secret one. The choice of overload is the same: given randomness makes the encoding
        // reproducible.
        check(nogil([&] { return r ? EllSwiftEncode(out, k, *r) : EllSwiftEncode(out, k); }));
        return toBytes(out.data);
      },
      "public_key"_a, "randomness"_a = py::none(),
      "An ElligatorSwift encoding (64 bytes) of the key's x, picked by the 32 bytes of randomness (drawn "
      "from the system when left out).");
  m.def(
      "ellswift_decode",
      [](const py::bytes& encoding) {
        EllSwiftPublicKey e;
        // The length is the one thing that can be wrong with the input, since each string of 64
        // bytes decodes to some x. That is why no error is checked after the decoding.
        const auto v = fixed<EllSwiftSize>(encoding, "an ElligatorSwift encoding");
        std::copy(v.begin(), v.end(), e.data.begin());
        XOnlyPublicKey out;
        nogil([&] {
          EllSwiftDecode(out, e);
          return 0;
        });
        return out;
      },
      "encoding"_a, "The x-only key of the x that the 64 bytes decode to; every encoding decodes.");

  // MuSig2.
  py::class_<MusigKeyAggCache>(m, "MusigKeyAggCache",
                               "The aggregate of the signers' keys, with the tweaks applied to it so far.")
      .def_static(
          "from_bytes",
          [](const py::bytes& data) {
            MusigKeyAggCache cache;
            const Bytes in = view(data);
            // The 162 bytes are parsed and checked by the library before a cache is made from
            // them, so a cache saved by to_bytes() can be loaded in another process.
            check(nogil([&] { return MusigCacheParse(cache, in); }));
            return cache;
          },
          "data"_a, "Reads the 162 bytes that to_bytes() wrote.")
      .def("to_bytes", &dataOf<MusigKeyAggCache>, "The cache's 162 bytes.")
      .def(
          "xonly_public_key",
          [](const MusigKeyAggCache& c) {
            XOnlyPublicKey k;
            check(nogil([&] { return MusigAggregateXOnly(k, c); }));
            return k;
          },
          "The x-only aggregate key, which verifies the final signature.")
      .def(
          "public_key",
          [](const MusigKeyAggCache& c) {
            PublicKey k;
            check(nogil([&] { return MusigAggregatePlain(k, c); }));
            return k;
          },
          "The aggregate key with its parity.")
      .def(
          "apply_tweak",
          [](const MusigKeyAggCache& c, const py::bytes& tweak, bool xOnly) {
            // MusigApplyTweak changes its argument, so it works on a copy and the cache held by
            // Python stays the same. Tweaks add up by chaining: the cache returned carries the
            // earlier ones too, and their order matters when plain and x-only tweaks are mixed.
            MusigKeyAggCache out = c;
            const MusigTweak t = musigTweak(tweak, xOnly);
            check(nogil([&] { return MusigApplyTweak(out, t); }));
            return out;
          },
          "tweak"_a, "xonly"_a,
          "A new cache with the aggregate tweaked by the 32-byte tweak, x-only or plain.");

  m.def(
      "musig_key_sort",
      [](const std::vector<py::bytes>& keys) {
        std::vector<MusigPublicKey> k = musigKeys(keys);
        // Sorts the copies made by musigKeys, so the caller's list keeps its order. Signers who
        // sort first agree on one order, which musig_key_agg needs to give them the same
        // aggregate.
        MusigKeySort(k);
        py::list out;
        for (const MusigPublicKey& key : k) out.append(toBytes(key));
        return out;
      },
      "keys"_a, "The 33-byte keys sorted in the order of their bytes.");
  m.def(
      "musig_key_agg",
      [](const std::vector<py::bytes>& keys) {
        const std::vector<MusigPublicKey> k = musigKeys(keys);
        MusigKeyAggCache cache;
        // The order of the keys enters the aggregate: the same keys in another order give another
        // key, as BIP 327 defines it.
        check(nogil([&] { return MusigKeyAgg(cache, k); }));
        return cache;
      },
      "keys"_a, "Aggregates the signers' 33-byte keys, in their order.");

  py::class_<MusigSecretNonce, std::unique_ptr<MusigSecretNonce>> secretNonce(
      m, "MusigSecretNonce",
      "A signer's secret nonce for one signing round: used once by partial_sign, then wiped.");
  // Signing two different rounds with one nonce would reveal the secret key, so a nonce must not
  // be duplicated. The refusal of pickling and copying set up here serves that, besides hiding the
  // value.
  guardSecret(secretNonce, "MusigSecretNonce");
  secretNonce.def_property_readonly("usable", &MusigSecretNonce::usable, "Whether it has not signed yet.");

  m.def(
      "musig_nonce_gen",
      [](const py::bytes& publicKey, const SecretKey* secret, const std::optional<py::bytes>& aggregateKey,
         const std::optional<py::bytes>& message, const std::optional<py::bytes>& extraInput,
         const std::optional<py::bytes>& rand) {
        MusigPublicKey pk;
        const auto pv = fixed<MusigPublicKeySize>(publicKey, "an individual public key");
        std::copy(pv.begin(), pv.end(), pk.begin());
        MusigNonceInputs inputs;
        // None arrives as a null pointer, meaning that no secret key is given. The pointer refers
        // to the Python object's own key, which the argument keeps alive through the call.
        inputs.secretKey = secret;
        inputs.aggregateKey = optionalFixed<32>(aggregateKey, "an x-only aggregate key");
        // Set just when given, so an empty message stays different from no message; b"" is passed
        // on as a message of length 0. Both views refer to the caller's objects, so inputs must
        // not outlive this call.
        if (message) inputs.message = view(*message);
        if (extraInput) inputs.extraInput = view(*extraInput);
        const auto r = optionalFixed<32>(rand, "rand");
        // Allocated on the heap so that make_tuple below can hand the nonce itself over to Python.
        // When check raises first, the unique_ptr frees it and Python gets neither half.
        auto secnonce = std::make_unique<MusigSecretNonce>();
        MusigPublicNonce pubnonce;
        check(nogil([&] { return MusigNonceGen(*secnonce, pubnonce, pk, inputs, r); }));
        // The two parts have different fates: the secret nonce goes to Python as an object that
        // shows nothing of its value, for partial_sign later, and the public one as plain bytes to
        // send to the other signers.
        return py::make_tuple(std::move(secnonce), toBytes(pubnonce.data));
      },
      "public_key"_a, "secret_key"_a = py::none(), "aggregate_key"_a = py::none(), "message"_a = py::none(),
      "extra_input"_a = py::none(), "rand"_a = py::none(),
      "Returns (secret nonce, 66-byte public nonce) for the signer of the 33-byte public_key; rand (32 "
      "bytes) is drawn from the system when left out.");
  m.def(
      "musig_nonce_agg",
      [](const std::vector<py::bytes>& pubnonces) {
        std::vector<MusigPublicNonce> nonces;
        nonces.reserve(pubnonces.size());
        for (const py::bytes& n : pubnonces) {
          MusigPublicNonce nonce;
          // Just the length is checked here. The bytes are copied so that the aggregation can run
          // without the GIL; whether they encode points is decided by the library.
          const Bytes v = view(n);
          if (v.size() != MusigNonceSize) raise("a public nonce must be 66 bytes");
          std::copy(v.begin(), v.end(), nonce.data.begin());
          nonces.push_back(nonce);
        }
        MusigAggregateNonce agg;
        check(nogil([&] { return MusigNonceAgg(agg, nonces); }));
        return toBytes(agg.data);
      },
      "pubnonces"_a, "The 66-byte aggregate of the signers' public nonces.");

  // No constructor is registered, so calling the class from Python raises TypeError; musig_signing
  // is where sessions come from.
  py::class_<MusigSession>(m, "MusigSigning", "What a signing round fixes: made by musig_signing() only.")
      .def(
          "partial_sign",
          [](const MusigSession& s, MusigSecretNonce& secnonce, const KeyPair& pair,
             const std::vector<py::bytes>& keys) {
            // The keys are converted first, so a key of the wrong length raises before the nonce
            // is touched and the nonce stays usable.
            const std::vector<MusigPublicKey> k = musigKeys(keys);
            MusigPartialSignature psig;
            // The rvalue lets the library use up the nonce inside the Python object, which stays
            // alive but reports usable as False. To try again after a failure in here, the signer
            // needs a new nonce and so a new round.
            check(nogil([&] { return MusigPartialSign(psig, std::move(secnonce), pair, k, s); }));
            return toBytes(psig.data);
          },
          "secnonce"_a, "pair"_a, "keys"_a,
          "The 32-byte partial signature of this round by pair, using up secnonce (wiped even on failure); "
          "keys are the individual keys the cache aggregated.")
      .def(
          "partial_verify",
          [](const MusigSession& s, const py::bytes& psig, const py::bytes& pubnonce,
             const py::bytes& publicKey, std::size_t signer) {
            MusigPartialSignature p;
            MusigPublicNonce n;
            MusigPublicKey pk;
            const Bytes pv = view(psig), nv = view(pubnonce), kv = view(publicKey);
            // Wrong lengths give False here, where partial_check raises for them: a 31-byte psig
            // cannot be anyone's partial signature. The test also protects the copies below, which
            // write into arrays of fixed size.
            if (pv.size() != p.data.size() || nv.size() != n.data.size() || kv.size() != pk.size())
              return false;
            std::copy(pv.begin(), pv.end(), p.data.begin());
            std::copy(nv.begin(), nv.end(), n.data.begin());
            std::copy(kv.begin(), kv.end(), pk.begin());
            return nogil([&] { return MusigPartialSigVerify(p, n, pk, s, signer).valid(); });
          },
          "psig"_a, "pubnonce"_a, "public_key"_a, "signer"_a = 0,
          "Whether psig is the partial signature of the signer with pubnonce and public_key.")
      .def(
          "partial_check",
          [](const MusigSession& s, const py::bytes& psig, const py::bytes& pubnonce,
             const py::bytes& publicKey, std::size_t signer) {
            MusigPartialSignature p;
            MusigPublicNonce n;
            MusigPublicKey pk;
            // Uses fixed, so a wrong length raises with the name of the argument. Such an Error
            // has input and signer as None, since it does not come from the library's verdict.
            const auto pv = fixed<MusigPartialSignatureSize>(psig, "a partial signature");
            const auto nv = fixed<MusigNonceSize>(pubnonce, "a public nonce");
            const auto kv = fixed<MusigPublicKeySize>(publicKey, "an individual public key");
            std::copy(pv.begin(), pv.end(), p.data.begin());
            std::copy(nv.begin(), nv.end(), n.data.begin());
            std::copy(kv.begin(), kv.end(), pk.begin());
            const MusigVerdict verdict = nogil([&] { return MusigPartialSigVerify(p, n, pk, s, signer); });
            // fault() carries which input was wrong and the signer, and check puts both on the
            // exception. For a valid signature it tests false and nothing is raised.
            check(verdict.fault());
          },
          "psig"_a, "pubnonce"_a, "public_key"_a, "signer"_a = 0,
          "As partial_verify(), but raises Error (with input and signer) when it is not valid.")
      .def(
          "aggregate",
          [](const MusigSession& s, const std::vector<py::bytes>& psigs) {
            std::vector<MusigPartialSignature> p;
            p.reserve(psigs.size());
            for (const py::bytes& b : psigs) {
              MusigPartialSignature one;
              // Only the length of a part is checked here. Use partial_verify or partial_check to
              // find out which signer sent a bad part.
              const auto v = fixed<MusigPartialSignatureSize>(b, "a partial signature");
              std::copy(v.begin(), v.end(), one.data.begin());
              p.push_back(one);
            }
            SchnorrSignature sig;
            check(nogil([&] { return MusigPartialSigAgg(sig, p, s); }));
            return toBytes(sig.data);
          },
          "psigs"_a, "The BIP 340 signature (64 bytes) summed from every signer's partial signature.");

  m.def(
      "musig_signing",
      [](const py::bytes& aggnonce, const MusigKeyAggCache& cache, const py::bytes& message) {
        // The aggregate nonce is parsed first, so a malformed one raises with input set to
        // "aggregate_nonce" before a session is started.
        const MusigAggregateNonce agg = musigAggregateNonce(aggnonce);
        const Bytes msg = view(message);
        MusigSession signing;
        // The session fixes nonce, key and message together, and the partial signatures of one
        // round must all be made and summed with sessions started from the same three values.
        check(nogil([&] { return MusigSessionStart(signing, agg, cache, msg); }));
        return signing;
      },
      "aggnonce"_a, "cache"_a, "message"_a,
      "Starts the signing round of the aggregate nonce, the cache and message.");
  m.def(
      "musig_deterministic_sign",
      [](const KeyPair& pair, const py::bytes& aggothernonce, const std::vector<py::bytes>& keys,
         const std::vector<std::pair<py::bytes, bool>>& tweaks, const py::bytes& message,
         const std::optional<py::bytes>& rand) {
        // This is the aggregate of the other signers' nonces, without this signer's own, which
        // does not exist until the call below derives it. That is why this signer has to be the
        // last.
        const MusigAggregateNonce other = musigAggregateNonce(aggothernonce);
        const std::vector<MusigPublicKey> k = musigKeys(keys);
        std::vector<MusigTweak> t;
        // Converts the pairs in their order, which the library needs since plain and x-only tweaks
        // do not commute. A tweak of the wrong length raises before signing starts.
        for (const auto& [tweak, xOnly] : tweaks) t.push_back(musigTweak(tweak, xOnly));
        const Bytes msg = view(message);
        const auto r = optionalFixed<32>(rand, "rand");
        MusigPublicNonce pubnonce;
        MusigPartialSignature psig;
        // No secret nonce leaves the library: it is derived and used within this call, so there is
        // no state to keep between rounds. When rand is None, an empty optional is passed on.
        check(nogil([&] { return MusigDeterministicSign(pubnonce, psig, pair, other, k, t, msg, r); }));
        // The public nonce has to go to the others along with the partial signature, since they
        // still need it to complete the aggregate nonce.
        return py::make_tuple(toBytes(pubnonce.data), toBytes(psig.data));
      },
      "pair"_a, "aggothernonce"_a, "keys"_a, "tweaks"_a, "message"_a, "rand"_a = py::none(),
      "Signs statelessly as the last signer: returns (66-byte public nonce, 32-byte partial signature). "
      "tweaks is a list of (32-byte tweak, xonly).");
}
