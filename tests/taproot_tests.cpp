// SPDX-License-Identifier: MIT
// The taproot commitment of BIP 341 and the public tagged hash: BIP 341's wallet vectors (leaf hashes,
// Merkle roots, tweaks, output keys and their parity, and the key-path signatures over the given
// sighashes), the tagged hash against Python's hashlib and against the library's fixed-tag hashes, leaf
// hashes at the widths of the compact size, and the refusals of malformed script trees.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <tarkel/context.hpp>
#include <tarkel/error.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/schnorr_internal.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/taproot.hpp>

#include "support/bytes.hpp"

namespace tarkel {
namespace {

using test::Bytes;
using test::Bytes32;
using test::fromHex;
using test::hex;

// n bytes 1, 8, 15, ... (7i + 1 mod 256), as the Python oracle below writes them.
Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(7 * i + 1);
  return b;
}

const nlohmann::json& vectors() {
  static const nlohmann::json file = [] {
    std::ifstream in(TARKEL_TEST_DATA_DIR "/taproot-wallet-vectors.json");
    if (!in) throw std::runtime_error("cannot read " TARKEL_TEST_DATA_DIR "/taproot-wallet-vectors.json");
    return nlohmann::json::parse(in);
  }();
  return file;
}

XOnlyPublicKey xOnly(const std::string& h) {
  XOnlyPublicKey key;
  if (XOnlyPubkeyParse(key, fromHex(h))) throw std::invalid_argument("not an x-only key: " + h);
  return key;
}

Bytes32 xOf(const XOnlyPublicKey& key) {
  Bytes32 x;
  XOnlyPubkeySerialize(x, key);
  return x;
}

// The judgement of one vector entry: each comparison fails the test when it differs and marks the entry
// wrong.
struct Entry {
  bool right = true;

  template <class Got, class Want>
  void same(const Got& got, const Want& want, const char* what) {
    EXPECT_EQ(got, want) << what;
    if (!(got == want)) right = false;
  }
  void holds(bool condition, const char* what) { same(condition, true, what); }
};

// ---- The tagged hash ---------------------------------------------------------------------------------

// Expected values from Python's hashlib:
//   t = hashlib.sha256(tag.encode()).digest(); hashlib.sha256(t + t + pattern(n)).hexdigest()
TEST(TaggedSha256, AgreesWithHashlib) {
  struct Case {
    std::string tag;
    std::size_t length;
    const char* digest;
  };
  const Case cases[] = {
      {"BIP0340/challenge", 0, "c216d352f5818b7b4beacd4ae0a26fe888080823d2a598856661bcd54f1b3713"},
      {"", 3, "67e33b335dd99382b19a79d761c39976c7fed996f0858cfa6a20f55f6d8c8991"},
      {"TapLeaf", 55, "7cd3b623f8d493a4ead6127361a7c481e7d5136f7e50b928cf55c3e7bce54482"},
      {"TapBranch", 56, "197f828b7267277e6ee3d986bace83710b55b117bb8e533ece4dc0bf17d64e30"},
      {"TapTweak", 63, "cc0d5ec1b2f260aae452e3615f57fce070a3e65a1031468a0eddfe022c5925ad"},
      {"TapSighash", 64, "d81e37c3ff4f240911e346cf86634bd33536969eeeadf8b4804156f7ffeda2b7"},
      {std::string(100, 'x'), 65, "53c76a97a022836491f47b8493e6961643a4248ac39826e83e2464c38427bd8b"},
      {"BIP0340/aux", 200, "6a23646eebb497d949618d7a962ede6bc9d25c936dbc780d8d251a1df9869244"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.substr(0, 20) + " over " + std::to_string(c.length) + " bytes");
    const Bytes message = pattern(c.length);
    EXPECT_EQ(hex(taggedSha256(c.tag, message)), c.digest);

    // In pieces split at every third byte, twice on one computation: finalize starts the next message
    // under the same tag.
    TaggedSha256 hash(c.tag);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < message.size(); i += 3) {
        hash.update(std::span(message).subspan(i, std::min<std::size_t>(3, message.size() - i)));
      }
      EXPECT_EQ(hex(hash.finalize()), c.digest) << "round " << round;
    }
  }
}

// The public hash under each fixed tag's string is the library's own precomputed one.
TEST(TaggedSha256, AgreesWithTheFixedTags) {
  struct Case {
    bip340::Tag tag;
    const char* name;
  };
  const Case cases[] = {
      {bip340::Tag::aux, "BIP0340/aux"},
      {bip340::Tag::nonce, "BIP0340/nonce"},
      {bip340::Tag::challenge, "BIP0340/challenge"},
      {bip340::Tag::batch, "tarkel/BIP0340/batch"},
      {bip340::Tag::ellswiftECDH, "bip324_ellswift_xonly_ecdh"},
  };
  std::mt19937_64 rng(341);
  for (const Case& c : cases) {
    for (const std::size_t length : {0, 1, 31, 32, 64, 119, 1000}) {
      SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(length) + " bytes");
      const Bytes message = test::randomBytes(rng, length);
      bip340::TaggedHash fixed(c.tag);
      fixed.update(message);
      Bytes32 want;
      fixed.finalize(want);
      EXPECT_EQ(hex(taggedSha256(c.name, message)), hex(want));
    }
  }
}

// ---- Leaf and branch hashes --------------------------------------------------------------------------

// Expected values from Python's hashlib, with the compact size written apart:
//   hash_TapLeaf(bytes([version]) + compact_size(n) + pattern(n))
TEST(Taproot, LeafHashAtEachCompactSizeWidth) {
  struct Case {
    std::uint8_t version;
    std::size_t length;
    const char* hash;
  };
  const Case cases[] = {
      {0xc0, 0, "83d956a5b36109f8f667aa9b366e8479942e32396455b5f43b6df917768e4d45"},
      {0xc0, 252, "065a569a6927778c472574f2d8fe9371ec60930ca37ec89e7e70a35c5d125a92"},  // 1 byte
      {0xc2, 253, "c03027fcf776995c41f310c02ec2beb7d85e5e035cb54cc264f53ad822ba3869"},  // 0xfd, 2
      {0xc0, 65535, "f98a5ff7132c853767b039d8788be5d69a2236e664761e5922751d9da26dcc0d"},
      {0xfe, 65536, "b0a4e4d6f363b5024e767bf1b6b59051a709b2c7ec94f29d3d27603fae91105d"},  // 0xfe, 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", " + std::to_string(c.length) + " bytes");
    const Bytes script = pattern(c.length);
    EXPECT_EQ(hex(TapLeafHash(c.version, script)), c.hash);
    const TapTree leaf = TapTree::leaf(script, c.version);
    Bytes32 root{};
    ASSERT_FALSE(TapTreeMerkleRoot(root, leaf));
    EXPECT_EQ(hex(root), c.hash);
  }
}

TEST(Taproot, BranchHashOrdersItsChildren) {
  // Two hashes that differ first in their last byte, and two that differ first in their first.
  std::mt19937_64 rng(1);
  Bytes32 a = test::random32(rng), b = a;
  a[31] = 0x01;
  b[31] = 0x02;
  Bytes32 c = test::random32(rng), d = c;
  c[0] = 0x80;
  d[0] = 0x7f;
  const auto concat = [](const Bytes32& x, const Bytes32& y) {
    Bytes out(x.begin(), x.end());
    out.insert(out.end(), y.begin(), y.end());
    return out;
  };
  struct Case {
    Bytes32 first, second;  // first below second in byte order
  };
  for (const Case& k : {Case{a, b}, Case{d, c}}) {
    const std::string want = hex(taggedSha256("TapBranch", concat(k.first, k.second)));
    EXPECT_EQ(hex(TapBranchHash(k.first, k.second)), want);
    EXPECT_EQ(hex(TapBranchHash(k.second, k.first)), want);
    // out over an input.
    Bytes32 inPlace = k.second;
    TapBranchHash(inPlace, k.first, inPlace);
    EXPECT_EQ(hex(inPlace), want);
  }
}

TEST(Taproot, MalformedTreesAreRefused) {
  const Bytes script{0x51};
  const TapTree leaf = TapTree::leaf(script);
  const TapTree odd = TapTree::leaf(script, 0xc1);
  const TapTree oneChild{TapLeafVersionTapscript, {}, &leaf, nullptr};
  const TapTree rightOnly{TapLeafVersionTapscript, {}, nullptr, &leaf};
  const TapTree oddUnder = TapTree::branch(leaf, odd);

  // A chain of branches with leaves at depth 128 (accepted) and one deeper (refused), and a cycle.
  std::deque<TapTree> chain128(1, leaf), chain129(1, leaf);
  for (std::size_t i = 0; i < TapTreeMaxDepth; ++i) {
    chain128.push_back(TapTree::branch(chain128.back(), leaf));
    chain129.push_back(TapTree::branch(chain129.back(), leaf));
  }
  chain129.push_back(TapTree::branch(chain129.back(), leaf));
  TapTree cycle = TapTree::branch(leaf, leaf);
  cycle.left = &cycle;

  struct Case {
    const char* name;
    const TapTree* tree;
    std::error_code want;
  };
  const Case cases[] = {
      {"odd leaf version", &odd, Errc::tapLeafVersionOdd},
      {"left child only", &oneChild, Errc::tapTreeIncomplete},
      {"right child only", &rightOnly, Errc::tapTreeIncomplete},
      {"odd version below a branch", &oddUnder, Errc::tapLeafVersionOdd},
      {"leaf 129 deep", &chain129.back(), Errc::tapTreeTooDeep},
      {"cycle", &cycle, Errc::tapTreeTooDeep},
      {"leaf 128 deep", &chain128.back(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes32 root;
    root.fill(0xaa);
    EXPECT_EQ(TapTreeMerkleRoot(root, *c.tree), c.want);
    if (c.want) {
      EXPECT_EQ(hex(root), std::string(64, 'a')) << "root changed on failure";
    }
  }

  // The accepted chain's root, folded by hand from the leaf hash.
  Bytes32 fold = TapLeafHash(TapLeafVersionTapscript, script);
  const Bytes32 leafHash = fold;
  for (std::size_t i = 0; i < TapTreeMaxDepth; ++i) fold = TapBranchHash(fold, leafHash);
  Bytes32 root{};
  ASSERT_FALSE(TapTreeMerkleRoot(root, chain128.back()));
  EXPECT_EQ(hex(root), hex(fold));
}

// ---- BIP 341's wallet vectors ------------------------------------------------------------------------

// A script tree of the vectors' JSON (a leaf object, or an array of two trees) built as TapTree nodes,
// with the leaves' hashes by id.
struct ParsedTree {
  std::deque<Bytes> scripts;
  std::deque<TapTree> nodes;
  std::vector<Bytes32> leafHashes;  // by leaf id

  const TapTree& parse(const nlohmann::json& j) {
    if (j.is_array()) {
      if (j.size() != 2) throw std::invalid_argument("a branch of other than two children");
      const TapTree& left = parse(j[0]);
      const TapTree& right = parse(j[1]);
      return nodes.emplace_back(TapTree::branch(left, right));
    }
    const Bytes& script = scripts.emplace_back(fromHex(j.at("script").get<std::string>()));
    const auto version = static_cast<std::uint8_t>(j.at("leafVersion").get<int>());
    const auto id = j.at("id").get<std::size_t>();
    if (leafHashes.size() <= id) leafHashes.resize(id + 1);
    leafHashes[id] = TapLeafHash(version, script);
    return nodes.emplace_back(TapTree::leaf(script, version));
  }
};

TEST(Taproot, WalletVectorsScriptPubKey) {
  int entries = 0, agreed = 0, wrong = 0, leaves = 0, parities = 0;
  for (const nlohmann::json& entry : vectors().at("scriptPubKey")) {
    SCOPED_TRACE("scriptPubKey entry " + std::to_string(entries));
    ++entries;
    Entry e;
    const nlohmann::json& given = entry.at("given");
    const nlohmann::json& mid = entry.at("intermediary");
    const nlohmann::json& expected = entry.at("expected");
    const XOnlyPublicKey internal = xOnly(given.at("internalPubkey").get<std::string>());

    std::optional<Bytes32> root;
    ParsedTree tree;
    if (!given.at("scriptTree").is_null()) {
      const TapTree& top = tree.parse(given.at("scriptTree"));
      const auto& want = mid.at("leafHashes");
      e.same(tree.leafHashes.size(), want.size(), "number of leaves");
      for (std::size_t i = 0; i < tree.leafHashes.size() && i < want.size(); ++i, ++leaves) {
        e.same(hex(tree.leafHashes[i]), want[i].get<std::string>(), "leaf hash");
      }
      root.emplace();
      e.same(TapTreeMerkleRoot(*root, top), std::error_code{}, "Merkle root refused");
      e.same(hex(*root), mid.at("merkleRoot").get<std::string>(), "Merkle root");
    } else {
      e.holds(mid.at("merkleRoot").is_null(), "a root without a tree");
    }
    const std::optional<std::span<const std::uint8_t, TapHashSize>> rootSpan =
        root ? std::optional<std::span<const std::uint8_t, TapHashSize>>(*root) : std::nullopt;

    const Bytes32 tweak = TapTweakHash(internal, rootSpan);
    e.same(hex(tweak), mid.at("tweak").get<std::string>(), "tweak");

    XOnlyPublicKey output;
    bool oddY = false;
    e.same(TaprootOutputKey(output, oddY, internal, rootSpan), std::error_code{}, "output key refused");
    const std::string tweaked = mid.at("tweakedPubkey").get<std::string>();
    e.same(hex(xOf(output)), tweaked, "output key");
    // The same through the x-only tweak and its check.
    XOnlyPublicKey viaTweak;
    bool viaOddY = !oddY;
    e.same(XOnlyPubkeyTweakAdd(viaTweak, viaOddY, internal, tweak), std::error_code{},
           "x-only tweak refused");
    e.same(hex(viaTweak.data), hex(output.data), "output key through the x-only tweak");
    e.same(viaOddY, oddY, "parity through the x-only tweak");
    e.holds(static_cast<bool>(XOnlyPubkeyTweakAddCheck(fromHex<32>(tweaked), oddY, internal, tweak)),
            "tweak check");
    // The witness program: version 1 (0x51), 32 bytes (0x20), the output key's x.
    e.same(expected.at("scriptPubKey").get<std::string>(), "5120" + tweaked, "scriptPubKey");

    // The first byte of each control block: the leaf version with the output key's parity in bit 0,
    // then the internal key's x.
    if (const auto blocks = expected.find("scriptPathControlBlocks"); blocks != expected.end()) {
      for (const nlohmann::json& block : *blocks) {
        const Bytes b = fromHex(block.get<std::string>());
        e.holds(b.size() >= 33, "control block length");
        if (b.size() < 33) continue;
        e.same(b[0] & 1, oddY ? 1 : 0, "output key parity");
        e.same(hex(std::span(b).subspan(1, 32)), hex(xOf(internal)), "internal key of the control block");
        ++parities;
      }
    }
    ++(e.right ? agreed : wrong);
  }
  ::testing::Test::RecordProperty("entries", entries);
  ::testing::Test::RecordProperty("agreed", agreed);
  ::testing::Test::RecordProperty("wrong", wrong);
  std::cout << "taproot scriptPubKey: " << entries << " entries (" << leaves << " leaf hashes, " << parities
            << " control-block parities), " << agreed << " agreed, " << wrong << " wrong\n";
  EXPECT_EQ(entries, 7);
  EXPECT_EQ(wrong, 0);
}

TEST(Taproot, WalletVectorsKeyPathSpending) {
  const auto ctx = ContextCreate(ContextSign | ContextVerify);
  int entries = 0, agreed = 0, wrong = 0;
  const Bytes32 zeroAux{};
  for (const nlohmann::json& tx : vectors().at("keyPathSpending")) {
    const nlohmann::json& utxos = tx.at("given").at("utxosSpent");
    for (const nlohmann::json& input : tx.at("inputSpending")) {
      ++entries;
      Entry e;
      const nlohmann::json& given = input.at("given");
      const nlohmann::json& mid = input.at("intermediary");
      const auto index = given.at("txinIndex").get<std::size_t>();
      SCOPED_TRACE("key-path input " + std::to_string(index));

      KeyPair pair = *KeyPair::fromSecretKey(
          *SecretKey::fromBytes(fromHex(given.at("internalPrivkey").get<std::string>())));
      const XOnlyPublicKey internal = pair.xOnlyPublicKey();
      e.same(hex(xOf(internal)), mid.at("internalPubkey").get<std::string>(), "internal key");

      std::optional<Bytes32> root;
      if (!given.at("merkleRoot").is_null()) root = fromHex<32>(given.at("merkleRoot").get<std::string>());
      const std::optional<std::span<const std::uint8_t, TapHashSize>> rootSpan =
          root ? std::optional<std::span<const std::uint8_t, TapHashSize>>(*root) : std::nullopt;
      e.same(hex(TapTweakHash(internal, rootSpan)), mid.at("tweak").get<std::string>(), "tweak");

      e.same(KeyPairTaprootTweak(pair, rootSpan), std::error_code{}, "pair tweak refused");
      e.same(hex((*pair.secretKey()).bytes()), mid.at("tweakedPrivkey").get<std::string>(), "tweaked secret");

      // The output key from the public side alone is the tweaked pair's, and the one the spent output
      // commits to.
      XOnlyPublicKey output;
      bool oddY = false;
      e.same(TaprootOutputKey(output, oddY, internal, rootSpan), std::error_code{}, "output key refused");
      e.same(hex(output.data), hex(pair.xOnlyPublicKey().data), "output key against the tweaked pair");
      e.same(oddY, pair.oddY(), "parity against the tweaked pair");
      e.same(utxos.at(index).at("scriptPubKey").get<std::string>(), "5120" + hex(xOf(output)),
             "spent scriptPubKey");

      // The sighash is the tagged hash of the given message; the signature over it, with 32 zero bytes
      // of auxiliary randomness, is the witness's, which carries the hash type after it unless 0.
      const Bytes sigMsg = fromHex(mid.at("sigMsg").get<std::string>());
      const Bytes32 sigHash = taggedSha256("TapSighash", sigMsg);
      e.same(hex(sigHash), mid.at("sigHash").get<std::string>(), "sighash");
      SchnorrSignature sig;
      e.same(SchnorrSign(*ctx, sig, sigHash, pair, zeroAux), std::error_code{}, "signing refused");
      const auto hashType = given.at("hashType").get<int>();
      Bytes want(sig.data.begin(), sig.data.end());
      if (hashType != 0) want.push_back(static_cast<std::uint8_t>(hashType));
      e.same(input.at("expected").at("witness").at(0).get<std::string>(), hex(want), "witness signature");
      e.holds(static_cast<bool>(SchnorrVerify(*ctx, sig, sigHash, output)), "signature verifies");
      ++(e.right ? agreed : wrong);
    }
  }
  ::testing::Test::RecordProperty("entries", entries);
  ::testing::Test::RecordProperty("agreed", agreed);
  ::testing::Test::RecordProperty("wrong", wrong);
  std::cout << "taproot keyPathSpending: " << entries << " inputs, " << agreed << " agreed, " << wrong
            << " wrong (each sighash as given, checked as the tagged hash of the given message; the"
               " transaction is not serialized)\n";
  EXPECT_EQ(entries, 7);
  EXPECT_EQ(wrong, 0);
}

// A key pair tweaked for the output key signs what verifies under the key that TaprootOutputKey makes
// from the internal key alone, with and without a script tree, for pairs of either parity.
TEST(Taproot, TweakedPairSignsForTheOutputKey) {
  const auto ctx = ContextCreate(ContextSign | ContextVerify);
  std::mt19937_64 rng(342);
  bool sawOdd = false, sawEven = false;
  for (int i = 0; i < 16; ++i) {
    KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(test::random32(rng)));
    const XOnlyPublicKey internal = pair.xOnlyPublicKey();
    const Bytes32 root = test::random32(rng);
    const std::optional<std::span<const std::uint8_t, TapHashSize>> rootSpan =
        i % 2 == 0 ? std::optional<std::span<const std::uint8_t, TapHashSize>>(root) : std::nullopt;
    XOnlyPublicKey output;
    bool oddY = false;
    ASSERT_FALSE(TaprootOutputKey(output, oddY, internal, rootSpan));
    (oddY ? sawOdd : sawEven) = true;
    ASSERT_FALSE(KeyPairTaprootTweak(pair, rootSpan));
    EXPECT_EQ(output.data, pair.xOnlyPublicKey().data);
    const Bytes message = test::randomBytes(rng, 40);
    SchnorrSignature sig;
    ASSERT_FALSE(SchnorrSign(*ctx, sig, message, pair));
    EXPECT_TRUE(SchnorrVerify(*ctx, sig, message, output));
    EXPECT_FALSE(SchnorrVerify(*ctx, sig, message, internal));
  }
  EXPECT_TRUE(sawOdd && sawEven);

  // A moved-from pair is refused and left as it is; so is a key record that names no point.
  KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(test::random32(rng)));
  KeyPair taken = std::move(pair);
  EXPECT_EQ(KeyPairTaprootTweak(pair, std::nullopt),
            Errc::invalidPrivateKey);  // NOLINT(bugprone-use-after-move)
  XOnlyPublicKey out, none;
  bool oddY = false;
  EXPECT_EQ(TaprootOutputKey(out, oddY, none, std::nullopt), Errc::invalidPublicKey);
}

}  // namespace
}  // namespace tarkel
