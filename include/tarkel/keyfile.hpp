// SPDX-License-Identifier: MIT
#pragma once
// Key files: a secret key as an ECPrivateKey (SEC 1, C.4; RFC 5915) or a PKCS#8 PrivateKeyInfo
// (RFC 5208) holding one, a public key as a SubjectPublicKeyInfo (RFC 5480), each in DER or in PEM
// (RFC 7468), always for the curve's named-curve identifier 1.3.132.0.10.
//
// Imports are strict: exactly DER (minimal lengths, the expected tags, nothing after the last element)
// and PEM that starts with its BEGIN line, has one of the expected labels and carries base64 in lines
// that end in "\n" or "\r\n"; nothing else is skipped. Every refusal is one of the Errc codes; an import
// that fails leaves its output unchanged and an export that fails writes nothing. Scratch copies of a
// secret key (its DER, its base64) are wiped before a function returns; the caller's own buffers are
// the caller's to wipe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/wipe.hpp>

namespace tarkel {

// What the exports write. The PEM texts have base64 lines of 64 characters; every line, the END line
// included, ends in "\n", and there is no terminating zero.

inline constexpr std::size_t ECSeckeyDERSize = 118;              // ECPrivateKey, uncompressed public key
inline constexpr std::size_t ECSeckeyPEMSize = 223;              // "EC PRIVATE KEY"
inline constexpr std::size_t ECSeckeyPKCS8DERSize = 135;         // PrivateKeyInfo
inline constexpr std::size_t ECSeckeyPKCS8PEMSize = 237;         // "PRIVATE KEY"
inline constexpr std::size_t ECPubkeyDERCompressedSize = 56;     // SubjectPublicKeyInfo, 33-byte point
inline constexpr std::size_t ECPubkeyDERUncompressedSize = 88;   // SubjectPublicKeyInfo, 65-byte point
inline constexpr std::size_t ECPubkeyPEMCompressedSize = 130;    // "PUBLIC KEY"
inline constexpr std::size_t ECPubkeyPEMUncompressedSize = 174;  // "PUBLIC KEY"

// The secret-key exports write the file of a 32-byte secret key into the front of output and set
// written to its length. Refusals: Errc::privateKeyLength for a key of another length,
// Errc::invalidPrivateKey for one outside [1, n-1], Errc::keyFileOutputLength for an output shorter
// than the file (written is then set to the length needed; on the other refusals to 0), checked in
// that order. Constant time in the key. output may overlap seckey.

// Writes the ECPrivateKey (version 1, the key, the curve as [0], the uncompressed public key as [1]) as
// DER, ECSeckeyDERSize bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyExportDER(std::span<std::uint8_t> output,
                                                              std::size_t& written,
                                                              std::span<const std::uint8_t> seckey) noexcept;
// Writes the same ECPrivateKey as PEM labelled "EC PRIVATE KEY", ECSeckeyPEMSize bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyExportPEM(std::span<std::uint8_t> output,
                                                              std::size_t& written,
                                                              std::span<const std::uint8_t> seckey) noexcept;
// Writes the PKCS#8 PrivateKeyInfo (version 0, id-ecPublicKey with the curve, then the ECPrivateKey
// without [0], whose curve the algorithm already names) as DER, ECSeckeyPKCS8DERSize bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyExportPKCS8DER(
    std::span<std::uint8_t> output, std::size_t& written, std::span<const std::uint8_t> seckey) noexcept;
// Writes the same PrivateKeyInfo as PEM labelled "PRIVATE KEY", ECSeckeyPKCS8PEMSize bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyExportPKCS8PEM(
    std::span<std::uint8_t> output, std::size_t& written, std::span<const std::uint8_t> seckey) noexcept;

// Reads a secret key file into the 32-byte seckey: an ECPrivateKey or a PrivateKeyInfo in DER, or PEM
// labelled "EC PRIVATE KEY" (holding an ECPrivateKey) or "PRIVATE KEY" (holding a PrivateKeyInfo).
// The key must be 32 bytes in [1, n-1]; [0] and [1] may be absent, and when present must name the curve
// and hold the key's own public key, compressed or uncompressed. Errc::privateKeyLength for a seckey
// of another length than 32, Errc::emptyInput, the keyFile*, pem* and ECPubkeyParse codes for files
// that do not parse, Errc::invalidPrivateKey for a key out of range; seckey is unchanged on failure.
// The key's bytes are copied and checked in constant time; the structure around them is public.
// seckey may overlap input.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyImport(std::span<std::uint8_t> seckey,
                                                           std::span<const std::uint8_t> input) noexcept;

// ECSeckeyExportDER of a SecretKey.
[[nodiscard]] inline std::error_code ECSeckeyExportDER(std::span<std::uint8_t> output, std::size_t& written,
                                                       const SecretKey& seckey) noexcept {
  return ECSeckeyExportDER(output, written, seckey.bytes());
}
// ECSeckeyExportPEM of a SecretKey.
[[nodiscard]] inline std::error_code ECSeckeyExportPEM(std::span<std::uint8_t> output, std::size_t& written,
                                                       const SecretKey& seckey) noexcept {
  return ECSeckeyExportPEM(output, written, seckey.bytes());
}
// ECSeckeyExportPKCS8DER of a SecretKey.
[[nodiscard]] inline std::error_code ECSeckeyExportPKCS8DER(std::span<std::uint8_t> output,
                                                            std::size_t& written,
                                                            const SecretKey& seckey) noexcept {
  return ECSeckeyExportPKCS8DER(output, written, seckey.bytes());
}
// ECSeckeyExportPKCS8PEM of a SecretKey.
[[nodiscard]] inline std::error_code ECSeckeyExportPKCS8PEM(std::span<std::uint8_t> output,
                                                            std::size_t& written,
                                                            const SecretKey& seckey) noexcept {
  return ECSeckeyExportPKCS8PEM(output, written, seckey.bytes());
}
// The longest secret key file that the exports write (the PKCS#8 PEM).
inline constexpr std::size_t ECSeckeyFileMaxSize = ECSeckeyPKCS8PEMSize;

class SecretKeyFile;
[[nodiscard]] Result<SecretKeyFile> ECSeckeyExportDER(const SecretKey& seckey) noexcept;
[[nodiscard]] Result<SecretKeyFile> ECSeckeyExportPEM(const SecretKey& seckey) noexcept;
[[nodiscard]] Result<SecretKeyFile> ECSeckeyExportPKCS8DER(const SecretKey& seckey) noexcept;
[[nodiscard]] Result<SecretKeyFile> ECSeckeyExportPKCS8PEM(const SecretKey& seckey) noexcept;

// A secret key file as the exports below return it, held in place: contents() is the file, text() the
// same bytes as text for the PEM forms. Secret as the key is: wiped when destroyed and when moved from,
// never copied; == compares the whole buffer in constant time. A moved-from file is empty.
class SecretKeyFile : public SecretBytes<SecretKeyFile, ECSeckeyFileMaxSize> {
 public:
  // Takes the file of other and wipes it there.
  SecretKeyFile(SecretKeyFile&& other) noexcept : SecretBytes(std::move(other)), size_(other.size_) {
    other.size_ = 0;
  }
  // Takes the file of other and wipes it there; moving into itself changes nothing.
  SecretKeyFile& operator=(SecretKeyFile&& other) noexcept {
    if (this != &other) {
      SecretBytes::operator=(std::move(other));
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  // Wipes the file (the base wipes the bytes).
  ~SecretKeyFile() = default;

  // The bytes of the file.
  [[nodiscard]] std::span<const std::uint8_t> contents() const noexcept { return bytes().first(size_); }
  // The bytes of the file as text: the PEM itself for the PEM forms.
  [[nodiscard]] std::string_view text() const noexcept {
    return {reinterpret_cast<const char*>(bytes_.data()), size_};
  }

 private:
  using Export = std::error_code (*)(std::span<std::uint8_t>, std::size_t&,
                                     std::span<const std::uint8_t>) noexcept;
  SecretKeyFile() noexcept = default;
  // The file that write makes of seckey, or its refusal.
  [[nodiscard]] static Result<SecretKeyFile> of(Export write, const SecretKey& seckey) noexcept {
    SecretKeyFile file;
    if (const std::error_code ec = write(file.bytes_, file.size_, seckey.bytes())) return ec;
    return file;
  }
  friend Result<SecretKeyFile> ECSeckeyExportDER(const SecretKey& seckey) noexcept;
  friend Result<SecretKeyFile> ECSeckeyExportPEM(const SecretKey& seckey) noexcept;
  friend Result<SecretKeyFile> ECSeckeyExportPKCS8DER(const SecretKey& seckey) noexcept;
  friend Result<SecretKeyFile> ECSeckeyExportPKCS8PEM(const SecretKey& seckey) noexcept;

  std::size_t size_ = 0;  // bytes of the file
};

// Returns the ECPrivateKey of seckey as DER, as the ECSeckeyExportDER above writes it; fails only for a
// moved-from key (Errc::invalidPrivateKey).
[[nodiscard]] inline Result<SecretKeyFile> ECSeckeyExportDER(const SecretKey& seckey) noexcept {
  return SecretKeyFile::of(ECSeckeyExportDER, seckey);
}
// Returns the ECPrivateKey of seckey as PEM, as ECSeckeyExportPEM writes it; fails as above.
[[nodiscard]] inline Result<SecretKeyFile> ECSeckeyExportPEM(const SecretKey& seckey) noexcept {
  return SecretKeyFile::of(ECSeckeyExportPEM, seckey);
}
// Returns the PrivateKeyInfo of seckey as DER, as ECSeckeyExportPKCS8DER writes it; fails as above.
[[nodiscard]] inline Result<SecretKeyFile> ECSeckeyExportPKCS8DER(const SecretKey& seckey) noexcept {
  return SecretKeyFile::of(ECSeckeyExportPKCS8DER, seckey);
}
// Returns the PrivateKeyInfo of seckey as PEM, as ECSeckeyExportPKCS8PEM writes it; fails as above.
[[nodiscard]] inline Result<SecretKeyFile> ECSeckeyExportPKCS8PEM(const SecretKey& seckey) noexcept {
  return SecretKeyFile::of(ECSeckeyExportPKCS8PEM, seckey);
}

// Reads a secret key file, as the import above does, straight into a SecretKey; the scratch copy of the
// key is wiped before it returns. The import's refusals, with Errc::invalidPrivateKey for a key out of
// range.
[[nodiscard]] inline Result<SecretKey> ECSeckeyImport(std::span<const std::uint8_t> input) noexcept {
  std::array<std::uint8_t, ECSeckeySize> bytes{};
  const std::error_code ec = ECSeckeyImport(bytes, input);
  Result<SecretKey> key = ec ? Result<SecretKey>(ec) : SecretKey::fromBytes(bytes);
  memclear(bytes);
  return key;
}

// The public-key exports write the SubjectPublicKeyInfo (id-ecPublicKey with the curve, then the point
// in the form flags selects) into the front of output and set written to its length. Refusals:
// Errc::pubkeyInfinity for the key at infinity, Errc::serializationFlags for flags other than
// ECCompressed and ECUncompressed, Errc::keyFileOutputLength for an output shorter than the file
// (written is then set to the length needed; on the other refusals to 0); the flags are checked first,
// then the key, then the output.

// Writes it as DER, ECPubkeyDERCompressedSize or ECPubkeyDERUncompressedSize bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyExportDER(std::span<std::uint8_t> output,
                                                              std::size_t& written, const PublicKey& pubkey,
                                                              ECFlag flags) noexcept;
// Writes it as PEM labelled "PUBLIC KEY", ECPubkeyPEMCompressedSize or ECPubkeyPEMUncompressedSize
// bytes.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyExportPEM(std::span<std::uint8_t> output,
                                                              std::size_t& written, const PublicKey& pubkey,
                                                              ECFlag flags) noexcept;

// Returns the SubjectPublicKeyInfo of pubkey as DER, as ECPubkeyExportDER above writes it, with its
// refusals. Throws std::bad_alloc when no memory is left for the bytes.
[[nodiscard]] inline Result<std::vector<std::uint8_t>> ECPubkeyExportDER(const PublicKey& pubkey,
                                                                         ECFlag flags) {
  std::vector<std::uint8_t> file(ECPubkeyDERUncompressedSize);
  std::size_t written = 0;
  if (const std::error_code ec = ECPubkeyExportDER(file, written, pubkey, flags)) return ec;
  file.resize(written);
  return file;
}
// Returns the SubjectPublicKeyInfo of pubkey as PEM text, as ECPubkeyExportPEM above writes it, with its
// refusals. Throws std::bad_alloc when no memory is left for the text.
[[nodiscard]] inline Result<std::string> ECPubkeyExportPEM(const PublicKey& pubkey, ECFlag flags) {
  std::string text(ECPubkeyPEMUncompressedSize, '\0');
  std::size_t written = 0;
  const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  if (const std::error_code ec = ECPubkeyExportPEM(out, written, pubkey, flags)) return ec;
  text.resize(written);
  return text;
}

// Reads a SubjectPublicKeyInfo in DER or in PEM labelled "PUBLIC KEY", its point compressed or
// uncompressed. Errc::emptyInput, the keyFile*, pem* and ECPubkeyParse codes for input that does not
// parse; pubkey is unchanged on failure.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyImport(PublicKey& pubkey,
                                                           std::span<const std::uint8_t> input) noexcept;

}  // namespace tarkel
