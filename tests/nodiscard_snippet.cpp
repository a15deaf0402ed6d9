// SPDX-License-Identifier: MIT
// Ignores, one per line, every result that the public interface marks [[nodiscard]], and the internal
// generator context's. The check that compiles this file expects a warning on each line marked
// "discarded" and no error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <tarkel/ecmult_gen.hpp>
#include <tarkel/tarkel.hpp>

// Both functions consist of calls and operator expressions written as bare statements, so a
// nodiscard result is dropped where the line says so. What matters is which overload a statement
// selects, not the values involved, so one object or span often fills several roles in a call. The
// parameters supply ready objects, which keeps construction out of the statements under test. This
// function covers the calls that write through an argument, with accessors, operators and
// factories; the second covers those that return their output. A line that selected a different
// overload after a signature change would leave the intended one unchecked.
void discardResults(tarkel::PublicKey& key, std::span<std::uint8_t> out, std::span<const std::uint8_t> in,
                    tarkel::Context* ctx, tarkel::ECDSASignature& sig, const tarkel::SecretKey& seckey,
                    const tarkel::MessageDigest& digest, tarkel::SharedSecret& shared,
                    std::span<const std::uint8_t, 32> extra, const tarkel::Verdict& verdict,
                    const tarkel::Result<tarkel::SecretKey>& made, tarkel::ECDSARecoverableSignature& rsig,
                    tarkel::KeyPair& pair, tarkel::XOnlyPublicKey& xkey, tarkel::SchnorrSignature& ssig,
                    std::span<const tarkel::SchnorrBatchItem> items) {
  tarkel::ECPubkeyParse(key, in);                             // discarded
  tarkel::ECPubkeySerialize(out, key, tarkel::ECCompressed);  // discarded
  tarkel::ECPubkeyCmp(key, key);                              // discarded
  // Takes the secret key as raw bytes; the call with a SecretKey further down selects another
  // overload, and a nodiscard attribute on one overload does not extend to another.
  tarkel::ECPubkeyCreate(key, in);                            // discarded
  key == key;                                                 // discarded
  // An == expression is never rewritten in terms of <=>, so this line and the one before it
  // resolve to different operators and both are needed.
  key <=> key;                                                // discarded
  tarkel::ContextCreate(tarkel::ContextSign);                 // discarded
  // A plain integer stands where the previous line passes ContextSign, so creation is covered for
  // both kinds of argument.
  tarkel::ContextCreate(1);                                   // discarded
  tarkel::ContextSign | tarkel::ContextVerify;                // discarded
  // A pointer does not convert to a reference, so the pointer and dereferenced forms are written
  // as separate statements here and for canSign and canVerify. std::nullopt fills the optional
  // argument without any bytes having to be prepared.
  tarkel::ContextRandomize(ctx, std::nullopt);                // discarded
  tarkel::ContextRandomize(*ctx, std::nullopt);               // discarded
  tarkel::canSign(ctx);                                       // discarded
  tarkel::canSign(*ctx);                                      // discarded
  tarkel::canVerify(ctx);                                     // discarded
  tarkel::canVerify(*ctx);                                    // discarded
  tarkel::fillRandom(out);                                    // discarded
  tarkel::NewEcmultGenContext();                              // discarded
  tarkel::errorCategory();                                    // discarded
  // Conversion of an enum to std::error_code normally finds this function through
  // argument-dependent lookup. Naming it directly puts its own return value in the discarded
  // position.
  tarkel::make_error_code(tarkel::Errc::emptyInput);          // discarded
  tarkel::ECSeckeyVerify(in);                                 // discarded
  tarkel::ECPubkeyCreate(key, seckey);                        // discarded
  tarkel::SecretKey::generate();                              // discarded
  tarkel::SecretKey::fromBytes(in);                           // discarded
  seckey.bytes();                                             // discarded
  seckey == seckey;                                           // discarded
  tarkel::MessageDigest::fromBytes(in);                       // discarded
  digest.bytes();                                             // discarded
  digest == digest;                                           // discarded
  // The verdict arrives as a parameter, so the accessors are tested apart from functions such as
  // ECDSAVerify that return one.
  verdict.valid();                                            // discarded
  verdict.error();                                            // discarded
  // The object is a const lvalue, so this call and the dereference after it must resolve to
  // members callable on a const Result.
  made.error();                                               // discarded
  *made;                                                      // discarded
  tarkel::ctEqual(in, in);                                    // discarded
  tarkel::ECDSASignatureParseCompact(sig, in);                // discarded
  tarkel::ECDSASignatureParseDER(sig, in);                    // discarded
  tarkel::ECDSASignatureSerializeCompact(out, sig);           // discarded
  tarkel::ECDSASignatureSerializeDER(out, sig);               // discarded
  tarkel::ECDSAVerify(*ctx, sig, digest, key);                // discarded
  tarkel::ECDSASign(*ctx, sig, digest, seckey);               // discarded
  // The optional last argument is a span of fixed extent 32. A dynamic-extent span such as in does
  // not convert to that implicitly, which is why extra is a parameter of its own.
  tarkel::ECDSASign(*ctx, sig, digest, seckey, extra);        // discarded
  tarkel::ECDH(shared, key, seckey);                          // discarded
  shared.bytes();                                             // discarded
  // Gives the export calls below a named variable for their length argument. The declaration drops
  // no result, so it carries no marker.
  std::size_t written = 0;
  // The four exports ending in a raw byte span come first; the same four names are repeated below
  // with a SecretKey, which selects the typed overloads.
  tarkel::ECSeckeyExportDER(out, written, in);                         // discarded
  tarkel::ECSeckeyExportPEM(out, written, in);                         // discarded
  tarkel::ECSeckeyExportPKCS8DER(out, written, in);                    // discarded
  tarkel::ECSeckeyExportPKCS8PEM(out, written, in);                    // discarded
  tarkel::ECSeckeyImport(out, in);                                     // discarded
  tarkel::ECSeckeyExportDER(out, written, seckey);                     // discarded
  tarkel::ECSeckeyExportPEM(out, written, seckey);                     // discarded
  tarkel::ECSeckeyExportPKCS8DER(out, written, seckey);                // discarded
  tarkel::ECSeckeyExportPKCS8PEM(out, written, seckey);                // discarded
  // With one argument the import has no output buffer to fill, so its result is the sole carrier
  // of the imported key, unlike the two-argument call above.
  tarkel::ECSeckeyImport(in);                                          // discarded
  tarkel::ECPubkeyExportDER(out, written, key, tarkel::ECCompressed);  // discarded
  tarkel::ECPubkeyExportPEM(out, written, key, tarkel::ECCompressed);  // discarded
  tarkel::ECPubkeyImport(key, in);                                     // discarded
  tarkel::sha256(in);                                                  // discarded
  // The temporary is used as the object of the member call and is therefore not itself discarded;
  // what is dropped is the value finalize returns.
  tarkel::Sha256().finalize();                                         // discarded
  tarkel::hmacSha256(in, in);                                          // discarded
  tarkel::HmacSha256(in).finalize();                                   // discarded
  // The key is a const reference, so this call and the two tweaks after it hand back the changed
  // key as their result; dropping it loses the work.
  tarkel::ECSeckeyNegate(seckey);                                      // discarded
  tarkel::ECSeckeyTweakAdd(seckey, extra);                             // discarded
  tarkel::ECSeckeyTweakMul(seckey, extra);                             // discarded
  // One object serves as both output and input, here and in the two tweak calls that follow.
  tarkel::ECPubkeyNegate(key, key);                                    // discarded
  tarkel::ECPubkeyTweakAdd(key, key, extra);                           // discarded
  tarkel::ECPubkeyTweakMul(key, key, extra);                           // discarded
  // Builds a one-element span over the single key, so no array of keys is needed to reach the
  // combining function.
  tarkel::ECPubkeyCombine(key, std::span(&key, 1));                    // discarded
  tarkel::ECDSASignRecoverable(*ctx, rsig, digest, seckey);            // discarded
  tarkel::ECDSARecoverableSignatureParseCompact(rsig, in);             // discarded
  tarkel::ECDSARecoverableSignatureSerializeCompact(out, rsig);        // discarded
  tarkel::ECDSARecover(*ctx, key, rsig, digest);                       // discarded
  // Named variables for the parity and index arguments further down, since a literal could not
  // bind to a non-const reference.
  bool odd = false;
  std::size_t index = 0;
  tarkel::KeyPair::fromSecretKey(seckey);                     // discarded
  tarkel::KeyPair::generate();                                // discarded
  pair.secretKey();                                           // discarded
  pair.publicKey();                                           // discarded
  pair.xOnlyPublicKey();                                      // discarded
  pair.oddY();                                                // discarded
  pair.bytes();                                               // discarded
  pair == pair;                                               // discarded
  tarkel::KeyPairXOnlyTweakAdd(pair, extra);                  // discarded
  tarkel::XOnlyPubkeyParse(xkey, in);                         // discarded
  tarkel::XOnlyPubkeyFromPubkey(xkey, odd, key);              // discarded
  tarkel::XOnlyPubkeyTweakAdd(xkey, odd, xkey, extra);        // discarded
  // The same 32 bytes stand in for both fixed-length arguments, and odd is passed as the parity to
  // compare with, whereas the two calls before it use it as an output.
  tarkel::XOnlyPubkeyTweakAddCheck(extra, odd, xkey, extra);  // discarded
  tarkel::SchnorrSignatureParse(ssig, in);                    // discarded
  tarkel::SchnorrSign(*ctx, ssig, in, pair);                  // discarded
  tarkel::SchnorrSign(*ctx, ssig, in, pair, extra);           // discarded
  tarkel::SchnorrVerify(*ctx, ssig, in, xkey);                // discarded
  tarkel::SchnorrVerifyBatch(*ctx, items);                    // discarded
  // The extra index argument makes this a separate call form from the line above, so both are
  // listed.
  tarkel::SchnorrVerifyBatch(*ctx, items, index);             // discarded
}

// The forms that return their outputs, and the checked forms of fixed-length inputs.
void discardReturned(const tarkel::PublicKey& key, const tarkel::ECDSASignature& sig,
                     const tarkel::ECDSARecoverableSignature& rsig, const tarkel::Context& ctx,
                     const tarkel::MessageDigest& digest, const tarkel::SecretKey& seckey,
                     std::span<const std::uint8_t> in, std::span<char> text, std::span<std::uint8_t> out) {
  // Several names from the first function return here with fewer arguments: without an output
  // parameter, the argument count selects the form that returns its output.
  tarkel::ECPubkeySerializeCompressed(key);                 // discarded
  tarkel::ECPubkeySerializeUncompressed(key);               // discarded
  tarkel::ECDSASignatureSerializeCompact(sig);              // discarded
  tarkel::ECDSASignatureSerializeDER(sig);                  // discarded
  tarkel::ECDSARecoverableSignatureSerializeCompact(rsig);  // discarded
  // Three arguments instead of four: the recovered key is in the result rather than written to a
  // PublicKey passed in.
  tarkel::ECDSARecover(ctx, rsig, digest);                  // discarded
  tarkel::ECSeckeyExportDER(seckey);                        // discarded
  tarkel::ECSeckeyExportPKCS8PEM(seckey);                   // discarded
  tarkel::ECPubkeyExportDER(key, tarkel::ECCompressed);     // discarded
  tarkel::ECPubkeyExportPEM(key, tarkel::ECCompressed);     // discarded
  tarkel::hexEncode(in);                                    // discarded
  // Writes into a caller's span of char, where the line above returns the text. That is why text
  // exists beside out, whose elements are bytes.
  tarkel::hexEncode(text, in);                              // discarded
  // Two hexadecimal digits make one whole byte, the shortest non-empty input with an even number
  // of digits.
  tarkel::hexDecode("00");                                  // discarded
  tarkel::hexDecode(out, "00");                             // discarded
  // These last five calls accept a span whose length is known only at run time. Such a span cannot
  // implicitly become a fixed-extent one, so the length check has to be reported through the
  // result, and ignoring it would lose both the outcome and the converted value.
  tarkel::ECTweakFromBytes(in);                             // discarded
  tarkel::ECDSAExtraEntropyFromBytes(in);                   // discarded
  tarkel::SchnorrAuxFromBytes(in);                          // discarded
  tarkel::EllSwiftRandomnessFromBytes(in);                  // discarded
  tarkel::MusigRandFromBytes(in);                           // discarded
}
