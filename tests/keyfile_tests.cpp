// SPDX-License-Identifier: MIT
// Key files against a key that OpenSSL 3 wrote in every form, a small DER builder checked against those
// files, and the GMP curve reference: exact bytes of every export, round trips, every refusal with its
// code and the output left as it was, truncation, single-bit corruption and the base64 alphabet.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tarkel/error.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>

#include "support/bytes.hpp"
#include "support/curve_oracle.hpp"
#include "support/der_builder.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::bitString;
using test::Bytes;
using test::cat;
using test::curveG;
using test::curveMul;
using test::curveOid;
using test::derNull;
using test::ecPublicKeyOid;
using test::fromHex;
using test::otherCurveOid;
using test::rsaOid;
using test::scalarN;
using test::tlv;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string textOf(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// text with the first from replaced by to; from must be there.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::invalid_argument("fixture lacks " + std::string(from));
  return text.replace(at, from.size(), to);
}

// One key as OpenSSL 3.0 wrote it: `openssl genpkey` (PKCS#8), then `openssl pkey` with -traditional,
// -pubout and -ec_conv_form compressed.
constexpr std::string_view fixtureSecret = "425e14f06fc9297b3f1bbe01de95fb37673b9f7504769ec21cf1b6f8ce892d8a";
constexpr std::string_view fixturePoint =
    "0420dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc5a10932e9c35d7b482da3d510ddf2f8674c263436b3a"
    "91071db7f6655f2ca9ff546a7345";
constexpr std::string_view fixtureCompressedPoint =
    "0320dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc5a10932e";
constexpr std::string_view opensslEcPrivateKeyDer =
    "30740201010420425e14f06fc9297b3f1bbe01de95fb37673b9f7504769ec21cf1b6f8ce892d8aa00706052b8104000aa1440342"
    "00"
    "0420dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc5a10932e9c35d7b482da3d510ddf2f8674c263436b3a91"
    "07"
    "1db7f6655f2ca9ff546a7345";
constexpr std::string_view opensslEcPrivateKeyCompressedDer =
    "30540201010420425e14f06fc9297b3f1bbe01de95fb37673b9f7504769ec21cf1b6f8ce892d8aa00706052b8104000aa1240322"
    "00"
    "0320dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc5a10932e";
constexpr std::string_view opensslPrivateKeyInfoDer =
    "308184020100301006072a8648ce3d020106052b8104000a046d306b0201010420425e14f06fc9297b3f1bbe01de95fb37673b9f"
    "75"
    "04769ec21cf1b6f8ce892d8aa1440342000420dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc5a10932e9c35"
    "d7"
    "b482da3d510ddf2f8674c263436b3a91071db7f6655f2ca9ff546a7345";
constexpr std::string_view opensslPrivateKeyInfoCompressedDer =
    "3064020100301006072a8648ce3d020106052b8104000a044d304b0201010420425e14f06fc9297b3f1bbe01de95fb37673b9f75"
    "04"
    "769ec21cf1b6f8ce892d8aa1240322000320dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc5a10932e";
constexpr std::string_view opensslPublicKeyDer =
    "3056301006072a8648ce3d020106052b8104000a0342000420dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc"
    "5a"
    "10932e9c35d7b482da3d510ddf2f8674c263436b3a91071db7f6655f2ca9ff546a7345";
constexpr std::string_view opensslPublicKeyCompressedDer =
    "3036301006072a8648ce3d020106052b8104000a0322000320dda8f7fa26fa948c70300e77c383af2347e84d18ecb7025feacdbc"
    "5a"
    "10932e";

constexpr std::string_view opensslEcPrivateKeyPem = R"(-----BEGIN EC PRIVATE KEY-----
MHQCAQEEIEJeFPBvySl7Pxu+Ad6V+zdnO591BHaewhzxtvjOiS2KoAcGBSuBBAAK
oUQDQgAEIN2o9/om+pSMcDAOd8ODryNH6E0Y7LcCX+rNvFoQky6cNde0gto9UQ3f
L4Z0wmNDazqRBx239mVfLKn/VGpzRQ==
-----END EC PRIVATE KEY-----
)";
constexpr std::string_view opensslEcPrivateKeyCompressedPem = R"(-----BEGIN EC PRIVATE KEY-----
MFQCAQEEIEJeFPBvySl7Pxu+Ad6V+zdnO591BHaewhzxtvjOiS2KoAcGBSuBBAAK
oSQDIgADIN2o9/om+pSMcDAOd8ODryNH6E0Y7LcCX+rNvFoQky4=
-----END EC PRIVATE KEY-----
)";
constexpr std::string_view opensslPrivateKeyInfoPem = R"(-----BEGIN PRIVATE KEY-----
MIGEAgEAMBAGByqGSM49AgEGBSuBBAAKBG0wawIBAQQgQl4U8G/JKXs/G74B3pX7
N2c7n3UEdp7CHPG2+M6JLYqhRANCAAQg3aj3+ib6lIxwMA53w4OvI0foTRjstwJf
6s28WhCTLpw117SC2j1RDd8vhnTCY0NrOpEHHbf2ZV8sqf9UanNF
-----END PRIVATE KEY-----
)";
constexpr std::string_view opensslPrivateKeyInfoCompressedPem = R"(-----BEGIN PRIVATE KEY-----
MGQCAQAwEAYHKoZIzj0CAQYFK4EEAAoETTBLAgEBBCBCXhTwb8kpez8bvgHelfs3
ZzufdQR2nsIc8bb4zoktiqEkAyIAAyDdqPf6JvqUjHAwDnfDg68jR+hNGOy3Al/q
zbxaEJMu
-----END PRIVATE KEY-----
)";
constexpr std::string_view opensslPublicKeyPem = R"(-----BEGIN PUBLIC KEY-----
MFYwEAYHKoZIzj0CAQYFK4EEAAoDQgAEIN2o9/om+pSMcDAOd8ODryNH6E0Y7LcC
X+rNvFoQky6cNde0gto9UQ3fL4Z0wmNDazqRBx239mVfLKn/VGpzRQ==
-----END PUBLIC KEY-----
)";
constexpr std::string_view opensslPublicKeyCompressedPem = R"(-----BEGIN PUBLIC KEY-----
MDYwEAYHKoZIzj0CAQYFK4EEAAoDIgADIN2o9/om+pSMcDAOd8ODryNH6E0Y7LcC
X+rNvFoQky4=
-----END PUBLIC KEY-----
)";

// ---- The three structures, built so that a case can swap one element and keep the rest valid.

// Each part is a whole DER element, empty when absent; each setter swaps one.
class EcPrivateKeyParts {
 public:
  EcPrivateKeyParts& version(Bytes b) {
    version_ = std::move(b);
    return *this;
  }
  EcPrivateKeyParts& key(Bytes b) {
    key_ = std::move(b);
    return *this;
  }
  EcPrivateKeyParts& parameters(Bytes b) {
    parameters_ = std::move(b);
    return *this;
  }
  EcPrivateKeyParts& publicKey(Bytes b) {
    publicKey_ = std::move(b);
    return *this;
  }
  EcPrivateKeyParts& extra(Bytes b) {
    extra_ = std::move(b);
    return *this;
  }
  [[nodiscard]] Bytes der() const {
    return tlv(0x30, cat({version_, key_, parameters_, publicKey_, extra_}));
  }

 private:
  Bytes version_ = tlv(0x02, {1});
  Bytes key_ = tlv(0x04, fromHex(fixtureSecret));
  Bytes parameters_ = tlv(0xA0, curveOid);
  Bytes publicKey_ = tlv(0xA1, bitString(fromHex(fixturePoint)));
  Bytes extra_;
};

class PrivateKeyInfoParts {
 public:
  PrivateKeyInfoParts& version(Bytes b) {
    version_ = std::move(b);
    return *this;
  }
  PrivateKeyInfoParts& algorithm(Bytes b) {
    algorithm_ = std::move(b);
    return *this;
  }
  PrivateKeyInfoParts& inner(Bytes b) {
    inner_ = std::move(b);
    return *this;
  }
  PrivateKeyInfoParts& extra(Bytes b) {
    extra_ = std::move(b);
    return *this;
  }
  [[nodiscard]] Bytes der() const { return tlv(0x30, cat({version_, algorithm_, inner_, extra_})); }

 private:
  Bytes version_ = tlv(0x02, {0});
  Bytes algorithm_ = tlv(0x30, cat({ecPublicKeyOid, curveOid}));
  Bytes inner_ = tlv(0x04, EcPrivateKeyParts().parameters({}).der());
  Bytes extra_;
};

class PublicKeyInfoParts {
 public:
  PublicKeyInfoParts& algorithm(Bytes b) {
    algorithm_ = std::move(b);
    return *this;
  }
  PublicKeyInfoParts& point(Bytes b) {
    point_ = std::move(b);
    return *this;
  }
  PublicKeyInfoParts& extra(Bytes b) {
    extra_ = std::move(b);
    return *this;
  }
  [[nodiscard]] Bytes der() const { return tlv(0x30, cat({algorithm_, point_, extra_})); }

 private:
  Bytes algorithm_ = tlv(0x30, cat({ecPublicKeyOid, curveOid}));
  Bytes point_ = bitString(fromHex(fixturePoint));
  Bytes extra_;
};

// The point k*G from the GMP reference, in SEC 1 form.
Bytes pointOf(const mpz_class& k, bool compressed) {
  const auto p = curveMul(k, curveG());
  if (compressed) {
    const auto e = test::encodeCompressed(p);
    return {e.begin(), e.end()};
  }
  const auto e = test::encodeUncompressed(p);
  return {e.begin(), e.end()};
}

// A secret key that no test expects as a result, to show what a failing import left behind.
// `openssl ecparam -genkey` with the curve named, as it writes by default: the curve's EC PARAMETERS
// first, then the key.
constexpr std::string_view ecparamSecret = "11069811b6a01fdb0e2709baef31c16bb61fe55ed8aab3ecbb574a8905d0568e";
constexpr std::string_view opensslEcparamGenkeyPem = R"(-----BEGIN EC PARAMETERS-----
BgUrgQQACg==
-----END EC PARAMETERS-----
-----BEGIN EC PRIVATE KEY-----
MHQCAQEEIBEGmBG2oB/bDicJuu8xwWu2H+Ve2Kqz7LtXSokF0FaOoAcGBSuBBAAK
oUQDQgAERuSszxVGMPKa9sm4RZSKPhsB+fTagXinPv+oxyG6p5aHTX+W5GnUyZBm
2kb86YgE+FX/LF7NQktTP7ZSkeYuAA==
-----END EC PRIVATE KEY-----
)";
// The same with -param_enc explicit, and its public key written with -param_enc explicit: the curve's
// parameters spelt out, which the reader refuses.
constexpr std::string_view curveParametersPem = opensslEcparamGenkeyPem.substr(0, 71);
constexpr std::string_view opensslExplicitGenkeyPem = R"(-----BEGIN EC PARAMETERS-----
MIHgAgEBMCwGByqGSM49AQECIQD////////////////////////////////////+
///8LzBEBCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQgAAAAAAAA
AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAcEQQR5vmZ++dy7rFWgYpXOhwsHApv8
2y3OKNlZ8oFbFvgXmEg62ncmo8RlXaT7/A4RCKj9F7RIpoVUGZxH0I/7ENS4AiEA
/////////////////////rqu3OavSKA7v9JejNA2QUECAQE=
-----END EC PARAMETERS-----
-----BEGIN EC PRIVATE KEY-----
MIIBUQIBAQQgkcspBsbc5XJTSVTfyjhyy3T7FS8paaCWYFAtANkEATiggeMwgeAC
AQEwLAYHKoZIzj0BAQIhAP////////////////////////////////////7///wv
MEQEIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABCAAAAAAAAAAAAAA
AAAAAAAAAAAAAAAAAAAAAAAAAAAABwRBBHm+Zn753LusVaBilc6HCwcCm/zbLc4o
2VnygVsW+BeYSDradyajxGVdpPv8DhEIqP0XtEimhVQZnEfQj/sQ1LgCIQD/////
///////////////+uq7c5q9IoDu/0l6M0DZBQQIBAaFEA0IABNw6DdyOeFyo8Qj1
Z0MO3NLVCJNkvgaiUZup0u9IdbPjDqdpS3+kTKQkGmLuE6kBe0EdCvNlhUtCXEgx
aSNgfs4=
-----END EC PRIVATE KEY-----
)";
constexpr std::string_view opensslExplicitPublicPem = R"(-----BEGIN PUBLIC KEY-----
MIIBMzCB7AYHKoZIzj0CATCB4AIBATAsBgcqhkjOPQEBAiEA////////////////
/////////////////////v///C8wRAQgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
AAAAAAAAAAAEIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAHBEEEeb5m
fvncu6xVoGKVzocLBwKb/NstzijZWfKBWxb4F5hIOtp3JqPEZV2k+/wOEQio/Re0
SKaFVBmcR9CP+xDUuAIhAP////////////////////66rtzmr0igO7/SXozQNkFB
AgEBA0IABNw6DdyOeFyo8Qj1Z0MO3NLVCJNkvgaiUZup0u9IdbPjDqdpS3+kTKQk
GmLuE6kBe0EdCvNlhUtCXEgxaSNgfs4=
-----END PUBLIC KEY-----
)";
// The EC PARAMETERS of another curve (P-256), as `openssl ecparam -genkey` writes them for it.
constexpr std::string_view opensslOtherCurveParametersPem = R"(-----BEGIN EC PARAMETERS-----
BggqhkjOPQMBBw==
-----END EC PARAMETERS-----
)";

constexpr std::array<std::uint8_t, 32> sentinelSecret{
    0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3,
    0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3};

PublicKey publicKeyOf(std::string_view encodingHex) {
  PublicKey k;
  const Bytes e = fromHex(encodingHex);
  if (ECPubkeyParse(k, e)) throw std::invalid_argument("fixture point does not parse");
  return k;
}

// ---- The OpenSSL files

TEST(KeyFile, BuilderWritesWhatOpenSSLWrote) {
  EXPECT_EQ(EcPrivateKeyParts().der(), fromHex(opensslEcPrivateKeyDer));
  EXPECT_EQ(PrivateKeyInfoParts().der(), fromHex(opensslPrivateKeyInfoDer));
  EXPECT_EQ(PublicKeyInfoParts().der(), fromHex(opensslPublicKeyDer));
  const Bytes compressed = fromHex(fixtureCompressedPoint);
  EXPECT_EQ(PublicKeyInfoParts().point(bitString(compressed)).der(), fromHex(opensslPublicKeyCompressedDer));
}

// Every form OpenSSL writes, and the line breaks and endings a reader tolerates, give the same key.
TEST(KeyFile, ImportsWhatOpenSSLWrote) {
  const std::string pem(opensslEcPrivateKeyPem);
  std::string body = pem.substr(31, pem.size() - 31 - 29);
  body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
  std::string wrapped76;
  for (std::size_t i = 0; i < body.size(); i += 76) wrapped76 += body.substr(i, 76) + "\n";
  std::string crlf;
  for (const char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  const std::vector<std::pair<std::string, Bytes>> secretFiles = {
      {"ECPrivateKey DER", fromHex(opensslEcPrivateKeyDer)},
      {"ECPrivateKey DER, compressed point", fromHex(opensslEcPrivateKeyCompressedDer)},
      {"PrivateKeyInfo DER", fromHex(opensslPrivateKeyInfoDer)},
      {"PrivateKeyInfo DER, compressed point", fromHex(opensslPrivateKeyInfoCompressedDer)},
      {"EC PRIVATE KEY", bytesOf(opensslEcPrivateKeyPem)},
      {"EC PRIVATE KEY, compressed point", bytesOf(opensslEcPrivateKeyCompressedPem)},
      {"PRIVATE KEY", bytesOf(opensslPrivateKeyInfoPem)},
      {"PRIVATE KEY, compressed point", bytesOf(opensslPrivateKeyInfoCompressedPem)},
      {"no final line break", bytesOf(pem.substr(0, pem.size() - 1))},
      {"CRLF line breaks", bytesOf(crlf)},
      {"one base64 line",
       bytesOf("-----BEGIN EC PRIVATE KEY-----\n" + body + "\n-----END EC PRIVATE KEY-----\n")},
      {"lines of 76",
       bytesOf("-----BEGIN EC PRIVATE KEY-----\n" + wrapped76 + "-----END EC PRIVATE KEY-----\n")},
      {"without [0] and [1]", EcPrivateKeyParts().parameters({}).publicKey({}).der()},
      {"without [0]", EcPrivateKeyParts().parameters({}).der()},
      {"without [1]", EcPrivateKeyParts().publicKey({}).der()},
      {"PrivateKeyInfo with [0] inside",
       PrivateKeyInfoParts().inner(tlv(0x04, EcPrivateKeyParts().der())).der()},
      {"explanatory text before BEGIN", bytesOf("Key of the build host\nmade 2027-01-04\n" + pem)},
      {"blank lines after END", bytesOf(pem + "\n\r\n \t\n")},
      {"EC PARAMETERS of the curve first", bytesOf(std::string(curveParametersPem) + pem)},
      {"text, EC PARAMETERS, text, the key",
       bytesOf("text\n" + std::string(curveParametersPem) + "more\n" + pem)},
  };
  for (const auto& [name, file] : secretFiles) {
    SCOPED_TRACE(name);
    std::array<std::uint8_t, 32> secret = sentinelSecret;
    ASSERT_FALSE(ECSeckeyImport(secret, file));
    EXPECT_EQ(Bytes(secret.begin(), secret.end()), fromHex(fixtureSecret));
  }

  const PublicKey want = publicKeyOf(fixturePoint);
  const std::vector<std::pair<std::string, Bytes>> publicFiles = {
      {"DER", fromHex(opensslPublicKeyDer)},
      {"DER, compressed", fromHex(opensslPublicKeyCompressedDer)},
      {"PEM", bytesOf(opensslPublicKeyPem)},
      {"PEM, compressed", bytesOf(opensslPublicKeyCompressedPem)},
      {"PEM after explanatory text", bytesOf("Subject: test\n\n" + std::string(opensslPublicKeyPem))},
      {"PEM and blank lines", bytesOf(std::string(opensslPublicKeyPem) + "\n\n")},
  };
  for (const auto& [name, file] : publicFiles) {
    SCOPED_TRACE(name);
    PublicKey got;
    ASSERT_FALSE(ECPubkeyImport(got, file));
    EXPECT_EQ(got.data, want.data);
  }
}

// What `openssl ecparam -genkey` writes is read, EC PARAMETERS first; explicit parameters and the
// parameters of another curve are refused with codes that say so.
TEST(KeyFile, EcparamOutput) {
  std::array<std::uint8_t, 32> secret = sentinelSecret;
  ASSERT_FALSE(ECSeckeyImport(secret, bytesOf(opensslEcparamGenkeyPem)));
  EXPECT_EQ(Bytes(secret.begin(), secret.end()), fromHex(ecparamSecret));
  const Result<SecretKey> key = ECSeckeyImport(bytesOf(opensslEcparamGenkeyPem));
  ASSERT_TRUE(key);
  EXPECT_EQ(Bytes(key->bytes().begin(), key->bytes().end()), fromHex(ecparamSecret));

  const std::string explicitKey(
      opensslExplicitGenkeyPem.substr(opensslExplicitGenkeyPem.find("-----BEGIN EC PRIVATE")));
  const std::string keyAlone(opensslEcparamGenkeyPem.substr(curveParametersPem.size()));
  const std::vector<std::pair<std::string, std::pair<Bytes, Errc>>> secretCases = {
      {"explicit parameters first", {bytesOf(opensslExplicitGenkeyPem), Errc::keyFileExplicitParameters}},
      {"explicit parameters in the key", {bytesOf(explicitKey), Errc::keyFileExplicitParameters}},
      {"another curve's parameters first",
       {bytesOf(std::string(opensslOtherCurveParametersPem) + keyAlone), Errc::keyFileParametersCurve}},
      {"parameters and no key", {bytesOf(curveParametersPem), Errc::pemFraming}},
      {"parameters twice",
       {bytesOf(std::string(curveParametersPem) + std::string(opensslEcparamGenkeyPem)), Errc::pemLabel}},
      {"parameters then a public key",
       {bytesOf(std::string(curveParametersPem) + std::string(opensslPublicKeyPem)), Errc::pemLabel}},
      {"text after END, past blank lines",
       {bytesOf(std::string(opensslEcparamGenkeyPem) + "\n\nx\n"), Errc::keyFileTrailingBytes}},
  };
  for (const auto& [name, c] : secretCases) {
    SCOPED_TRACE(name);
    std::array<std::uint8_t, 32> out = sentinelSecret;
    const std::error_code ec = ECSeckeyImport(out, c.first);
    EXPECT_EQ(ec, make_error_code(c.second)) << ec.message();
    EXPECT_EQ(out, sentinelSecret);
  }
  PublicKey pub;
  EXPECT_EQ(ECPubkeyImport(pub, bytesOf(opensslExplicitPublicPem)),
            make_error_code(Errc::keyFileExplicitParameters));
  EXPECT_EQ(ECPubkeyImport(
                pub, bytesOf(std::string(opensslOtherCurveParametersPem) + std::string(opensslPublicKeyPem))),
            make_error_code(Errc::keyFileParametersCurve));
  EXPECT_FALSE(
      ECPubkeyImport(pub, bytesOf(std::string(curveParametersPem) + std::string(opensslPublicKeyPem))));
  EXPECT_EQ(pub.data, publicKeyOf(fixturePoint).data);
}

// The exports write exactly OpenSSL's bytes, and the sizes they announce.
TEST(KeyFile, ExportsWhatOpenSSLWrites) {
  const Bytes secret = fromHex(fixtureSecret);
  const PublicKey pubkey = publicKeyOf(fixturePoint);
  using SecretExport =
      std::error_code (*)(std::span<std::uint8_t>, std::size_t&, std::span<const std::uint8_t>);
  const struct {
    const char* name;
    SecretExport write;
    std::size_t size;
    Bytes want;
  } secretCases[] = {
      {"ECPrivateKey DER", ECSeckeyExportDER, ECSeckeyDERSize, fromHex(opensslEcPrivateKeyDer)},
      {"EC PRIVATE KEY", ECSeckeyExportPEM, ECSeckeyPEMSize, bytesOf(opensslEcPrivateKeyPem)},
      {"PrivateKeyInfo DER", ECSeckeyExportPKCS8DER, ECSeckeyPKCS8DERSize, fromHex(opensslPrivateKeyInfoDer)},
      {"PRIVATE KEY", ECSeckeyExportPKCS8PEM, ECSeckeyPKCS8PEMSize, bytesOf(opensslPrivateKeyInfoPem)},
  };
  for (const auto& c : secretCases) {
    SCOPED_TRACE(c.name);
    Bytes out(c.size + 10, 0xEE);
    std::size_t written = 0;
    ASSERT_FALSE(c.write(out, written, secret));
    EXPECT_EQ(written, c.size);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.size)), c.want);
    EXPECT_EQ(out[c.size], 0xEE) << "wrote past the file";
  }

  using PublicExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const PublicKey&, ECFlag);
  const struct {
    const char* name;
    PublicExport write;
    ECFlag flags;
    std::size_t size;
    Bytes want;
  } publicCases[] = {
      {"DER", ECPubkeyExportDER, ECUncompressed, ECPubkeyDERUncompressedSize, fromHex(opensslPublicKeyDer)},
      {"DER, compressed", ECPubkeyExportDER, ECCompressed, ECPubkeyDERCompressedSize,
       fromHex(opensslPublicKeyCompressedDer)},
      {"PEM", ECPubkeyExportPEM, ECUncompressed, ECPubkeyPEMUncompressedSize, bytesOf(opensslPublicKeyPem)},
      {"PEM, compressed", ECPubkeyExportPEM, ECCompressed, ECPubkeyPEMCompressedSize,
       bytesOf(opensslPublicKeyCompressedPem)},
  };
  for (const auto& c : publicCases) {
    SCOPED_TRACE(c.name);
    Bytes out(c.size + 10, 0xEE);
    std::size_t written = 0;
    ASSERT_FALSE(c.write(out, written, pubkey, c.flags));
    EXPECT_EQ(written, c.size);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.size)), c.want);
    EXPECT_EQ(out[c.size], 0xEE) << "wrote past the file";
  }
}

// The exports that return the file give the same bytes of OpenSSL's, and their refusals.
TEST(KeyFile, ReturnedFilesAreWhatOpenSSLWrites) {
  const auto seckey = SecretKey::fromBytes(fromHex(fixtureSecret));
  ASSERT_TRUE(seckey);
  const PublicKey pubkey = publicKeyOf(fixturePoint);
  using SecretExport = Result<SecretKeyFile> (*)(const SecretKey&) noexcept;
  const struct {
    const char* name;
    SecretExport write;
    Bytes want;
  } secretCases[] = {
      {"ECPrivateKey DER", ECSeckeyExportDER, fromHex(opensslEcPrivateKeyDer)},
      {"EC PRIVATE KEY", ECSeckeyExportPEM, bytesOf(opensslEcPrivateKeyPem)},
      {"PrivateKeyInfo DER", ECSeckeyExportPKCS8DER, fromHex(opensslPrivateKeyInfoDer)},
      {"PRIVATE KEY", ECSeckeyExportPKCS8PEM, bytesOf(opensslPrivateKeyInfoPem)},
  };
  for (const auto& c : secretCases) {
    SCOPED_TRACE(c.name);
    auto file = c.write(*seckey);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(Bytes(file->contents().begin(), file->contents().end()), c.want);
    EXPECT_EQ(file->text(), std::string_view(reinterpret_cast<const char*>(c.want.data()), c.want.size()));
    // Moving the file leaves nothing behind.
    SecretKeyFile moved = std::move(*file);
    EXPECT_TRUE(file->contents().empty());
    EXPECT_TRUE(
        std::all_of(file->bytes().begin(), file->bytes().end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(moved.contents().size(), c.want.size());

    SecretKey gone = std::move(*SecretKey::fromBytes(fromHex(fixtureSecret)));
    const SecretKey taken = std::move(gone);
    EXPECT_EQ(c.write(gone).error(), Errc::invalidPrivateKey);
  }

  const struct {
    const char* name;
    ECFlag flags;
    Bytes wantDer;
    std::string_view wantPem;
  } publicCases[] = {
      {"uncompressed", ECUncompressed, fromHex(opensslPublicKeyDer), opensslPublicKeyPem},
      {"compressed", ECCompressed, fromHex(opensslPublicKeyCompressedDer), opensslPublicKeyCompressedPem},
  };
  for (const auto& c : publicCases) {
    SCOPED_TRACE(c.name);
    const auto der = ECPubkeyExportDER(pubkey, c.flags);
    ASSERT_TRUE(der) << der.error().message();
    EXPECT_EQ(*der, c.wantDer);
    const auto pem = ECPubkeyExportPEM(pubkey, c.flags);
    ASSERT_TRUE(pem) << pem.error().message();
    EXPECT_EQ(*pem, c.wantPem);
  }
  EXPECT_EQ(ECPubkeyExportDER(PublicKey{}, ECCompressed).error(), Errc::pubkeyInfinity);
  EXPECT_EQ(ECPubkeyExportPEM(pubkey, ECFlag{3}).error(), Errc::serializationFlags);
}

// ---- Round trips against the GMP reference

TEST(KeyFile, RoundTripsAndExactDer) {
  test::TestRng rng(0x6b657966);
  std::vector<mpz_class> secrets = {1, 2, scalarN() - 1, test::pow2(255), 0xFF, test::pow2(200) + 1};
  for (int i = 0; i < 24; ++i) secrets.push_back(1 + rng.below(scalarN() - 1));

  for (const mpz_class& k : secrets) {
    SCOPED_TRACE(test::hex(k));
    const auto secretArray = test::toBytes32(k);
    const Bytes secret(secretArray.begin(), secretArray.end());
    const Bytes point = pointOf(k, false);
    const Bytes compressed = pointOf(k, true);

    // The DER is the builder's, with the point from the reference.
    std::array<std::uint8_t, ECSeckeyPKCS8PEMSize> out{};
    std::size_t written = 0;
    ASSERT_FALSE(ECSeckeyExportDER(out, written, secret));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)),
              (EcPrivateKeyParts().key(tlv(0x04, secret)).publicKey(tlv(0xA1, bitString(point))).der()));
    ASSERT_FALSE(ECSeckeyExportPKCS8DER(out, written, secret));
    const Bytes inner = EcPrivateKeyParts()
                            .key(tlv(0x04, secret))
                            .parameters({})
                            .publicKey(tlv(0xA1, bitString(point)))
                            .der();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)),
              PrivateKeyInfoParts().inner(tlv(0x04, inner)).der());

    // Each export read back, and the SecretKey forms, which write the same file and read it into a key.
    using SpanExport =
        std::error_code (*)(std::span<std::uint8_t>, std::size_t&, std::span<const std::uint8_t>);
    using KeyExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const SecretKey&);
    const struct {
      SpanExport write;
      KeyExport writeKey;
    } forms[] = {{ECSeckeyExportDER, ECSeckeyExportDER},
                 {ECSeckeyExportPEM, ECSeckeyExportPEM},
                 {ECSeckeyExportPKCS8DER, ECSeckeyExportPKCS8DER},
                 {ECSeckeyExportPKCS8PEM, ECSeckeyExportPKCS8PEM}};
    const SecretKey typed = *SecretKey::fromBytes(secret);
    for (const auto& form : forms) {
      ASSERT_FALSE(form.write(out, written, secret));
      const auto file = std::span(out).first(written);
      std::array<std::uint8_t, 32> back = sentinelSecret;
      ASSERT_FALSE(ECSeckeyImport(back, file)) << textOf(file);
      EXPECT_EQ(Bytes(back.begin(), back.end()), secret);

      std::array<std::uint8_t, ECSeckeyPKCS8PEMSize> again{};
      std::size_t againWritten = 0;
      ASSERT_FALSE(form.writeKey(again, againWritten, typed));
      EXPECT_TRUE(std::ranges::equal(std::span(again).first(againWritten), file));
      const Result<SecretKey> read = ECSeckeyImport(file);
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_TRUE(*read == typed);
    }

    PublicKey pubkey;
    ASSERT_FALSE(ECPubkeyParse(pubkey, point));
    for (const ECFlag flags : {ECCompressed, ECUncompressed}) {
      const Bytes& encoded = flags == ECCompressed ? compressed : point;
      ASSERT_FALSE(ECPubkeyExportDER(out, written, pubkey, flags));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)),
                PublicKeyInfoParts().point(bitString(encoded)).der());
      using Export =
          std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const PublicKey&, ECFlag) noexcept;
      for (const Export write : {Export{ECPubkeyExportDER}, Export{ECPubkeyExportPEM}}) {
        ASSERT_FALSE(write(out, written, pubkey, flags));
        PublicKey back;
        ASSERT_FALSE(ECPubkeyImport(back, std::span(out).first(written)));
        EXPECT_EQ(back.data, pubkey.data);
      }
    }
  }
}

TEST(KeyFile, OverlappingBuffers) {
  const Bytes want = fromHex(opensslEcPrivateKeyDer);
  // The secret at the front of the output that the file goes to.
  std::array<std::uint8_t, ECSeckeyDERSize> buffer{};
  const Bytes secret = fromHex(fixtureSecret);
  std::copy(secret.begin(), secret.end(), buffer.begin());
  std::size_t written = 0;
  ASSERT_FALSE(ECSeckeyExportDER(buffer, written, std::span(buffer).first(32)));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), want);

  // The key read into the front of the file it is read from.
  ASSERT_FALSE(ECSeckeyImport(std::span(buffer).first(32), buffer));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 32), secret);
}

// ---- Refusals

struct Refusal {
  std::string name;
  Bytes input;
  Errc want;
};

// out of range or malformed secret keys, built by swapping one element of a valid file.
std::vector<Refusal> secretRefusals() {
  const Bytes der = fromHex(opensslEcPrivateKeyDer);
  const Bytes content(der.begin() + 2, der.end());
  const Bytes zero(32, 0);
  const auto n = test::toBytes32(scalarN());
  const Bytes order(n.begin(), n.end());
  const Bytes otherPoint = pointOf(2, false);
  const std::string pem(opensslEcPrivateKeyPem);
  const std::string pkcs8Pem(opensslPrivateKeyInfoPem);
  const Bytes info = fromHex(opensslPrivateKeyInfoDer);
  const Bytes innerWithoutParameters = EcPrivateKeyParts().parameters({}).der();
  const Bytes point = fromHex(fixturePoint);
  const Bytes compressed = fromHex(fixtureCompressedPoint);
  const Bytes negated = cat({{0x02}, Bytes(compressed.begin() + 1, compressed.end())});
  const Bytes hybrid = cat({{0x06}, Bytes(point.begin() + 1, point.end())});
  const Bytes offCurve = cat({Bytes(point.begin(), point.end() - 1), {0x44}});

  return {
      // Structure
      {"empty", {}, Errc::emptyInput},
      {"neither DER nor PEM", bytesOf("hello"), Errc::keyFileNotDerOrPem},
      {"a SET, not a SEQUENCE", cat({{0x31, 0x74}, content}), Errc::keyFileNotDerOrPem},
      {"trailing byte", cat({der, {0x00}}), Errc::keyFileTrailingBytes},
      {"trailing element inside", EcPrivateKeyParts().extra(tlv(0x04, {1})).der(),
       Errc::keyFileTrailingBytes},
      {"[1] before [0]",
       tlv(0x30, cat({tlv(0x02, {1}), tlv(0x04, fromHex(fixtureSecret)), tlv(0xA1, bitString(point)),
                      tlv(0xA0, curveOid)})),
       Errc::keyFileTrailingBytes},
      {"[2] for [1]", EcPrivateKeyParts().publicKey(tlv(0xA2, bitString(fromHex(fixturePoint)))).der(),
       Errc::keyFileTrailingBytes},
      {"long-form length where short is required", cat({{0x30, 0x81, 0x74}, content}), Errc::keyFileLength},
      {"length with a leading zero byte", cat({{0x30, 0x82, 0x00, 0x74}, content}), Errc::keyFileLength},
      {"indefinite length", cat({{0x30, 0x80}, content, {0x00, 0x00}}), Errc::keyFileLength},
      {"inner long-form length",
       EcPrivateKeyParts().key(cat({{0x04, 0x81, 0x20}, fromHex(fixtureSecret)})).der(), Errc::keyFileLength},
      {"length past the end", cat({{0x30, 0x75}, content}), Errc::keyFileTruncated},
      {"version not an INTEGER", EcPrivateKeyParts().version(tlv(0x04, {1})).der(),
       Errc::keyFileUnexpectedTag},
      {"version 2", EcPrivateKeyParts().version(tlv(0x02, {2})).der(), Errc::keyFileVersion},
      {"version 1 in two bytes", EcPrivateKeyParts().version(tlv(0x02, {0, 1})).der(), Errc::keyFileVersion},
      {"version 0 without an algorithm", EcPrivateKeyParts().version(tlv(0x02, {0})).der(),
       Errc::keyFileUnexpectedTag},
      {"key as an INTEGER", EcPrivateKeyParts().key(tlv(0x02, fromHex(fixtureSecret))).der(),
       Errc::keyFileUnexpectedTag},
      // The key
      {"key of 31 bytes", EcPrivateKeyParts().key(tlv(0x04, Bytes(31, 1))).publicKey({}).der(),
       Errc::keyFilePrivateKeyLength},
      {"key of 33 bytes", EcPrivateKeyParts().key(tlv(0x04, cat({{0}, fromHex(fixtureSecret)}))).der(),
       Errc::keyFilePrivateKeyLength},
      {"key 0", EcPrivateKeyParts().key(tlv(0x04, zero)).publicKey({}).der(), Errc::invalidPrivateKey},
      {"key n", EcPrivateKeyParts().key(tlv(0x04, order)).publicKey({}).der(), Errc::invalidPrivateKey},
      {"key 2^256 - 1", EcPrivateKeyParts().key(tlv(0x04, Bytes(32, 0xFF))).publicKey({}).der(),
       Errc::invalidPrivateKey},
      // [0]
      {"another curve", EcPrivateKeyParts().parameters(tlv(0xA0, otherCurveOid)).der(), Errc::keyFileCurve},
      {"NULL parameters", EcPrivateKeyParts().parameters(tlv(0xA0, derNull)).der(), Errc::keyFileCurve},
      {"explicit parameters",
       EcPrivateKeyParts().parameters(tlv(0xA0, tlv(0x30, cat({tlv(0x02, {1}), tlv(0x30, {})})))).der(),
       Errc::keyFileExplicitParameters},
      {"empty [0]", EcPrivateKeyParts().parameters(tlv(0xA0, {})).der(), Errc::keyFileCurve},
      {"[0] with more after the curve",
       EcPrivateKeyParts().parameters(tlv(0xA0, cat({curveOid, derNull}))).der(), Errc::keyFileTrailingBytes},
      // [1]
      {"public key of another secret", EcPrivateKeyParts().publicKey(tlv(0xA1, bitString(otherPoint))).der(),
       Errc::keyFileKeyMismatch},
      {"negated public key", EcPrivateKeyParts().publicKey(tlv(0xA1, bitString(negated))).der(),
       Errc::keyFileKeyMismatch},
      {"bit string with unused bits",
       EcPrivateKeyParts().publicKey(tlv(0xA1, tlv(0x03, cat({{4}, fromHex(fixturePoint)})))).der(),
       Errc::keyFileBitString},
      {"empty bit string", EcPrivateKeyParts().publicKey(tlv(0xA1, tlv(0x03, {}))).der(),
       Errc::keyFileBitString},
      {"point as an OCTET STRING",
       EcPrivateKeyParts().publicKey(tlv(0xA1, tlv(0x04, fromHex(fixturePoint)))).der(),
       Errc::keyFileUnexpectedTag},
      {"hybrid point", EcPrivateKeyParts().publicKey(tlv(0xA1, bitString(hybrid))).der(),
       Errc::invalidUncompressedPrefix},
      {"point off the curve", EcPrivateKeyParts().publicKey(tlv(0xA1, bitString(offCurve))).der(),
       Errc::notOnCurve},
      {"[1] with more after the point",
       EcPrivateKeyParts().publicKey(tlv(0xA1, cat({bitString(fromHex(fixturePoint)), derNull}))).der(),
       Errc::keyFileTrailingBytes},
      // PrivateKeyInfo
      {"PrivateKeyInfo version 1", PrivateKeyInfoParts().version(tlv(0x02, {1})).der(),
       Errc::keyFileUnexpectedTag},
      {"PrivateKeyInfo version 2", PrivateKeyInfoParts().version(tlv(0x02, {2})).der(), Errc::keyFileVersion},
      {"RSA algorithm", PrivateKeyInfoParts().algorithm(tlv(0x30, cat({rsaOid, derNull}))).der(),
       Errc::keyFileAlgorithm},
      {"algorithm for another curve",
       PrivateKeyInfoParts().algorithm(tlv(0x30, cat({ecPublicKeyOid, otherCurveOid}))).der(),
       Errc::keyFileCurve},
      {"algorithm without parameters", PrivateKeyInfoParts().algorithm(tlv(0x30, ecPublicKeyOid)).der(),
       Errc::keyFileCurve},
      {"algorithm with more after the curve",
       PrivateKeyInfoParts().algorithm(tlv(0x30, cat({ecPublicKeyOid, curveOid, derNull}))).der(),
       Errc::keyFileTrailingBytes},
      {"attributes", PrivateKeyInfoParts().extra(tlv(0xA0, {})).der(), Errc::keyFileTrailingBytes},
      {"inner version 0",
       PrivateKeyInfoParts()
           .inner(tlv(0x04, EcPrivateKeyParts().version(tlv(0x02, {0})).parameters({}).der()))
           .der(),
       Errc::keyFileVersion},
      {"inner [0] naming another curve",
       PrivateKeyInfoParts()
           .inner(tlv(0x04, EcPrivateKeyParts().parameters(tlv(0xA0, otherCurveOid)).der()))
           .der(),
       Errc::keyFileCurve},
      {"inner trailing byte",
       PrivateKeyInfoParts().inner(tlv(0x04, cat({innerWithoutParameters, {0}}))).der(),
       Errc::keyFileTrailingBytes},
      {"inner key 0",
       PrivateKeyInfoParts()
           .inner(tlv(0x04, EcPrivateKeyParts().key(tlv(0x04, zero)).parameters({}).publicKey({}).der()))
           .der(),
       Errc::invalidPrivateKey},
      // PEM
      {"text before BEGIN on its line", bytesOf("key: " + pem), Errc::keyFileNotDerOrPem},
      {"another label",
       bytesOf(replaced(replaced(pem, "EC PRIVATE KEY", "CERTIFICATE"), "EC PRIVATE KEY", "CERTIFICATE")),
       Errc::pemLabel},
      {"public key label",
       bytesOf(replaced(replaced(pem, "EC PRIVATE KEY", "PUBLIC KEY"), "EC PRIVATE KEY", "PUBLIC KEY")),
       Errc::pemLabel},
      {"lower-case label",
       bytesOf(
           replaced(replaced(pem, "EC PRIVATE KEY", "ec private key"), "EC PRIVATE KEY", "ec private key")),
       Errc::pemLabel},
      {"encrypted PKCS#8 label",
       bytesOf(replaced(replaced(pkcs8Pem, "PRIVATE KEY", "ENCRYPTED PRIVATE KEY"), "END PRIVATE KEY",
                        "END ENCRYPTED PRIVATE KEY")),
       Errc::pemEncrypted},
      {"legacy encryption headers",
       bytesOf(replaced(pem, "-----\n", "-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n")),
       Errc::pemEncrypted},
      {"PrivateKeyInfo under EC PRIVATE KEY",
       bytesOf(replaced(replaced(pkcs8Pem, "PRIVATE KEY", "EC PRIVATE KEY"), "END PRIVATE KEY",
                        "END EC PRIVATE KEY")),
       Errc::keyFileVersion},
      {"ECPrivateKey under PRIVATE KEY",
       bytesOf(replaced(replaced(pem, "EC PRIVATE KEY", "PRIVATE KEY"), "EC PRIVATE KEY", "PRIVATE KEY")),
       Errc::keyFileVersion},
      {"END label differs", bytesOf(replaced(pem, "END EC PRIVATE KEY", "END PRIVATE KEY")),
       Errc::pemFraming},
      {"BEGIN line without its dashes", bytesOf(replaced(pem, "KEY-----\n", "KEY\n")), Errc::pemFraming},
      {"BEGIN line with a trailing blank", bytesOf(replaced(pem, "KEY-----\n", "KEY----- \n")),
       Errc::pemFraming},
      {"no END line", bytesOf(pem.substr(0, pem.find("-----END"))), Errc::pemFraming},
      {"text after the END line", bytesOf(pem + "\nkey\n"), Errc::keyFileTrailingBytes},
      {"a second file after", bytesOf(pem + pem), Errc::keyFileTrailingBytes},
      {"a character outside base64", bytesOf(replaced(pem, "MHQC", "MH*C")), Errc::pemBase64},
      {"a blank inside a line", bytesOf(replaced(pem, "MHQC", "MH QC")), Errc::pemBase64},
      {"a blank at the end of a line", bytesOf(replaced(pem, "iS2KoAcGBSuBBAAK\n", "iS2KoAcGBSuBBAAK \n")),
       Errc::pemBase64},
      {"a tab", bytesOf(replaced(pem, "MHQC", "\tMHQC")), Errc::pemBase64},
      {"an empty line", bytesOf(replaced(pem, "BAAK\n", "BAAK\n\n")), Errc::pemBase64},
      {"a lone carriage return", bytesOf(replaced(pem, "MHQC", "MH\rQC")), Errc::pemBase64},
      {"padding missing", bytesOf(replaced(pem, "RQ==\n", "RQ\n")), Errc::pemBase64},
      {"padding in the middle", bytesOf(replaced(pem, "MHQC", "MH==")), Errc::pemBase64},
      {"three padding characters", bytesOf(replaced(pem, "VGpzRQ==\n", "VGpzR===\n")), Errc::pemBase64},
      {"padding over set bits", bytesOf(replaced(pem, "RQ==\n", "RR==\n")), Errc::pemBase64},
      {"a base64 group too many", bytesOf(replaced(pem, "RQ==\n", "RQ==AAAA\n")), Errc::pemBase64},
      {"decodes to more than any key file", bytesOf(replaced(pem, "MHQC", std::string(800, 'A') + "MHQC")),
       Errc::keyFileTooLong},
      {"base64 of a file with a trailing byte", bytesOf(replaced(pem, "VGpzRQ==", "VGpzRUU=")),
       Errc::keyFileTrailingBytes},
      {"only framing", bytesOf("-----BEGIN EC PRIVATE KEY-----\n-----END EC PRIVATE KEY-----\n"),
       Errc::pemBase64},
      {"PrivateKeyInfo truncated by its own length",
       cat({{0x30, 0x81, 0x85}, Bytes(info.begin() + 3, info.end())}), Errc::keyFileTruncated},
  };
}

std::vector<Refusal> publicRefusals() {
  const Bytes der = fromHex(opensslPublicKeyDer);
  const Bytes point = fromHex(fixturePoint);
  const std::string pem(opensslPublicKeyPem);
  return {
      {"empty", {}, Errc::emptyInput},
      {"base64 without its PEM lines", bytesOf(pem.substr(27, 64)), Errc::keyFileNotDerOrPem},
      {"trailing byte", cat({der, {0}}), Errc::keyFileTrailingBytes},
      {"trailing element inside", PublicKeyInfoParts().extra(derNull).der(), Errc::keyFileTrailingBytes},
      {"long-form length", cat({{0x30, 0x81, 0x56}, Bytes(der.begin() + 2, der.end())}), Errc::keyFileLength},
      {"RSA algorithm", PublicKeyInfoParts().algorithm(tlv(0x30, cat({rsaOid, derNull}))).der(),
       Errc::keyFileAlgorithm},
      {"another curve", PublicKeyInfoParts().algorithm(tlv(0x30, cat({ecPublicKeyOid, otherCurveOid}))).der(),
       Errc::keyFileCurve},
      {"no parameters", PublicKeyInfoParts().algorithm(tlv(0x30, ecPublicKeyOid)).der(), Errc::keyFileCurve},
      {"NULL parameters", PublicKeyInfoParts().algorithm(tlv(0x30, cat({ecPublicKeyOid, derNull}))).der(),
       Errc::keyFileCurve},
      {"algorithm not a SEQUENCE",
       PublicKeyInfoParts().algorithm(tlv(0x31, cat({ecPublicKeyOid, curveOid}))).der(),
       Errc::keyFileUnexpectedTag},
      {"point as an OCTET STRING", PublicKeyInfoParts().point(tlv(0x04, point)).der(),
       Errc::keyFileUnexpectedTag},
      {"bit string with unused bits", PublicKeyInfoParts().point(tlv(0x03, cat({{1}, point}))).der(),
       Errc::keyFileBitString},
      {"empty bit string", PublicKeyInfoParts().point(tlv(0x03, {})).der(), Errc::keyFileBitString},
      {"hybrid point",
       PublicKeyInfoParts().point(bitString(cat({{0x07}, Bytes(point.begin() + 1, point.end())}))).der(),
       Errc::invalidUncompressedPrefix},
      {"point of 64 bytes",
       PublicKeyInfoParts().point(bitString(Bytes(point.begin() + 1, point.end()))).der(),
       Errc::invalidPublicKeyLength},
      {"no point", PublicKeyInfoParts().point(bitString({})).der(), Errc::emptyInput},
      {"point off the curve",
       PublicKeyInfoParts().point(bitString(cat({Bytes(point.begin(), point.end() - 1), {0x44}}))).der(),
       Errc::notOnCurve},
      {"a secret key file", fromHex(opensslEcPrivateKeyDer), Errc::keyFileUnexpectedTag},
      {"secret key PEM", bytesOf(opensslEcPrivateKeyPem), Errc::pemLabel},
      {"RSA PUBLIC KEY label",
       bytesOf(
           replaced(replaced(pem, "PUBLIC KEY", "RSA PUBLIC KEY"), "END PUBLIC KEY", "END RSA PUBLIC KEY")),
       Errc::pemLabel},
      {"bad base64", bytesOf(replaced(pem, "MFYw", "MFY.")), Errc::pemBase64},
      {"text after the END line", bytesOf(pem + "x"), Errc::keyFileTrailingBytes},
  };
}

void expectRefusal(const std::error_code& ec, Errc want) {
  EXPECT_EQ(ec, make_error_code(want)) << "got \"" << ec.message() << "\"";
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_NE(ec.message(), "unknown tarkel error");
}

TEST(KeyFile, SecretImportRefusals) {
  for (const Refusal& r : secretRefusals()) {
    SCOPED_TRACE(r.name);
    std::array<std::uint8_t, 32> secret = sentinelSecret;
    expectRefusal(ECSeckeyImport(secret, r.input), r.want);
    EXPECT_EQ(secret, sentinelSecret);
    const Result<SecretKey> key = ECSeckeyImport(r.input);
    EXPECT_FALSE(key);
    expectRefusal(key.error(), r.want);
  }
  std::array<std::uint8_t, 31> shortOutput{};
  expectRefusal(ECSeckeyImport(shortOutput, fromHex(opensslEcPrivateKeyDer)), Errc::privateKeyLength);
}

TEST(KeyFile, PublicImportRefusals) {
  const PublicKey sentinel = publicKeyOf(fixturePoint);
  for (const Refusal& r : publicRefusals()) {
    SCOPED_TRACE(r.name);
    PublicKey key = sentinel;
    expectRefusal(ECPubkeyImport(key, r.input), r.want);
    EXPECT_EQ(key.data, sentinel.data);
  }
}

// Every prefix of every file is refused; a DER one as truncated.
TEST(KeyFile, TruncatedAtEveryLength) {
  const Bytes secretDer[] = {fromHex(opensslEcPrivateKeyDer), fromHex(opensslEcPrivateKeyCompressedDer),
                             fromHex(opensslPrivateKeyInfoDer)};
  const std::string_view secretPem[] = {opensslEcPrivateKeyPem, opensslPrivateKeyInfoPem,
                                        opensslPrivateKeyInfoCompressedPem};
  for (const Bytes& file : secretDer) {
    for (std::size_t n = 1; n < file.size(); ++n) {
      std::array<std::uint8_t, 32> secret = sentinelSecret;
      EXPECT_EQ(ECSeckeyImport(secret, std::span(file).first(n)), make_error_code(Errc::keyFileTruncated))
          << n;
      EXPECT_EQ(secret, sentinelSecret);
    }
  }
  // Only the final line break may go.
  for (const std::string_view file : secretPem) {
    for (std::size_t n = 1; n + 1 < file.size(); ++n) {
      std::array<std::uint8_t, 32> secret = sentinelSecret;
      EXPECT_TRUE(ECSeckeyImport(secret, bytesOf(file.substr(0, n)))) << n;
      EXPECT_EQ(secret, sentinelSecret);
    }
  }
  for (const std::string_view hexDer : {opensslPublicKeyDer, opensslPublicKeyCompressedDer}) {
    const Bytes file = fromHex(hexDer);
    for (std::size_t n = 1; n < file.size(); ++n) {
      PublicKey key;
      EXPECT_EQ(ECPubkeyImport(key, std::span(file).first(n)), make_error_code(Errc::keyFileTruncated)) << n;
    }
  }
  for (const std::string_view file : {opensslPublicKeyPem, opensslPublicKeyCompressedPem}) {
    for (std::size_t n = 1; n + 1 < file.size(); ++n) {
      PublicKey key;
      EXPECT_TRUE(ECPubkeyImport(key, bytesOf(file.substr(0, n)))) << n;
    }
  }
}

// Every byte of a secret key file is structure, key or the key's own public key: no single flipped bit
// leaves it acceptable. The same holds for an uncompressed public key file, whose point pins both
// coordinates.
TEST(KeyFile, EveryFlippedBitRefused) {
  const Bytes secretFiles[] = {fromHex(opensslEcPrivateKeyDer), fromHex(opensslEcPrivateKeyCompressedDer),
                               fromHex(opensslPrivateKeyInfoDer),
                               fromHex(opensslPrivateKeyInfoCompressedDer)};
  for (const Bytes& file : secretFiles) {
    for (std::size_t bit = 0; bit < 8 * file.size(); ++bit) {
      Bytes flipped = file;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      std::array<std::uint8_t, 32> secret = sentinelSecret;
      EXPECT_TRUE(ECSeckeyImport(secret, flipped)) << "byte " << bit / 8 << " bit " << bit % 8;
    }
  }
  const Bytes file = fromHex(opensslPublicKeyDer);
  for (std::size_t bit = 0; bit < 8 * file.size(); ++bit) {
    Bytes flipped = file;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    PublicKey key;
    EXPECT_TRUE(ECPubkeyImport(key, flipped)) << "byte " << bit / 8 << " bit " << bit % 8;
  }
}

// Each byte value in place of one base64 character: the 64 of the alphabet decode, every other one
// (line breaks and '=' aside, which change the layout) is refused as bad base64.
TEST(KeyFile, Base64Alphabet) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string pem(opensslPublicKeyPem);
  // The 'w' ending "MFYw" carries the top bits of the length of the algorithm sequence, which any other
  // character changes; the check is on the error code, not on the key.
  const std::size_t at = pem.find("MFYw") + 3;
  for (int v = 0; v < 256; ++v) {
    const char c = static_cast<char>(v);
    if (c == '\n' || c == '=') continue;
    std::string text = pem;
    text[at] = c;
    PublicKey key;
    const std::error_code ec = ECPubkeyImport(key, bytesOf(text));
    if (alphabet.find(c) == std::string_view::npos) {
      EXPECT_EQ(ec, make_error_code(Errc::pemBase64)) << "byte " << v;
    } else {
      EXPECT_NE(ec, make_error_code(Errc::pemBase64)) << "byte " << v;
      if (c == 'w') {
        EXPECT_FALSE(ec);
      }
    }
  }
}

TEST(KeyFile, ExportRefusals) {
  using SecretExport =
      std::error_code (*)(std::span<std::uint8_t>, std::size_t&, std::span<const std::uint8_t>);
  const struct {
    SecretExport write;
    std::size_t size;
  } secretExports[] = {{ECSeckeyExportDER, ECSeckeyDERSize},
                       {ECSeckeyExportPEM, ECSeckeyPEMSize},
                       {ECSeckeyExportPKCS8DER, ECSeckeyPKCS8DERSize},
                       {ECSeckeyExportPKCS8PEM, ECSeckeyPKCS8PEMSize}};
  const auto n = test::toBytes32(scalarN());
  const struct {
    const char* name;
    Bytes key;
    Errc want;
  } badKeys[] = {
      {"key 0", Bytes(32, 0), Errc::invalidPrivateKey},
      {"key n", Bytes(n.begin(), n.end()), Errc::invalidPrivateKey},
      {"key 2^256 - 1", Bytes(32, 0xFF), Errc::invalidPrivateKey},
      {"31 bytes", Bytes(31, 1), Errc::privateKeyLength},
      {"33 bytes", Bytes(33, 1), Errc::privateKeyLength},
  };
  const Bytes secret = fromHex(fixtureSecret);
  for (const auto& e : secretExports) {
    SCOPED_TRACE(e.size);
    Bytes out(e.size, 0xEE);
    for (const auto& k : badKeys) {
      std::size_t written = 99;
      expectRefusal(e.write(out, written, k.key), k.want);
      EXPECT_EQ(written, 0u) << k.name;
    }
    for (std::size_t size = 0; size < e.size; ++size) {
      std::size_t written = 0;
      expectRefusal(e.write(std::span(out).first(size), written, secret), Errc::keyFileOutputLength);
      EXPECT_EQ(written, e.size);
    }
    EXPECT_EQ(out, Bytes(e.size, 0xEE)) << "a refused export wrote";
  }

  using PublicExport = std::error_code (*)(std::span<std::uint8_t>, std::size_t&, const PublicKey&, ECFlag);
  const PublicKey pubkey = publicKeyOf(fixturePoint);
  const struct {
    PublicExport write;
    ECFlag flags;
    std::size_t size;
  } publicExports[] = {{ECPubkeyExportDER, ECCompressed, ECPubkeyDERCompressedSize},
                       {ECPubkeyExportDER, ECUncompressed, ECPubkeyDERUncompressedSize},
                       {ECPubkeyExportPEM, ECCompressed, ECPubkeyPEMCompressedSize},
                       {ECPubkeyExportPEM, ECUncompressed, ECPubkeyPEMUncompressedSize}};
  for (const auto& e : publicExports) {
    SCOPED_TRACE(e.size);
    Bytes out(e.size, 0xEE);
    std::size_t written = 99;
    expectRefusal(e.write(out, written, PublicKey{}, e.flags), Errc::pubkeyInfinity);
    EXPECT_EQ(written, 0u);
    for (const ECFlag other : {ECFlag{0}, ECFlag{3}, ECFlag{6}}) {
      expectRefusal(e.write(out, written, pubkey, other), Errc::serializationFlags);
    }
    for (std::size_t size = 0; size < e.size; ++size) {
      expectRefusal(e.write(std::span(out).first(size), written, pubkey, e.flags), Errc::keyFileOutputLength);
      EXPECT_EQ(written, e.size);
    }
    EXPECT_EQ(out, Bytes(e.size, 0xEE)) << "a refused export wrote";
  }
}

}  // namespace
}  // namespace tarkel
