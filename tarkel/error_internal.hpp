// SPDX-License-Identifier: MIT
#pragma once
// The internal side of the library's failures: the codes that only the internal layers return, the
// one table of every code's message and condition, and the thrower of FatalError.

#include <array>
#include <cstddef>
#include <string_view>
#include <system_error>

#include <tarkel/error.hpp>

namespace tarkel {

// Failures of the internal layers that no public function passes on; in the tarkel category, with
// values apart from Errc's.
enum class InternalErrc {
  // Numbering starts at 1 because a std::error_code whose value is 0 tests as no error.
  // FieldElement::setB32 returns this code when its span is not 32 bytes long, and it does so
  // before touching the element. FieldElement::getB32 meets the same mismatch differently: it
  // throws a FatalError with the same text. An enumerator added here also needs a row in
  // errorTable, at the index one below its value.
  fieldBytesLength = 1,
};

// std::error_code's converting constructor calls make_error_code unqualified and finds this
// overload by argument-dependent lookup, so it has to stay in the namespace of InternalErrc.
// Together with the is_error_code_enum specialization at the end of the header, it is what lets
// setB32 write "return InternalErrc::fieldBytesLength;" from a function whose result is
// std::error_code.
[[nodiscard]] std::error_code make_error_code(InternalErrc e) noexcept;

// Throws FatalError(message). Kept out of line so the checks in hot inline code stay small.
[[noreturn]] void raiseFatal(const char* message);

// One code of the tarkel category: its value, the text message() gives and the condition
// default_error_condition() gives.
struct ErrorEntry {
  // Picked by overload resolution on the enum type, so a table row never spells out isPublic and
  // cannot contradict its own code. It is not explicit, because the braced rows handed to
  // std::to_array are copy-initialized and would not compile otherwise. It is constexpr so that
  // the whole table is a compile-time constant. The cast is needed because a scoped enum does not
  // convert to int by itself: Errc::emptyInput, for example, is stored as 2.
  constexpr ErrorEntry(Errc e, std::string_view text, std::errc portable) noexcept
      : value(static_cast<int>(e)), isPublic(true), message(text), condition(portable) {}
  // The counterpart for internal codes, differing from the constructor above only in isPublic. The
  // first row of errorTable goes through here and gets value 1 with isPublic false; the rows after
  // it name an Errc and get true. Since both constructors take all three arguments and there is no
  // default constructor, a row that leaves out its text or its condition does not compile.
  constexpr ErrorEntry(InternalErrc e, std::string_view text, std::errc portable) noexcept
      : value(static_cast<int>(e)), isPublic(false), message(text), condition(portable) {}

  // Held as int, the type in which std::error_code stores a value and hands it to its category.
  // findError selects a row by position and does not read this field, so the two agree only while
  // value equals the row's index plus one: emptyInput has value 2 and sits at index 1,
  // invalidPrivateKey has value 9 and sits at index 8.
  int value;
  // Needed because value alone does not tell which enum a row came from: both constructors reduce
  // their enumerator to a plain int.
  bool isPublic;  // an Errc, not an InternalErrc
  // A view that owns nothing, so the characters must outlive the table. The rows satisfy this with
  // string literals, which last for the whole program; a row built from a temporary string would
  // leave the view dangling.
  std::string_view message;
  // The portable std::errc that callers can compare against without knowing this library's codes.
  // The invalidPrivateKey row alone carries argument_out_of_domain, which sets a 32-byte secret
  // with an unusable value apart from one of the wrong length; the remaining rows carry
  // invalid_argument.
  std::errc condition;
};

// Every code of the category, in the order of their values, which run from 1 without a gap; error.cpp
// checks at compile time that each enumerator has its row.
inline constexpr auto errorTable = std::to_array<ErrorEntry>({
    {InternalErrc::fieldBytesLength, "field element byte array must be 32 bytes",
     std::errc::invalid_argument},
    {Errc::emptyInput, "input cannot be empty", std::errc::invalid_argument},
    {Errc::invalidCompressedPrefix, "invalid compressed public key prefix", std::errc::invalid_argument},
    {Errc::invalidPublicKey, "invalid public key", std::errc::invalid_argument},
    {Errc::invalidUncompressedPrefix, "invalid uncompressed public key prefix", std::errc::invalid_argument},
    {Errc::invalidPublicKeyLength, "invalid public key length", std::errc::invalid_argument},
    {Errc::notOnCurve, "public key not on curve", std::errc::invalid_argument},
    {Errc::privateKeyLength, "private key must be 32 bytes", std::errc::invalid_argument},
    {Errc::invalidPrivateKey, "invalid private key", std::errc::argument_out_of_domain},
    {Errc::nullContext, "context cannot be nil", std::errc::invalid_argument},
    {Errc::seedLength, "seed must be 32 bytes", std::errc::invalid_argument},
    {Errc::invalidSignature, "invalid signature", std::errc::invalid_argument},
    {Errc::signatureCompactLength, "compact signature must be 64 bytes", std::errc::invalid_argument},
    {Errc::derTruncated, "invalid signature encoding: truncated", std::errc::invalid_argument},
    {Errc::derNotSequence, "invalid signature encoding: not a sequence", std::errc::invalid_argument},
    {Errc::derNotInteger, "invalid signature encoding: not an integer", std::errc::invalid_argument},
    {Errc::derLength, "invalid signature encoding: length not in minimal form", std::errc::invalid_argument},
    {Errc::derEmptyInteger, "invalid signature encoding: empty integer", std::errc::invalid_argument},
    {Errc::derNegativeInteger, "invalid signature encoding: negative integer", std::errc::invalid_argument},
    {Errc::derLeadingZero, "invalid signature encoding: superfluous leading zero",
     std::errc::invalid_argument},
    {Errc::derIntegerTooLarge, "invalid signature encoding: integer larger than 32 bytes",
     std::errc::invalid_argument},
    {Errc::derTrailingBytes, "invalid signature encoding: trailing bytes", std::errc::invalid_argument},
    {Errc::digestLength, "digest must be 32 bytes", std::errc::invalid_argument},
    {Errc::contextCannotVerify, "context cannot verify", std::errc::invalid_argument},
    {Errc::pubkeyInfinity, "public key at infinity", std::errc::invalid_argument},
    {Errc::outputLength, "output must be 32 bytes", std::errc::invalid_argument},
    {Errc::contextCannotSign, "context cannot sign", std::errc::invalid_argument},
    {Errc::extraEntropyLength, "extra entropy must be 32 bytes", std::errc::invalid_argument},
    {Errc::keyFileNotDerOrPem, "invalid key file: neither DER nor PEM", std::errc::invalid_argument},
    {Errc::keyFileTruncated, "invalid key file: truncated", std::errc::invalid_argument},
    {Errc::keyFileUnexpectedTag, "invalid key file: unexpected tag", std::errc::invalid_argument},
    {Errc::keyFileLength, "invalid key file: length not in minimal form", std::errc::invalid_argument},
    {Errc::keyFileTrailingBytes, "invalid key file: trailing bytes", std::errc::invalid_argument},
    {Errc::keyFileVersion, "invalid key file: unsupported version", std::errc::invalid_argument},
    {Errc::keyFileAlgorithm, "invalid key file: not an elliptic-curve key", std::errc::invalid_argument},
    {Errc::keyFileCurve, "invalid key file: parameters do not name the curve", std::errc::invalid_argument},
    {Errc::keyFilePrivateKeyLength, "invalid key file: private key not 32 bytes",
     std::errc::invalid_argument},
    {Errc::keyFileBitString, "invalid key file: malformed bit string", std::errc::invalid_argument},
    {Errc::keyFileKeyMismatch, "invalid key file: public key does not match the private key",
     std::errc::invalid_argument},
    {Errc::keyFileTooLong, "invalid key file: too long", std::errc::invalid_argument},
    {Errc::pemFraming, "invalid PEM: malformed BEGIN or END line", std::errc::invalid_argument},
    {Errc::pemLabel, "invalid PEM: unexpected label", std::errc::invalid_argument},
    {Errc::pemEncrypted, "invalid PEM: encrypted keys are not supported", std::errc::invalid_argument},
    {Errc::pemBase64, "invalid PEM: bad base64", std::errc::invalid_argument},
    {Errc::keyFileOutputLength, "output too short for the key file", std::errc::invalid_argument},
    {Errc::serializationFlags, "flags must be ECCompressed or ECUncompressed", std::errc::invalid_argument},
    {Errc::tweakOutOfRange, "tweak must be below the group order", std::errc::invalid_argument},
    {Errc::tweakedSecretKeyZero, "tweak gives a secret key of zero", std::errc::invalid_argument},
    {Errc::resultInfinity, "result is the point at infinity", std::errc::invalid_argument},
    {Errc::combineEmpty, "no public keys to combine", std::errc::invalid_argument},
    {Errc::recoverableSignatureLength, "recoverable signature must be 65 bytes", std::errc::invalid_argument},
    {Errc::recoveryIdRange, "recovery id must be 0 to 3", std::errc::invalid_argument},
    {Errc::recoveryXRange, "cannot recover: r + n is not below p", std::errc::invalid_argument},
    {Errc::recoveryNotOnCurve, "cannot recover: no curve point has this x", std::errc::invalid_argument},
    {Errc::xOnlyKeyLength, "x-only public key must be 32 bytes", std::errc::invalid_argument},
    {Errc::xOnlyKeyOutOfRange, "x-only public key is not below p", std::errc::invalid_argument},
    {Errc::xOnlyKeyNotOnCurve, "no curve point has the x of the x-only public key",
     std::errc::invalid_argument},
    {Errc::tweakedKeyMismatch, "tweaked key does not match the key and tweak", std::errc::invalid_argument},
    {Errc::tweakedKeyParity, "tweaked key parity does not match", std::errc::invalid_argument},
    {Errc::schnorrSignatureLength, "Schnorr signature must be 64 bytes", std::errc::invalid_argument},
    {Errc::schnorrNonceZero, "Schnorr nonce is zero", std::errc::invalid_argument},
    {Errc::schnorrSignCheck, "Schnorr signature failed its check before release",
     std::errc::invalid_argument},
    {Errc::schnorrRNotBelowP, "Schnorr signature: r is not below p", std::errc::invalid_argument},
    {Errc::schnorrSNotBelowN, "Schnorr signature: s is not below n", std::errc::invalid_argument},
    {Errc::schnorrRInfinity, "Schnorr signature: R is the point at infinity", std::errc::invalid_argument},
    {Errc::schnorrRMismatch, "Schnorr signature: the x of R is not r", std::errc::invalid_argument},
    {Errc::schnorrROddY, "Schnorr signature: R has an odd y", std::errc::invalid_argument},
    {Errc::schnorrRNotOnCurve, "Schnorr signature: no curve point has the x r", std::errc::invalid_argument},
    {Errc::schnorrBatchInvalid, "Schnorr batch: the combined equation does not hold",
     std::errc::invalid_argument},
    {Errc::ecdhHashFailed, "ECDH hash function failed", std::errc::invalid_argument},
    {Errc::tapLeafVersionOdd, "script tree: a leaf version is odd", std::errc::invalid_argument},
    {Errc::tapTreeIncomplete, "script tree: a branch lacks a child", std::errc::invalid_argument},
    {Errc::tapTreeTooDeep, "script tree: a leaf is more than 128 levels deep", std::errc::invalid_argument},
    {Errc::signatureCheckFailed, "signature check failed", std::errc::invalid_argument},
    {Errc::resultCheckFailed, "result check failed", std::errc::invalid_argument},
    {Errc::musigNoSigners, "MuSig2: no signers", std::errc::invalid_argument},
    {Errc::musigAggregateKeyInfinity, "MuSig2: the aggregate key is the point at infinity",
     std::errc::invalid_argument},
    {Errc::musigPublicNonceInvalid, "MuSig2: public nonce names no pair of points",
     std::errc::invalid_argument},
    {Errc::musigAggregateNonceInvalid, "MuSig2: aggregate nonce names no pair of points",
     std::errc::invalid_argument},
    {Errc::musigPartialSignatureOutOfRange, "MuSig2: partial signature is not below n",
     std::errc::invalid_argument},
    {Errc::musigPartialSignatureInvalid, "MuSig2: partial signature does not verify",
     std::errc::invalid_argument},
    {Errc::musigSecretNonceInvalid, "MuSig2: secret nonce is used, wiped or out of range",
     std::errc::invalid_argument},
    {Errc::musigSecretNonceKeyMismatch, "MuSig2: secret nonce was made for another public key",
     std::errc::invalid_argument},
    {Errc::musigSignerNotAmongKeys, "MuSig2: the signer's public key is not among the aggregated keys",
     std::errc::invalid_argument},
    {Errc::musigKeysMismatch, "MuSig2: the public keys are not those of the session",
     std::errc::invalid_argument},
    {Errc::musigNonceZero, "MuSig2: nonce is zero", std::errc::invalid_argument},
    {Errc::musigSignCheck, "MuSig2: partial signature failed its check before release",
     std::errc::invalid_argument},
    {Errc::musigCacheInvalid, "MuSig2: key aggregation cache holds no valid aggregate",
     std::errc::invalid_argument},
    {Errc::keyFileParametersCurve, "invalid key file: its EC PARAMETERS name another curve",
     std::errc::invalid_argument},
    {Errc::keyFileExplicitParameters, "invalid key file: explicit curve parameters are not supported",
     std::errc::invalid_argument},
    {Errc::tweakLength, "tweak must be 32 bytes", std::errc::invalid_argument},
    {Errc::auxRandLength, "auxiliary randomness must be 32 bytes", std::errc::invalid_argument},
    {Errc::randomnessLength, "randomness must be 32 bytes", std::errc::invalid_argument},
    {Errc::hexOddLength, "hex text must have an even number of digits", std::errc::invalid_argument},
    {Errc::hexInvalidDigit, "hex text holds a character that is no hex digit", std::errc::invalid_argument},
    {Errc::hexOutputLength, "hex output has the wrong length", std::errc::invalid_argument},
    {Errc::verdictsSizeMismatch, "the verdicts are not as many as the items", std::errc::invalid_argument},
    {Errc::notVerified, "not verified", std::errc::invalid_argument},
    {Errc::nullArgument, "null pointer argument", std::errc::invalid_argument},
    {Errc::internalFailure, "internal failure at the C interface", std::errc::invalid_argument},
});

// The row of value, or nullptr for a value that is no code of the category.
[[nodiscard]] constexpr const ErrorEntry* findError(int value) noexcept {
  // The sign test comes first so that the cast to std::size_t only sees positive numbers. Zero
  // must be refused too, since it is the "no error" value and the subtraction below would wrap it
  // round to a huge index. The upper test is > and not >=, because values count from 1: a value
  // equal to errorTable.size() names the last row, and the next one up gives nullptr. Callers have
  // to check for nullptr, as a std::error_code can be built with an arbitrary int.
  if (value < 1 || static_cast<std::size_t>(value) > errorTable.size()) return nullptr;
  // Direct indexing instead of a search: value 1 gives index 0, the fieldBytesLength row, and
  // value 2 gives index 1, emptyInput. This relies on the rows standing in value order without
  // gaps; a row inserted out of place would shift the text and condition of each code after it.
  // operator[] does no bounds check of its own, so the line above is the only guard. The pointer
  // refers to the inline constexpr table, stays valid for the whole program and must not be freed.
  return &errorTable[static_cast<std::size_t>(value) - 1];
}

}  // namespace tarkel

// Switches on std::error_code's implicit constructor for InternalErrc, which then calls
// make_error_code above. It stands outside namespace tarkel because a template of std cannot be
// specialized from inside an unrelated namespace. It also has to be seen before the first
// conversion of an InternalErrc, so it belongs in the header that defines the enum: code including
// that header, as field.hpp does, gets both together. error.hpp does the same for Errc.
template <>
struct std::is_error_code_enum<tarkel::InternalErrc> : std::true_type {};
