// SPDX-License-Identifier: MIT
#pragma once
// The taproot commitment of BIP 341: an internal x-only key (one signer's, or an aggregate of many)
// tweaked by the Merkle root of a tree of scripts, or by nothing when there are no scripts, into the
// output key; the hashes of the leaves, branches and tweak; and the same tweak of a key pair, so that
// its holder signs for the output key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>
#include <tarkel/schnorr.hpp>

namespace tarkel {

// Bytes of a hash of the script tree: of a leaf, a branch, the Merkle root or the tweak.
inline constexpr std::size_t TapHashSize = 32;
// The leaf version of BIP 342's scripts.
inline constexpr std::uint8_t TapLeafVersionTapscript = 0xc0;
// The deepest a leaf may stand below the root: a spending path holds at most 128 hashes.
inline constexpr std::size_t TapTreeMaxDepth = 128;

// A script tree, borrowed: a leaf (its version and script) or a branch (both children set, its own
// version and script ignored). The script and the children must outlive the use; nothing is copied.
struct TapTree {
  std::uint8_t leafVersion = TapLeafVersionTapscript;  // a leaf's version, even
  std::span<const std::uint8_t> script;                // a leaf's script, of any length
  const TapTree* left = nullptr;                       // a branch's left child, with right
  const TapTree* right = nullptr;                      // a branch's right child, with left

  // A leaf of script under version.
  [[nodiscard]] static constexpr TapTree leaf(std::span<const std::uint8_t> script,
                                              std::uint8_t version = TapLeafVersionTapscript) noexcept {
    return {version, script, nullptr, nullptr};
  }
  // A branch of two trees, which must outlive it.
  [[nodiscard]] static constexpr TapTree branch(const TapTree& left, const TapTree& right) noexcept {
    return {TapLeafVersionTapscript, {}, &left, &right};
  }
};

// Writes into out hash_TapLeaf(leafVersion || compact size of script || script). Any version is hashed
// as it stands. Variable time: the script is public.
TARKEL_EXPORT void TapLeafHash(std::span<std::uint8_t, TapHashSize> out, std::uint8_t leafVersion,
                               std::span<const std::uint8_t> script) noexcept;
// Returns hash_TapLeaf(leafVersion || compact size of script || script).
[[nodiscard]] inline std::array<std::uint8_t, TapHashSize> TapLeafHash(
    std::uint8_t leafVersion, std::span<const std::uint8_t> script) noexcept {
  std::array<std::uint8_t, TapHashSize> hash;
  TapLeafHash(hash, leafVersion, script);
  return hash;
}

// Writes into out hash_TapBranch of the two children's hashes, the smaller in byte order first, so
// that the order of a and b does not matter. out may overlap a or b. Variable time.
TARKEL_EXPORT void TapBranchHash(std::span<std::uint8_t, TapHashSize> out,
                                 std::span<const std::uint8_t, TapHashSize> a,
                                 std::span<const std::uint8_t, TapHashSize> b) noexcept;
// Returns hash_TapBranch of the two children's hashes, the smaller in byte order first.
[[nodiscard]] inline std::array<std::uint8_t, TapHashSize> TapBranchHash(
    std::span<const std::uint8_t, TapHashSize> a, std::span<const std::uint8_t, TapHashSize> b) noexcept {
  std::array<std::uint8_t, TapHashSize> hash;
  TapBranchHash(hash, a, b);
  return hash;
}

// Writes into out the tweak hash_TapTweak(x of key || merkleRoot), or of the x alone when there is no
// script tree. out may overlap merkleRoot. Variable time: the key and root are public.
TARKEL_EXPORT void TapTweakHash(
    std::span<std::uint8_t, TapHashSize> out, const XOnlyPublicKey& key,
    std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept;
// Returns the tweak hash_TapTweak(x of key || merkleRoot), or of the x alone without a script tree.
[[nodiscard]] inline std::array<std::uint8_t, TapHashSize> TapTweakHash(
    const XOnlyPublicKey& key,
    std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept {
  std::array<std::uint8_t, TapHashSize> hash;
  TapTweakHash(hash, key, merkleRoot);
  return hash;
}

// Writes into root the Merkle root of tree: a leaf's hash, or the branch hash of its children's roots.
// Errc::tapLeafVersionOdd for a leaf whose version has its low bit set (that bit carries the output
// key's parity when a leaf is spent), Errc::tapTreeIncomplete for a branch with one child,
// Errc::tapTreeTooDeep for a leaf more than TapTreeMaxDepth below the root (a cycle of children among
// them); the first met, left before right; root is unchanged on failure. Variable time.
[[nodiscard]] TARKEL_EXPORT std::error_code TapTreeMerkleRoot(std::span<std::uint8_t, TapHashSize> root,
                                                              const TapTree& tree) noexcept;

// Sets out to the output key Q = P + t*G of the internal key P, for the tweak t = TapTweakHash(P,
// merkleRoot), and oddY to whether Q's y is odd (the parity a script-path spend shows). The internal
// key may be an aggregate of many. Errc::invalidPublicKey for a key record that names no point,
// Errc::tweakOutOfRange for t of n or more, Errc::resultInfinity for Q at infinity (odds 2^-256 each);
// out and oddY are unchanged on failure. out may be internal. Variable time: everything is public.
[[nodiscard]] TARKEL_EXPORT std::error_code TaprootOutputKey(
    XOnlyPublicKey& out, bool& oddY, const XOnlyPublicKey& internal,
    std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept;

// Tweaks pair, whose x-only key is the internal key, into the pair of the output key that
// TaprootOutputKey makes with merkleRoot, through KeyPairXOnlyTweakAdd, so that SchnorrSign with it
// signs a key-path spend. Constant time in the secret key. KeyPairXOnlyTweakAdd's refusals; pair is
// unchanged on failure.
[[nodiscard]] TARKEL_EXPORT std::error_code KeyPairTaprootTweak(
    KeyPair& pair, std::optional<std::span<const std::uint8_t, TapHashSize>> merkleRoot) noexcept;

}  // namespace tarkel
