// SPDX-License-Identifier: MIT
#include <tarkel/tweak.hpp>

#include <array>

#include <tarkel/ct.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey_internal.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

// Reads a tweak; false when it is n or more. Only that verdict is released: for a secret key the
// tweak is as secret as the key.
bool loadTweak(Scalar& t, std::span<const std::uint8_t, ECTweakSize> tweak) noexcept {
  bool overflow = t.setB32(tweak);
  declassify(&overflow, sizeof overflow);
  return !overflow;
}

// The key and the tweak of a secret tweak, wiped however the call ends.
struct TweakSecrets {
  Scalar key, tweak;

  ~TweakSecrets() {
    key.clear();
    tweak.clear();
  }
};

// Reads the key and, when given, the tweak of a secret tweak, refusing either out of range.
std::error_code loadSecrets(TweakSecrets& sec, const SecretKey& seckey,
                            const std::span<const std::uint8_t, ECTweakSize>* tweak) noexcept {
  // A SecretKey is valid unless it was moved from.
  if (!detail::loadSeckey(sec.key, seckey.bytes())) return Errc::invalidPrivateKey;
  if (tweak != nullptr && !loadTweak(sec.tweak, *tweak)) return Errc::tweakOutOfRange;
  return {};
}

// Writes the tweaked key unless it is 0; whether it is, is released.
std::error_code storeSecret(std::span<std::uint8_t, ECSeckeySize> out, const Scalar& key) noexcept {
  bool zero = key.isZero();
  declassify(&zero, sizeof zero);
  if (zero) return Errc::tweakedSecretKeyZero;
  key.getB32(out);
  return {};
}

// Writes the key tweaked by op, which works on the scalars alone, into out. A frame of its own, below
// the caller's, so that the copies and spills of the scalars lie where the caller's wipeStack reaches
// them (inlined, a compiler short of registers keeps them in the caller's frame, as g++ does on s390x).
template <class Op>
[[gnu::noinline]] std::error_code tweakInto(std::span<std::uint8_t, ECSeckeySize> out,
                                            const SecretKey& seckey,
                                            const std::span<const std::uint8_t, ECTweakSize>* tweak,
                                            Op op) noexcept {
  TweakSecrets sec;
  if (const std::error_code ec = loadSecrets(sec, seckey, tweak)) return ec;
  op(sec);
#ifdef TARKEL_CTCHECK_CONTROL_LEAK
  // Only in the constant-time checker's control build: a read at an address made from the tweaked
  // key, the leak that the checker must report here.
  static const volatile std::uint8_t probe[2] = {};
  (void)probe[sec.key.d[0] & 1];
#endif
  return storeSecret(out, sec.key);
}

// Returns the key tweaked by op. Constant time in the key and the tweak: the two verdicts, of range and
// of a zero result, are declassified where they are made. The new key is written straight into the
// result, which lies in the caller's frame; the copies here are wiped and so is the stack below.
template <class Op>
Result<SecretKey> tweakSecret(const SecretKey& seckey,
                              const std::span<const std::uint8_t, ECTweakSize>* tweak, Op op) noexcept {
  std::array<std::uint8_t, ECSeckeySize> bytes{};
  const std::error_code ec = tweakInto(bytes, seckey, tweak, op);
  Result<SecretKey> key = ec ? Result<SecretKey>(ec) : SecretKey::fromBytes(bytes);
  memclear(bytes);
  wipeStack();
  return key;
}

// Reads the key and the tweak of a public tweak, refusing a key that names no point and a tweak out of
// range. Variable time.
std::error_code loadPublicTweak(GroupElementAffine& p, Scalar& t, const PublicKey& pubkey,
                                std::span<const std::uint8_t, ECTweakSize> tweak) noexcept {
  if (const std::error_code ec = detail::loadPublicKeyVar(p, pubkey)) return ec;
  if (!loadTweak(t, tweak)) return Errc::tweakOutOfRange;
  return {};
}

}  // namespace

Result<SecretKey> ECSeckeyNegate(const SecretKey& seckey) noexcept {
  return tweakSecret(seckey, nullptr, [](TweakSecrets& sec) { sec.key.negate(sec.key); });
}

Result<SecretKey> ECSeckeyTweakAdd(const SecretKey& seckey,
                                   std::span<const std::uint8_t, ECTweakSize> tweak) noexcept {
  return tweakSecret(seckey, &tweak, [](TweakSecrets& sec) { sec.key.add(sec.key, sec.tweak); });
}

Result<SecretKey> ECSeckeyTweakMul(const SecretKey& seckey,
                                   std::span<const std::uint8_t, ECTweakSize> tweak) noexcept {
  return tweakSecret(seckey, &tweak, [](TweakSecrets& sec) { sec.key.mul(sec.key, sec.tweak); });
}

// The public tweaks treat everything as public and take the variable-time paths.

std::error_code ECPubkeyNegate(PublicKey& out, const PublicKey& pubkey) noexcept {
  GroupElementAffine p;
  if (const std::error_code ec = detail::loadPublicKeyVar(p, pubkey)) return ec;
  p.negate(p);
  p.toBytes(out.data);
  return {};
}

std::error_code ECPubkeyTweakAdd(PublicKey& out, const PublicKey& pubkey,
                                 std::span<const std::uint8_t, ECTweakSize> tweak) noexcept {
  GroupElementAffine p;
  Scalar t;
  if (const std::error_code ec = loadPublicTweak(p, t, pubkey, tweak)) return ec;
  // t*G alone (no multiple of p, so no table of p's multiples is built), then one addition.
  GroupElementJacobian tG, pj, sum;
  ecmultVar(tG, p, Scalar{}, t);
  pj.setGE(p);
  sum.addVar(tG, pj);
  return detail::storePublicKeyVar(out, sum);
}

std::error_code ECPubkeyTweakMul(PublicKey& out, const PublicKey& pubkey,
                                 std::span<const std::uint8_t, ECTweakSize> tweak) noexcept {
  GroupElementAffine p;
  Scalar t;
  if (const std::error_code ec = loadPublicTweak(p, t, pubkey, tweak)) return ec;
  GroupElementJacobian product;
  ecmultVar(product, p, t, Scalar{});
  return detail::storePublicKeyVar(out, product);
}

std::error_code ECPubkeyCombine(PublicKey& out, std::span<const PublicKey> pubkeys) noexcept {
  if (pubkeys.empty()) return Errc::combineEmpty;
  GroupElementJacobian sum;
  sum.setInfinity();
  for (const PublicKey& key : pubkeys) {
    GroupElementAffine p;
    if (const std::error_code ec = detail::loadPublicKeyVar(p, key)) return ec;
    GroupElementJacobian pj;
    pj.setGE(p);
    sum.addVar(sum, pj);
  }
  return detail::storePublicKeyVar(out, sum);
}

}  // namespace tarkel
