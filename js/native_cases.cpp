// SPDX-License-Identifier: MIT
// Writes random cases and the native library's outputs for them as JSON, for the npm package's tests
// to reproduce byte for byte under WebAssembly: tarkel_js_cases COUNT > cases.json. Inputs come from
// the system's random source; every output is the native build's.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <tarkel/tarkel.hpp>

namespace {

using namespace tarkel;

// Two digits a byte, the high half first: 0x2f gives digits[2] and digits[15], so "2f". An empty
// span gives an empty string, which is how a message of length 0 appears in the JSON.
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> randomBytes() {
  std::array<std::uint8_t, N> out{};
  // A result that tests true means failure, here as in the library calls that oneCase negates
  // before passing them to require.
  if (fillRandom(out)) std::abort();
  return out;
}

// Takes the condition for success, so calls that return an error are negated by the caller and a
// Result is passed as its bool. Exiting here leaves the array on stdout without its closing
// bracket; the exit status of 1 and the line on stderr tell that the run is incomplete.
void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "tarkel_js_cases: %s failed\n", what);
    std::exit(1);
  }
}

SecretKey randomKey() {
  Result<SecretKey> key = SecretKey::generate();
  require(bool(key), "SecretKey::generate");
  return std::move(*key);
}

std::string pubHex(const PublicKey& key, ECFlag flag) {
  std::array<std::uint8_t, ECPubkeyUncompressedSize> out{};
  // The serializer fills out and returns the length for the flag, 33 or 65 bytes, before hex reads
  // the span cut to that length.
  return hex(std::span(out).first(ECPubkeySerialize(out, key, flag)));
}

class Record {
 public:
  void add(const char* name, const std::string& value) {
    // An empty text_ marks the first field, which opens the object; later ones start with a comma.
    // Nothing is escaped, so names and values must be free of quotes, backslashes and control
    // characters, as hex and "0" or "1" are.
    text_.append(text_.empty() ? "{\"" : ",\"").append(name).append("\":\"").append(value).append("\"");
  }
  // Adds just the closing brace, so at least one add must come first for the text to be an object.
  std::string done() const { return text_ + "}"; }

 private:
  std::string text_;
};

std::string oneCase(const Context& ctx) {
  Record r;
  const SecretKey key = randomKey();
  const SecretKey other = randomKey();
  const auto digest = randomBytes<32>();
  const auto extra = randomBytes<32>();
  const auto aux = randomBytes<32>();
  const auto tweak = randomBytes<32>();
  const auto randomness = randomBytes<32>();
  // One random byte modulo 100 gives lengths 0 to 99, for example 255 gives 55. Lengths up to 55
  // come up slightly more often than the rest, and the empty message is among the cases.
  std::vector<std::uint8_t> message(randomBytes<1>()[0] % 100);
  require(!fillRandom(message), "fillRandom");
  r.add("secretKey", hex(key.bytes()));
  r.add("otherSecretKey", hex(other.bytes()));
  r.add("digest", hex(digest));
  r.add("extraEntropy", hex(extra));
  r.add("auxRand", hex(aux));
  r.add("tweak", hex(tweak));
  r.add("randomness", hex(randomness));
  r.add("message", hex(message));

  PublicKey pub, otherPub;
  require(!ECPubkeyCreate(pub, key) && !ECPubkeyCreate(otherPub, other), "ECPubkeyCreate");
  r.add("publicKey", pubHex(pub, ECCompressed));
  r.add("publicKeyUncompressed", pubHex(pub, ECUncompressed));
  r.add("otherPublicKey", pubHex(otherPub, ECCompressed));

  ECDSASignature sig, sigExtra;
  require(!ECDSASign(ctx, sig, digest, key), "ECDSASign");
  require(!ECDSASign(ctx, sigExtra, digest, key, std::span<const std::uint8_t, 32>(extra)), "ECDSASign");
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> der{};
  r.add("ecdsa", hex(sig.data));
  r.add("ecdsaExtra", hex(sigExtra.data));
  r.add("ecdsaDER", hex(std::span(der).first(ECDSASignatureSerializeDER(der, sig))));
  ECDSARecoverableSignature recoverable;
  require(!ECDSASignRecoverable(ctx, recoverable, digest, key), "ECDSASignRecoverable");
  r.add("ecdsaRecoverable", hex(recoverable.data));

  const Result<KeyPair> pair = KeyPair::fromSecretKey(key);
  require(bool(pair), "KeyPair::fromSecretKey");
  std::array<std::uint8_t, XOnlyPubkeySize> xonly{};
  XOnlyPubkeySerialize(xonly, pair->xOnlyPublicKey());
  r.add("xOnlyPublicKey", hex(xonly));
  SchnorrSignature schnorr;
  require(!SchnorrSign(ctx, schnorr, message, *pair, std::span<const std::uint8_t, 32>(aux)), "SchnorrSign");
  r.add("schnorr", hex(schnorr.data));

  SharedSecret shared;
  SharedPoint point;
  SharedHash hashed;
  require(
      !ECDH(shared, otherPub, key) && !ECDHPoint(point, otherPub, key) && !ECDHHashed(hashed, otherPub, key),
      "ECDH");
  r.add("ecdh", hex(shared.bytes()));
  r.add("ecdhPoint", hex(point.bytes()));
  r.add("ecdhHashed", hex(hashed.digest()));

  EllSwiftPublicKey ours, theirs;
  require(!EllSwiftCreate(ours, key, randomness) && !EllSwiftCreate(theirs, other, randomness),
          "EllSwiftCreate");
  r.add("ellSwift", hex(ours.data));
  r.add("otherEllSwift", hex(theirs.data));
  SharedSecret bip324;
  require(!EllSwiftECDH(bip324, theirs, ours, key, EllSwiftRole::initiator), "EllSwiftECDH");
  r.add("ellSwiftECDH", hex(bip324.bytes()));

  // A random tweak is below the group order but for a chance of about 2^-128.
  const Result<SecretKey> added = ECSeckeyTweakAdd(key, tweak);
  const Result<SecretKey> multiplied = ECSeckeyTweakMul(key, tweak);
  require(added && multiplied, "ECSeckeyTweak");
  r.add("secretKeyTweakAdd", hex(added->bytes()));
  r.add("secretKeyTweakMul", hex(multiplied->bytes()));
  PublicKey pubAdded, pubMultiplied;
  require(!ECPubkeyTweakAdd(pubAdded, pub, tweak) && !ECPubkeyTweakMul(pubMultiplied, pub, tweak),
          "ECPubkeyTweak");
  r.add("publicKeyTweakAdd", pubHex(pubAdded, ECCompressed));
  r.add("publicKeyTweakMul", pubHex(pubMultiplied, ECCompressed));
  XOnlyPublicKey tweakedX;
  bool oddY = false;
  // The x-only key stands for the point with even y. When pub has an odd y, this therefore tweaks
  // -P where publicKeyTweakAdd tweaked P, and the two x values differ.
  require(!XOnlyPubkeyTweakAdd(tweakedX, oddY, pair->xOnlyPublicKey(), tweak), "XOnlyPubkeyTweakAdd");
  XOnlyPubkeySerialize(xonly, tweakedX);
  r.add("xOnlyTweakAdd", hex(xonly));
  r.add("xOnlyTweakAddOddY", oddY ? "1" : "0");

  // One buffer serves three exports. Each sets written anew, and cutting to it keeps the tail of a
  // longer earlier file out of the hex.
  std::array<std::uint8_t, 256> file{};
  std::size_t written = 0;
  require(!ECSeckeyExportDER(file, written, key), "ECSeckeyExportDER");
  r.add("secretKeyDER", hex(std::span(file).first(written)));
  require(!ECSeckeyExportPKCS8DER(file, written, key), "ECSeckeyExportPKCS8DER");
  r.add("secretKeyPKCS8DER", hex(std::span(file).first(written)));
  require(!ECPubkeyExportDER(file, written, pub, ECUncompressed), "ECPubkeyExportDER");
  r.add("publicKeyDER", hex(std::span(file).first(written)));
  return r.done();
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number parses as 0, and a count of 0 or less prints an empty array.
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
  const auto ctx = ContextCreate(ContextSign | ContextVerify);
  std::printf("[\n");
  for (long i = 0; i < count; ++i) std::printf("%s%s\n", oneCase(*ctx).c_str(), i + 1 < count ? "," : "");
  std::printf("]\n");
  return 0;
}
