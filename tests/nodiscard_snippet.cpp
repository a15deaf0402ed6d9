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

void discardResults(tarkel::PublicKey& key, std::span<std::uint8_t> out, std::span<const std::uint8_t> in,
                    tarkel::Context* ctx, tarkel::ECDSASignature& sig) {
  tarkel::ECPubkeyParse(key, in);                             // discarded
  tarkel::ECPubkeySerialize(out, key, tarkel::ECCompressed);  // discarded
  tarkel::ECPubkeyCmp(key, key);                              // discarded
  tarkel::ECPubkeyCreate(key, in);                            // discarded
  key == key;                                                 // discarded
  key <=> key;                                                // discarded
  tarkel::ContextCreate(tarkel::ContextSign);                 // discarded
  tarkel::ContextRandomize(ctx, std::nullopt);                // discarded
  tarkel::canSign(ctx);                                       // discarded
  tarkel::canVerify(ctx);                                     // discarded
  tarkel::fillRandom(out);                                    // discarded
  tarkel::NewEcmultGenContext();                              // discarded
  tarkel::errorCategory();                                    // discarded
  tarkel::make_error_code(tarkel::Errc::emptyInput);          // discarded
  tarkel::ECSeckeyVerify(in);                                 // discarded
  tarkel::ECDSASignatureParseCompact(sig, in);                // discarded
  tarkel::ECDSASignatureParseDER(sig, in);                    // discarded
  tarkel::ECDSASignatureSerializeCompact(out, sig);           // discarded
  tarkel::ECDSASignatureSerializeDER(out, sig);               // discarded
  tarkel::ECDSAVerify(ctx, sig, in, key);                     // discarded
  tarkel::ECDSASign(ctx, sig, in, in);                        // discarded
  tarkel::ECDSASign(ctx, sig, in, in, in);                    // discarded
  tarkel::ECDH(out, key, in);                                 // discarded
  std::size_t written = 0;
  tarkel::ECSeckeyExportDER(out, written, in);                         // discarded
  tarkel::ECSeckeyExportPEM(out, written, in);                         // discarded
  tarkel::ECSeckeyExportPKCS8DER(out, written, in);                    // discarded
  tarkel::ECSeckeyExportPKCS8PEM(out, written, in);                    // discarded
  tarkel::ECSeckeyImport(out, in);                                     // discarded
  tarkel::ECPubkeyExportDER(out, written, key, tarkel::ECCompressed);  // discarded
  tarkel::ECPubkeyExportPEM(out, written, key, tarkel::ECCompressed);  // discarded
  tarkel::ECPubkeyImport(key, in);                                     // discarded
  tarkel::sha256(in);                                                  // discarded
  tarkel::Sha256().finalize();                                         // discarded
  tarkel::hmacSha256(in, in);                                          // discarded
  tarkel::HmacSha256(in).finalize();                                   // discarded
}
