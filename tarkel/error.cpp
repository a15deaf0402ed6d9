// SPDX-License-Identifier: MIT
#include <tarkel/error.hpp>

#include <string>

namespace tarkel {
namespace {

// Turns the library's error enumerators into standard error codes and also supplies the throw used
// for fatal errors. An Errc becomes a std::error_code holding the enumerator's number and the one
// category object below; the standard library later calls back into that object for the text and
// for comparisons with portable std::errc conditions. The category keeps no state of its own, so
// each answer depends only on the number passed in. raiseFatal stands apart from this path: it
// throws a FatalError and involves no code or category.
class TarkelCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarkel"; }

  // Casts the raw number back to Errc, undoing the cast in make_error_code. The switch has no
  // default label, so a compiler that checks enum switches can point out an enumerator added
  // without a text.
  std::string message(int value) const override {
    switch (static_cast<Errc>(value)) {
      case Errc::fieldBytesLength:
        return "field element byte array must be 32 bytes";
      case Errc::emptyInput:
        return "input cannot be empty";
      case Errc::invalidCompressedPrefix:
        return "invalid compressed public key prefix";
      case Errc::invalidPublicKey:
        return "invalid public key";
      case Errc::invalidUncompressedPrefix:
        return "invalid uncompressed public key prefix";
      case Errc::invalidPublicKeyLength:
        return "invalid public key length";
      case Errc::notOnCurve:
        return "public key not on curve";
      case Errc::privateKeyLength:
        return "private key must be 32 bytes";
      case Errc::invalidPrivateKey:
        return "invalid private key";
      case Errc::nullContext:
        return "context cannot be nil";
      case Errc::seedLength:
        return "seed must be 32 bytes";
      case Errc::invalidSignature:
        return "invalid signature";
      case Errc::signatureCompactLength:
        return "compact signature must be 64 bytes";
      case Errc::derTruncated:
        return "invalid signature encoding: truncated";
      case Errc::derNotSequence:
        return "invalid signature encoding: not a sequence";
      case Errc::derNotInteger:
        return "invalid signature encoding: not an integer";
      case Errc::derLength:
        return "invalid signature encoding: length not in minimal form";
      case Errc::derEmptyInteger:
        return "invalid signature encoding: empty integer";
      case Errc::derNegativeInteger:
        return "invalid signature encoding: negative integer";
      case Errc::derLeadingZero:
        return "invalid signature encoding: superfluous leading zero";
      case Errc::derIntegerTooLarge:
        return "invalid signature encoding: integer larger than 32 bytes";
      case Errc::derTrailingBytes:
        return "invalid signature encoding: trailing bytes";
      case Errc::digestLength:
        return "digest must be 32 bytes";
      case Errc::contextCannotVerify:
        return "context cannot verify";
      case Errc::pubkeyInfinity:
        return "public key at infinity";
      case Errc::outputLength:
        return "output must be 32 bytes";
      case Errc::contextCannotSign:
        return "context cannot sign";
      case Errc::extraEntropyLength:
        return "extra entropy must be 32 bytes";
      // Key files.
      case Errc::keyFileNotDerOrPem:
        return "invalid key file: neither DER nor PEM";
      case Errc::keyFileTruncated:
        return "invalid key file: truncated";
      case Errc::keyFileUnexpectedTag:
        return "invalid key file: unexpected tag";
      case Errc::keyFileLength:
        return "invalid key file: length not in minimal form";
      case Errc::keyFileTrailingBytes:
        return "invalid key file: trailing bytes";
      case Errc::keyFileVersion:
        return "invalid key file: unsupported version";
      case Errc::keyFileAlgorithm:
        return "invalid key file: not an elliptic-curve key";
      case Errc::keyFileCurve:
        return "invalid key file: parameters do not name the curve";
      case Errc::keyFilePrivateKeyLength:
        return "invalid key file: private key not 32 bytes";
      case Errc::keyFileBitString:
        return "invalid key file: malformed bit string";
      case Errc::keyFileKeyMismatch:
        return "invalid key file: public key does not match the private key";
      case Errc::keyFileTooLong:
        return "invalid key file: too long";
      case Errc::pemFraming:
        return "invalid PEM: malformed BEGIN or END line";
      case Errc::pemLabel:
        return "invalid PEM: unexpected label";
      case Errc::pemEncrypted:
        return "invalid PEM: encrypted keys are not supported";
      case Errc::pemBase64:
        return "invalid PEM: bad base64";
      case Errc::keyFileOutputLength:
        return "output too short for the key file";
      case Errc::serializationFlags:
        return "flags must be ECCompressed or ECUncompressed";
    }
    // Reached by a number that matches no case, since an error_code can be built from any int
    // together with this category.
    return "unknown tarkel error";
  }

  // Gives the portable condition that a code stands for, which equivalent then compares against. A
  // new enumerator needs a case here as well as in message, or it will match no std::errc value.
  std::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<Errc>(value)) {
      // The one code with a condition of its own, so callers can tell an out-of-range secret from
      // malformed input; equivalent adds its second match.
      case Errc::invalidPrivateKey:
        return std::errc::argument_out_of_domain;
      case Errc::fieldBytesLength:
      case Errc::emptyInput:
      case Errc::invalidCompressedPrefix:
      case Errc::invalidPublicKey:
      case Errc::invalidUncompressedPrefix:
      case Errc::invalidPublicKeyLength:
      case Errc::notOnCurve:
      case Errc::privateKeyLength:
      case Errc::nullContext:
      case Errc::seedLength:
      case Errc::invalidSignature:
      case Errc::signatureCompactLength:
      case Errc::derTruncated:
      case Errc::derNotSequence:
      case Errc::derNotInteger:
      case Errc::derLength:
      case Errc::derEmptyInteger:
      case Errc::derNegativeInteger:
      case Errc::derLeadingZero:
      case Errc::derIntegerTooLarge:
      case Errc::derTrailingBytes:
      case Errc::digestLength:
      case Errc::contextCannotVerify:
      case Errc::pubkeyInfinity:
      case Errc::outputLength:
      case Errc::contextCannotSign:
      case Errc::extraEntropyLength:
      case Errc::keyFileNotDerOrPem:
      case Errc::keyFileTruncated:
      case Errc::keyFileUnexpectedTag:
      case Errc::keyFileLength:
      case Errc::keyFileTrailingBytes:
      case Errc::keyFileVersion:
      case Errc::keyFileAlgorithm:
      case Errc::keyFileCurve:
      case Errc::keyFilePrivateKeyLength:
      case Errc::keyFileBitString:
      case Errc::keyFileKeyMismatch:
      case Errc::keyFileTooLong:
      case Errc::pemFraming:
      case Errc::pemLabel:
      case Errc::pemEncrypted:
      case Errc::pemBase64:
      case Errc::keyFileOutputLength:
      case Errc::serializationFlags:
        return std::errc::invalid_argument;
    }
    // An unlisted number stays a condition of this category, equal only to a condition with the
    // same number and category.
    return {value, *this};
  }

  // The out-of-range secret also counts as an invalid argument, like every other tarkel code.
  bool equivalent(int value, const std::error_condition& condition) const noexcept override {
    // With invalidPrivateKey, comparing against std::errc::invalid_argument succeeds here, while
    // comparing against argument_out_of_domain falls through to the mapping below and succeeds
    // there. Without this test the first comparison would be false.
    if (condition == std::errc::invalid_argument && static_cast<Errc>(value) == Errc::invalidPrivateKey)
      return true;
    return default_error_condition(value) == condition;
  }
};

// Standard categories compare by address, so every code must refer to this single object.
// constinit demands initialization at compile time, which lets static initializers elsewhere
// create codes before this file's dynamic initialization would have run.
constinit const TarkelCategory category;

}  // namespace

const std::error_category& errorCategory() noexcept { return category; }

// Has the name and signature that std::error_code's converting constructor looks up through the
// enum's namespace, so it must stay in the same namespace as Errc.
std::error_code make_error_code(Errc e) noexcept { return {static_cast<int>(e), category}; }

// Never returns normally, and callers depend on that: ecmultMultiPippengerVar calls it when
// capacity is 0, and carrying on would make sumOfPieces divide by zero. Called where the exception
// would leave a noexcept function, it ends the program through std::terminate.
void raiseFatal(const char* message) { throw FatalError(message); }

}  // namespace tarkel
