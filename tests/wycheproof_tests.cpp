// SPDX-License-Identifier: MIT
// Project Wycheproof's vector files for the curve, through one runner: every ECDSA file (DER and P1363
// signatures, and the low-s variant) and both ECDH files (SubjectPublicKeyInfo and JWK public keys).
// Digests other than SHA-256 come from OpenSSL; without it those files are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/sha256.hpp>

#include "support/bytes.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/wycheproof.hpp"

#if TARKEL_HAVE_OPENSSL
#include "support/openssl_peer.hpp"
constexpr bool haveOpenssl = true;
#else
constexpr bool haveOpenssl = false;
#endif

namespace tarkel {
namespace {

using test::Bytes;
using test::fromHex;
using test::refused;
using test::WycheproofCase;
using test::WycheproofOutcome;

// ECDSAVerify takes s and n - s alike (ecdsa.hpp: "both s and n - s verify"); a lower-s-only verifier
// would refuse the high one, which normalization then brings to the low-s form.
constexpr bool verifyTakesHighS = true;

enum class Kind { ecdsaDer, ecdsaP1363, ecdsaLowSDer, ecdhSpki, ecdhJwk };

struct VectorFile {
  const char* file;
  Kind kind;
  const char* hash;  // the digest of the ECDSA messages; empty for ECDH
};

const VectorFile vectorFiles[] = {
    {"ecdsa_curve_sha256_test.json", Kind::ecdsaDer, "SHA-256"},
    {"ecdsa_curve_sha512_test.json", Kind::ecdsaDer, "SHA-512"},
    {"ecdsa_curve_sha3_256_test.json", Kind::ecdsaDer, "SHA3-256"},
    {"ecdsa_curve_sha3_512_test.json", Kind::ecdsaDer, "SHA3-512"},
    {"ecdsa_curve_shake128_test.json", Kind::ecdsaDer, "SHAKE128"},
    {"ecdsa_curve_shake256_test.json", Kind::ecdsaDer, "SHAKE256"},
    {"ecdsa_curve_sha256_p1363_test.json", Kind::ecdsaP1363, "SHA-256"},
    {"ecdsa_curve_sha512_p1363_test.json", Kind::ecdsaP1363, "SHA-512"},
    {"ecdsa_curve_shake128_p1363_test.json", Kind::ecdsaP1363, "SHAKE128"},
    {"ecdsa_curve_shake256_p1363_test.json", Kind::ecdsaP1363, "SHAKE256"},
    {"ecdsa_curve_sha256_lows_test.json", Kind::ecdsaLowSDer, "SHA-256"},
    {"ecdh_curve_test.json", Kind::ecdhSpki, ""},
    {"ecdh_curve_webcrypto_test.json", Kind::ecdhJwk, ""},
};

const char* groupTypeOf(Kind kind) {
  switch (kind) {
    case Kind::ecdsaDer:
      return "EcdsaVerify";
    case Kind::ecdsaP1363:
      return "EcdsaP1363Verify";
    case Kind::ecdsaLowSDer:
      return "EcdsaLowSVerify";
    case Kind::ecdhSpki:
      return "EcdhTest";
    case Kind::ecdhJwk:
      return "EcdhWebcryptoTest";
  }
  return "";
}

// Whether the tests can compute the digest: SHA-256 is the library's own, the others OpenSSL's.
bool digestAvailable(const std::string& hash) { return hash.empty() || hash == "SHA-256" || haveOpenssl; }

// The digest of msg under hash, reduced to its leftmost 256 bits as ECDSA's bits2int reads it for a
// 256-bit order. SHAKE128 gives 256 bits and SHAKE256 512, as the vector files use them.
std::array<std::uint8_t, 32> digestOf(const std::string& hash, const Bytes& msg) {
  if (hash == "SHA-256") return sha256(msg);
#if TARKEL_HAVE_OPENSSL
  struct Digest {
    const char* name;
    const EVP_MD* (*md)();
    std::size_t size;
  };
  static const Digest digests[] = {{"SHA-512", EVP_sha512, 64},
                                   {"SHA3-256", EVP_sha3_256, 32},
                                   {"SHA3-512", EVP_sha3_512, 64},
                                   {"SHAKE128", EVP_shake128, 32},
                                   {"SHAKE256", EVP_shake256, 64}};
  for (const Digest& d : digests) {
    if (hash != d.name) continue;
    const Bytes full = test::openssl::digest(d.md(), msg, d.size);
    std::array<std::uint8_t, 32> leftmost;
    std::copy_n(full.begin(), leftmost.size(), leftmost.begin());
    return leftmost;
  }
#endif
  throw std::invalid_argument("no digest " + hash);
}

void requireGroupType(const WycheproofCase& c, Kind kind) {
  const std::string type = c.group.at("type").get<std::string>();
  if (type != groupTypeOf(kind)) throw std::runtime_error("group of type " + type);
}

// The group's key, parsed from its uncompressed point; its SubjectPublicKeyInfo in DER and in PEM must
// give the same key.
PublicKey groupKey(const WycheproofCase& c) {
  PublicKey key, fromDer, fromPem;
  if (const auto ec =
          ECPubkeyParse(key, fromHex(c.group.at("publicKey").at("uncompressed").get<std::string>())))
    throw std::runtime_error("the group's point refused: " + ec.message());
  if (const auto ec = ECPubkeyImport(fromDer, fromHex(c.group.at("publicKeyDer").get<std::string>())))
    throw std::runtime_error("the group's DER key refused: " + ec.message());
  const std::string pem = c.group.at("publicKeyPem").get<std::string>();
  if (const auto ec = ECPubkeyImport(fromPem, Bytes(pem.begin(), pem.end())))
    throw std::runtime_error("the group's PEM key refused: " + ec.message());
  if (fromDer.data != key.data || fromPem.data != key.data)
    throw std::runtime_error("the group's key files give another key");
  return key;
}

// The group's point as the reference reads it from wx and wy.
test::CurvePoint referencePoint(const WycheproofCase& c) {
  const auto& key = c.group.at("publicKey");
  return test::finitePoint(mpz_class(key.at("wx").get<std::string>(), 16),
                           mpz_class(key.at("wy").get<std::string>(), 16));
}

WycheproofOutcome verifyCase(const WycheproofCase& c, Kind kind, const std::string& hash) {
  requireGroupType(c, kind);
  if (c.group.at("sha").get<std::string>() != hash) throw std::runtime_error("group over another digest");
  const PublicKey key = groupKey(c);

  const Bytes encoded = c.hexOf("sig");
  ECDSASignature sig;
  if (kind == Kind::ecdsaP1363) {
    if (const auto ec = ECDSASignatureParseCompact(sig, encoded))
      return refused("P1363 refused: " + ec.message());
  } else {
    if (const auto ec = ECDSASignatureParseDER(sig, encoded)) return refused("DER refused: " + ec.message());
    // Strict DER: what parses is what the encoder writes, and no BER form of it parses.
    if (c.hasFlag("BerEncodedSignature")) throw std::runtime_error("the DER parser took a BER encoding");
    std::array<std::uint8_t, ECDSASignatureDERMaxSize> again{};
    const std::size_t length = ECDSASignatureSerializeDER(again, sig);
    if (!std::equal(encoded.begin(), encoded.end(), again.begin(), again.begin() + length))
      throw std::runtime_error("the parsed DER is written back as other bytes");
  }

  const MessageDigest digest = digestOf(hash, c.hexOf("msg"));
  ECDSASignature normalized;
  const bool high = ECDSASignatureNormalize(normalized, sig);
  const Verdict asItIs = ECDSAVerify(*ContextStatic, sig, digest, key);
  const Verdict lowS = ECDSAVerify(*ContextStatic, normalized, digest, key);
  bool accepted = lowS.valid();
  if (high) {
    // Whether n - s verifies, and whether s does as ECDSAVerify's contract says.
    if (asItIs.valid() != (verifyTakesHighS && lowS.valid()))
      throw std::runtime_error(std::string("with high s, ECDSAVerify ") + (asItIs ? "accepted" : "refused") +
                               " it as it is and " + (lowS ? "accepted" : "refused") + " it normalized");
    // The low-s variant refuses what normalization had to change.
    if (kind == Kind::ecdsaLowSDer) accepted = false;
  } else if (asItIs.valid() != lowS.valid()) {
    throw std::runtime_error("normalization changed a low s");
  }
  if (!accepted) {
    return refused(std::string(high ? "high s; " : "") + "ECDSAVerify: " +
                   (high && lowS ? "verified, but the low-s form forbids high s" : lowS.error().message()));
  }
  const mpz_class e = test::fromBytes(digest.bytes());
  const mpz_class r = test::fromBytes(std::span(sig.data).first<32>());
  const mpz_class s = test::fromBytes(std::span(sig.data).last<32>());
  const bool holds = test::ecdsaHolds(e, r, s, referencePoint(c));
  return {true, holds,
          std::string(high ? "high s, verified normalized" : "verified") +
              (holds ? "" : ", which the reference says is no signature")};
}

// A secret key from the bytes of an integer of any length (the files write some with a leading zero,
// some shorter than 32 bytes).
Result<SecretKey> secretKeyOf(Bytes integer) {
  const auto first = std::find_if(integer.begin(), integer.end(), [](std::uint8_t b) { return b != 0; });
  integer.erase(integer.begin(), first);
  if (integer.size() > 32) return Errc::invalidPrivateKey;
  Bytes padded(32 - integer.size(), 0);
  padded.insert(padded.end(), integer.begin(), integer.end());
  return SecretKey::fromBytes(padded);
}

// The shared secret of a public key the library took, against the file's.
WycheproofOutcome agree(const WycheproofCase& c, const PublicKey& pub, const Result<SecretKey>& secret) {
  if (!secret) throw std::runtime_error("the file's secret key refused: " + secret.error().message());
  SharedSecret shared;
  if (const auto ec = ECDH(shared, pub, *secret)) return refused("ECDH: " + ec.message());
  const Bytes want = c.hexOf("shared");
  const bool right = std::equal(want.begin(), want.end(), shared.bytes().begin(), shared.bytes().end());
  return {true, right, right ? "the shared secret" : "another shared secret: " + test::hex(shared.bytes())};
}

WycheproofOutcome ecdhSpkiCase(const WycheproofCase& c) {
  requireGroupType(c, Kind::ecdhSpki);
  if (c.group.at("encoding").get<std::string>() != "asn") throw std::runtime_error("keys not in ASN.1");
  PublicKey pub;
  if (const auto ec = ECPubkeyImport(pub, c.hexOf("public")))
    return refused("ECPubkeyImport: " + ec.message());
  return agree(c, pub, secretKeyOf(c.hexOf("private")));
}

// A JWK public key is read by the test, not the library: kty EC, the group's curve, and x and y of 32
// bytes each, which then go to ECPubkeyParse as the uncompressed point.
WycheproofOutcome ecdhJwkCase(const WycheproofCase& c) {
  requireGroupType(c, Kind::ecdhJwk);
  const auto& jwk = c.test.at("public");
  if (jwk.at("kty").get<std::string>() != "EC") return refused("JWK: not an EC key");
  if (jwk.at("crv").get<std::string>() != c.group.at("curve").get<std::string>())
    return refused("JWK: another curve");
  const Bytes x = test::base64UrlDecode(jwk.at("x").get<std::string>());
  const Bytes y = test::base64UrlDecode(jwk.at("y").get<std::string>());
  if (x.size() != 32 || y.size() != 32) return refused("JWK: coordinates not of 32 bytes");
  Bytes point{0x04};
  point.insert(point.end(), x.begin(), x.end());
  point.insert(point.end(), y.begin(), y.end());
  PublicKey pub;
  if (const auto ec = ECPubkeyParse(pub, point)) return refused("ECPubkeyParse: " + ec.message());
  return agree(c, pub, secretKeyOf(test::base64UrlDecode(c.test.at("private").at("d").get<std::string>())));
}

void PrintTo(const VectorFile& f, std::ostream* os) { *os << f.file; }

class Wycheproof : public testing::TestWithParam<VectorFile> {};

TEST_P(Wycheproof, EveryCaseAsTheFileExpects) {
  const VectorFile& f = GetParam();
  if (!digestAvailable(f.hash)) {
    GTEST_SKIP() << f.hash << " comes from OpenSSL's libcrypto, which this build did not find";
  }
  const std::string path = std::string(TARKEL_TEST_DATA_DIR) + "/wycheproof/" + f.file;
  const test::WycheproofCounts counts = test::RunWycheproofFile(path, [&](const WycheproofCase& c) {
    switch (f.kind) {
      case Kind::ecdhSpki:
        return ecdhSpkiCase(c);
      case Kind::ecdhJwk:
        return ecdhJwkCase(c);
      default:
        return verifyCase(c, f.kind, f.hash);
    }
  });
  EXPECT_EQ(counts.wrong, 0);
  EXPECT_GT(counts.valid, 0) << "a file without a valid case checks only refusals";
}

std::string fileName(const testing::TestParamInfo<VectorFile>& info) {
  std::string name = info.param.file;
  name = name.substr(0, name.find('.'));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Wycheproof, testing::ValuesIn(vectorFiles), fileName);

}  // namespace
}  // namespace tarkel
