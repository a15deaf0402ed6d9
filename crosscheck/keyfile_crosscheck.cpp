// SPDX-License-Identifier: MIT
// Key files across OpenSSL 3 both ways. Files that tarkel writes are read by OpenSSL's decoders (the
// same secret, the same point, the curve) and written back by its encoders byte for byte; files that
// OpenSSL writes (ECPrivateKey and PKCS#8 in DER and PEM, SubjectPublicKeyInfo with either point form)
// are read by tarkel. Signatures made with keys from one side's files are verified by the other.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "tally.hpp"

namespace tarkel {
namespace {

using crosscheck::tally;
using test::Bytes;
using test::openssl::contentsOf;
using test::openssl::curveName;
using test::openssl::decodeKey;
using test::openssl::encodeKey;
using test::openssl::generateKey;
using test::openssl::KeyContents;
using test::openssl::Pkey;
using test::openssl::setPointForm;
using test::openssl::signDigest;
using test::openssl::verifyDigest;

// ---- tarkel

Bytes uncompressedOf(const PublicKey& key) {
  // 65 bytes hold the prefix, x and y. Any other count throws, so callers can compare the whole
  // buffer with a point from OpenSSL.
  Bytes out(65);
  if (ECPubkeySerialize(out, key, ECUncompressed) != 65) throw std::logic_error("key at infinity");
  return out;
}

// Both inputs must convert, since the results of fromBytes are dereferenced at once: callers pass
// 32-byte digests and secrets that tarkel has already verified or imported. A signing error throws
// instead of counting as a disagreement, because it says nothing about the key files.
Bytes tarkelSign(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> digest) {
  const auto ctx = ContextCreate(ContextSign);
  ECDSASignature sig;
  if (ECDSASign(*ctx, sig, *MessageDigest::fromBytes(digest), *SecretKey::fromBytes(secret))) {
    throw std::logic_error("signing failed");
  }
  Bytes der(ECDSASignatureDERMaxSize);
  // The length of a DER signature varies, so the buffer starts at the maximum and is cut to the
  // length returned. The verifier then gets no trailing bytes.
  der.resize(ECDSASignatureSerializeDER(der, sig));
  return der;
}

bool tarkelVerify(const PublicKey& key, std::span<const std::uint8_t> der,
                  std::span<const std::uint8_t> digest) {
  ECDSASignature sig;
  // A signature that does not parse gives false like one that does not verify, so the caller
  // records a disagreement and the run goes on.
  if (ECDSASignatureParseDER(sig, der)) return false;
  return ECDSAVerify(*ContextStatic, sig, *MessageDigest::fromBytes(digest), key).valid();
}

// ---- What was compared

// Counts one comparison on a side's files and reports it to the test when it fails.
void agree(crosscheck::KeyFileTally& t, bool same, const std::string& what) {
  // Each call adds one to comparisons and one to either agreements or disagreements, so the two
  // always sum to the first. ADD_FAILURE does not end the test; a caller that can't go on after a
  // mismatch has to skip the rest itself.
  ++t.comparisons;
  if (same) {
    ++t.agreements;
  } else {
    ++t.disagreements;
    ADD_FAILURE() << what;
  }
}
crosscheck::KeyFileTally& tarkelToOpenSSL = tally.keyFilesByTarkel;
crosscheck::KeyFileTally& openSSLToTarkel = tally.keyFilesByOpenSSL;

constexpr int rounds = 100;
// The fixed seed makes secrets and digests repeat from run to run. Both tests draw from this one
// generator, so the second sees other digests when it runs without the first.
std::mt19937_64 rng(0x6b657966696c6573);

Bytes randomBytes(std::size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes randomSecret() {
  // Draws again until the secret lies in [1, n-1]. Only about one 32-byte string in 2^128 falls
  // outside, so the first draw practically always serves.
  for (;;) {
    Bytes s = randomBytes(32);
    if (ECSeckeyVerify(s)) return s;
  }
}

using SecretExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&,
                                         std::span<const std::uint8_t>);
using PublicExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const PublicKey&, ECFlag);

// Ties a tarkel writer to the format and structure names that make OpenSSL produce the same file.
// Both tests compare the two outputs byte for byte, so a row with a mismatched pair fails.
struct SecretForm {
  const char* name;
  SecretExport write;
  const char* format;
  const char* structure;
};
constexpr SecretForm secretForms[] = {
    {"ECPrivateKey DER", ECSeckeyExportDER, "DER", "type-specific"},
    {"EC PRIVATE KEY", ECSeckeyExportPEM, "PEM", "type-specific"},
    {"PrivateKeyInfo DER", ECSeckeyExportPKCS8DER, "DER", "PrivateKeyInfo"},
    {"PRIVATE KEY", ECSeckeyExportPKCS8PEM, "PEM", "PrivateKeyInfo"},
};

// Has no structure field because each row is a SubjectPublicKeyInfo. The flags go to tarkel's
// writer and also decide the point form that OpenSSL is set to before it writes.
struct PublicForm {
  const char* name;
  PublicExport write;
  const char* format;
  ECFlag flags;
};
constexpr PublicForm publicForms[] = {
    {"SubjectPublicKeyInfo DER", ECPubkeyExportDER, "DER", ECUncompressed},
    {"SubjectPublicKeyInfo DER, compressed", ECPubkeyExportDER, "DER", ECCompressed},
    {"PUBLIC KEY", ECPubkeyExportPEM, "PEM", ECUncompressed},
    {"PUBLIC KEY, compressed", ECPubkeyExportPEM, "PEM", ECCompressed},
};

// When all agree, a round makes 3 comparisons for each of 4 secret forms and 4 for each of 4
// public forms: 28, or 2800 in 100 rounds.
TEST(KeyFileOpenSSL, TarkelFilesReadByOpenSSL) {
  for (int i = 0; i < rounds; ++i) {
    const Bytes secret = randomSecret();
    PublicKey pubkey;
    ASSERT_FALSE(ECPubkeyCreate(pubkey, secret));
    const Bytes point = uncompressedOf(pubkey);

    for (const SecretForm& f : secretForms) {
      // One size serves all four forms, so it must fit the longest; written tells how much of it
      // is the file.
      std::array<std::uint8_t, ECSeckeyPKCS8PEMSize> out{};
      std::size_t written = 0;
      ASSERT_FALSE(f.write(out, written, secret));
      const auto file = std::span(out).first(written);
      ++tarkelToOpenSSL.inputs;
      const Pkey key = decodeKey(file, f.format, true);
      agree(tarkelToOpenSSL, key != nullptr, std::string(f.name) + " refused by OpenSSL");
      // The refusal is already counted, and the checks below need a key.
      if (!key) continue;
      const KeyContents seen = contentsOf(key.get(), true);
      agree(tarkelToOpenSSL, seen.curve == curveName() && seen.secret == secret && seen.point == point,
            std::string(f.name) + ": OpenSSL read another key");
      // tarkel puts the uncompressed point in its secret files, so OpenSSL must be set to that
      // form before the bytes can match.
      setPointForm(key.get(), false);
      agree(tarkelToOpenSSL, encodeKey(key.get(), f.format, f.structure) == Bytes(file.begin(), file.end()),
            std::string(f.name) + ": OpenSSL writes other bytes");
    }

    for (const PublicForm& f : publicForms) {
      std::array<std::uint8_t, ECPubkeyPEMUncompressedSize> out{};
      std::size_t written = 0;
      ASSERT_FALSE(f.write(out, written, pubkey, f.flags));
      const auto file = std::span(out).first(written);
      ++tarkelToOpenSSL.inputs;
      const Pkey key = decodeKey(file, f.format, false);
      agree(tarkelToOpenSSL, key != nullptr, std::string(f.name) + " refused by OpenSSL");
      if (!key) continue;
      const KeyContents seen = contentsOf(key.get(), false);
      // The point is compared in its 65-byte form for compressed files too, so a match there shows
      // that OpenSSL recovered the right y from x and the prefix.
      agree(tarkelToOpenSSL, seen.curve == curveName() && seen.point == point,
            std::string(f.name) + ": OpenSSL read another key");
      setPointForm(key.get(), f.flags == ECCompressed);
      agree(tarkelToOpenSSL,
            encodeKey(key.get(), f.format, "SubjectPublicKeyInfo") == Bytes(file.begin(), file.end()),
            std::string(f.name) + ": OpenSSL writes other bytes");

      // A signature by tarkel, verified by OpenSSL with the key it read.
      const Bytes digest = randomBytes(32);
      ++tarkelToOpenSSL.inputs;
      agree(tarkelToOpenSSL, verifyDigest(key.get(), tarkelSign(secret, digest), digest),
            std::string(f.name) + ": OpenSSL refused tarkel's signature");
    }
  }
}

TEST(KeyFileOpenSSL, OpenSSLFilesReadByTarkel) {
  for (int i = 0; i < rounds; ++i) {
    // Even rounds use uncompressed keys and odd rounds compressed ones, 50 of each.
    const bool compressed = (i & 1) != 0;
    const Pkey key = generateKey(compressed);
    const KeyContents want = contentsOf(key.get(), true);
    const std::string form = compressed ? ", compressed" : "";

    for (const SecretForm& f : secretForms) {
      const Bytes file = encodeKey(key.get(), f.format, f.structure);
      std::array<std::uint8_t, 32> secret{};
      ++openSSLToTarkel.inputs;
      // The import is not told the format or structure, so this one call has to recognise all four
      // layouts by itself.
      const std::error_code ec = ECSeckeyImport(secret, file);
      agree(openSSLToTarkel, !ec, std::string(f.name) + form + " refused by tarkel: " + ec.message());
      if (ec) continue;
      agree(openSSLToTarkel, Bytes(secret.begin(), secret.end()) == want.secret,
            std::string(f.name) + form + ": tarkel read another secret");
      // tarkel writes the point uncompressed, so only then are the files the same.
      if (!compressed) {
        std::array<std::uint8_t, ECSeckeyPKCS8PEMSize> out{};
        std::size_t written = 0;
        ASSERT_FALSE(f.write(out, written, secret));
        agree(openSSLToTarkel, Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)) == file,
              std::string(f.name) + ": tarkel writes other bytes");
      }
      // A signature by OpenSSL's key, verified by tarkel with the key derived from the file it read,
      // and one by tarkel with that secret, verified by OpenSSL.
      PublicKey derived;
      ASSERT_FALSE(ECPubkeyCreate(derived, std::span<const std::uint8_t>(secret)));
      const Bytes digest = randomBytes(32);
      // One digest is signed once by each side, which makes two inputs for the two comparisons
      // below.
      openSSLToTarkel.inputs += 2;
      agree(openSSLToTarkel, tarkelVerify(derived, signDigest(key.get(), digest), digest),
            std::string(f.name) + form + ": tarkel refused OpenSSL's signature");
      agree(openSSLToTarkel, verifyDigest(key.get(), tarkelSign(secret, digest), digest),
            std::string(f.name) + form + ": OpenSSL refused the signature of the secret tarkel read");
    }

    for (const char* format : {"DER", "PEM"}) {
      const Bytes file = encodeKey(key.get(), format, "SubjectPublicKeyInfo");
      PublicKey pubkey;
      ++openSSLToTarkel.inputs;
      const std::error_code ec = ECPubkeyImport(pubkey, file);
      agree(openSSLToTarkel, !ec,
            std::string("SubjectPublicKeyInfo ") + format + form + " refused by tarkel: " + ec.message());
      if (ec) continue;
      agree(openSSLToTarkel, uncompressedOf(pubkey) == want.point,
            std::string("SubjectPublicKeyInfo ") + format + form + ": tarkel read another point");
      std::array<std::uint8_t, ECPubkeyPEMUncompressedSize> out{};
      std::size_t written = 0;
      using Export =
          std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const PublicKey&, ECFlag) noexcept;
      // The format is compared as a std::string because == on two char pointers would compare
      // addresses. Export is noexcept, so this compiles only while both writers are; PublicExport
      // above takes either kind.
      const Export write =
          std::string(format) == "DER" ? Export{ECPubkeyExportDER} : Export{ECPubkeyExportPEM};
      // Unlike the secret files, these can be compared in both rounds, since the flag lets tarkel
      // write the point form that OpenSSL used.
      ASSERT_FALSE(write(out, written, pubkey, compressed ? ECCompressed : ECUncompressed));
      agree(openSSLToTarkel, Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)) == file,
            std::string("SubjectPublicKeyInfo ") + format + form + ": tarkel writes other bytes");
      const Bytes digest = randomBytes(32);
      ++openSSLToTarkel.inputs;
      agree(openSSLToTarkel, tarkelVerify(pubkey, signDigest(key.get(), digest), digest),
            std::string("SubjectPublicKeyInfo ") + format + form + ": tarkel refused OpenSSL's signature");
    }
  }
}

}  // namespace
}  // namespace tarkel
