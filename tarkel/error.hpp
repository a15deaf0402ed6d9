// SPDX-License-Identifier: MIT
#pragma once
// The library's two kinds of failure: a returned std::error_code for bad outside input, and a thrown
// FatalError for a broken internal precondition.

#include <stdexcept>
#include <system_error>

#include <tarkel/export.hpp>

namespace tarkel {

// Failures that tarkel itself returns; message() of each is the text in the comment.
enum class Errc {
  fieldBytesLength = 1,       // "field element byte array must be 32 bytes"
  emptyInput,                 // "input cannot be empty"
  invalidCompressedPrefix,    // "invalid compressed public key prefix"
  invalidPublicKey,           // "invalid public key"
  invalidUncompressedPrefix,  // "invalid uncompressed public key prefix"
  invalidPublicKeyLength,     // "invalid public key length"
  notOnCurve,                 // "public key not on curve"
  privateKeyLength,           // "private key must be 32 bytes"
  invalidPrivateKey,          // "invalid private key"
  nullContext,                // "context cannot be nil"
  seedLength,                 // "seed must be 32 bytes"
  invalidSignature,           // "invalid signature"
  signatureCompactLength,     // "compact signature must be 64 bytes"
  derTruncated,               // "invalid signature encoding: truncated"
  derNotSequence,             // "invalid signature encoding: not a sequence"
  derNotInteger,              // "invalid signature encoding: not an integer"
  derLength,                  // "invalid signature encoding: length not in minimal form"
  derEmptyInteger,            // "invalid signature encoding: empty integer"
  derNegativeInteger,         // "invalid signature encoding: negative integer"
  derLeadingZero,             // "invalid signature encoding: superfluous leading zero"
  derIntegerTooLarge,         // "invalid signature encoding: integer larger than 32 bytes"
  derTrailingBytes,           // "invalid signature encoding: trailing bytes"
  digestLength,               // "digest must be 32 bytes"
  contextCannotVerify,        // "context cannot verify"
  pubkeyInfinity,             // "public key at infinity"
  outputLength,               // "output must be 32 bytes"
  contextCannotSign,          // "context cannot sign"
  extraEntropyLength,         // "extra entropy must be 32 bytes"
  // Key files.
  keyFileNotDerOrPem,       // "invalid key file: neither DER nor PEM"
  keyFileTruncated,         // "invalid key file: truncated"
  keyFileUnexpectedTag,     // "invalid key file: unexpected tag"
  keyFileLength,            // "invalid key file: length not in minimal form"
  keyFileTrailingBytes,     // "invalid key file: trailing bytes"
  keyFileVersion,           // "invalid key file: unsupported version"
  keyFileAlgorithm,         // "invalid key file: not an elliptic-curve key"
  keyFileCurve,             // "invalid key file: parameters do not name the curve"
  keyFilePrivateKeyLength,  // "invalid key file: private key not 32 bytes"
  keyFileBitString,         // "invalid key file: malformed bit string"
  keyFileKeyMismatch,       // "invalid key file: public key does not match the private key"
  keyFileTooLong,           // "invalid key file: too long"
  pemFraming,               // "invalid PEM: malformed BEGIN or END line"
  pemLabel,                 // "invalid PEM: unexpected label"
  pemEncrypted,             // "invalid PEM: encrypted keys are not supported"
  pemBase64,                // "invalid PEM: bad base64"
  keyFileOutputLength,      // "output too short for the key file"
  serializationFlags,       // "flags must be ECCompressed or ECUncompressed"
};

// The tarkel error category (name "tarkel"). Every code is bad caller input, so each one compares equal
// to std::errc::invalid_argument; default_error_condition gives the closest portable condition:
//   invalidPrivateKey (secret zero or not below n)      -> std::errc::argument_out_of_domain
//   every other code (lengths, prefixes, encodings that
//   name no point, a null context, signatures that do
//   not parse or verify, a context that cannot verify)  -> std::errc::invalid_argument
[[nodiscard]] TARKEL_EXPORT const std::error_category& errorCategory() noexcept;

[[nodiscard]] TARKEL_EXPORT std::error_code make_error_code(Errc e) noexcept;

// A broken internal precondition. what() is the fixed message of the condition. Exported so that its
// type information is one across a shared library boundary and a catch outside the library matches.
class TARKEL_EXPORT FatalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws FatalError(message). Kept out of line so the checks in hot inline code stay small; exported
// because that inline code ends up in the caller's binary.
[[noreturn]] TARKEL_EXPORT void raiseFatal(const char* message);

}  // namespace tarkel

template <>
struct std::is_error_code_enum<tarkel::Errc> : std::true_type {};
