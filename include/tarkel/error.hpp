// SPDX-License-Identifier: MIT
#pragma once
// The library's two kinds of failure: a returned std::error_code for bad outside input, and a thrown
// FatalError for a broken internal precondition.

#include <stdexcept>
#include <system_error>

#include <tarkel/export.hpp>

namespace tarkel {

// The failures that tarkel's functions return, each with a fixed message().
enum class Errc {
  emptyInput = 2,  // 1 is a code of the internal layers, which no public function returns
  invalidCompressedPrefix,
  invalidPublicKey,
  invalidUncompressedPrefix,
  invalidPublicKeyLength,
  notOnCurve,
  privateKeyLength,
  invalidPrivateKey,
  nullContext,
  seedLength,
  invalidSignature,
  signatureCompactLength,
  derTruncated,
  derNotSequence,
  derNotInteger,
  derLength,
  derEmptyInteger,
  derNegativeInteger,
  derLeadingZero,
  derIntegerTooLarge,
  derTrailingBytes,
  digestLength,
  contextCannotVerify,
  pubkeyInfinity,
  outputLength,
  contextCannotSign,
  extraEntropyLength,
  keyFileNotDerOrPem,
  keyFileTruncated,
  keyFileUnexpectedTag,
  keyFileLength,
  keyFileTrailingBytes,
  keyFileVersion,
  keyFileAlgorithm,
  keyFileCurve,
  keyFilePrivateKeyLength,
  keyFileBitString,
  keyFileKeyMismatch,
  keyFileTooLong,
  pemFraming,
  pemLabel,
  pemEncrypted,
  pemBase64,
  keyFileOutputLength,
  serializationFlags,
  tweakOutOfRange,
  tweakedSecretKeyZero,
  resultInfinity,
  combineEmpty,
  recoverableSignatureLength,
  recoveryIdRange,
  recoveryXRange,
  recoveryNotOnCurve,
  xOnlyKeyLength,
  xOnlyKeyOutOfRange,
  xOnlyKeyNotOnCurve,
  tweakedKeyMismatch,
  tweakedKeyParity,
  schnorrSignatureLength,
  schnorrNonceZero,
  schnorrSignCheck,
  schnorrRNotBelowP,
  schnorrSNotBelowN,
  schnorrRInfinity,
  schnorrRMismatch,
  schnorrROddY,
  schnorrRNotOnCurve,
  schnorrBatchInvalid,
  ecdhHashFailed,
  tapLeafVersionOdd,
  tapTreeIncomplete,
  tapTreeTooDeep,
  signatureCheckFailed,  // a signature that failed its check before release: a fault, not the input
  resultCheckFailed,     // a key or shared point that failed its check before release: likewise
  // MuSig2 (BIP 327)
  musigNoSigners,
  musigAggregateKeyInfinity,
  musigPublicNonceInvalid,
  musigAggregateNonceInvalid,
  musigPartialSignatureOutOfRange,
  musigPartialSignatureInvalid,
  musigSecretNonceInvalid,
  musigSecretNonceKeyMismatch,
  musigSignerNotAmongKeys,
  musigKeysMismatch,
  musigNonceZero,
  musigSignCheck,
  musigCacheInvalid,
  keyFileParametersCurve,
  keyFileExplicitParameters,
  // The checked forms of fixed-length inputs, and hex
  tweakLength,
  auxRandLength,
  randomnessLength,
  hexOddLength,
  hexInvalidDigit,
  hexOutputLength,
  // Many verifications at once
  verdictsSizeMismatch,
  notVerified,
  // The C interface (<tarkel.h>)
  nullArgument,     // a pointer that must name an object was null
  internalFailure,  // an exception or allocation failure stopped at the C interface
};

// The tarkel error category (name "tarkel"). Every code is bad caller input (internalFailure, which the C
// interface alone returns, is reported as one), so each one compares equal to
// std::errc::invalid_argument; default_error_condition gives the closest portable condition:
//   invalidPrivateKey (secret zero or not below n)      -> std::errc::argument_out_of_domain
//   every other code (lengths, prefixes, encodings that
//   name no point, a null context, signatures that do
//   not parse or verify, a context that cannot verify)  -> std::errc::invalid_argument
[[nodiscard]] TARKEL_EXPORT const std::error_category& errorCategory() noexcept;

// Returns e as a std::error_code of the tarkel category. Found by argument-dependent lookup, it lets an
// Errc convert to std::error_code and compare with one (ec == Errc::invalidSignature).
[[nodiscard]] TARKEL_EXPORT std::error_code make_error_code(Errc e) noexcept;

// A broken internal precondition. what() is the fixed message of the condition. Exported so that its
// type information is one across a shared library boundary and a catch outside the library matches.
class TARKEL_EXPORT FatalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace tarkel

template <>
struct std::is_error_code_enum<tarkel::Errc> : std::true_type {};
