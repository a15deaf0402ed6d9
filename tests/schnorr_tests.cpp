// SPDX-License-Identifier: MIT
// BIP 340 Schnorr signatures: the published vectors (signing gives their signatures, verification their
// verdicts and each refusal its reason), x-only keys, key pairs and tweaks against the GMP reference,
// and batch verification against verification one by one, on the vectors and on random batches with
// one signature broken at each position.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/schnorr_internal.hpp>
#include <tarkel/seckey.hpp>

#include "support/bytes.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::Bytes;
using test::Bytes32;
using test::fromHex;
using test::hex;

// The reason of a verdict: empty for yes.
std::error_code reason(const Verdict& verdict) { return verdict.error(); }

// The key pair of 32 bytes of a valid key.
KeyPair pairOf(std::span<const std::uint8_t> secret) {
  return *KeyPair::fromSecretKey(*SecretKey::fromBytes(secret));
}

const Context& signing() {
  static const auto ctx = ContextCreate(ContextSign | ContextVerify);
  return *ctx;
}

const Context& verifying() { return *ContextStatic; }

mpz_class valueOf(std::span<const std::uint8_t> b) { return test::fromBytes(b); }

// ---- The published vectors ---------------------------------------------------------------------------

struct Vector {
  int index = 0;
  std::optional<Bytes32> secret;
  Bytes32 key{}, aux{};
  Bytes message;
  SchnorrSignature signature;
  bool valid = false;
  std::string comment;
};

std::vector<Vector> vectors() {
  std::ifstream in(TARKEL_TEST_DATA_DIR "/schnorr-x-only.csv");
  if (!in) throw std::runtime_error("cannot read " TARKEL_TEST_DATA_DIR "/schnorr-x-only.csv");
  std::vector<Vector> all;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    if (line.back() == ',') fields.emplace_back();
    if (fields.size() != 8) throw std::runtime_error("malformed vector: " + line);
    Vector v;
    v.index = std::stoi(fields[0]);
    if (!fields[1].empty()) v.secret = fromHex<32>(fields[1]);
    v.key = fromHex<32>(fields[2]);
    if (!fields[3].empty()) v.aux = fromHex<32>(fields[3]);
    v.message = fromHex(fields[4]);
    v.signature.data = fromHex<64>(fields[5]);
    v.valid = fields[6] == "TRUE";
    v.comment = fields[7];
    all.push_back(v);
  }
  return all;
}

// Why each invalid vector is refused, by its comment.
std::error_code expectedRefusal(int index) {
  switch (index) {
    case 5:
      return Errc::xOnlyKeyNotOnCurve;  // public key not on the curve
    case 6:
      return Errc::schnorrROddY;  // has_even_y(R) is false
    case 7:                       // negated message
    case 8:                       // negated s value
    case 11:                      // sig[0:32] is not an X coordinate on the curve
      return Errc::schnorrRMismatch;
    case 9:
    case 10:
      return Errc::schnorrRInfinity;  // sG - eP is infinite
    case 12:
      return Errc::schnorrRNotBelowP;  // sig[0:32] is equal to field size
    case 13:
      return Errc::schnorrSNotBelowN;  // sig[32:64] is equal to curve order
    case 14:
      return Errc::xOnlyKeyOutOfRange;  // public key exceeds the field size
    default:
      return {};
  }
}

TEST(Schnorr, PublishedVectorsSignAndVerify) {
  const std::vector<Vector> all = vectors();
  ASSERT_EQ(all.size(), 19u);
  int signedCount = 0, verified = 0;
  for (const Vector& v : all) {
    SCOPED_TRACE("vector " + std::to_string(v.index) + " " + v.comment);
    if (v.secret) {
      const KeyPair pair = pairOf(*v.secret);
      Bytes32 x{};
      XOnlyPubkeySerialize(x, pair.xOnlyPublicKey());
      EXPECT_EQ(hex(x), hex(v.key));
      SchnorrSignature sig;
      ASSERT_FALSE(SchnorrSign(signing(), sig, v.message, pair, v.aux));
      EXPECT_EQ(hex(sig.data), hex(v.signature.data));
      ++signedCount;
    }
    XOnlyPublicKey key;
    const std::error_code parsed = XOnlyPubkeyParse(key, v.key);
    const std::error_code verdict =
        parsed ? parsed : reason(SchnorrVerify(verifying(), v.signature, v.message, key));
    EXPECT_EQ(!verdict, v.valid) << verdict.message();
    EXPECT_EQ(verdict, expectedRefusal(v.index)) << verdict.message();
    verified += !verdict == v.valid;
  }
  std::printf("BIP 340 vectors: %d signed exactly, %d of %zu verified as published\n", signedCount, verified,
              all.size());
}

// The vectors whose key parses, as batch items.
std::vector<SchnorrBatchItem> vectorItems(const std::vector<Vector>& all, bool valid) {
  std::vector<SchnorrBatchItem> items;
  for (const Vector& v : all) {
    SchnorrBatchItem item{v.signature, v.message, {}};
    if (v.valid == valid && !XOnlyPubkeyParse(item.key, v.key)) items.push_back(item);
  }
  return items;
}

TEST(SchnorrBatch, VectorsTogetherAndEachInvalidOneAmongThem) {
  const std::vector<Vector> all = vectors();
  const std::vector<SchnorrBatchItem> valid = vectorItems(all, true), invalid = vectorItems(all, false);
  ASSERT_EQ(valid.size(), 9u);
  ASSERT_EQ(invalid.size(), 8u);  // vectors 5 and 14 have keys that do not parse
  std::size_t firstInvalid = 0;
  EXPECT_FALSE(reason(SchnorrVerifyBatch(verifying(), valid, firstInvalid)));
  EXPECT_EQ(firstInvalid, valid.size());

  for (const SchnorrBatchItem& bad : invalid) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{4}, valid.size()}) {
      std::vector<SchnorrBatchItem> items = valid;
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), bad);
      SCOPED_TRACE("invalid vector at " + std::to_string(at));
      EXPECT_TRUE(reason(SchnorrVerifyBatch(verifying(), items)));
      const std::error_code named = reason(SchnorrVerifyBatch(verifying(), items, firstInvalid));
      EXPECT_EQ(firstInvalid, at);
      EXPECT_EQ(named, reason(SchnorrVerify(verifying(), bad.signature, bad.message, bad.key)));
    }
  }
}

// ---- Random batches against verification one by one ---------------------------------------------------

struct Signed {
  std::vector<Bytes> messages;
  std::vector<SchnorrBatchItem> items;
};

Signed randomBatch(std::mt19937_64& rng, std::size_t count) {
  Signed s;
  s.messages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Result<SecretKey> seckey = SecretKey::fromBytes(test::random32(rng));
    while (!seckey) seckey = SecretKey::fromBytes(test::random32(rng));
    const KeyPair pair = *KeyPair::fromSecretKey(*seckey);
    s.messages.push_back(test::randomBytes(rng, rng() % 100));
    SchnorrBatchItem item{{}, s.messages.back(), pair.xOnlyPublicKey()};
    const Bytes32 aux = test::random32(rng);
    if (SchnorrSign(signing(), item.signature, item.message, pair, aux)) throw std::runtime_error("sign");
    s.items.push_back(item);
  }
  return s;
}

// Breaks items[i] in one of several ways, chosen by kind.
void breakItem(std::vector<SchnorrBatchItem>& items, std::size_t i, std::size_t kind, Bytes& spare) {
  SchnorrBatchItem& item = items[i];
  switch (kind % 6) {
    case 0:
      item.signature.data[63] ^= 1;  // s
      break;
    case 1:
      item.signature.data[5] ^= 0x10;  // r: another x, on the curve or not
      break;
    case 2:  // another message
      spare.assign(item.message.begin(), item.message.end());
      spare.push_back(0x5A);
      item.message = spare;
      break;
    case 3:  // another signer's key
      item.key = items[(i + 1) % items.size()].key;
      if (items.size() == 1) item.signature.data[40] ^= 4;
      break;
    case 4:  // s of n or more
      std::copy(test::groupOrderBytes.begin(), test::groupOrderBytes.end(), item.signature.data.begin() + 32);
      break;
    default:  // r of p or more
      std::copy(test::fieldPrimeBytes.begin(), test::fieldPrimeBytes.end(), item.signature.data.begin());
  }
}

// The first item that fails on its own, or items.size().
std::size_t firstInvalidOneByOne(const std::vector<SchnorrBatchItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (reason(SchnorrVerify(verifying(), items[i].signature, items[i].message, items[i].key))) return i;
  }
  return items.size();
}

TEST(SchnorrBatch, RandomBatchesAgreeWithOneByOne) {
  std::mt19937_64 rng(0xBA7C);
  int batches = 0, agreements = 0;
  for (const std::size_t size : {1U, 2U, 3U, 7U, 64U, 200U, 1000U}) {
    const Signed batch = randomBatch(rng, size);
    // Every position of the small batches; for the large ones both ends, the piece boundaries of the
    // stack and heap paths, and a sample between.
    std::vector<std::size_t> positions;
    if (size <= 64) {
      for (std::size_t i = 0; i < size; ++i) positions.push_back(i);
    } else {
      for (const std::size_t i :
           {std::size_t{0}, std::size_t{1}, std::size_t{19}, size / 2, size - 2, size - 1})
        positions.push_back(i);
      for (int k = 0; k < 6; ++k) positions.push_back(rng() % size);
    }
    std::vector<std::vector<SchnorrBatchItem>> cases = {batch.items};
    std::vector<Bytes> spares(positions.size() + 1);
    for (std::size_t k = 0; k < positions.size(); ++k) {
      cases.push_back(batch.items);
      breakItem(cases.back(), positions[k], k + size, spares[k]);
    }
    for (const auto& items : cases) {
      SCOPED_TRACE("batch of " + std::to_string(size));
      const std::size_t want = firstInvalidOneByOne(items);
      std::size_t got = 0;
      const std::error_code whole = reason(SchnorrVerifyBatch(verifying(), items));
      const std::error_code named = reason(SchnorrVerifyBatch(verifying(), items, got));
      const bool agree =
          !whole == (want == items.size()) && got == want &&
          (want == items.size() ? !named
                                : named == reason(SchnorrVerify(verifying(), items[want].signature,
                                                                items[want].message, items[want].key)));
      EXPECT_TRUE(agree) << "batch says " << whole.message() << ", names " << got << " (" << named.message()
                         << "); one by one " << want;
      ++batches;
      agreements += agree;
    }
  }
  std::printf("random batches: %d of %d agree with verification one by one\n", agreements, batches);
}

// The pieces of a batch: the same answers whatever the piece size, with a piece boundary on each side of
// the broken signature.
TEST(SchnorrBatch, PiecesOfAnySizeGiveTheSameAnswer) {
  std::mt19937_64 rng(0xBA7D);
  const Signed batch = randomBatch(rng, 50);
  std::vector<SchnorrBatchItem> broken = batch.items;
  Bytes spare;
  breakItem(broken, 23, 0, spare);
  for (const std::size_t piece : {1U, 2U, 3U, 19U, 23U, 24U, 49U, 50U}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    std::vector<MultiTerm> terms(2 * piece + 1);
    std::vector<std::byte> scratch(ecmultMultiScratchSize(terms.size()));
    EXPECT_FALSE(bip340::verifyBatch(batch.items, terms, scratch));
    EXPECT_EQ(bip340::verifyBatch(broken, terms, scratch), Errc::schnorrBatchInvalid);
  }
  std::vector<MultiTerm> tooFew(2);
  EXPECT_THROW((void)bip340::verifyBatch(batch.items, tooFew, {}), FatalError);
}

// Two signatures broken so that their errors cancel in an unweighted sum: s_1 + delta and s_2 - delta.
// Only the weights tell the batch from a valid one.
TEST(SchnorrBatch, ErrorsThatCancelWithoutWeightsAreCaught) {
  std::mt19937_64 rng(0xBA7F);
  for (const std::size_t size : {2U, 5U, 60U}) {
    Signed batch = randomBatch(rng, size);
    const mpz_class& n = test::scalarN();
    const auto sOf = [](const SchnorrBatchItem& item) {
      return valueOf(std::span(item.signature.data).last<32>());
    };
    const auto setS = [](SchnorrBatchItem& item, const mpz_class& s) {
      const Bytes32 b = test::toBytes32(s);
      std::copy(b.begin(), b.end(), item.signature.data.begin() + 32);
    };
    const std::size_t j = size - 1;
    setS(batch.items[0], test::mod(sOf(batch.items[0]) + 12345, n));
    setS(batch.items[j], test::mod(sOf(batch.items[j]) - 12345, n));
    std::size_t firstInvalid = 0;
    EXPECT_EQ(reason(SchnorrVerifyBatch(verifying(), batch.items)), Errc::schnorrBatchInvalid) << size;
    EXPECT_TRUE(reason(SchnorrVerifyBatch(verifying(), batch.items, firstInvalid)));
    EXPECT_EQ(firstInvalid, 0u);
  }
}

TEST(SchnorrBatch, EmptyAndSingleAndRefusals) {
  std::size_t firstInvalid = 7;
  EXPECT_FALSE(reason(SchnorrVerifyBatch(verifying(), {}, firstInvalid)));
  EXPECT_EQ(firstInvalid, 0u);

  std::mt19937_64 rng(0xBA7E);
  Signed batch = randomBatch(rng, 3);
  const auto none = ContextCreate(ContextNone);
  EXPECT_EQ(reason(SchnorrVerifyBatch(*none, batch.items, firstInvalid)), Errc::contextCannotVerify);
  EXPECT_EQ(firstInvalid, SIZE_MAX);  // not items.size(), the mark of a valid batch
  // Refusals found before the sum: each signature's own, named.
  batch.items[1].key = XOnlyPublicKey{};
  EXPECT_EQ(reason(SchnorrVerifyBatch(verifying(), batch.items)), Errc::invalidPublicKey);
  batch.items[1] = batch.items[0];
  // r = 5: below p, but no point has that x.
  ASSERT_FALSE(test::isSquareModP(test::curveRhs(5)));
  std::fill(batch.items[2].signature.data.begin(), batch.items[2].signature.data.begin() + 32, 0);
  batch.items[2].signature.data[31] = 5;
  EXPECT_EQ(reason(SchnorrVerifyBatch(verifying(), batch.items)), Errc::schnorrRNotOnCurve);
  EXPECT_EQ(reason(SchnorrVerifyBatch(verifying(), batch.items, firstInvalid)), Errc::schnorrRMismatch);
  EXPECT_EQ(firstInvalid, 2u);
}

// Batches above 1,024 are verified as batches of 1,024, on any number of threads: every degree gives
// the one-thread verdict, and the first invalid signature one by one. The cases put the broken
// signatures on both sides of the boundaries, and pair a bad sum in a lower batch with a signature that
// fails alone in a higher one, which must not be the reason given.
TEST(SchnorrBatch, LargeBatchesGiveTheSameAnswerOnAnyNumberOfThreads) {
  std::mt19937_64 rng(0xBA80);
  const Signed batch = randomBatch(rng, 2600);  // batches of 1,024, 1,024 and 552
  struct Case {
    std::vector<std::pair<std::size_t, std::size_t>> breaks;  // (position, kind of breakItem)
    Errc reason;                                              // of the batch without firstInvalid
  };
  const Errc valid{};
  const std::vector<Case> cases = {
      {{}, valid},
      {{{0, 0}}, Errc::schnorrBatchInvalid},
      {{{1023, 2}}, Errc::schnorrBatchInvalid},
      {{{1024, 0}}, Errc::schnorrBatchInvalid},
      {{{2599, 4}}, Errc::schnorrSNotBelowN},
      {{{10, 0}, {2100, 5}}, Errc::schnorrBatchInvalid},
      {{{1500, 5}, {2100, 0}}, Errc::schnorrRNotBelowP},
      {{{2047, 0}, {2048, 4}}, Errc::schnorrBatchInvalid},
  };
  for (const Case& c : cases) {
    std::vector<SchnorrBatchItem> items = batch.items;
    std::vector<Bytes> spares(c.breaks.size());
    for (std::size_t k = 0; k < c.breaks.size(); ++k)
      breakItem(items, c.breaks[k].first, c.breaks[k].second, spares[k]);
    const std::size_t want = firstInvalidOneByOne(items);
    ASSERT_EQ(want, c.breaks.empty() ? items.size() : c.breaks[0].first);
    const std::error_code wantNamed =
        want == items.size()
            ? std::error_code{}
            : reason(SchnorrVerify(verifying(), items[want].signature, items[want].message, items[want].key));
    for (const unsigned threads : {1U, 2U, 3U, 8U, 0U}) {
      SCOPED_TRACE("break at " + std::to_string(want) + ", threads " + std::to_string(threads));
      const Parallelism parallelism{threads};
      EXPECT_EQ(reason(SchnorrVerifyBatch(verifying(), items, parallelism)),
                c.reason == valid ? std::error_code{} : make_error_code(c.reason));
      std::size_t got = 0;
      EXPECT_EQ(reason(SchnorrVerifyBatch(verifying(), items, got, parallelism)), wantNamed);
      EXPECT_EQ(got, want);
    }
  }
  const auto none = ContextCreate(ContextNone);
  std::size_t firstInvalid = 0;
  EXPECT_EQ(reason(SchnorrVerifyBatch(*none, batch.items, firstInvalid, Parallelism{4})),
            Errc::contextCannotVerify);
  EXPECT_EQ(firstInvalid, SIZE_MAX);
}

// ---- Keys, key pairs and tweaks ------------------------------------------------------------------------

TEST(SchnorrKeys, KeyPairsHoldTheKeyAndItsPoint) {
  // A moved-from key makes no pair.
  Result<SecretKey> seckey = SecretKey::fromBytes(test::toBytes32(5));
  const SecretKey taken = std::move(*seckey);
  EXPECT_EQ(KeyPair::fromSecretKey(*seckey).error(), Errc::invalidPrivateKey);

  test::TestRng rng(0x5C1);
  for (int i = 0; i < 8; ++i) {
    const mpz_class d =
        i == 0 ? mpz_class(test::scalarN() - 1) : mpz_class(1 + rng.below(test::scalarN() - 1));
    const Bytes32 secret = test::toBytes32(d);
    KeyPair pair = pairOf(secret);
    const test::CurvePoint p = test::curveMul(d, test::curveG());
    EXPECT_EQ(pair.publicKey().data, test::encode64(p));
    EXPECT_EQ(pair.oddY(), mpz_odd_p(p.y.get_mpz_t()) != 0);
    EXPECT_EQ(hex(pair.bytes().first<32>()), hex(secret));
    EXPECT_TRUE(*pair.secretKey() == *SecretKey::fromBytes(secret));
    // The x-only key is the even one of p and -p, as XOnlyPubkeyFromPubkey and the parser make it.
    const XOnlyPublicKey xOnly = pair.xOnlyPublicKey();
    EXPECT_EQ(xOnly.data, test::encode64(test::liftX(p.x, false)));
    XOnlyPublicKey fromPub, parsed;
    bool oddY = !pair.oddY();
    ASSERT_FALSE(XOnlyPubkeyFromPubkey(fromPub, oddY, pair.publicKey()));
    EXPECT_EQ(fromPub.data, xOnly.data);
    EXPECT_EQ(oddY, pair.oddY());
    ASSERT_FALSE(XOnlyPubkeyParse(parsed, std::span(xOnly.data).first<32>()));
    EXPECT_EQ(parsed.data, xOnly.data);

    KeyPair moved = std::move(pair);
    EXPECT_EQ(moved.publicKey().data, test::encode64(p));
    SchnorrSignature sig;
    EXPECT_EQ(SchnorrSign(signing(), sig, Bytes{}, pair, std::nullopt), Errc::invalidPrivateKey);
  }
}

TEST(SchnorrKeys, ParseRefusesWhatNamesNoKey) {
  const Bytes32 seven = test::toBytes32(7);
  const mpz_class xOnCurve = 1;
  ASSERT_FALSE(test::isSquareModP(test::curveRhs(7)));
  const struct {
    const char* name;
    Bytes input;
    std::error_code want;
  } cases[] = {
      {"empty", {}, Errc::xOnlyKeyLength},
      {"31 bytes", Bytes(31, 1), Errc::xOnlyKeyLength},
      {"33 bytes", Bytes(33, 1), Errc::xOnlyKeyLength},
      {"p", Bytes(test::fieldPrimeBytes.begin(), test::fieldPrimeBytes.end()), Errc::xOnlyKeyOutOfRange},
      {"2^256 - 1", Bytes(32, 0xFF), Errc::xOnlyKeyOutOfRange},
      {"no point", Bytes(seven.begin(), seven.end()), Errc::xOnlyKeyNotOnCurve},
  };
  for (const auto& c : cases) {
    XOnlyPublicKey key;
    key.data.fill(0xA5);
    EXPECT_EQ(XOnlyPubkeyParse(key, c.input), c.want) << c.name;
    EXPECT_TRUE(std::all_of(key.data.begin(), key.data.end(), [](std::uint8_t b) { return b == 0xA5; }))
        << c.name;
  }
  ASSERT_TRUE(test::isSquareModP(test::curveRhs(xOnCurve)));
  XOnlyPublicKey key;
  ASSERT_FALSE(XOnlyPubkeyParse(key, test::toBytes32(xOnCurve)));
  EXPECT_EQ(key.data, test::encode64(test::liftX(xOnCurve, false)));

  // Records the library did not make verify nothing.
  SchnorrSignature sig;
  XOnlyPublicKey odd = key, offCurve = key;
  odd.data = test::encode64(test::liftX(xOnCurve, true));
  offCurve.data[63] ^= 1;
  for (const XOnlyPublicKey& k : {XOnlyPublicKey{}, odd, offCurve}) {
    EXPECT_EQ(reason(SchnorrVerify(verifying(), sig, Bytes{}, k)), Errc::invalidPublicKey);
  }
}

TEST(SchnorrKeys, TweaksAgreeWithTheReference) {
  test::TestRng rng(0x5C2);
  const mpz_class& n = test::scalarN();
  for (int i = 0; i < 6; ++i) {
    const mpz_class d = 1 + rng.below(n - 1);
    KeyPair pair = pairOf(test::toBytes32(d));
    const XOnlyPublicKey key = pair.xOnlyPublicKey();
    // The discrete log of the x-only key's point.
    const mpz_class dEven = pair.oddY() ? mpz_class(n - d) : d;
    for (const mpz_class& t : std::vector<mpz_class>{0, 1, n - 1, rng.below(n)}) {
      SCOPED_TRACE("tweak " + t.get_str(16));
      const Bytes32 tweak = test::toBytes32(t);
      const mpz_class sum = test::mod(dEven + t, n);
      XOnlyPublicKey out;
      bool oddY = false;
      if (sum == 0) {
        EXPECT_EQ(XOnlyPubkeyTweakAdd(out, oddY, key, tweak), Errc::resultInfinity);
        continue;
      }
      ASSERT_FALSE(XOnlyPubkeyTweakAdd(out, oddY, key, tweak));
      const test::CurvePoint q = test::curveMul(sum, test::curveG());
      EXPECT_EQ(out.data, test::encode64(test::liftX(q.x, false)));
      EXPECT_EQ(oddY, mpz_odd_p(q.y.get_mpz_t()) != 0);
      const auto x = std::span(out.data).first<32>();
      EXPECT_TRUE(XOnlyPubkeyTweakAddCheck(x, oddY, key, tweak));
      EXPECT_EQ(reason(XOnlyPubkeyTweakAddCheck(x, !oddY, key, tweak)), Errc::tweakedKeyParity);
      EXPECT_EQ(reason(XOnlyPubkeyTweakAddCheck(std::span(key.data).first<32>(), oddY, key, tweak)),
                t == 0 ? std::error_code{} : make_error_code(Errc::tweakedKeyMismatch));

      // The key pair tweaked the same way holds dEven + t and signs for the tweaked key.
      KeyPair tweaked = pairOf(pair.bytes().first<32>());
      ASSERT_FALSE(KeyPairXOnlyTweakAdd(tweaked, tweak));
      EXPECT_EQ(valueOf(tweaked.bytes().first<32>()), sum);
      EXPECT_EQ(tweaked.xOnlyPublicKey().data, out.data);
      EXPECT_EQ(tweaked.oddY(), oddY);
      SchnorrSignature sig;
      const Bytes message = {1, 2, 3};
      ASSERT_FALSE(SchnorrSign(signing(), sig, message, tweaked));
      EXPECT_FALSE(reason(SchnorrVerify(verifying(), sig, message, out)));
    }
    // The tweak that cancels the key, and tweaks of n or more; the pair is left as it was.
    const Bytes32 cancel = test::toBytes32(n - dEven);
    XOnlyPublicKey out;
    bool oddY = false;
    EXPECT_EQ(XOnlyPubkeyTweakAdd(out, oddY, key, cancel), Errc::resultInfinity);
    EXPECT_EQ(KeyPairXOnlyTweakAdd(pair, cancel), Errc::tweakedSecretKeyZero);
    for (const mpz_class& t : std::vector<mpz_class>{n, test::pow2(256) - 1}) {
      EXPECT_EQ(XOnlyPubkeyTweakAdd(out, oddY, key, test::toBytes32(t)), Errc::tweakOutOfRange);
      EXPECT_EQ(
          reason(XOnlyPubkeyTweakAddCheck(std::span(key.data).first<32>(), false, key, test::toBytes32(t))),
          Errc::tweakOutOfRange);
      EXPECT_EQ(KeyPairXOnlyTweakAdd(pair, test::toBytes32(t)), Errc::tweakOutOfRange);
    }
    EXPECT_EQ(valueOf(pair.bytes().first<32>()), d);
    EXPECT_EQ(XOnlyPubkeyTweakAdd(out, oddY, XOnlyPublicKey{}, Bytes32{}), Errc::invalidPublicKey);
  }
}

// ---- Signing -------------------------------------------------------------------------------------------

TEST(SchnorrSign, AuxOptionalOverlapsAndRefusals) {
  const Vector v = vectors()[0];  // aux of 32 zero bytes
  const KeyPair pair = pairOf(*v.secret);
  SchnorrSignature sig;
  ASSERT_FALSE(SchnorrSign(signing(), sig, v.message, pair));
  EXPECT_EQ(sig.data, v.signature.data);

  // The message and the randomness may lie in the signature itself.
  const Vector w = vectors()[1];
  const KeyPair other = pairOf(*w.secret);
  SchnorrSignature inPlace;
  std::copy(w.message.begin(), w.message.end(), inPlace.data.begin());
  std::copy(w.aux.begin(), w.aux.end(), inPlace.data.begin() + 32);
  ASSERT_FALSE(SchnorrSign(signing(), inPlace, std::span(inPlace.data).first<32>(), other,
                           std::span(inPlace.data).last<32>()));
  EXPECT_EQ(inPlace.data, w.signature.data);

  const auto verifyOnly = ContextCreate(ContextVerify);
  SchnorrSignature untouched;
  untouched.data.fill(0xA5);
  const SchnorrSignature before = untouched;
  EXPECT_EQ(SchnorrSign(*verifyOnly, untouched, v.message, pair), Errc::contextCannotSign);
  EXPECT_EQ(SchnorrSign(*ContextStatic, untouched, v.message, pair), Errc::contextCannotSign);
  EXPECT_EQ(untouched.data, before.data);
  const auto none = ContextCreate(ContextNone);
  XOnlyPublicKey key;
  ASSERT_FALSE(XOnlyPubkeyParse(key, v.key));
  EXPECT_EQ(reason(SchnorrVerify(*none, v.signature, v.message, key)), Errc::contextCannotVerify);

  EXPECT_EQ(SchnorrSignatureParse(untouched, Bytes(63)), Errc::schnorrSignatureLength);
  EXPECT_EQ(untouched.data, before.data);
  ASSERT_FALSE(SchnorrSignatureParse(untouched, v.signature.data));
  EXPECT_EQ(untouched.data, v.signature.data);
}

}  // namespace
}  // namespace tarkel
