// SPDX-License-Identifier: MIT
// tarkel's public keys against OpenSSL's libcrypto as an independent peer: the same secret gives the
// same encodings, the same byte strings are accepted, accepted keys re-encode the same way, and keys
// order as their compressed encodings do.
//
// Known differences, each asserted as such so that a change on either side shows up:
// - OpenSSL accepts the 65-byte hybrid form (prefix 0x06 for even y, 0x07 for odd y); tarkel refuses
//   both prefixes.
// - OpenSSL decodes the single byte 0x00 as the point at infinity. That is no public key, so the peer
//   counts a decoded infinity as a refusal; tarkel refuses the input outright.
// Coordinates of p or more are no difference: OpenSSL 3.0 refuses them ("invalid encoding") as tarkel
// does, x in both forms and y in the uncompressed one, rather than reducing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <tarkel/group.hpp>
#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "support/records.hpp"
#include "tally.hpp"

namespace tarkel {
namespace {

using crosscheck::tally;
using test::Bytes;
using test::Bytes32;
using test::hex;
using test::random32;
using test::randomBytes;
using test::sentinelKey;
using test::openssl::Bn;
using test::openssl::bnBytes;
using test::openssl::bnNew;
using test::openssl::bnWord;
using test::openssl::bytes32;
using test::openssl::curve;
using test::openssl::require;

Bytes compressedOf(std::uint8_t prefix, const Bytes32& x) {
  Bytes e{prefix};
  e.insert(e.end(), x.begin(), x.end());
  return e;
}

Bytes uncompressedOf(std::uint8_t prefix, const Bytes32& x, const Bytes32& y) {
  Bytes e = compressedOf(prefix, x);
  e.insert(e.end(), y.begin(), y.end());
  return e;
}

// The encodings of one point as OpenSSL writes them.
struct Encodings {
  Bytes compressed;
  Bytes uncompressed;

  [[nodiscard]] Bytes32 x() const {
    Bytes32 r;
    std::copy_n(uncompressed.begin() + 1, 32, r.begin());
    return r;
  }
  [[nodiscard]] Bytes32 y() const {
    Bytes32 r;
    std::copy_n(uncompressed.begin() + 33, 32, r.begin());
    return r;
  }
  [[nodiscard]] bool yOdd() const { return (uncompressed[64] & 1) != 0; }
};

Encodings encodingsOf(const EC_POINT* q) { return {curve().encode(q, true), curve().encode(q, false)}; }

// OpenSSL's encodings of secret*G, the secret read as a big-endian integer.
Encodings peerPubkey(std::span<const std::uint8_t> secret) {
  return encodingsOf(curve().multiplyG(bnBytes(secret).get()).get());
}

// OpenSSL's encodings of the point that input decodes to, or nothing when it takes it for no public key.
std::optional<Encodings> peerParse(std::span<const std::uint8_t> input) {
  const std::optional<test::openssl::Point> q = curve().publicPoint(input);
  if (!q) return std::nullopt;
  return encodingsOf(q->get());
}

Bn addBn(const BIGNUM* a, const BIGNUM* b) {
  Bn r = bnNew();
  require(BN_add(r.get(), a, b) == 1, "BN_add");
  return r;
}

Bn subBn(const BIGNUM* a, const BIGNUM* b) {
  Bn r = bnNew();
  require(BN_sub(r.get(), a, b) == 1, "BN_sub");
  return r;
}

Bn modP(const BIGNUM* a) {
  Bn r = bnNew();
  require(BN_nnmod(r.get(), a, curve().p(), curve().ctx()) == 1, "BN_nnmod");
  return r;
}

Bn powModP(const BIGNUM* a, const BIGNUM* e) {
  Bn r = bnNew();
  require(BN_mod_exp(r.get(), a, e, curve().p(), curve().ctx()) == 1, "BN_mod_exp");
  return r;
}

// x^3 + 7 mod p.
Bn curveRhs(const BIGNUM* x) {
  Bn r = bnNew();
  require(BN_mod_sqr(r.get(), x, curve().p(), curve().ctx()) == 1, "BN_mod_sqr");
  require(BN_mod_mul(r.get(), r.get(), x, curve().p(), curve().ctx()) == 1, "BN_mod_mul");
  require(BN_add_word(r.get(), 7) == 1, "BN_add_word");
  return modP(r.get());
}

// Whether the nonzero a is a square mod p.
bool isSquare(const BIGNUM* a) { return BN_kronecker(a, curve().p(), curve().ctx()) == 1; }

// 256 bits made of random-length runs of equal bits: carries and borrows through whole limbs, which
// uniform values almost never cause.
Bytes32 randomRuns(std::mt19937_64& rng) {
  Bytes32 r{};
  bool one = (rng() & 1) != 0;
  for (unsigned bit = 0; bit < 256; one = !one) {
    const unsigned len = std::min<unsigned>(1 + static_cast<unsigned>(rng() % 80), 256 - bit);
    if (one) {
      for (unsigned i = bit; i < bit + len; ++i) r[31 - i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    }
    bit += len;
  }
  return r;
}

int sign(int v) { return (v > 0) - (v < 0); }

// tarkel's encodings of key against OpenSSL's of the same point.
void expectSerializesTo(const PublicKey& key, const Encodings& want, const std::string& context) {
  std::array<std::uint8_t, 65> out{};
  EXPECT_EQ(ECPubkeySerialize(out, key, ECCompressed), 33u) << context;
  EXPECT_EQ(hex(std::span(out).first(33)), hex(want.compressed)) << "compressed, for " << context;
  out.fill(0);
  EXPECT_EQ(ECPubkeySerialize(out, key, ECUncompressed), 65u) << context;
  EXPECT_EQ(hex(out), hex(want.uncompressed)) << "uncompressed, for " << context;
}

// Derives the key of secret with both libraries. tarkel must refuse exactly the secrets outside
// [1, n-1], leaving the key as it was; OpenSSL would reduce them, so they are not put to it.
void crossCreate(const Bytes32& secret) {
  ++tally.secretKeys;
  const bool valid = curve().isSecret(secret);
  PublicKey key = sentinelKey();
  const std::error_code ec = ECPubkeyCreate(key, std::span<const std::uint8_t>(secret));
  if (!valid) {
    ++tally.refusedSecretKeys;
    EXPECT_EQ(ec, make_error_code(Errc::invalidPrivateKey)) << hex(secret);
    EXPECT_EQ(key.data, sentinelKey().data) << "a refused secret changed the key: " << hex(secret);
    return;
  }
  ASSERT_FALSE(ec) << ec.message() << " for the secret " << hex(secret);
  expectSerializesTo(key, peerPubkey(secret), "the secret " + hex(secret));
}

enum class Verdict { bothAccept, bothRefuse, hybridDifference, disagree };

struct ParseResult {
  Verdict verdict;
  std::error_code tarkelError;
};

bool isHybrid(std::span<const std::uint8_t> input) {
  return input.size() == 65 && (input[0] == 0x06 || input[0] == 0x07);
}

// Parses input with both libraries and checks that they agree, up to the hybrid form.
ParseResult crossParse(std::span<const std::uint8_t> input) {
  ++tally.encodings;
  PublicKey key = sentinelKey();
  const std::error_code ec = ECPubkeyParse(key, input);
  const std::optional<Encodings> want = peerParse(input);

  if (ec) {
    EXPECT_EQ(&ec.category(), &errorCategory()) << ec.message() << " for " << hex(input);
    EXPECT_EQ(key.data, sentinelKey().data) << "a refused parse changed the key: " << hex(input);
  }
  if (isHybrid(input)) {
    EXPECT_EQ(ec, make_error_code(Errc::invalidUncompressedPrefix)) << hex(input);
    if (want) {
      ++tally.hybrids;
      return {Verdict::hybridDifference, ec};
    }
  }
  if (!ec && want) {
    ++tally.encodingsBothAccepted;
    expectSerializesTo(key, *want, hex(input));
    return {Verdict::bothAccept, ec};
  }
  if (ec && !want) {
    ++tally.encodingsBothRefused;
    return {Verdict::bothRefuse, ec};
  }
  ADD_FAILURE() << (ec ? "tarkel refuses (" + ec.message() + ")" : std::string("tarkel accepts"))
                << " but OpenSSL " << (want ? "accepts" : "refuses") << ": " << hex(input);
  return {Verdict::disagree, ec};
}

std::string verdictName(Verdict v) {
  switch (v) {
    case Verdict::bothAccept:
      return "accepted by both";
    case Verdict::bothRefuse:
      return "refused by both";
    case Verdict::hybridDifference:
      return "hybrid accepted by OpenSSL only";
    case Verdict::disagree:
      return "disagreement";
  }
  return "?";
}

// Parses input with both and expects the given outcome, and for a refusal by tarkel the given reason.
void expectParse(std::span<const std::uint8_t> input, Verdict want, std::optional<Errc> reason = {}) {
  const ParseResult got = crossParse(input);
  EXPECT_EQ(verdictName(got.verdict), verdictName(want)) << hex(input);
  if (reason) {
    EXPECT_EQ(got.tarkelError, make_error_code(*reason)) << got.tarkelError.message() << ": " << hex(input);
  }
}

struct KeyCase {
  Bytes32 secret;
  Encodings peer;
};

// Valid secrets, uniform and made of runs, with OpenSSL's encodings of their keys. Fixed seed: a
// failure replays.
const std::vector<KeyCase>& randomKeys() {
  static const std::vector<KeyCase> keys = [] {
    std::mt19937_64 rng(0x7a12c0de5eed0001);
    std::vector<KeyCase> v;
    while (v.size() < 2000) {
      const Bytes32 secret = v.size() % 4 == 3 ? randomRuns(rng) : random32(rng);
      if (!curve().isSecret(secret)) continue;
      v.push_back({secret, peerPubkey(secret)});
    }
    return v;
  }();
  return keys;
}

TEST(Peer, DescribesTheCurveOfTheLibrary) {
  const EC_GROUP* group = curve().group();
  const Bn p = bnNew(), a = bnNew(), b = bnNew();
  ASSERT_EQ(EC_GROUP_get_curve(group, p.get(), a.get(), b.get(), curve().ctx()), 1);
  EXPECT_EQ(BN_cmp(p.get(), curve().p()), 0);
  EXPECT_TRUE(BN_is_zero(a.get()));
  EXPECT_TRUE(BN_is_word(b.get(), 7));
  EXPECT_EQ(BN_cmp(EC_GROUP_get0_order(group), curve().n()), 0);

  Bytes32 gx, gy;
  Generator.x.getB32(gx);
  Generator.y.getB32(gy);
  EXPECT_EQ(hex(encodingsOf(EC_GROUP_get0_generator(group)).uncompressed), hex(uncompressedOf(0x04, gx, gy)));
}

TEST(PubkeyCreate, BoundarySecretsMatchPeer) {
  std::vector<Bn> secrets;
  const auto pow2 = [](int k) {
    Bn r = bnNew();
    require(BN_set_bit(r.get(), k) == 1, "BN_set_bit");
    return r;
  };
  const Bn one = bnWord(1), n = Bn(BN_dup(curve().n()));
  for (std::uint64_t w : {0, 1, 2, 3}) secrets.push_back(bnWord(w));
  secrets.push_back(pow2(128));
  for (std::uint64_t d : {1, 2, 3, 4}) secrets.push_back(subBn(n.get(), bnWord(d).get()));
  secrets.push_back(Bn(BN_dup(n.get())));
  secrets.push_back(addBn(n.get(), one.get()));
  secrets.push_back(subBn(pow2(256).get(), one.get()));
  {  // (n - 1) / 2 and (n + 1) / 2, either side of the halfway point
    Bn half = subBn(n.get(), one.get());
    require(BN_rshift1(half.get(), half.get()) == 1, "BN_rshift1");
    secrets.push_back(addBn(half.get(), one.get()));
    secrets.push_back(std::move(half));
  }
  for (int k = 0; k <= 256; ++k) {
    if (k < 256) secrets.push_back(pow2(k));
    if (k > 0) secrets.push_back(subBn(pow2(k).get(), one.get()));
    if (k < 200) secrets.push_back(subBn(n.get(), pow2(k).get()));
  }
  // Long runs: ones on [lo, hi) and zeros elsewhere, and the complement, with the runs ending at the
  // edges of 52- and 64-bit limbs and of the halves.
  const int edges[] = {0,   1,   31,  32,  33,  51,  52,  53,  63,  64,  65,  103, 104, 127,
                       128, 129, 155, 156, 191, 192, 193, 207, 208, 223, 224, 255, 256};
  const Bn all = subBn(pow2(256).get(), one.get());
  for (const int lo : edges) {
    for (const int hi : edges) {
      if (lo >= hi) continue;
      Bn run = subBn(pow2(hi).get(), pow2(lo).get());
      secrets.push_back(subBn(all.get(), run.get()));
      secrets.push_back(std::move(run));
    }
  }

  for (const Bn& s : secrets) {
    crossCreate(bytes32(s.get()));
    if (HasFatalFailure()) return;
  }
}

TEST(PubkeyCreate, RandomSecretsMatchPeer) {
  for (const KeyCase& k : randomKeys()) {
    crossCreate(k.secret);
    if (HasFatalFailure()) return;
  }
}

TEST(PubkeyParse, ValidKeysInBothForms) {
  for (const KeyCase& k : randomKeys()) {
    expectParse(k.peer.compressed, Verdict::bothAccept);
    expectParse(k.peer.uncompressed, Verdict::bothAccept);
  }
}

// Valid coordinates behind every prefix 0x00..0x07, in both lengths. The other compressed prefix
// names the negated point, which both must decode; the hybrid prefix that matches y's parity is the
// documented difference; a hybrid prefix of the wrong parity both refuse.
TEST(PubkeyParse, ValidCoordinatesUnderEveryPrefix) {
  const auto& keys = randomKeys();
  for (std::size_t i = 0; i < 256; ++i) {
    const Encodings& e = keys[i].peer;
    for (std::uint8_t prefix = 0; prefix <= 7; ++prefix) {
      const bool compressedPrefix = prefix == 0x02 || prefix == 0x03;
      expectParse(compressedOf(prefix, e.x()), compressedPrefix ? Verdict::bothAccept : Verdict::bothRefuse,
                  compressedPrefix ? std::nullopt : std::optional(Errc::invalidCompressedPrefix));
      Verdict want = prefix == 0x04 ? Verdict::bothAccept : Verdict::bothRefuse;
      if (prefix == (e.yOdd() ? 0x07 : 0x06)) want = Verdict::hybridDifference;
      expectParse(uncompressedOf(prefix, e.x(), e.y()), want,
                  prefix == 0x04 ? std::nullopt : std::optional(Errc::invalidUncompressedPrefix));
    }
  }
}

TEST(PubkeyParse, RandomStringsUnderEveryPrefix) {
  std::mt19937_64 rng(0x7a12c0de5eed0002);
  std::size_t accepted = 0, refused = 0;
  for (const std::size_t length : {33, 65}) {
    for (std::uint8_t prefix = 0; prefix <= 7; ++prefix) {
      for (int i = 0; i < 500; ++i) {
        Bytes input = randomBytes(rng, length);
        input[0] = prefix;
        const Verdict v = crossParse(input).verdict;
        if (v == Verdict::disagree) return;
        (v == Verdict::bothAccept ? accepted : refused) += 1;
      }
    }
  }
  // About half of the random compressed strings are keys; the rest of the strings are not.
  EXPECT_GT(accepted, 300u);
  EXPECT_GT(refused, 7000u);
}

// tarkel refuses a coordinate of p or more; so does OpenSSL (see the top of the file). The same
// encodings with the coordinate reduced are keys to both, so the refusal is about the range alone.
TEST(PubkeyParse, CoordinatesOfPOrMoreAreRefused) {
  const BIGNUM* p = curve().p();
  std::size_t cases = 0;

  // Compressed and uncompressed with x + p, for the small x whose x^3 + 7 is a square; x = p itself
  // and 2^256 - 1 are in the range.
  for (std::uint64_t x = 0; x < 40; ++x) {
    const Bn xBn = bnWord(x);
    const Bn rhs = curveRhs(xBn.get());
    if (!isSquare(rhs.get())) {
      expectParse(compressedOf(0x02, bytes32(addBn(xBn.get(), p).get())), Verdict::bothRefuse,
                  Errc::invalidPublicKey);
      continue;
    }
    for (const std::uint8_t prefix : {0x02, 0x03}) {
      const auto reduced = crossParse(compressedOf(prefix, bytes32(xBn.get())));
      ASSERT_EQ(verdictName(reduced.verdict), verdictName(Verdict::bothAccept)) << x;
      const Bytes above = compressedOf(prefix, bytes32(addBn(xBn.get(), p).get()));
      expectParse(above, Verdict::bothRefuse, Errc::invalidPublicKey);
      const auto decoded = peerParse(compressedOf(prefix, bytes32(xBn.get())));
      ASSERT_TRUE(decoded);
      expectParse(uncompressedOf(0x04, bytes32(addBn(xBn.get(), p).get()), decoded->y()), Verdict::bothRefuse,
                  Errc::invalidPublicKey);
      ++cases;
    }
  }
  // 2^256 - 1, the largest value 32 bytes hold.
  const Bytes32 top = []() {
    Bytes32 b;
    b.fill(0xFF);
    return b;
  }();
  for (const std::uint8_t prefix : {0x02, 0x03}) {
    expectParse(compressedOf(prefix, top), Verdict::bothRefuse, Errc::invalidPublicKey);
  }

  // y + p: the small y for which y^2 - 7 is a cube give points (x, y). As p = 7 (mod 9), the cube root
  // of a cube c is c^((p+2)/9).
  const Bn third = bnNew(), ninth = bnNew(), rem = bnNew();
  require(
      BN_div(third.get(), rem.get(), subBn(p, bnWord(1).get()).get(), bnWord(3).get(), curve().ctx()) == 1,
      "BN_div");
  require(
      BN_div(ninth.get(), rem.get(), addBn(p, bnWord(2).get()).get(), bnWord(9).get(), curve().ctx()) == 1,
      "BN_div");
  std::size_t yCases = 0;
  for (std::uint64_t y = 1; y < 200 && yCases < 8; ++y) {
    const Bn yBn = bnWord(y);
    Bn c = bnNew();
    require(BN_mod_sqr(c.get(), yBn.get(), p, curve().ctx()) == 1, "BN_mod_sqr");
    c = modP(subBn(c.get(), bnWord(7).get()).get());
    if (!BN_is_one(powModP(c.get(), third.get()).get())) continue;
    const Bn x = powModP(c.get(), ninth.get());
    ASSERT_EQ(BN_cmp(curveRhs(x.get()).get(), modP(addBn(c.get(), bnWord(7).get()).get()).get()), 0);
    expectParse(uncompressedOf(0x04, bytes32(x.get()), bytes32(yBn.get())), Verdict::bothAccept);
    expectParse(uncompressedOf(0x04, bytes32(x.get()), bytes32(addBn(yBn.get(), p).get())),
                Verdict::bothRefuse, Errc::invalidPublicKey);
    ++yCases;
  }
  EXPECT_GT(cases, 10u);
  EXPECT_EQ(yCases, 8u);
}

// Points off the curve: every uncompressed key with y or x moved, and coordinates of zero.
TEST(PubkeyParse, OffCurvePointsAreRefused) {
  const auto& keys = randomKeys();
  const Bn one = bnWord(1);
  for (std::size_t i = 0; i < 300; ++i) {
    const Encodings& e = keys[i].peer;
    const Bn x = bnBytes(e.x()), y = bnBytes(e.y());
    const Bytes32 y1 = bytes32(modP(addBn(y.get(), one.get()).get()).get());
    const Bytes32 x1 = bytes32(modP(addBn(x.get(), one.get()).get()).get());
    Bytes32 yFlipped = e.y();
    yFlipped[i % 32] ^= static_cast<std::uint8_t>(1u << (i % 8));
    for (const Bytes& input :
         {uncompressedOf(0x04, e.x(), y1), uncompressedOf(0x04, x1, e.y()),
          uncompressedOf(0x04, e.x(), Bytes32{}), uncompressedOf(0x04, Bytes32{}, e.y())}) {
      expectParse(input, Verdict::bothRefuse, Errc::notOnCurve);
    }
    if (BN_cmp(bnBytes(yFlipped).get(), curve().p()) < 0) {
      expectParse(uncompressedOf(0x04, e.x(), yFlipped), Verdict::bothRefuse, Errc::notOnCurve);
    }
  }
  expectParse(uncompressedOf(0x04, Bytes32{}, Bytes32{}), Verdict::bothRefuse, Errc::notOnCurve);
}

// x for which x^3 + 7 is no square: no point in either form. x = 0 is one (7 is no square mod p).
TEST(PubkeyParse, XWithoutSquareRootIsRefused) {
  std::mt19937_64 rng(0x7a12c0de5eed0003);
  std::vector<Bytes32> xs{Bytes32{}};
  while (xs.size() < 500) {
    const Bytes32 x = random32(rng);
    const Bn xBn = bnBytes(x);
    if (BN_cmp(xBn.get(), curve().p()) >= 0 || isSquare(curveRhs(xBn.get()).get())) continue;
    xs.push_back(x);
  }
  for (const Bytes32& x : xs) {
    expectParse(compressedOf(0x02, x), Verdict::bothRefuse, Errc::invalidPublicKey);
    expectParse(compressedOf(0x03, x), Verdict::bothRefuse, Errc::invalidPublicKey);
    expectParse(uncompressedOf(0x04, x, random32(rng)), Verdict::bothRefuse);
  }
}

// x at the edges of the field: whatever each x is, both must say the same in both compressed forms,
// and the uncompressed form of any point found.
TEST(PubkeyParse, EdgeXValuesAgree) {
  const Bn one = bnWord(1);
  std::vector<Bn> xs;
  for (std::uint64_t w = 0; w < 8; ++w) {
    xs.push_back(bnWord(w));
    xs.push_back(subBn(curve().p(), bnWord(w + 1).get()));
  }
  for (int k : {32, 52, 64, 104, 128, 156, 192, 208, 255}) {
    Bn b = bnNew();
    require(BN_set_bit(b.get(), k) == 1, "BN_set_bit");
    xs.push_back(subBn(b.get(), one.get()));
    xs.push_back(std::move(b));
  }
  std::size_t accepted = 0;
  for (const Bn& x : xs) {
    for (const std::uint8_t prefix : {0x02, 0x03}) {
      const Bytes input = compressedOf(prefix, bytes32(x.get()));
      const Verdict v = crossParse(input).verdict;
      if (v != Verdict::bothAccept) continue;
      ++accepted;
      expectParse(peerParse(input)->uncompressed, Verdict::bothAccept);
    }
  }
  EXPECT_GT(accepted, 0u);
}

// Lengths other than 33 and 65, among them the single byte 0x00 that OpenSSL decodes as infinity.
TEST(PubkeyParse, OtherLengthsAreRefused) {
  const Encodings& e = randomKeys()[0].peer;
  std::vector<Bytes> inputs{Bytes{}, Bytes{0x00}, Bytes{0x02}, Bytes{0x04}};
  for (const Bytes& full : {e.compressed, e.uncompressed}) {
    inputs.emplace_back(full.begin(), full.end() - 1);
    Bytes longer = full;
    longer.push_back(0x00);
    inputs.push_back(longer);
  }
  Bytes hybridLonger = uncompressedOf(e.yOdd() ? 0x07 : 0x06, e.x(), e.y());
  hybridLonger.push_back(0);
  inputs.push_back(hybridLonger);
  for (const Bytes& input : inputs) {
    expectParse(input, Verdict::bothRefuse, input.empty() ? Errc::emptyInput : Errc::invalidPublicKeyLength);
  }
}

// ECPubkeyCmp, == and <=> against the sign of memcmp of OpenSSL's compressed encodings, over neighbouring and
// random pairs, a key and its negation (same x, other prefix), and a key and its own re-parse.
TEST(PubkeyCmp, OrdersAsCompressedEncodings) {
  const auto& keys = randomKeys();
  std::vector<PublicKey> created(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    ASSERT_FALSE(ECPubkeyCreate(created[i], std::span<const std::uint8_t>(keys[i].secret)));

  const auto expectOrder = [](const PublicKey& a, const PublicKey& b, const Bytes& ea, const Bytes& eb) {
    tally.comparisons += 2;
    const int want = sign(std::memcmp(ea.data(), eb.data(), 33));
    EXPECT_EQ(ECPubkeyCmp(a, b), want) << hex(ea) << " against " << hex(eb);
    EXPECT_EQ(ECPubkeyCmp(b, a), -want) << hex(eb) << " against " << hex(ea);
    EXPECT_EQ(a == b, want == 0) << hex(ea) << " against " << hex(eb);
    EXPECT_TRUE((a <=> b) == (want <=> 0)) << hex(ea) << " against " << hex(eb);
  };

  std::mt19937_64 rng(0x7a12c0de5eed0004);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t next = (i + 1) % keys.size(), other = rng() % keys.size();
    expectOrder(created[i], created[next], keys[i].peer.compressed, keys[next].peer.compressed);
    expectOrder(created[i], created[other], keys[i].peer.compressed, keys[other].peer.compressed);

    Bytes negated = keys[i].peer.compressed;
    negated[0] ^= 0x01;
    PublicKey negatedKey, reparsed;
    ASSERT_FALSE(ECPubkeyParse(negatedKey, negated));
    ASSERT_FALSE(ECPubkeyParse(reparsed, keys[i].peer.uncompressed));
    expectOrder(created[i], negatedKey, keys[i].peer.compressed, negated);
    expectOrder(created[i], reparsed, keys[i].peer.compressed, keys[i].peer.compressed);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tarkel
