// SPDX-License-Identifier: MIT
// Key files returned by the exports, hex both ways, and bytes of run-time length passed where a fixed
// length is needed. docs/usage.md shows these pieces; the program exits non-zero when any step does
// not give what it should.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <tarkel/tarkel.hpp>

namespace {

int fail(const char* what, std::error_code ec) {
  std::fprintf(stderr, "%s: %s\n", what, ec.message().c_str());
  return 1;
}

int fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

int main() {
  const auto key = tarkel::SecretKey::generate();
  if (!key) return fail("no random source", key.error());
  tarkel::PublicKey pubkey;
  if (std::error_code ec = tarkel::ECPubkeyCreate(pubkey, *key)) return fail("key derivation", ec);

  // A secret key file comes back in a SecretKeyFile, which wipes itself; read it back into a key.
  const auto file = tarkel::ECSeckeyExportPKCS8PEM(*key);
  if (!file) return fail("export", file.error());
  const auto read = tarkel::ECSeckeyImport(file->contents());
  if (!read) return fail("import", read.error());
  if (!(*read == *key)) return fail("the key file holds another key");

  // A public key file is public: a std::string of PEM, or a std::vector of DER.
  const auto pem = tarkel::ECPubkeyExportPEM(pubkey, tarkel::ECCompressed);
  if (!pem) return fail("export", pem.error());
  std::fputs(pem->c_str(), stdout);
  tarkel::PublicKey fromFile;
  if (std::error_code ec = tarkel::ECPubkeyImport(fromFile, bytesOf(*pem))) return fail("import", ec);
  if (fromFile != pubkey) return fail("the public key file holds another key");

  // Hex of public bytes, as a std::string, and back as a std::vector.
  const auto compressed = tarkel::ECPubkeySerializeCompressed(pubkey);
  if (!compressed) return fail("public key", compressed.error());
  const std::string text = tarkel::hexEncode(*compressed);
  const auto decoded = tarkel::hexDecode(text);
  if (!decoded) return fail("hex", decoded.error());
  tarkel::PublicKey fromHex;
  if (std::error_code ec = tarkel::ECPubkeyParse(fromHex, *decoded)) return fail("parse", ec);
  std::printf("public key %s\n", text.c_str());

  // A secret in hex goes into a buffer of one's own, wiped once the key holds it.
  std::array<std::uint8_t, tarkel::ECSeckeySize> raw{};
  if (std::error_code ec =
          tarkel::hexDecode(raw, "0000000000000000000000000000000000000000000000000000000000000001")) {
    return fail("hex", ec);
  }
  const auto one = tarkel::SecretKey::fromBytes(raw);
  tarkel::memclear(raw);
  if (!one) return fail("key", one.error());

  // Bytes whose length is known only at run time go through the checked forms.
  const auto tweakBytes =
      tarkel::hexDecode("0000000000000000000000000000000000000000000000000000000000000002");
  if (!tweakBytes) return fail("hex", tweakBytes.error());
  const auto tweak = tarkel::ECTweakFromBytes(*tweakBytes);
  if (!tweak) return fail("tweak", tweak.error());
  const auto three = tarkel::ECSeckeyTweakAdd(*one, *tweak);
  if (!three) return fail("tweak", three.error());
  const std::vector<std::uint8_t> shortTweak(31);
  if (tarkel::ECTweakFromBytes(shortTweak).error() != tarkel::Errc::tweakLength) return fail("short tweak");
  return 0;
}
