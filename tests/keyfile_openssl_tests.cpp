// SPDX-License-Identifier: MIT
// Key files across OpenSSL 3 both ways. Files that tarkel writes are read by OpenSSL's decoders (the
// same secret, the same point, the curve) and written back by its encoders byte for byte; files that
// OpenSSL writes (ECPrivateKey and PKCS#8 in DER and PEM, SubjectPublicKeyInfo with either point form)
// are read by tarkel. Signatures made with keys from one side's files are verified by the other.
//
// The OpenSSL calls are kept here, small and local, rather than in a shared adapter.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <tarkel/tarkel.hpp>

namespace tarkel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- OpenSSL

struct Free {
  // One deleter serves every OpenSSL type held here: unique_ptr calls the overload that matches
  // its pointer type. A new handle type needs its own overload, or the unique_ptr for it does not
  // compile.
  void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
  void operator()(OSSL_ENCODER_CTX* p) const noexcept { OSSL_ENCODER_CTX_free(p); }
  void operator()(OSSL_DECODER_CTX* p) const noexcept { OSSL_DECODER_CTX_free(p); }
  // Numbers read from a key may be its secret, so their memory is wiped before it is released.
  void operator()(BIGNUM* p) const noexcept { BN_clear_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;

// For calls that must succeed whatever the input. Outcomes that are results in themselves, a
// refused file or a refused signature, do not come here: decode gives null for the one and
// opensslVerify gives false for the other.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// OpenSSL's name for the curve, which it is asked for by object identifier.
std::string curveName() { return OBJ_nid2sn(OBJ_txt2nid("1.3.132.0.10")); }

// The form is stored in the key and governs how later calls of encode write its point, so it has
// to be set before them.
void setPointForm(EVP_PKEY* key, bool compressed) {
  require(EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                         compressed ? "compressed" : "uncompressed") == 1,
          "point conversion form");
}

// The form is set before the key is handed out, so every file encoded from it carries the point in
// that form.
Key generate(bool compressed) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curveName().c_str()));
  require(key != nullptr, "EVP_PKEY_Q_keygen");
  setPointForm(key.get(), compressed);
  return key;
}

// The file of key as OpenSSL's encoder writes it: format "DER" or "PEM", structure "type-specific"
// (ECPrivateKey), "PrivateKeyInfo" or "SubjectPublicKeyInfo".
Bytes encode(EVP_PKEY* key, const char* format, const char* structure) {
  // The two private structures need the secret as well as the point, so they select the whole
  // pair.
  const int selection =
      std::string(structure) == "SubjectPublicKeyInfo" ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
  std::unique_ptr<OSSL_ENCODER_CTX, Free> ctx(
      OSSL_ENCODER_CTX_new_for_pkey(key, selection, format, structure, nullptr));
  // OpenSSL can return a context even when no encoder fits the format and structure, so the number
  // of encoders is checked too.
  require(ctx != nullptr && OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) > 0,
          "OSSL_ENCODER_CTX_new_for_pkey");
  // A null pointer asks OpenSSL to allocate the output itself; the buffer then belongs to this
  // function.
  unsigned char* data = nullptr;
  std::size_t length = 0;
  require(OSSL_ENCODER_to_data(ctx.get(), &data, &length) == 1, "OSSL_ENCODER_to_data");
  Bytes out(data, data + length);
  // The buffer may hold a secret key, so it is wiped as it is freed, once the copy is made.
  OPENSSL_clear_free(data, length);
  return out;
}

// The key OpenSSL's decoder reads from file, or null when it refuses it.
Key decode(std::span<const std::uint8_t> file, const char* format, bool secret) {
  EVP_PKEY* key = nullptr;
  // The structure is passed as null, so the decoder works it out from the file; only the format,
  // the key type and the wanted parts are fixed.
  std::unique_ptr<OSSL_DECODER_CTX, Free> ctx(OSSL_DECODER_CTX_new_for_pkey(
      &key, format, nullptr, "EC", secret ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
  require(ctx != nullptr, "OSSL_DECODER_CTX_new_for_pkey");
  const unsigned char* data = file.data();
  std::size_t length = file.size();
  // The decoder moves data forward and lowers length by what it consumed. A length other than 0
  // means bytes were left after the key, and that counts as a refusal, so a file must be exactly
  // one key.
  if (OSSL_DECODER_from_data(ctx.get(), &data, &length) != 1 || length != 0) {
    ERR_clear_error();
    // When a key was read but bytes were left over, key is set and nothing owns it yet. When
    // nothing was read it is null, which EVP_PKEY_free accepts.
    EVP_PKEY_free(key);
    return nullptr;
  }
  return Key(key);
}

// Gives a parameter as exactly 32 big-endian bytes. BN_bn2binpad fills with zeros on the left, so
// the value 1 becomes 31 zero bytes and 01; without that, about one value in 256 would come out
// short and differ from tarkel's fixed-length bytes.
Bytes bnParam(const EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  require(EVP_PKEY_get_bn_param(key, name, &raw) == 1, name);
  std::unique_ptr<BIGNUM, Free> bn(raw);
  Bytes out(32);
  require(BN_bn2binpad(bn.get(), out.data(), 32) == 32, "BN_bn2binpad");
  return out;
}

// What OpenSSL holds in a key, as plain bytes that compare directly with tarkel's.
struct Seen {
  std::string curve;
  Bytes secret;  // empty for a public key
  Bytes point;   // uncompressed
};

// Pass secret as false for a key read from a public file: it has no private parameter, and bnParam
// would throw.
Seen inspect(const EVP_PKEY* key, bool secret) {
  Seen s;
  char name[64] = {};
  require(EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, nullptr) == 1,
          "group name");
  s.curve = name;
  if (secret) s.secret = bnParam(key, OSSL_PKEY_PARAM_PRIV_KEY);
  // The point is put together from its coordinates, 1 + 32 + 32 = 65 bytes, so it does not depend
  // on the point form set in the key and matches the layout of uncompressedOf.
  s.point = {0x04};
  const Bytes x = bnParam(key, OSSL_PKEY_PARAM_EC_PUB_X), y = bnParam(key, OSSL_PKEY_PARAM_EC_PUB_Y);
  s.point.insert(s.point.end(), x.begin(), x.end());
  s.point.insert(s.point.end(), y.begin(), y.end());
  return s;
}

// No hash is configured, so the digest is signed as it stands. The result is a DER signature.
Bytes opensslSign(EVP_PKEY* key, std::span<const std::uint8_t> digest) {
  std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  require(ctx != nullptr && EVP_PKEY_sign_init(ctx.get()) == 1, "EVP_PKEY_sign_init");
  // The first call, without a buffer, gives only an upper bound. The second sets length to the
  // true size, which varies with r and s: 72 bytes when both need a leading zero, fewer otherwise.
  // Hence the resize after it.
  std::size_t length = 0;
  require(EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) == 1,
          "EVP_PKEY_sign size");
  Bytes sig(length);
  require(EVP_PKEY_sign(ctx.get(), sig.data(), &length, digest.data(), digest.size()) == 1, "EVP_PKEY_sign");
  sig.resize(length);
  return sig;
}

bool opensslVerify(EVP_PKEY* key, std::span<const std::uint8_t> sig, std::span<const std::uint8_t> digest) {
  std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  require(ctx != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1, "EVP_PKEY_verify_init");
  // 1 means valid, 0 a wrong signature and a negative value another failure; all but 1 count as
  // refused. The error queue is then emptied so that a refusal leaves nothing behind for later
  // calls.
  const int verdict = EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), digest.data(), digest.size());
  ERR_clear_error();
  return verdict == 1;
}

// ---- tarkel

Bytes uncompressedOf(const PublicKey& key) {
  // ECPubkeySerialize returns the length it wrote, so any length but 65 means there is no point to
  // compare.
  Bytes out(65);
  if (ECPubkeySerialize(out, key, ECUncompressed) != 65) throw std::logic_error("key at infinity");
  return out;
}

// Both results of fromBytes are dereferenced unchecked, so the caller must pass a valid secret and
// a digest of the right length. The tests pass secrets that ECSeckeyVerify or ECSeckeyImport
// accepted, and 32-byte digests.
Bytes tarkelSign(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> digest) {
  const auto ctx = ContextCreate(ContextSign);
  ECDSASignature sig;
  if (ECDSASign(*ctx, sig, *MessageDigest::fromBytes(digest), *SecretKey::fromBytes(secret))) {
    throw std::logic_error("signing failed");
  }
  Bytes der(ECDSASignatureDERMaxSize);
  // The buffer starts at the maximum size and is cut to the length written, since OpenSSL is given
  // sig.size() as the signature's length.
  der.resize(ECDSASignatureSerializeDER(der, sig));
  return der;
}

// False covers both a signature that does not parse as DER and one that does not verify.
bool tarkelVerify(const PublicKey& key, std::span<const std::uint8_t> der,
                  std::span<const std::uint8_t> digest) {
  ECDSASignature sig;
  if (ECDSASignatureParseDER(sig, der)) return false;
  return ECDSAVerify(*ContextStatic, sig, *MessageDigest::fromBytes(digest), key).valid();
}

// ---- What was compared

struct Tally {
  std::size_t inputs = 0;  // files and signatures handed to the other side
  // agree keeps comparisons equal to agreements plus disagreements.
  std::size_t comparisons = 0;
  std::size_t agreements = 0;
  std::size_t disagreements = 0;
};
// One for each side's files; the signatures made with a file's key count with the file.
Tally tarkelToOpenSSL, openSSLToTarkel;

// Counts one comparison and reports it to the test when it fails.
void agree(Tally& t, bool same, const std::string& what) {
  ++t.comparisons;
  if (same) {
    ++t.agreements;
  } else {
    ++t.disagreements;
    // This failure is not fatal, so the remaining files and rounds still run and the tally covers
    // them all.
    ADD_FAILURE() << what;
  }
}

// Each test runs this many rounds; the second alternates the point form, giving 50 rounds of each.
constexpr int rounds = 100;
// The fixed seed repeats tarkel's secrets and the digests from run to run, but not the keys
// OpenSSL generates. Both tests draw from this one generator, so running the second alone gives it
// other digests.
std::mt19937_64 rng(0x6b657966696c6573);

Bytes randomBytes(std::size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

// Draws again until ECSeckeyVerify accepts the bytes, so callers can use the result as a key
// without checking it.
Bytes randomSecret() {
  for (;;) {
    Bytes s = randomBytes(32);
    if (ECSeckeyVerify(s)) return s;
  }
}

using SecretExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&,
                                         std::span<const std::uint8_t>);
using PublicExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const PublicKey&, ECFlag);

// Ties a tarkel writer to the names OpenSSL uses for the same file. Both tests compare the two
// sides' output byte for byte, so format and structure must describe exactly what write produces.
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

// There is no structure field because public files are all SubjectPublicKeyInfo; flags picks the
// point form instead.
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

// If all agrees, a round counts 12 inputs (4 secret files, 4 public files, 4 signatures) and 28
// comparisons (3 for each secret file, 4 for each public one), so 100 rounds print 1200 and 2800.
TEST(KeyFileOpenSSL, TarkelFilesReadByOpenSSL) {
  for (int i = 0; i < rounds; ++i) {
    const Bytes secret = randomSecret();
    PublicKey pubkey;
    ASSERT_FALSE(ECPubkeyCreate(pubkey, secret));
    const Bytes point = uncompressedOf(pubkey);

    for (const SecretForm& f : secretForms) {
      // One buffer size serves every row of secretForms, so it must hold the longest of them;
      // written then marks the end of the file within it.
      std::array<std::uint8_t, ECSeckeyPKCS8PEMSize> out{};
      std::size_t written = 0;
      ASSERT_FALSE(f.write(out, written, secret));
      const auto file = std::span(out).first(written);
      ++tarkelToOpenSSL.inputs;
      const Key key = decode(file, f.format, true);
      agree(tarkelToOpenSSL, key != nullptr, std::string(f.name) + " refused by OpenSSL");
      // Without a key the later steps have nothing to work on, so the refusal is counted once and
      // the loop moves on.
      if (!key) continue;
      const Seen seen = inspect(key.get(), true);
      agree(tarkelToOpenSSL, seen.curve == curveName() && seen.secret == secret && seen.point == point,
            std::string(f.name) + ": OpenSSL read another key");
      // tarkel's secret files carry the point uncompressed, so the key is set to that form before
      // OpenSSL writes it back.
      setPointForm(key.get(), false);
      agree(tarkelToOpenSSL, encode(key.get(), f.format, f.structure) == Bytes(file.begin(), file.end()),
            std::string(f.name) + ": OpenSSL writes other bytes");
    }

    for (const PublicForm& f : publicForms) {
      std::array<std::uint8_t, ECPubkeyPEMUncompressedSize> out{};
      std::size_t written = 0;
      ASSERT_FALSE(f.write(out, written, pubkey, f.flags));
      const auto file = std::span(out).first(written);
      ++tarkelToOpenSSL.inputs;
      const Key key = decode(file, f.format, false);
      agree(tarkelToOpenSSL, key != nullptr, std::string(f.name) + " refused by OpenSSL");
      if (!key) continue;
      const Seen seen = inspect(key.get(), false);
      agree(tarkelToOpenSSL, seen.curve == curveName() && seen.point == point,
            std::string(f.name) + ": OpenSSL read another key");
      // The form follows the row, or the rewritten file would differ in its point even when the
      // key is right.
      setPointForm(key.get(), f.flags == ECCompressed);
      agree(tarkelToOpenSSL,
            encode(key.get(), f.format, "SubjectPublicKeyInfo") == Bytes(file.begin(), file.end()),
            std::string(f.name) + ": OpenSSL writes other bytes");

      // A signature by tarkel, verified by OpenSSL with the key it read.
      const Bytes digest = randomBytes(32);
      ++tarkelToOpenSSL.inputs;
      agree(tarkelToOpenSSL, opensslVerify(key.get(), tarkelSign(secret, digest), digest),
            std::string(f.name) + ": OpenSSL refused tarkel's signature");
    }
  }
}

TEST(KeyFileOpenSSL, OpenSSLFilesReadByTarkel) {
  for (int i = 0; i < rounds; ++i) {
    // Even rounds use the uncompressed form and odd rounds the compressed one.
    const bool compressed = (i & 1) != 0;
    const Key key = generate(compressed);
    // Taken from the generated key itself, before any file is written, so it is independent of
    // both sides' reading.
    const Seen want = inspect(key.get(), true);
    const std::string form = compressed ? ", compressed" : "";

    for (const SecretForm& f : secretForms) {
      const Bytes file = encode(key.get(), f.format, f.structure);
      std::array<std::uint8_t, 32> secret{};
      ++openSSLToTarkel.inputs;
      // The import is told neither format nor structure: the same call has to recognise all four
      // forms from their bytes.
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
      ASSERT_FALSE(ECPubkeyCreate(derived, secret));
      const Bytes digest = randomBytes(32);
      // Two signatures change hands below, one in each direction, and both count towards this
      // file's side. OpenSSL does not force s into the lower half of its range, so tarkel has to
      // accept either half here.
      openSSLToTarkel.inputs += 2;
      agree(openSSLToTarkel, tarkelVerify(derived, opensslSign(key.get(), digest), digest),
            std::string(f.name) + form + ": tarkel refused OpenSSL's signature");
      agree(openSSLToTarkel, opensslVerify(key.get(), tarkelSign(secret, digest), digest),
            std::string(f.name) + form + ": OpenSSL refused the signature of the secret tarkel read");
    }

    for (const char* format : {"DER", "PEM"}) {
      const Bytes file = encode(key.get(), format, "SubjectPublicKeyInfo");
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
      // Compared as a string, since comparing two const char pointers would compare addresses.
      const auto write = std::string(format) == "DER" ? ECPubkeyExportDER : ECPubkeyExportPEM;
      // Unlike the secret writers, this one takes the point form, so the bytes can be compared in
      // every round.
      ASSERT_FALSE(write(out, written, pubkey, compressed ? ECCompressed : ECUncompressed));
      agree(openSSLToTarkel, Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)) == file,
            std::string("SubjectPublicKeyInfo ") + format + form + ": tarkel writes other bytes");
      const Bytes digest = randomBytes(32);
      ++openSSLToTarkel.inputs;
      agree(openSSLToTarkel, tarkelVerify(pubkey, opensslSign(key.get(), digest), digest),
            std::string("SubjectPublicKeyInfo ") + format + form + ": tarkel refused OpenSSL's signature");
    }
  }
}

}  // namespace
}  // namespace tarkel

// A main of its own, because the tallies are complete only after all tests have run. A test left
// out by a filter shows zeros.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  for (const auto& [name, t] : {std::pair{"files by tarkel, read by OpenSSL", tarkel::tarkelToOpenSSL},
                                std::pair{"files by OpenSSL, read by tarkel", tarkel::openSSLToTarkel}}) {
    std::printf("%s: %zu files and signatures, %zu comparisons, %zu agreements, %zu disagreements\n", name,
                t.inputs, t.comparisons, t.agreements, t.disagreements);
  }
  // The printed tallies do not decide the outcome: each disagreement was already reported through
  // ADD_FAILURE and so makes this status nonzero.
  return status;
}
