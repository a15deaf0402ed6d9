// SPDX-License-Identifier: MIT
// What the commands do: each input read into its fields (from arguments, key files or lines of
// standard input), checked, and answered.
// Secrets pass through fixed buffers only (standard output included), each wiped as soon as its input
// is done, and are never echoed by a terminal.

#include "commands.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/tweak.hpp>
#include <tarkel/version.hpp>
#include <tarkel/wipe.hpp>

#include "io.hpp"

namespace tarkel::cli {

// ---- Inputs --------------------------------------------------------------------------------------

const char* fieldName(Field f, Command c) {
  switch (f) {
    case Field::secret:
      return "SECRET";
    case Field::pubkey:
      return c == Command::parse ? "ENCODING" : "PUBKEY";
    case Field::peer:
      return "PEER";
    case Field::digest:
      return "DIGEST";
    case Field::signature:
      return "SIGNATURE";
    case Field::tweak:
      return "TWEAK";
    case Field::aux:
      return "AUX";
    case Field::xOnly:
      return "PUBKEY";
    case Field::message:
      return "MESSAGE";
    case Field::anyKey:
      return "PUBKEY";
    case Field::random:
      return "RANDOM";
    case Field::ours:
      return "OURS";
    case Field::theirs:
      return c == Command::ellswiftDecode ? "ENCODING" : "THEIRS";
  }
  return "";
}

// The values of one input, decoded and checked. The secret key wipes itself; the tweak (a secret one
// for a secret key) and the auxiliary randomness are wiped with it and at the end.
struct Values {
  std::optional<tarkel::SecretKey> secret;
  tarkel::PublicKey pubkey;  // also the peer's key
  std::array<std::uint8_t, tarkel::MessageDigestSize> digest{};
  tarkel::ECDSASignature signature;
  tarkel::ECDSARecoverableSignature recoverable;
  tarkel::SchnorrSignature schnorr;
  tarkel::XOnlyPublicKey xOnly;
  std::array<std::uint8_t, tarkel::ECTweakSize> tweak{};
  std::optional<std::array<std::uint8_t, tarkel::SchnorrAuxSize>> aux;
  std::vector<std::uint8_t> message;  // a Schnorr signature's message
  std::optional<std::array<std::uint8_t, tarkel::EllSwiftRandomnessSize>> random;
  tarkel::EllSwiftPublicKey ours, theirs;  // ElligatorSwift encodings; theirs is also the one decoded

  Values() = default;
  Values(const Values&) = delete;
  Values& operator=(const Values&) = delete;
  ~Values() { wipeSecret(); }

  void wipeSecret() {
    secret.reset();
    wipe(tweak.data(), tweak.size());
    if (aux) wipe(aux->data(), aux->size());
    if (random) wipe(random->data(), random->size());
  }
};

Problem fromError(const std::error_code& ec) { return refused(ec.message()); }

// A fixed number of bytes into out, or the refusal "<what> must be N bytes".
template <std::size_t N>
Problem setBytes(std::array<std::uint8_t, N>& out, std::span<const std::uint8_t> bytes, const char* what) {
  if (bytes.size() != N) return refused(std::string(what) + " must be " + std::to_string(N) + " bytes");
  std::ranges::copy(bytes, out.begin());
  return {};
}

// Sets v.xOnly to the x-only key of v.pubkey.
Problem setXOnlyOfPubkey(Values& v) {
  bool oddY = false;
  if (const std::error_code ec = tarkel::XOnlyPubkeyFromPubkey(v.xOnly, oddY, v.pubkey)) return fromError(ec);
  return {};
}

// Whether bytes have the shape of a DER signature: a SEQUENCE whose length is the rest.
bool looksLikeDer(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && bytes.size() <= tarkel::ECDSASignatureDERMaxSize && bytes[0] == 0x30 &&
         bytes[1] == bytes.size() - 2;
}

// What to add to the refusal of a signature given in another form than the one expected.
std::string signatureHint(SignatureForm form, std::span<const std::uint8_t> bytes) {
  if (form != SignatureForm::compact) return "";
  if (looksLikeDer(bytes)) return " (this is a DER signature: add --der, or --format der for binary DER)";
  if (bytes.size() == tarkel::ECDSARecoverableSignatureCompactSize) {
    return " (65 bytes is a recoverable signature: its first 64 are r and s, which verify takes; recover "
           "gives its key)";
  }
  return "";
}

// Checks the bytes of one field and stores them in v.
Problem setField(Field f, std::span<const std::uint8_t> bytes, SignatureForm form, Values& v) {
  switch (f) {
    case Field::secret: {
      auto key = tarkel::SecretKey::fromBytes(bytes);
      if (!key) return fromError(key.error());
      v.secret = std::move(*key);
      return {};
    }
    case Field::pubkey:
    case Field::peer:
    case Field::anyKey:
      if (const std::error_code ec = tarkel::ECPubkeyParse(v.pubkey, bytes)) return fromError(ec);
      return {};
    case Field::digest: {
      const auto digest = tarkel::MessageDigest::fromBytes(bytes);
      if (!digest) return fromError(digest.error());
      std::ranges::copy(digest->bytes(), v.digest.begin());
      return {};
    }
    case Field::signature: {
      std::error_code ec;
      switch (form) {
        case SignatureForm::compact:
          ec = tarkel::ECDSASignatureParseCompact(v.signature, bytes);
          break;
        case SignatureForm::der:
          ec = tarkel::ECDSASignatureParseDER(v.signature, bytes);
          break;
        case SignatureForm::recoverable:
          ec = tarkel::ECDSARecoverableSignatureParseCompact(v.recoverable, bytes);
          break;
        case SignatureForm::schnorr:
          ec = tarkel::SchnorrSignatureParse(v.schnorr, bytes);
          break;
      }
      if (ec) return refused(ec.message() + signatureHint(form, bytes));
      return {};
    }
    case Field::tweak:
      return setBytes(v.tweak, bytes, "tweak");
    case Field::aux:
      return setBytes(v.aux.emplace(), bytes, "aux");
    case Field::xOnly:
      // 32 bytes are the x-only key itself; a full encoding stands for its x-only key.
      if (bytes.size() == tarkel::XOnlyPubkeySize) {
        if (const std::error_code ec = tarkel::XOnlyPubkeyParse(v.xOnly, bytes)) return fromError(ec);
        return {};
      }
      if (const std::error_code ec = tarkel::ECPubkeyParse(v.pubkey, bytes)) return fromError(ec);
      return setXOnlyOfPubkey(v);
    case Field::message:
      v.message.assign(bytes.begin(), bytes.end());
      return {};
    case Field::random:
      return setBytes(v.random.emplace(), bytes, "randomness");
    case Field::ours:
      return setBytes(v.ours.data, bytes, "ElligatorSwift encoding");
    case Field::theirs:
      return setBytes(v.theirs.data, bytes, "ElligatorSwift encoding");
  }
  return {};
}

// Fields given as hexadecimal text, one per element: all are decoded first (the first decoding problem
// is the one reported), then each is checked in order. Decoded bytes are wiped before returning.
Problem setHexFields(std::span<const Field> fields, std::span<const std::span<const char>> texts,
                     SignatureForm form, Values& v) {
  // Only the bytes decoded are wiped: this runs once a line, and the buffers are far longer.
  struct Scratch {
    std::array<std::array<std::uint8_t, maxLine / 2 + 1>, 3> bytes;
    std::array<std::size_t, 3> used{};
    ~Scratch() {
      for (std::size_t i = 0; i < bytes.size(); ++i) wipe(bytes[i].data(), used[i]);
    }
  } scratch;
  std::array<std::span<const std::uint8_t>, 3> decoded;
  const char* decodeError = nullptr;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::span<const char> text = trimmed(texts[i]);
    if (text.size() > maxLine) return refused("input too long");
    const Decoded d = decodeHex(text, scratch.bytes[i]);
    scratch.used[i] = (text.size() + 1) / 2;
    decoded[i] = std::span<const std::uint8_t>(scratch.bytes[i]).first(d.size);
    if (decodeError == nullptr) decodeError = d.error;
  }
  if (decodeError != nullptr) return refused(decodeError);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (Problem p = setField(fields[i], decoded[i], form, v)) return p;
  }
  return {};
}

// ---- Key files -----------------------------------------------------------------------------------

// A scratch buffer for the contents of a key file, wiped when it ends.
struct KeyFileBuffer {
  std::array<std::uint8_t, maxKeyFile> bytes{};
  ~KeyFileBuffer() { wipe(bytes.data(), bytes.size()); }
};

// Whether text is PEM whose BEGIN line names a secret key ("EC PRIVATE KEY", "PRIVATE KEY").
bool isSecretKeyPem(std::span<const char> text) {
  const std::string_view view(text.data(), text.size());
  const std::string_view firstLine = view.substr(0, view.find('\n'));
  return firstLine.starts_with("-----BEGIN ") && firstLine.find("PRIVATE KEY-----") != std::string_view::npos;
}

// The secret key of a key file's contents (PEM, DER or hexadecimal) into v.secret.
Problem secretFromKeyFile(std::span<const std::uint8_t> contents, Values& v) {
  const std::span<const char> text = trimmed(asChars(contents));
  if (allHex(text)) {
    const std::array<std::span<const char>, 1> texts{text};
    const std::array<Field, 1> fields{Field::secret};
    return setHexFields(fields, texts, SignatureForm::compact, v);
  }
  auto key = tarkel::ECSeckeyImport(contents);
  if (!key) {
    tarkel::PublicKey unused;
    if (!tarkel::ECPubkeyImport(unused, contents))
      return refused("a public-key file, where a secret key is needed");
    return fromError(key.error());
  }
  v.secret = std::move(*key);
  return {};
}

// The public key of a key file's contents into v.pubkey: a public key (PEM, DER or hexadecimal), or
// the public key of a secret key. A secret read here stays in this function, so that it never takes
// the place of the caller's own secret key (ecdh reads the peer's file after the key's).
Problem publicFromKeyFile(std::span<const std::uint8_t> contents, Values& v) {
  const std::span<const char> text = trimmed(asChars(contents));
  const bool secretHex = allHex(text) && text.size() == 2 * tarkel::ECSeckeySize;
  if (allHex(text) && !secretHex) {
    const std::array<std::span<const char>, 1> texts{text};
    const std::array<Field, 1> fields{Field::pubkey};
    return setHexFields(fields, texts, SignatureForm::compact, v);
  }
  std::error_code publicError;
  if (!secretHex) {
    publicError = tarkel::ECPubkeyImport(v.pubkey, contents);
    if (!publicError) return {};
  }
  Values secret;
  Problem p = secretFromKeyFile(contents, secret);
  if (!p) {
    if (const std::error_code ec = tarkel::ECPubkeyCreate(v.pubkey, *secret.secret)) p = fromError(ec);
  }
  // The reason to give is that of the kind of file it claims to be.
  if (p && publicError && !isSecretKeyPem(text)) return fromError(publicError);
  return p;
}

// The x-only key of a key file's contents into v.xOnly: 64 hexadecimal digits are the x-only key
// itself, where other commands would read a secret key; any other key file gives its public key's.
Problem xOnlyFromKeyFile(std::span<const std::uint8_t> contents, Values& v) {
  const std::span<const char> text = trimmed(asChars(contents));
  if (allHex(text) && text.size() == 2 * tarkel::XOnlyPubkeySize) {
    const std::array<std::span<const char>, 1> texts{text};
    const std::array<Field, 1> fields{Field::xOnly};
    return setHexFields(fields, texts, SignatureForm::schnorr, v);
  }
  if (Problem p = publicFromKeyFile(contents, v)) return p;
  return setXOnlyOfPubkey(v);
}

// Fills field f of v from the file at path: a key file, or a signature in hexadecimal.
// format is that of a signature file: hex, der or raw, or empty for what the file holds.
Problem setFieldFromFile(Field f, const char* path, SignatureForm form, std::string_view format, Values& v) {
  KeyFileBuffer buffer;
  const FileContents file = readSmallFile(path, buffer.bytes);
  if (file.problem) return file.problem;
  const auto contents = std::span<const std::uint8_t>(buffer.bytes).first(file.size);
  switch (f) {
    case Field::secret:
      return secretFromKeyFile(contents, v);
    case Field::pubkey:
    case Field::peer:
    case Field::anyKey:
      return publicFromKeyFile(contents, v);
    case Field::xOnly:
      return xOnlyFromKeyFile(contents, v);
    case Field::signature: {
      // Hexadecimal text, or bytes (binary DER or raw) as --format says; without it, what the file holds.
      const bool binary = format.empty() ? !allHex(trimmed(asChars(contents))) : format != "hex";
      if (binary) return setField(f, contents, form, v);
      const std::array<std::span<const char>, 1> texts{asChars(contents)};
      const std::array<Field, 1> fields{f};
      return setHexFields(fields, texts, form, v);
    }
    case Field::digest:  // no file gives these
    case Field::tweak:
    case Field::aux:
    case Field::message:
    case Field::random:
    case Field::ours:
    case Field::theirs:
      break;
  }
  return {};
}

// Writes a secret key as a key file: PEM (an ECPrivateKey), or hexadecimal.
Problem putSecretKey(Output& to, const tarkel::SecretKey& secret, bool hex) {
  if (hex) {
    to.putHex(secret.bytes());
    to.endLine();
    return {};
  }
  struct Scratch {
    std::array<std::uint8_t, tarkel::ECSeckeyPEMSize> pem{};
    ~Scratch() { wipe(pem.data(), pem.size()); }
  } scratch;
  std::size_t written = 0;
  if (const std::error_code ec = tarkel::ECSeckeyExportPEM(scratch.pem, written, secret))
    return fromError(ec);
  to.putText(asChars(std::span(scratch.pem).first(written)));
  return {};
}

// Writes a secret key into a new file at path, of mode 0600, as putSecretKey writes it; a file that is
// not written whole is removed. The problem does not name the file.
Problem writeSecretKeyFile(const char* path, const tarkel::SecretKey& secret, bool hex) {
  // O_EXCL: never overwrite, and never follow a link planted where the file is to be.
  const FileDescriptor fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    const int error = errno;
    return refused(systemMessage(error) + (error == EEXIST ? "; not overwritten" : ""));
  }
  Output file(fd.get());
  const Problem p = putSecretKey(file, secret, hex);
  const bool written = file.flush();
  if (p || !written || ::fsync(fd.get()) != 0) {
    const std::string message = p ? p.message : !written ? file.error().message() : systemMessage(errno);
    ::unlink(path);
    return refused(message);
  }
  return {};
}

constexpr const char* secretKeyToTerminal =
    "tarkel: warning: writing a secret key to the terminal; --out FILE keeps it in a file\n";

// Writes a public key as a PEM public-key file (a SubjectPublicKeyInfo) with its point in form.
Problem putPublicKeyPem(const tarkel::PublicKey& key, tarkel::ECFlag form) {
  std::array<std::uint8_t, tarkel::ECPubkeyPEMUncompressedSize> pem{};
  std::size_t written = 0;
  if (const std::error_code ec = tarkel::ECPubkeyExportPEM(pem, written, key, form)) return fromError(ec);
  standardOutput.putText(asChars(std::span(pem).first(written)));
  return {};
}

// ---- Commands ------------------------------------------------------------------------------------

// The fields of one input, in the order of the arguments, as the command's row gives them; a message in
// a file is not among them.
std::vector<Field> fieldsOf(const Job& job) {
  const Fields& fields =
      job.message() || job.info->digestFields.count == 0 ? job.info->fields : job.info->digestFields;
  std::vector<Field> list(fields.list.begin(),
                          fields.list.begin() + static_cast<std::ptrdiff_t>(fields.count));
  // A tweak of a public key.
  if (job.has(optPublic)) std::ranges::replace(list, Field::secret, Field::pubkey);
  return list;
}

// The file option that gives field f, if it was given.
const char* fileFor(const Job& job, Field f) {
  switch (f) {
    case Field::secret:
    case Field::pubkey:
    case Field::xOnly:
    case Field::anyKey:
      return job.key;
    case Field::peer:
      return job.peer;
    case Field::signature:
      return job.signature;
    case Field::digest:
    case Field::tweak:
    case Field::aux:
    case Field::message:
    case Field::random:
    case Field::ours:
    case Field::theirs:
      return nullptr;
  }
  return nullptr;
}

const tarkel::Context& signingContext() {
  static const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  return *ctx;
}

// A verdict as a problem: a signature that does not hold is invalid, any other reason a refusal.
Problem fromVerdict(const tarkel::Verdict& verdict) {
  using tarkel::Errc;
  if (verdict) return {};
  constexpr std::array notHolding{Errc::invalidSignature,   Errc::schnorrRNotBelowP,  Errc::schnorrSNotBelowN,
                                  Errc::schnorrRInfinity,   Errc::schnorrRMismatch,   Errc::schnorrROddY,
                                  Errc::schnorrRNotOnCurve, Errc::schnorrBatchInvalid};
  const std::error_code reason = verdict.error();
  if (std::ranges::find(notHolding, reason) != notHolding.end()) return {exitInvalid, reason.message()};
  return fromError(reason);
}

void putLine(std::string_view text) {
  standardOutput.put(text);
  standardOutput.endLine();
}

// Prints a public key as the command asks: compressed, uncompressed with --uncompressed, both for
// parse, or a PEM public-key file with --pem.
Problem putPublicKey(const Job& job, const tarkel::PublicKey& key) {
  if (job.has(optPem)) {
    return putPublicKeyPem(key, job.has(optUncompressed) ? tarkel::ECUncompressed : tarkel::ECCompressed);
  }
  std::array<std::uint8_t, tarkel::ECPubkeyUncompressedSize> encoded{};
  const bool both = job.command() == Command::parse;
  if (both || !job.has(optUncompressed)) {
    standardOutput.putHex(
        std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, tarkel::ECCompressed)));
  }
  if (both) standardOutput.put(" ");
  if (both || job.has(optUncompressed)) {
    standardOutput.putHex(
        std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, tarkel::ECUncompressed)));
  }
  standardOutput.endLine();
  return {};
}

// Tweaks a public key, or a secret key that it writes out as keygen does.
Problem tweakKey(const Job& job, Values& v) {
  const bool add = job.command() == Command::tweakAdd;
  if (job.has(optPublic)) {
    const std::error_code ec = add ? tarkel::ECPubkeyTweakAdd(v.pubkey, v.pubkey, v.tweak)
                                   : tarkel::ECPubkeyTweakMul(v.pubkey, v.pubkey, v.tweak);
    return ec ? fromError(ec) : putPublicKey(job, v.pubkey);
  }
  const auto tweaked =
      add ? tarkel::ECSeckeyTweakAdd(*v.secret, v.tweak) : tarkel::ECSeckeyTweakMul(*v.secret, v.tweak);
  if (!tweaked) return fromError(tweaked.error());
  if (job.outFile == nullptr) return putSecretKey(standardOutput, *tweaked, job.has(optHex));
  if (Problem p = writeSecretKeyFile(job.outFile, *tweaked, job.has(optHex))) {
    return refused(std::string(job.outFile) + ": " + p.message);
  }
  return {};
}

// The shared secret of v.secret and v.pubkey in the form --form names.
Problem ecdh(const Job& job, Values& v) {
  const auto put = [](std::error_code ec, std::span<const std::uint8_t> bytes) {
    if (ec) return fromError(ec);
    standardOutput.putHex(bytes);
    standardOutput.endLine();
    return Problem{};
  };
  if (job.form == "point") {
    tarkel::SharedPoint point;
    const std::error_code ec = tarkel::ECDHPoint(point, v.pubkey, *v.secret);
    return put(ec, point.bytes());
  }
  if (job.form == "sha256") {
    tarkel::SharedHash hashed;
    const std::error_code ec = tarkel::ECDHHashed(hashed, v.pubkey, *v.secret);
    return put(ec, hashed.digest());
  }
  tarkel::SharedSecret shared;
  const std::error_code ec = tarkel::ECDH(shared, v.pubkey, *v.secret);
  return put(ec, shared.bytes());
}

// The ElligatorSwift encoding of v.pubkey (a secret-key file gives its public key), picked by v.random
// or, without it, by fresh randomness.
Problem ellswiftEncode(const Job&, Values& v) {
  tarkel::EllSwiftPublicKey encoding;
  std::error_code ec;
  if (v.random) {
    ec = tarkel::EllSwiftEncode(encoding, v.pubkey,
                                std::span<const std::uint8_t, tarkel::EllSwiftRandomnessSize>(*v.random));
  } else {
    ec = tarkel::EllSwiftEncode(encoding, v.pubkey);
    // The key was checked when it was read: what fails here is the random source.
    if (ec) return refused("no random source: " + ec.message());
  }
  if (ec) return fromError(ec);
  standardOutput.putHex(encoding.data);
  standardOutput.endLine();
  return {};
}

// BIP 324's shared secret of v.secret, v.ours and v.theirs, once v.ours is known to encode the key's
// public key: swapped encodings would give a secret that the other side never computes.
Problem ellswiftEcdh(const Job& job, Values& v) {
  tarkel::PublicKey key;
  if (const std::error_code ec = tarkel::ECPubkeyCreate(key, *v.secret)) return fromError(ec);
  tarkel::XOnlyPublicKey own, sent;
  bool oddY = false;
  if (const std::error_code ec = tarkel::XOnlyPubkeyFromPubkey(own, oddY, key)) return fromError(ec);
  tarkel::EllSwiftDecode(sent, v.ours);
  if (own.data != sent.data) return refused("OURS does not encode the public key of the secret key");
  const auto role = job.has(optInitiator) ? tarkel::EllSwiftRole::initiator : tarkel::EllSwiftRole::responder;
  tarkel::SharedSecret shared;
  if (const std::error_code ec = tarkel::EllSwiftECDH(shared, v.theirs, v.ours, *v.secret, role))
    return fromError(ec);
  standardOutput.putHex(shared.bytes());
  standardOutput.endLine();
  return {};
}

// Where signatures go: standard output, or the file of --out.
Output* signatureOutput = &standardOutput;

// Writes a signature as --format says: hexadecimal and a newline, or its bytes alone.
void putSignature(const Job& job, std::span<const std::uint8_t> encoded) {
  if (job.binarySignature()) {
    signatureOutput->putBytes(encoded);
    return;
  }
  signatureOutput->putHex(encoded);
  signatureOutput->endLine();
}

// The file of --out for a signature, created or truncated, through which signatureOutput writes while
// it is open. A file that is not written whole is removed.
class SignatureFile {
 public:
  explicit SignatureFile(const char* path)
      : path_(path), fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), out_(fd_.get()) {
    if (fd_.get() < 0) {
      problem = refused(systemMessage(errno));
      return;
    }
    signatureOutput = &out_;
  }
  SignatureFile(const SignatureFile&) = delete;
  SignatureFile& operator=(const SignatureFile&) = delete;
  ~SignatureFile() {
    signatureOutput = &standardOutput;
    if (fd_.get() >= 0 && !done_) ::unlink(path_);
  }

  // Writes the signature out; the problem names the file.
  Problem finish() {
    done_ = out_.flush() && ::fsync(fd_.get()) == 0;
    if (done_) return {};
    return refused(std::string(path_) + ": " +
                   (out_.error() ? out_.error().message() : systemMessage(errno)));
  }

  Problem problem;

 private:
  const char* path_;
  FileDescriptor fd_;
  Output out_;
  bool done_ = false;
};

// Signs v.message by BIP 340, with v.aux or, without one, 32 fresh bytes from the random source.
Problem schnorrSign(const Job& job, Values& v) {
  const auto pair = tarkel::KeyPair::fromSecretKey(*v.secret);
  if (!pair) return fromError(pair.error());
  if (!v.aux) {
    if (const std::error_code ec = tarkel::fillRandom(v.aux.emplace())) {
      return refused("no random source: " + ec.message());
    }
  }
  tarkel::SchnorrSignature sig;
  const std::span<const std::uint8_t, tarkel::SchnorrAuxSize> aux(*v.aux);
  if (const std::error_code ec = tarkel::SchnorrSign(signingContext(), sig, v.message, *pair, aux)) {
    return fromError(ec);
  }
  putSignature(job, sig.data);
  return {};
}

// Signs v.digest with v.secret: r and s, in DER with --der, or with the recovery id with --recoverable.
Problem sign(const Job& job, Values& v) {
  std::array<std::uint8_t,
             std::max(tarkel::ECDSASignatureDERMaxSize, tarkel::ECDSARecoverableSignatureCompactSize)>
      encoded{};
  std::size_t size = 0;
  if (job.has(optRecoverable)) {
    tarkel::ECDSARecoverableSignature sig;
    if (const std::error_code ec = tarkel::ECDSASignRecoverable(signingContext(), sig, v.digest, *v.secret)) {
      return fromError(ec);
    }
    size = tarkel::ECDSARecoverableSignatureSerializeCompact(encoded, sig);
  } else {
    tarkel::ECDSASignature sig;
    if (const std::error_code ec = tarkel::ECDSASign(signingContext(), sig, v.digest, *v.secret)) {
      return fromError(ec);
    }
    size = job.signatureForm() == SignatureForm::der ? tarkel::ECDSASignatureSerializeDER(encoded, sig)
                                                     : tarkel::ECDSASignatureSerializeCompact(encoded, sig);
  }
  putSignature(job, std::span(encoded).first(size));
  return {};
}

Problem derivePublic(const Job& job, Values& v) {
  if (const std::error_code ec = tarkel::ECPubkeyCreate(v.pubkey, *v.secret)) return fromError(ec);
  return putPublicKey(job, v.pubkey);
}

Problem printPublic(const Job& job, Values& v) { return putPublicKey(job, v.pubkey); }

Problem verify(const Job&, Values& v) {
  const Problem p = fromVerdict(tarkel::ECDSAVerify(*tarkel::ContextStatic, v.signature, v.digest, v.pubkey));
  if (!p) putLine("valid");
  return p;
}

Problem recover(const Job& job, Values& v) {
  if (const std::error_code ec =
          tarkel::ECDSARecover(*tarkel::ContextStatic, v.pubkey, v.recoverable, v.digest)) {
    return fromError(ec);
  }
  return putPublicKey(job, v.pubkey);
}

Problem schnorrVerify(const Job&, Values& v) {
  const Problem p = fromVerdict(tarkel::SchnorrVerify(*tarkel::ContextStatic, v.schnorr, v.message, v.xOnly));
  if (!p) putLine("valid");
  return p;
}

Problem ellswiftDecode(const Job&, Values& v) {
  tarkel::XOnlyPublicKey key;
  tarkel::EllSwiftDecode(key, v.theirs);
  std::array<std::uint8_t, tarkel::XOnlyPubkeySize> x{};
  tarkel::XOnlyPubkeySerialize(x, key);
  standardOutput.putHex(x);
  standardOutput.endLine();
  return {};
}

// The longest message of a Schnorr signature: BIP 340 hashes the message twice in signing (once for the
// nonce, once for the challenge), and once in verifying after R is known, so the whole of it is held.
constexpr std::size_t maxSchnorrMessage = std::size_t{64} << 20;
constexpr const char* schnorrMessageTooLong =
    "message longer than 64 MiB, the most a Schnorr signature here takes (BIP 340 needs the whole message "
    "in memory)";

// Reads the whole of fd into message, at most maxSchnorrMessage bytes, in one allocation where the
// size is known (a regular file) and in one that grows otherwise.
Problem readWholeMessage(int fd, std::vector<std::uint8_t>& message) {
  message.clear();
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxSchnorrMessage) return refused(schnorrMessageTooLong);
    // One byte more, so that the read that sees the end needs no growth.
    message.reserve(static_cast<std::size_t>(size) + 1);
  }
  std::size_t used = 0;
  for (;;) {
    if (used == message.size()) {
      const std::size_t grown = std::max({message.size() * 2, message.capacity(), std::size_t{65536}});
      message.resize(std::min(grown, maxSchnorrMessage + 1));
    }
    const auto got = readSome(fd, std::span(message).subspan(used));
    if (!got) return refused(systemMessage(errno));
    used += *got;
    if (used > maxSchnorrMessage) return refused(schnorrMessageTooLong);
    if (used < message.size()) break;
  }
  message.resize(used);
  return {};
}

// Reads the message in the file at path ("-" or nullptr: standard input): its bytes into v.message for
// a Schnorr signature, otherwise their SHA-256 hash into v.digest.
Problem readMessage(const Job& job, const char* path, Values& v) {
  const FileDescriptor fd(openInput(path));
  if (fd.get() < 0) {
    const int error = errno;
    std::string message = openMessage(error);
    // The old form `sign SECRET DIGEST` lands here with the digest taken for a file name.
    if (error == ENOENT && (job.info->options & optDigest) != 0 && std::strlen(path) == 64 &&
        allHex(std::span(path, 64))) {
      message += " (for a digest in hexadecimal, use --digest)";
    }
    return refused(message);
  }
  if (job.rawMessage()) return readWholeMessage(fd.get(), v.message);
  // SHA-256 takes the message as it comes, in a buffer of fixed size whatever its length.
  tarkel::Sha256 hash;
  std::array<std::uint8_t, 65536> chunk;
  for (;;) {
    const auto got = readSome(fd.get(), chunk);
    if (!got) return refused(systemMessage(errno));
    hash.update(std::span(chunk).first(*got));
    if (*got < chunk.size()) break;
  }
  hash.finalize(v.digest);
  return {};
}

// Wipes a command-line argument once it has been read, so that it no longer shows in the process list.
void wipeArgument(char* argument) { wipe(argument, std::strlen(argument)); }

// Reports a problem and folds its status into the run's: refused beats invalid beats ok.
void note(int& status, const Origin& origin, const Problem& p) {
  if (!p) return;
  report(origin, p.message);
  if (p.status > status) status = p.status;
}

std::string joinedNames(std::span<const Field> fields, Command c) {
  std::string names;
  for (const Field f : fields) {
    if (!names.empty()) names += ' ';
    names += fieldName(f, c);
  }
  return names;
}

std::string argumentCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " argument given" : " arguments given");
}

int keygen(const Job& job) {
  if (!job.arguments.empty())
    return usageError(job.info->name, argumentCount(job.arguments.size()) + ", expected none");
  const auto secret = tarkel::SecretKey::generate();
  if (!secret) {
    report({}, "no random source: " + secret.error().message());
    return exitRefused;
  }

  if (job.outFile == nullptr) {
    if (::isatty(STDOUT_FILENO) == 1) std::fputs(secretKeyToTerminal, stderr);
    if (Problem p = putSecretKey(standardOutput, *secret, job.has(optHex))) {
      report({}, p.message);
      return p.status;
    }
    return exitOk;
  }
  if (Problem p = writeSecretKeyFile(job.outFile, *secret, job.has(optHex))) {
    report({0, job.outFile}, p.message);
    return p.status;
  }
  return exitOk;
}

// Checks the number of arguments against the fields that no file gives; returns a usage error's status,
// or nullopt when it is right.
std::optional<int> checkArgumentCount(const Job& job, std::span<const Field> remaining) {
  const std::size_t given = job.arguments.size();
  const std::string names = joinedNames(remaining, job.command());
  if (job.message()) {
    if (given == remaining.size() || given == remaining.size() + 1) return std::nullopt;
    return usageError(job.info->name,
                      argumentCount(given) + ", expected " + (names.empty() ? "" : names + " ") + "[FILE]");
  }
  if (given == 0 || given == remaining.size()) {
    // --out names one file, for one key.
    if (given == 0 && job.outFile != nullptr) {
      return usageError(job.info->name, "--out writes one key: give " + names + " on the command line");
    }
    return std::nullopt;
  }
  const std::string what = remaining.empty() ? "none" : names + ", or none to read them from standard input";
  return usageError(job.info->name, argumentCount(given) + ", expected " + what);
}

// The usage errors of inputs mixed up: standard input asked for twice, a file where hexadecimal is
// expected, a binary signature for each line of standard input. nullopt when there is none.
std::optional<int> checkInputs(const Job& job, std::span<const Field> remaining) {
  const std::string_view name = job.info->name;
  const std::size_t given = job.arguments.size();
  const bool lines = !job.message() && !remaining.empty() && given == 0;
  const bool messageFromInput =
      job.message() && (given == remaining.size() || isStandardInput(job.arguments.back()));
  int readers = (lines ? 1 : 0) + (messageFromInput ? 1 : 0);
  for (const char* path : {job.key, job.peer, job.signature}) {
    if (path != nullptr && isStandardInput(path)) ++readers;
  }
  if (readers > 1) {
    return usageError(name, std::string("standard input gives one input only, and here it would give ") +
                                (lines ? "the lines" : "the message") + " and a file of '-'");
  }
  if (lines && job.binarySignature() && job.signs()) {
    return usageError(name, "--format der and raw write one signature: give the inputs as arguments");
  }
  // A file given where hexadecimal is expected (a signature left out, say).
  for (std::size_t i = 0; i < remaining.size() && i < given; ++i) {
    const std::string_view text(job.arguments[i]);
    struct stat info {};
    if (allHex(text) || (text != "-" && ::stat(job.arguments[i], &info) != 0)) continue;
    std::string message(1, '\'');
    message.append(text).append("' is a file, where ").append(fieldName(remaining[i], job.command()));
    message.append(" is expected in hexadecimal");
    if (job.message()) message.append(" (the message's FILE comes last)");
    return usageError(name, message);
  }
  return std::nullopt;
}

// Splits text into its fields, separated by blanks: the first texts.size() of them into texts. Returns
// how many there are.
std::size_t splitFields(std::span<const char> text, std::span<std::span<const char>> texts) {
  std::size_t count = 0;
  std::span<const char> rest = trimmed(text);
  while (!rest.empty()) {
    std::size_t size = 0;
    while (size < rest.size() && !isBlank(rest[size])) ++size;
    if (count < texts.size()) texts[count] = rest.first(size);
    ++count;
    rest = trimmed(rest.subspan(size));
  }
  return count;
}

int runInputs(const Job& job) {
  // The fields that files give, and those left to the arguments or to standard input.
  const std::vector<Field> fields = fieldsOf(job);
  std::vector<Field> remaining;
  for (const Field f : fields) {
    if (fileFor(job, f) == nullptr) remaining.push_back(f);
  }
  if (const auto usage = checkArgumentCount(job, remaining)) return *usage;
  if (const auto usage = checkInputs(job, remaining)) return *usage;

  // A signature goes to the file of --out, written whole or removed.
  std::optional<SignatureFile> signatureFile;
  if (job.outFile != nullptr && job.signs()) {
    signatureFile.emplace(job.outFile);
    if (Problem p = signatureFile->problem) {
      report({0, job.outFile}, p.message);
      return p.status;
    }
  }

  Values v;
  int status = exitOk;
  for (const Field f : fields) {
    const char* path = fileFor(job, f);
    if (path == nullptr) continue;
    if (Problem p = setFieldFromFile(f, path, job.signatureForm(), job.format, v)) {
      note(status, {0, path}, p);
      return status;
    }
  }
  // The randomness of options, read from hexadecimal and wiped from the arguments.
  for (const auto& [text, field] : {std::pair{job.aux, Field::aux}, std::pair{job.random, Field::random}}) {
    if (text == nullptr) continue;
    const std::array<std::span<const char>, 1> texts{std::span<const char>(text, std::strlen(text))};
    const std::array<Field, 1> given{field};
    const Problem p = setHexFields(given, texts, job.signatureForm(), v);
    wipeArgument(text);
    note(status, {}, p);
    if (p) return status;
  }
  if (::isatty(STDOUT_FILENO) == 1) {
    if (job.command() == Command::ecdh || job.command() == Command::ellswiftEcdh)
      std::fputs("tarkel: warning: writing a shared secret to the terminal\n", stderr);
    if (job.writesSecretKey() && job.outFile == nullptr) std::fputs(secretKeyToTerminal, stderr);
  }

  const std::size_t given = job.arguments.size();
  if (job.message()) {
    std::vector<std::span<const char>> texts;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      texts.emplace_back(job.arguments[i], std::strlen(job.arguments[i]));
    }
    Problem p = setHexFields(remaining, texts, job.signatureForm(), v);
    for (std::size_t i = 0; i < remaining.size(); ++i) wipeArgument(job.arguments[i]);
    const char* file = given > remaining.size() ? job.arguments.back() : nullptr;
    if (!p) {
      p = readMessage(job, file, v);
      if (p) {
        note(status, {0, file == nullptr ? "standard input" : file}, p);
        return status;
      }
    }
    if (!p) p = job.info->act(job, v);
    if (!p && signatureFile) p = signatureFile->finish();
    note(status, {}, p);
    return status;
  }

  if (remaining.empty() || given != 0) {
    std::vector<std::span<const char>> texts;
    for (char* a : job.arguments) texts.emplace_back(a, std::strlen(a));
    Problem p = setHexFields(remaining, texts, job.signatureForm(), v);
    for (char* a : job.arguments) wipeArgument(a);
    if (!p) p = job.info->act(job, v);
    if (!p && signatureFile) p = signatureFile->finish();
    note(status, {}, p);
    return status;
  }

  // One input per line of standard input, its fields separated by blanks.
  const auto reads = [&](Field f) { return std::ranges::find(remaining, f) != remaining.end(); };
  if (standardInputClosed) {
    report({}, "standard input is closed");
    return exitRefused;
  }
  const bool secretFromInput = reads(Field::secret) || (job.writesSecretKey() && reads(Field::tweak));
  const std::string expected = joinedNames(remaining, job.command());
  std::optional<EchoOff> quiet;
  if (secretFromInput) quiet.emplace();
  LineReader reader;
  std::size_t number = 0;
  while (const auto line = reader.next()) {
    ++number;
    if (line->tooLong) {
      note(status, {number}, refused("input too long"));
      continue;
    }
    std::array<std::span<const char>, 3> texts;
    const std::size_t count = splitFields(line->text, texts);
    Problem p;
    if (count == 0) {
      p = refused("blank line, expected " + expected);
    } else if (count != remaining.size()) {
      p = refused("expected " + expected);
    } else {
      p = setHexFields(remaining, std::span(texts).first(count), job.signatureForm(), v);
      if (!p) p = job.info->act(job, v);
    }
    if (secretFromInput) v.wipeSecret();
    note(status, {number}, p);
  }
  if (reader.error()) {
    report({}, "cannot read standard input: " + reader.error().message());
    status = exitRefused;
  }
  return status;
}

// Verifies the Schnorr signatures of a file of lines, PUBKEY SIGNATURE [MESSAGE] each, at once, after
// every line has been read and checked.
int schnorrVerifyBatch(const Job& job) {
  if (job.arguments.size() > 1) {
    return usageError(job.info->name, argumentCount(job.arguments.size()) + ", expected [FILE]");
  }
  const char* path = job.arguments.empty() ? nullptr : job.arguments.front();
  const char* name = isStandardInput(path) ? "standard input" : path;
  const FileDescriptor fd(openInput(path));
  if (fd.get() < 0) {
    report({0, name}, openMessage(errno));
    return exitRefused;
  }

  const std::vector<Field> fields = fieldsOf(job);
  // The messages lie end to end in one buffer, cut into spans once it no longer grows.
  std::vector<tarkel::SchnorrBatchItem> items;
  std::vector<std::size_t> lineOf, messageEnd;
  std::vector<std::uint8_t> messages;
  Values v;
  int status = exitOk;
  LineReader reader(fd.get());
  std::size_t number = 0;
  while (const auto line = reader.next()) {
    ++number;
    if (line->tooLong) {
      note(status, {number}, refused("input too long"));
      continue;
    }
    const std::span<const char> text = trimmed(line->text);
    if (text.empty() || text.front() == '#') continue;
    std::array<std::span<const char>, 3> texts;
    const std::size_t count = splitFields(text, texts);
    if (count < 2 || count > texts.size()) {
      note(status, {number}, refused("expected PUBKEY SIGNATURE [MESSAGE]"));
      continue;
    }
    v.message.clear();
    if (Problem p = setHexFields(std::span(fields).first(count), std::span(texts).first(count),
                                 job.signatureForm(), v)) {
      note(status, {number}, p);
      continue;
    }
    items.push_back({v.schnorr, {}, v.xOnly});
    messages.insert(messages.end(), v.message.begin(), v.message.end());
    messageEnd.push_back(messages.size());
    lineOf.push_back(number);
  }
  if (reader.error()) {
    report({0, name}, reader.error().message());
    return exitRefused;
  }
  if (status != exitOk) return status;

  std::size_t begin = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].message = std::span<const std::uint8_t>(messages).subspan(begin, messageEnd[i] - begin);
    begin = messageEnd[i];
  }
  std::size_t firstInvalid = 0;
  const Problem p = fromVerdict(tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, items, firstInvalid));
  if (!p) putLine("valid");
  note(status, firstInvalid < items.size() ? Origin{lineOf[firstInvalid]} : Origin{}, p);
  return status;
}

// The MuSig2 aggregate of the public keys in texts (hexadecimal, 33 bytes each), printed as an x-only
// key.
Problem musigAggregate(const Job& job, std::span<const std::span<const char>> texts) {
  std::vector<tarkel::MusigPublicKey> keys(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::span<const char> text = trimmed(texts[i]);
    const std::string place = "key " + std::to_string(i + 1) + ": ";
    if (text.size() != 2 * tarkel::MusigPublicKeySize) {
      if (!allHex(text)) return refused(place + "input is not hexadecimal");
      return refused(place + "must be 33 bytes, a compressed public key");
    }
    if (const Decoded d = decodeHex(text, keys[i]); d.error != nullptr) return refused(place + d.error);
  }
  if (job.has(optSort)) tarkel::MusigKeySort(keys);
  tarkel::MusigKeyAggCache cache;
  if (const tarkel::MusigError fault = tarkel::MusigKeyAgg(cache, keys)) {
    const std::size_t signer = fault.signer();
    return refused(
        (signer == tarkel::MusigError::noSigner ? "" : "key " + std::to_string(signer + 1) + ": ") +
        fault.error().message());
  }
  tarkel::XOnlyPublicKey aggregate;
  if (const std::error_code ec = tarkel::MusigAggregateXOnly(aggregate, cache)) return fromError(ec);
  std::array<std::uint8_t, tarkel::XOnlyPubkeySize> x{};
  tarkel::XOnlyPubkeySerialize(x, aggregate);
  standardOutput.putHex(x);
  standardOutput.endLine();
  return {};
}

// MuSig2 key aggregation of the keys of the arguments, or of each line of standard input.
int musigKeyAgg(const Job& job) {
  int status = exitOk;
  if (!job.arguments.empty()) {
    std::vector<std::span<const char>> texts;
    for (const char* a : job.arguments) texts.emplace_back(a, std::strlen(a));
    note(status, {}, musigAggregate(job, texts));
    return status;
  }
  if (standardInputClosed) {
    report({}, "standard input is closed");
    return exitRefused;
  }
  LineReader reader;
  std::size_t number = 0;
  while (const auto line = reader.next()) {
    ++number;
    if (line->tooLong) {
      note(status, {number}, refused("input too long"));
      continue;
    }
    std::vector<std::span<const char>> texts(splitFields(line->text, {}));
    splitFields(line->text, texts);
    note(status, {number},
         texts.empty() ? refused("blank line, expected PUBKEY...") : musigAggregate(job, texts));
  }
  if (reader.error()) {
    report({}, "cannot read standard input: " + reader.error().message());
    status = exitRefused;
  }
  return status;
}

}  // namespace tarkel::cli
