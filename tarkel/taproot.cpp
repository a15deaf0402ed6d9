// SPDX-License-Identifier: MIT
#include <tarkel/taproot.hpp>

#include <algorithm>

#include <tarkel/endian.hpp>
#include <tarkel/error.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel {
namespace {

// Appends to hash the compact size of n: one byte below 0xfd, else a marker byte and 2, 4 or 8 bytes
// little-endian.
void updateCompactSize(TaggedSha256& hash, std::uint64_t n) noexcept {
  std::array<std::uint8_t, 9> bytes{};
  // Bounds are exact: 0xfc still goes out as one byte, while 0xfd takes the marker form fd fd 00,
  // since a lone fd would read as a marker.
  if (n < 0xfd) {
    bytes[0] = static_cast<std::uint8_t>(n);
    hash.update(std::span(bytes).first(1));
    return;
  }
  // The shortest width that holds n is chosen, so each length has one encoding: a 300-byte script
  // (0x012c) gives width 2 and the bytes fd 2c 01.
  const std::size_t width = n <= 0xffff ? 2 : n <= 0xffffffff ? 4 : 8;
  bytes[0] = width == 2 ? 0xfd : width == 4 ? 0xfe : 0xff;
  // All eight bytes; the first width of them are n's, the rest zero.
  writeLittleEndian(bytes.data() + 1, n);
  // The marker counts too: 3, 5 or 9 bytes are hashed.
  hash.update(std::span(bytes).first(1 + width));
}

// Hashes the tree depth first, left before right, and stops at the first error. The root node has
// depth 0.
std::error_code merkleRoot(std::span<std::uint8_t, TapHashSize> root, const TapTree& tree,
                           std::size_t depth) noexcept {
  if (tree.left == nullptr && tree.right == nullptr) {
    // BIP 341 keeps the low bit of the control byte for the output key's parity, so a leaf version
    // must leave it clear: 0xc0 passes, 0xc1 is refused.
    if ((tree.leafVersion & 1) != 0) return Errc::tapLeafVersionOdd;
    TapLeafHash(root, tree.leafVersion, tree.script);
    return {};
  }
  if (tree.left == nullptr || tree.right == nullptr) return Errc::tapTreeIncomplete;
  // Tested after the leaf case, so a leaf at the maximum depth is accepted and only a branch there
  // is refused. This also bounds the recursion.
  if (depth == TapTreeMaxDepth) return Errc::tapTreeTooDeep;
  std::array<std::uint8_t, TapHashSize> left, right;
  if (const std::error_code ec = merkleRoot(left, *tree.left, depth + 1)) return ec;
  if (const std::error_code ec = merkleRoot(right, *tree.right, depth + 1)) return ec;
  TapBranchHash(root, left, right);
  return {};
}

}  // namespace

// The length goes in before the script, so the hash fixes where the script starts and ends. Parity
// of leafVersion is not checked here; merkleRoot does that.
void TapLeafHash(std::span<std::uint8_t, TapHashSize> out, std::uint8_t leafVersion,
                 std::span<const std::uint8_t> script) noexcept {
  TaggedSha256 hash("TapLeaf");
  hash.update(std::span(&leafVersion, 1));
  updateCompactSize(hash, script.size());
  hash.update(script);
  hash.finalize(out);
}

void TapBranchHash(std::span<std::uint8_t, TapHashSize> out, std::span<const std::uint8_t, TapHashSize> a,
                   std::span<const std::uint8_t, TapHashSize> b) noexcept {
  std::array<std::uint8_t, 2 * TapHashSize> children;
  // True when a <= b. Sorting makes the hash the same whichever child is left, so a Merkle proof
  // needs no side bits.
  const bool aFirst = !std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
  std::copy(a.begin(), a.end(), children.begin() + (aFirst ? 0 : TapHashSize));
  std::copy(b.begin(), b.end(), children.begin() + (aFirst ? TapHashSize : 0));
  taggedSha256(out, "TapBranch", children);
}

void TapTweakHash(std::span<std::uint8_t, TapHashSize> out, const XOnlyPublicKey& key,
                  std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept {
  std::array<std::uint8_t, XOnlyPubkeySize + TapHashSize> input;
  XOnlyPubkeySerialize(std::span(input).first<XOnlyPubkeySize>(), key);
  std::size_t size = XOnlyPubkeySize;
  // Without a root the key alone is hashed, 32 bytes instead of 64, which is a different tweak
  // from that of an all-zero root.
  if (merkleRoot) {
    std::copy(merkleRoot->begin(), merkleRoot->end(), input.begin() + XOnlyPubkeySize);
    size += TapHashSize;
  }
  taggedSha256(out, "TapTweak", std::span(input).first(size));
}

std::error_code TapTreeMerkleRoot(std::span<std::uint8_t, TapHashSize> root, const TapTree& tree) noexcept {
  // On error the caller's root keeps its old contents.
  std::array<std::uint8_t, TapHashSize> hash;
  if (const std::error_code ec = merkleRoot(hash, tree, 0)) return ec;
  std::copy(hash.begin(), hash.end(), root.begin());
  return {};
}

std::error_code TaprootOutputKey(
    XOnlyPublicKey& out, bool& oddY, const XOnlyPublicKey& internal,
    std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept {
  const std::array<std::uint8_t, TapHashSize> tweak = TapTweakHash(internal, merkleRoot);
  return XOnlyPubkeyTweakAdd(out, oddY, internal, tweak);
}

std::error_code KeyPairTaprootTweak(
    KeyPair& pair, std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept {
  // The hash takes the pair's present x-only key, giving the same tweak that TaprootOutputKey
  // derives from that key and root.
  const std::array<std::uint8_t, TapHashSize> tweak = TapTweakHash(pair.xOnlyPublicKey(), merkleRoot);
  return KeyPairXOnlyTweakAdd(pair, tweak);
}

}  // namespace tarkel
