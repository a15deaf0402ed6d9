// SPDX-License-Identifier: MIT
// Constant-time check, under valgrind's memcheck, of everything in tarkel that handles a secret: key
// derivation (ECPubkeyCreate), the secret-key checks (ECSeckeyVerify, SecretKey::fromBytes), hex, signing
// and recoverable signing (in the key and the extra entropy, and so in the nonce derived from them),
// the secret tweaks (in the key and the tweak), ECDH, key files, BIP 340 key pairs, their tweaks and
// Schnorr signing (in the key, the tweak and the auxiliary randomness, and so in the nonce), and on
// their own the constant-time field and scalar inversions, the endomorphism split of the constant-time
// multiplication, and the blinding factor of the multiplications with both of them blinded by it (the
// start-up seed of that factor marked secret throughout).
//
// Every secret is marked undefined before the library sees it. Memcheck then reports each conditional
// jump and each memory address that depends on it ("Conditional jump or move depends on uninitialised
// value(s)", "Use of uninitialised value"), except for the facts the library itself declassifies (that
// a secret key is valid, that a tweak is in range, that a tweaked key is not 0). What comes out (a
// key, a signature, a shared secret) must carry the secret's taint in every byte; it is then marked
// defined and checked to be right, against known values or against the same work done on public values.
//
//   valgrind --error-exitcode=1 --track-origins=yes tarkel_ctcheck
//   TARKEL_CTCHECK_FIELD_4X64=1 valgrind --error-exitcode=1 --track-origins=yes tarkel_ctcheck
//
// The multiplications run over the field the library copy chose at start-up. Memcheck's cpuid hides
// ADX, so that is FieldElement unless TARKEL_CTCHECK_FIELD_4X64 forces the 4x64 field, which run.sh
// does where /proc/cpuinfo lists bmi2 and adx: the check runs over each field.
//
// The exit status is 1 when a result is wrong, and memcheck's error exit code when it found a leak.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <valgrind/memcheck.h>

#include <tarkel.h>
#include <tarkel/blinding.hpp>
#include <tarkel/cpu_features.hpp>
#include <tarkel/ecmult_common.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"

namespace {

using tarkel::test::Bytes32;
using tarkel::test::fromHex;
using tarkel::test::groupOrderBytes;
using tarkel::test::hex;

// Uncompressed encodings (x then y) of known multiples of G.
constexpr char g1[] =
    "79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798"
    "483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8";
constexpr char g2[] =
    "C6047F9441ED7D6D3045406E95C07CD85C778E4B8CEF3CA7ABAC09B95C709EE5"
    "1AE168FEA63DC339A3C58419466CEAEEF7F632653266D0E1236431A950CFE52A";
constexpr char g3[] =
    "F9308A019258C31049344F85F89D5229B531C845836F99B08601F113BCE036F9"
    "388F7B0F632DE8140FE337E62A37F3566500A99934C2231B6CB9FD7584B8E672";

int failures = 0;

void fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++failures;
}

// The key of the negated point: same x, y replaced by p - y.
std::array<std::uint8_t, 64> negated(const std::array<std::uint8_t, 64>& key) {
  tarkel::GroupElementAffine point, neg;
  point.fromBytes(key);
  neg.negate(point);
  std::array<std::uint8_t, 64> out{};
  neg.toBytes(out);
  return out;
}

Bytes32 scalarBytes(const tarkel::Scalar& s) {
  Bytes32 b{};
  s.getB32(b);
  return b;
}

// Number of bytes of n at p that memcheck holds as (partly) undefined; -1 when not under valgrind.
int undefinedBytes(const void* p, std::size_t n) {
  std::vector<std::uint8_t> vbits(n);
  if (VALGRIND_GET_VBITS(p, vbits.data(), n) != 1) return -1;
  int count = 0;
  for (const std::uint8_t v : vbits) count += v != 0;
  return count;
}

// Marks n bytes at p, the result of a secret computation, defined again, once they are checked to carry
// the secret's taint in every byte: a defined byte would mean that part was computed apart from the
// secret, or released by the library on the way.
void release(const std::string& what, const void* p, std::size_t n) {
  if (RUNNING_ON_VALGRIND) {
    const int tainted = undefinedBytes(p, n);
    if (tainted != static_cast<int>(n))
      fail(what + ": only " + std::to_string(tainted) + " of " + std::to_string(n) +
           " bytes carry the secret's taint");
  }
  VALGRIND_MAKE_MEM_DEFINED(p, n);
}

// Derives the key of a secret that memcheck sees as undefined and returns it marked defined again.
// Also checks that the secret's taint reached every byte of the key: a defined byte in the result
// would mean a coordinate was computed apart from the secret, or released by the library.
std::error_code deriveSecretly(const std::string& name, tarkel::PublicKey& key, const Bytes32& secret) {
  Bytes32 hidden = secret;
  VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
  const std::error_code ec = tarkel::ECPubkeyCreate(key, std::span<const std::uint8_t>(hidden));
  VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
  if (!ec) release(name + ": key", key.data.data(), key.data.size());
  VALGRIND_MAKE_MEM_DEFINED(key.data.data(), key.data.size());
  return ec;
}

void show(const std::string& name, const tarkel::PublicKey& key) {
  std::array<std::uint8_t, 33> enc{};
  const std::size_t len = tarkel::ECPubkeySerialize(enc, key, tarkel::ECCompressed);
  std::printf("%-12s %s\n", name.c_str(), hex(std::span(enc).first(len)).c_str());
}

// A secret whose key is known in advance.
void checkKnown(const std::string& name, const Bytes32& secret, const std::array<std::uint8_t, 64>& want) {
  tarkel::PublicKey key;
  if (const std::error_code ec = deriveSecretly(name, key, secret)) {
    fail(name + ": refused: " + ec.message());
    return;
  }
  show(name, key);
  if (key.data != want) fail(name + ": got " + hex(key.data) + ", want " + hex(want));
}

// A secret k below n - 1 whose key is checked against that of k + 1: key(k) + G = key(k + 1), with the
// sum taken by the library's own point addition on the (public) keys.
void checkSuccessor(const std::string& name, const Bytes32& secret) {
  tarkel::Scalar k, next;
  k.setB32(secret);
  next.add(k, tarkel::ScalarOne);
  tarkel::PublicKey key, keyNext;
  const std::error_code ec = deriveSecretly(name, key, secret);
  const std::error_code ecNext = deriveSecretly(name + "+1", keyNext, scalarBytes(next));
  if (ec || ecNext) {
    fail(name + ": refused: " + (ec ? ec : ecNext).message());
    return;
  }
  show(name, key);

  tarkel::GroupElementAffine a, b;
  a.fromBytes(key.data);
  if (!a.isValid() || a.isInfinity()) fail(name + ": key not on the curve: " + hex(key.data));
  tarkel::GroupElementJacobian aj, gj, sum;
  aj.setGE(a);
  gj.setGE(tarkel::Generator);
  sum.addVar(aj, gj);
  b.setGEJ(sum);
  std::array<std::uint8_t, 64> want{};
  b.toBytes(want);
  if (keyNext.data != want) fail(name + ": key(k+1) " + hex(keyNext.data) + " != key(k)+G " + hex(want));
}

// A secret that must be refused without the key being touched.
void checkRefused(const std::string& name, const Bytes32& secret) {
  tarkel::PublicKey key;
  key.data.fill(0xA5);
  const tarkel::PublicKey before = key;
  const std::error_code ec = deriveSecretly(name, key, secret);
  std::printf("%-12s refused: %s\n", name.c_str(), ec.message().c_str());
  if (ec != tarkel::Errc::invalidPrivateKey) fail(name + ": not refused as an invalid private key");
  if (key.data != before.data) fail(name + ": key written although the secret was refused");
}

Bytes32 fromScalar(std::uint64_t w3, std::uint64_t w2, std::uint64_t w1, std::uint64_t w0) {
  tarkel::Scalar s;
  s.d = {w0, w1, w2, w3};
  return scalarBytes(s);
}

// A recoverable signature made on hidden inputs, now public: r and s are sig's, and recovery with its
// id gives the key of secret.
void checkRecoverable(const std::string& what, const tarkel::ECDSARecoverableSignature& rsig,
                      const tarkel::ECDSASignature& sig, const Bytes32& digest, const Bytes32& secret) {
  if (!std::equal(sig.data.begin(), sig.data.end(), rsig.data.begin()))
    fail(what + ": recoverable signature " + hex(rsig.data) + " differs from " + hex(sig.data));
  tarkel::PublicKey recovered, want;
  if (tarkel::ECDSARecover(*tarkel::ContextStatic, recovered, rsig, digest) ||
      tarkel::ECPubkeyCreate(want, std::span<const std::uint8_t>(secret)) || recovered.data != want.data)
    fail(what + ": recovery id " + std::to_string(rsig.data[64]) + " does not name the signer's key");
}

// The secret tweaks with keys and tweaks that memcheck sees as undefined: scalar arithmetic throughout,
// where only the verdicts of range and of a zero result may be branched on. Each result carries the
// taint in every byte and equals the same arithmetic on public values; a refusal (a tweak of n, one
// that cancels the key, 0 for the product) is the expected one.
void checkTweaks(const std::vector<std::pair<std::string, Bytes32>>& keys) {
  enum class Op { negate, add, mul };
  tarkel::Scalar minusOne;
  minusOne.negate(tarkel::ScalarOne);
  std::size_t done = 0;
  for (const auto& [name, key] : keys) {
    tarkel::Scalar k, minusK;
    k.setB32(key);
    minusK.negate(k);
    Bytes32 random{};
    if (tarkel::fillRandom(random)) fail("random source for the tweaks");
    const std::vector<std::pair<std::string, Bytes32>> tweaks = {
        {"0", Bytes32{}},
        {"1", fromScalar(0, 0, 0, 1)},
        {"n-1", scalarBytes(minusOne)},
        {"-key", scalarBytes(minusK)},
        {"2^255", fromScalar(0x8000000000000000, 0, 0, 0)},
        {"random", random},
        {"n", groupOrderBytes}};
    for (const auto& [tweakName, tweak] : tweaks) {
      for (const Op op : {Op::negate, Op::add, Op::mul}) {
        if (op == Op::negate && tweakName != "0") continue;
        const std::string what = std::string(op == Op::negate ? "negate "
                                             : op == Op::add  ? "tweak add "
                                                              : "tweak mul ") +
                                 name + (op == Op::negate ? "" : " by " + tweakName);
        // The same work on public values.
        tarkel::Scalar t, want;
        const bool overflow = t.setB32(tweak);
        if (op == Op::negate) want.negate(k);
        if (op == Op::add) want.add(k, t);
        if (op == Op::mul) want.mul(k, t);
        const std::error_code expected = op != Op::negate && overflow ? tarkel::Errc::tweakOutOfRange
                                         : want.isZero()              ? tarkel::Errc::tweakedSecretKeyZero
                                                                      : std::error_code();

        Bytes32 hiddenKey = key, hiddenTweak = tweak;
        VALGRIND_MAKE_MEM_UNDEFINED(hiddenKey.data(), hiddenKey.size());
        VALGRIND_MAKE_MEM_UNDEFINED(hiddenTweak.data(), hiddenTweak.size());
        const auto seckey = tarkel::SecretKey::fromBytes(hiddenKey);
        if (!seckey) {
          fail(what + ": key refused: " + seckey.error().message());
          continue;
        }
        const auto tweaked = op == Op::negate ? tarkel::ECSeckeyNegate(*seckey)
                             : op == Op::add  ? tarkel::ECSeckeyTweakAdd(*seckey, hiddenTweak)
                                              : tarkel::ECSeckeyTweakMul(*seckey, hiddenTweak);
        if (tweaked.error() != expected)
          fail(what + ": gave \"" + tweaked.error().message() + "\", want \"" + expected.message() + "\"");
        if (tweaked) {
          Bytes32 out{};
          std::copy(tweaked->bytes().begin(), tweaked->bytes().end(), out.begin());
          release(what, out.data(), out.size());
          if (out != scalarBytes(want)) fail(what + ": got " + hex(out) + ", want " + hex(scalarBytes(want)));
        }
        ++done;
      }
    }
  }
  std::printf("%-12s %zu negations and tweaks of %zu keys\n", "tweaks", done, keys.size());
}

// Signing with secret keys (and extra entropy) that memcheck sees as undefined: the nonce derivation,
// the generator multiplication, the inversion of k and the rest of the signature equation must not
// branch or index on them. Each signature is public once made; it is marked defined and checked by
// recovering its nonce, k = s^-1 (e + r*x), and comparing the x of kG, computed on public values, with r.
void checkSigning() {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::Scalar minusOne;
  minusOne.negate(tarkel::ScalarOne);
  std::vector<std::pair<std::string, Bytes32>> keys = {{"1", fromScalar(0, 0, 0, 1)},
                                                       {"2", fromScalar(0, 0, 0, 2)},
                                                       {"n-1", scalarBytes(minusOne)},
                                                       {"2^255", fromScalar(0x8000000000000000, 0, 0, 0)}};
  Bytes32 allOnes;
  allOnes.fill(0xFF);
  const std::vector<Bytes32> digests = {Bytes32{}, scalarBytes(minusOne), groupOrderBytes, allOnes};
  for (int i = 0; i < 3; ++i) {
    Bytes32 secret{};
    if (const std::error_code ec = tarkel::fillRandom(secret)) {
      fail("random source: " + ec.message());
      return;
    }
    if (tarkel::ECSeckeyVerify(secret)) keys.emplace_back("random" + std::to_string(i), secret);
  }

  for (const auto& [name, secret] : keys) {
    for (std::size_t d = 0; d < digests.size(); ++d) {
      for (const bool withExtra : {false, true}) {
        const std::string what = "sign " + name + " digest" + std::to_string(d) + (withExtra ? " extra" : "");
        Bytes32 hidden = secret, extra = digests[(d + 1) % digests.size()];
        VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
        VALGRIND_MAKE_MEM_UNDEFINED(extra.data(), extra.size());
        // Checked in constant time; only whether the key is valid is released.
        const tarkel::Verdict valid = tarkel::ECSeckeyVerify(hidden);
        if (!valid) fail(what + ": key refused by ECSeckeyVerify: " + valid.error().message());
        const auto key = tarkel::SecretKey::fromBytes(hidden);
        if (!key) {
          fail(what + ": key refused by SecretKey::fromBytes: " + key.error().message());
          continue;
        }

        tarkel::ECDSASignature sig;
        std::error_code ec = withExtra ? tarkel::ECDSASign(*ctx, sig, digests[d], *key, extra)
                                       : tarkel::ECDSASign(*ctx, sig, digests[d], *key);
        VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
        // r and s both come from the secret.
        if (!ec) release(what + ": signature", sig.data.data(), sig.data.size());
        VALGRIND_MAKE_MEM_DEFINED(sig.data.data(), sig.data.size());
        if (ec) {
          fail(what + ": refused: " + ec.message());
          continue;
        }

        // The recoverable form: the same r and s, and an id (from R, so from the secret too) that names
        // the signer's key.
        tarkel::ECDSARecoverableSignature rsig;
        std::error_code rec = withExtra ? tarkel::ECDSASignRecoverable(*ctx, rsig, digests[d], *key, extra)
                                        : tarkel::ECDSASignRecoverable(*ctx, rsig, digests[d], *key);
        VALGRIND_MAKE_MEM_DEFINED(&rec, sizeof rec);
        if (rec) {
          fail(what + ": recoverable signing refused: " + rec.message());
        } else {
          release(what + ": recoverable signature", rsig.data.data(), rsig.data.size());
          checkRecoverable(what, rsig, sig, digests[d], secret);
        }

        tarkel::Scalar r, s, e, x, k;
        const bool rOver = r.setB32(std::span(sig.data).first<32>());
        const bool sOver = s.setB32(std::span(sig.data).last<32>());
        e.setB32(digests[d]);
        x.setB32(secret);
        k.inverse(s);
        tarkel::Scalar rx;
        rx.mul(r, x);
        rx.add(rx, e);
        k.mul(k, rx);
        tarkel::GroupElementJacobian big;
        tarkel::EcmultGen(big, k);
        tarkel::GroupElementAffine bigAffine;
        bigAffine.setGEJ(big);
        bigAffine.x.normalize();
        Bytes32 bigX{};
        bigAffine.x.getB32(bigX);
        tarkel::Scalar xr;
        xr.setB32(bigX);
        if (rOver || sOver || r.isZero() || s.isZero() || !xr.equal(r))
          fail(what + ": wrong signature " + hex(sig.data));
      }
    }
  }
  std::printf("%-12s %zu keys x %zu digests, with and without extra entropy\n", "signatures", keys.size(),
              digests.size());

  // A refused key: the conversion says so without branching on the key, and the one SecretKey that is
  // no key, a moved-from one, leaves the signature as it was.
  for (const Bytes32& bad : {Bytes32{}, groupOrderBytes}) {
    Bytes32 hidden = bad;
    VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
    const auto key = tarkel::SecretKey::fromBytes(hidden);
    if (key || key.error() != tarkel::Errc::invalidPrivateKey) fail("key " + hex(bad) + ": not refused");
  }
  auto key = tarkel::SecretKey::fromBytes(keys.front().second);
  const tarkel::SecretKey taker = std::move(*key);
  tarkel::ECDSASignature sig;
  sig.data.fill(0xA5);
  std::error_code ec = tarkel::ECDSASign(*ctx, sig, digests[0], *key);
  if (ec != tarkel::Errc::invalidPrivateKey) fail("sign with a moved-from key: not refused");
  for (const std::uint8_t v : sig.data) {
    if (v != 0xA5) {
      fail("sign with a moved-from key: signature written although the key was refused");
      break;
    }
  }
}

// The constant-time inversions on secret operands, checked against the variable-time ones on the same
// values made public. Includes 0, whose inverse is 0.
void checkInversions() {
  for (int i = 0; i < 4; ++i) {
    Bytes32 bytes{};
    if (i > 0 && tarkel::fillRandom(bytes)) {
      fail("random source");
      return;
    }
    tarkel::FieldElement a, inv, invVar;
    (void)a.setB32(bytes);
    tarkel::Scalar s, sInv, sInvVar;
    s.setB32(bytes);
    invVar.invVar(a);
    sInvVar.inverseVar(s);

    VALGRIND_MAKE_MEM_UNDEFINED(&a.n, sizeof a.n);
    VALGRIND_MAKE_MEM_UNDEFINED(&s.d, sizeof s.d);
    inv.inv(a);
    sInv.inverse(s);
    VALGRIND_MAKE_MEM_DEFINED(&inv.n, sizeof inv.n);
    VALGRIND_MAKE_MEM_DEFINED(&sInv.d, sizeof sInv.d);
    if (inv.n != invVar.n) fail("field inverse " + std::to_string(i) + " differs from the variable-time one");
    if (sInv.d != sInvVar.d)
      fail("scalar inverse " + std::to_string(i) + " differs from the variable-time one");
  }
  std::printf("inversions   constant time on secret operands\n");
}

// ECDH with a secret that memcheck sees as undefined; the output is marked defined again. As for key
// derivation, every byte of the output must carry the secret's taint.
std::error_code sharedSecretly(const std::string& name, Bytes32& out, const tarkel::PublicKey& key,
                               const Bytes32& secret) {
  Bytes32 hidden = secret;
  VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
  const auto seckey = tarkel::SecretKey::fromBytes(hidden);
  if (!seckey) return seckey.error();
  tarkel::SharedSecret shared;
  const std::error_code ec = tarkel::ECDH(shared, key, *seckey);
  if (!ec) std::copy(shared.bytes().begin(), shared.bytes().end(), out.begin());
  VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
  if (!ec) release(name + ": shared secret", out.data(), out.size());
  VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
  return ec;
}

// Shared secrets of secret keys that stay undefined throughout: k with G gives the x of k's own key, k
// with the key of another secret j gives what j with k's key gives, and invalid secrets are refused
// without the output being written.
void checkEcdh(const std::vector<std::pair<std::string, Bytes32>>& secrets, const Bytes32& other) {
  tarkel::PublicKey g, otherKey;
  g.data = fromHex<64>(g1);
  if (deriveSecretly("ecdh other", otherKey, other)) {
    fail("ecdh: the other key was refused");
    return;
  }
  for (const auto& [name, secret] : secrets) {
    const std::string label = "ecdh " + name;
    tarkel::PublicKey own;
    Bytes32 withG{}, withOther{}, back{};
    if (deriveSecretly(label, own, secret) || sharedSecretly(label, withG, g, secret) ||
        sharedSecretly(label, withOther, otherKey, secret) || sharedSecretly(label, back, own, other)) {
      fail(label + ": refused");
      continue;
    }
    std::printf("%-12s %s\n", label.c_str(), hex(withOther).c_str());
    if (!std::equal(withG.begin(), withG.end(), own.data.begin()))
      fail(label + ": with G " + hex(withG) + ", own key's x " + hex(std::span(own.data).first(32)));
    if (withOther != back) fail(label + ": " + hex(withOther) + " one way, " + hex(back) + " the other");
  }
}

void checkEcdhRefused(const std::string& name, const Bytes32& secret) {
  tarkel::PublicKey g;
  g.data = fromHex<64>(g1);
  Bytes32 out;
  out.fill(0xA5);
  const Bytes32 before = out;
  const std::error_code ec = sharedSecretly("ecdh " + name, out, g, secret);
  std::printf("ecdh %-7s refused: %s\n", name.c_str(), ec.message().c_str());
  if (ec != tarkel::Errc::invalidPrivateKey) fail("ecdh " + name + ": not refused as an invalid private key");
  if (out != before) fail("ecdh " + name + ": output written although the secret was refused");
}

// The other forms of key agreement, each with a secret that memcheck sees as undefined: the shared
// point and its hash, a key pair's ElligatorSwift encoding (public once the key is derived, so not
// tainted), and the x-only ECDH over encodings with and without BIP 324's hash. Each is checked against
// the plain ECDH of the same keys.
void checkKeyExchangeForms(const std::vector<std::pair<std::string, Bytes32>>& secrets,
                           const Bytes32& other) {
  tarkel::PublicKey otherKey;
  if (deriveSecretly("forms other", otherKey, other)) {
    fail("forms: the other key was refused");
    return;
  }
  const auto otherSecret = tarkel::SecretKey::fromBytes(other);
  Bytes32 randomness{};
  randomness.fill(0x5C);
  tarkel::EllSwiftPublicKey otherEncoding;
  if (!otherSecret || tarkel::EllSwiftCreate(otherEncoding, *otherSecret, randomness)) {
    fail("forms: the other key's encoding failed");
    return;
  }
  for (const auto& [name, secret] : secrets) {
    const std::string label = "forms " + name;
    Bytes32 plain{};
    if (sharedSecretly(label, plain, otherKey, secret)) {
      fail(label + ": refused");
      continue;
    }
    Bytes32 hidden = secret;
    VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
    const auto seckey = tarkel::SecretKey::fromBytes(hidden);
    if (!seckey) {
      fail(label + ": key refused");
      continue;
    }
    tarkel::SharedPoint point;
    tarkel::SharedHash hashed;
    tarkel::SharedSecret xOnly, bip324;
    tarkel::EllSwiftPublicKey own;
    std::array<std::error_code, 5> ec = {
        tarkel::ECDHPoint(point, otherKey, *seckey), tarkel::ECDHHashed(hashed, otherKey, *seckey),
        tarkel::EllSwiftCreate(own, *seckey, randomness),
        tarkel::EllSwiftECDHXOnly(xOnly, otherEncoding, *seckey),
        tarkel::EllSwiftECDH(bip324, otherEncoding, own, *seckey, tarkel::EllSwiftRole::initiator)};
    VALGRIND_MAKE_MEM_DEFINED(ec.data(), sizeof ec);
    if (std::any_of(ec.begin(), ec.end(), [](const std::error_code& e) { return bool(e); })) {
      fail(label + ": a form refused the key");
      continue;
    }
    release(label + ": shared point", point.bytes().data(), point.bytes().size());
    release(label + ": hashed", hashed.digest().data(), hashed.digest().size());
    release(label + ": x-only over encodings", xOnly.bytes().data(), xOnly.bytes().size());
    release(label + ": BIP 324 secret", bip324.bytes().data(), bip324.bytes().size());
    VALGRIND_MAKE_MEM_DEFINED(own.data.data(), own.data.size());

    if (!std::equal(plain.begin(), plain.end(), point.bytes().begin() + 1))
      fail(label + ": the point's x is not the shared x");
    const auto digest = tarkel::sha256(point.bytes());
    if (!std::equal(digest.begin(), digest.end(), hashed.digest().begin()))
      fail(label + ": the hash is not SHA-256 of the point");
    if (!std::equal(plain.begin(), plain.end(), xOnly.bytes().begin()))
      fail(label + ": the x-only secret over encodings is not the shared x");
    tarkel::SharedSecret back;
    if (tarkel::EllSwiftECDH(back, own, otherEncoding, *otherSecret, tarkel::EllSwiftRole::responder) ||
        !(back == bip324))
      fail(label + ": the two sides of BIP 324's secret differ");
    std::printf("%-12s %s\n", label.c_str(), hex(bip324.bytes()).c_str());
  }
}

// The endomorphism split on secret scalars (as the constant-time multiplication uses it), checked
// against the split of the same values made public. Includes 0 and n - 1.
void checkSplit() {
  for (int i = 0; i < 6; ++i) {
    Bytes32 bytes{};
    if (i == 1) bytes.fill(0xFF);
    if (i > 1 && tarkel::fillRandom(bytes)) {
      fail("random source");
      return;
    }
    tarkel::Scalar k, want1, want2, k1, k2;
    k.setB32(bytes);
    if (i == 1) k.negate(tarkel::ScalarOne);
    tarkel::splitLambda(want1, want2, k);

    VALGRIND_MAKE_MEM_UNDEFINED(&k.d, sizeof k.d);
    tarkel::splitLambda(k1, k2, k);
    VALGRIND_MAKE_MEM_DEFINED(&k1.d, sizeof k1.d);
    VALGRIND_MAKE_MEM_DEFINED(&k2.d, sizeof k2.d);
    if (k1.d != want1.d || k2.d != want2.d)
      fail("split " + std::to_string(i) + " differs from the public one");

    // The check of the split on the secret halves, right and with one bit of a half flipped: 0 and 1.
    for (const std::uint64_t flip : {std::uint64_t{0}, std::uint64_t{1}}) {
      tarkel::SignedHalf h1 = tarkel::signedHalf(want1), h2 = tarkel::signedHalf(want2);
      h2.magnitude.d[0] ^= flip;
      VALGRIND_MAKE_MEM_UNDEFINED(&k.d, sizeof k.d);
      VALGRIND_MAKE_MEM_UNDEFINED(&h1, sizeof h1);
      VALGRIND_MAKE_MEM_UNDEFINED(&h2, sizeof h2);
      std::uint64_t mismatch = tarkel::splitMismatch(k, h1, h2);
      VALGRIND_MAKE_MEM_DEFINED(&mismatch, sizeof mismatch);
      VALGRIND_MAKE_MEM_DEFINED(&k.d, sizeof k.d);
      if (mismatch != flip) fail("split check " + std::to_string(i) + " gave " + std::to_string(mismatch));
    }
  }
  std::printf("split        constant time on secret scalars, and its check\n");
}

// The blinding factor from secret bytes (0 and p among them, which reduce to 0 and become 1), and the two
// multiplications blinded by a secret factor, scalar and factor undefined: the factor must steer no
// branch and no address. Each product is checked against the same multiplication blinded by 1 on public
// values; the factor's value against its bytes mod p.
void checkBlinding() {
  const Bytes32 p = fromHex<32>("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F");
  Bytes32 ones;
  ones.fill(0xFF);
  std::vector<std::pair<std::string, Bytes32>> factors = {
      {"0", Bytes32{}}, {"p", p}, {"1", fromScalar(0, 0, 0, 1)}, {"2^256-1", ones}};
  Bytes32 random{};
  if (tarkel::fillRandom(random)) fail("random source for the blinding");
  factors.emplace_back("random", random);
  tarkel::FieldElement one;
  one.setInt(1);
  tarkel::GroupElementAffine point;
  point.fromBytes(fromHex<64>(g2));
  std::size_t done = 0;
  for (const auto& [name, bytes] : factors) {
    // The factor on public values: the bytes mod p, 1 for 0.
    tarkel::FieldElement want;
    (void)want.setB32(bytes);
    want.normalize();
    if (want.isZero()) want.setInt(1);

    Bytes32 hidden = bytes;
    VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
    tarkel::FieldElement b;
    tarkel::blindFromBytes(b, hidden);
    Bytes32 released{}, wanted{};
    b.getB32(released);
    want.getB32(wanted);
    release("blinding " + name, released.data(), released.size());
    if (released != wanted) fail("blinding " + name + ": " + hex(released) + ", not the bytes mod p");

    for (const Bytes32& key : {fromScalar(0, 0, 0, 3), random}) {
      tarkel::Scalar k;
      k.setB32(key);
      tarkel::GroupElementJacobian plainGen, plainConst;
      tarkel::ecmultGenOver(plainGen, k, tarkel::engineField(), one);
      tarkel::ecmultConstOver(plainConst, point, k, tarkel::engineField(), one);

      tarkel::Scalar hiddenK = k;
      VALGRIND_MAKE_MEM_UNDEFINED(&hiddenK.d, sizeof hiddenK.d);
      tarkel::GroupElementJacobian gen, var;
      tarkel::ecmultGenOver(gen, hiddenK, tarkel::engineField(), b);
      tarkel::ecmultConstOver(var, point, hiddenK, tarkel::engineField(), b);
      VALGRIND_MAKE_MEM_DEFINED(&gen, sizeof gen);
      VALGRIND_MAKE_MEM_DEFINED(&var, sizeof var);
      tarkel::GroupElementAffine a, w;
      a.setGEJ(gen);
      w.setGEJ(plainGen);
      if (!a.equal(w)) fail("blinded generator multiplication by " + name + ": wrong point");
      a.setGEJ(var);
      w.setGEJ(plainConst);
      if (!a.equal(w)) fail("blinded variable-base multiplication by " + name + ": wrong point");
      ++done;
    }
  }
  std::printf("%-12s %zu factors, %zu blinded products of each multiplication\n", "blinding", factors.size(),
              done);

  // The start-up seed of the blinding of key derivation and ECDH is as secret as the keys: with it
  // undefined too, the factors and the key and shared secret they blind, checked against the same work
  // once the seed is public again. (It stays public elsewhere, for the checker's own reference work.)
  const Bytes32 key = random;
  tarkel::Scalar k;
  if (!k.setB32Seckey(key)) return;
  tarkel::PublicKey other, own, ownWant;
  if (tarkel::ECPubkeyCreate(other, std::span<const std::uint8_t>(fromScalar(0, 0, 0, 7))))
    fail("seed: the other key was refused");
  const auto seed = tarkel::blindingSeed();
  VALGRIND_MAKE_MEM_UNDEFINED(seed.data(), seed.size());
  tarkel::Scalar hiddenK = k;
  VALGRIND_MAKE_MEM_UNDEFINED(&hiddenK.d, sizeof hiddenK.d);
  tarkel::FieldElement forKey, forPoint;
  tarkel::blindFromSecret(forKey, hiddenK);
  tarkel::blindForPoint(forPoint, point, hiddenK);
  Bytes32 keyFactor{}, pointFactor{}, shared{}, sharedWant{};
  forKey.getB32(keyFactor);
  forPoint.getB32(pointFactor);
  release("seed: key derivation's factor", keyFactor.data(), keyFactor.size());
  release("seed: ECDH's factor", pointFactor.data(), pointFactor.size());
  const std::error_code derived = deriveSecretly("seed", own, key);
  const std::error_code agreed = sharedSecretly("seed", shared, other, key);
  VALGRIND_MAKE_MEM_DEFINED(seed.data(), seed.size());

  tarkel::blindFromSecret(forKey, k);
  tarkel::blindForPoint(forPoint, point, k);
  Bytes32 keyWant{}, pointWant{};
  forKey.getB32(keyWant);
  forPoint.getB32(pointWant);
  tarkel::SharedSecret out;
  if (derived || agreed || tarkel::ECPubkeyCreate(ownWant, std::span<const std::uint8_t>(key)) ||
      tarkel::ECDH(out, other, *tarkel::SecretKey::fromBytes(key)))
    fail("seed: refused");
  std::copy(out.bytes().begin(), out.bytes().end(), sharedWant.begin());
  if (keyFactor != keyWant || pointFactor != pointWant) fail("seed: the factors differ from the public ones");
  if (own.data != ownWant.data || shared != sharedWant) fail("seed: key or shared secret wrong");
  std::printf("%-12s key derivation and ECDH with the start-up seed secret\n", "blinding");
}

// Key files of secrets that memcheck sees as undefined: the export copies and base64-encodes the key
// without branching on it, and the import of that file, in which only the bytes (DER) or characters
// (PEM) that carry key bits are left undefined (the structure around them is public), decodes and
// checks it the same way. keyAt is where the key lies in the DER; a PEM text has 64 characters a line.
void checkKeyFiles(const std::vector<Bytes32>& secrets) {
  using Export = std::error_code (*)(std::span<std::uint8_t>, std::size_t&, std::span<const std::uint8_t>);
  const struct {
    const char* name;
    Export write;
    std::size_t pemHeader;  // 0 for DER
    std::size_t keyAt;
  } forms[] = {{"ECPrivateKey", tarkel::ECSeckeyExportDER, 0, 7},
               {"EC PRIVATE KEY", tarkel::ECSeckeyExportPEM, 31, 7},
               {"PrivateKeyInfo", tarkel::ECSeckeyExportPKCS8DER, 0, 33},
               {"PRIVATE KEY", tarkel::ECSeckeyExportPKCS8PEM, 28, 33}};
  for (const Bytes32& secret : secrets) {
    for (const auto& f : forms) {
      const std::string what = std::string("key file ") + f.name + " of " + hex(secret);
      Bytes32 hidden = secret;
      std::array<std::uint8_t, tarkel::ECSeckeyPKCS8PEMSize> file{};
      std::size_t written = 0;
      VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
      std::error_code ec = f.write(file, written, hidden);
      VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
      VALGRIND_MAKE_MEM_DEFINED(&written, sizeof written);
      if (ec) {
        fail(what + ": export refused: " + ec.message());
        continue;
      }
      VALGRIND_MAKE_MEM_DEFINED(file.data(), file.size());
      if (f.pemHeader == 0) {
        VALGRIND_MAKE_MEM_UNDEFINED(file.data() + f.keyAt, 32);
      } else {
        for (std::size_t i = (8 * f.keyAt + 5) / 6; 6 * i + 6 <= 8 * (f.keyAt + 32); ++i)
          VALGRIND_MAKE_MEM_UNDEFINED(&file[f.pemHeader + i + i / 64], 1);
      }
      Bytes32 back{};
      ec = tarkel::ECSeckeyImport(back, std::span(file).first(written));
      VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
      VALGRIND_MAKE_MEM_DEFINED(back.data(), back.size());
      if (ec) fail(what + ": import refused: " + ec.message());
      if (!ec && back != secret) fail(what + ": read back " + hex(back));
    }
  }
  std::printf("key files    %zu secrets in the four secret-key forms, out and back\n", secrets.size());
}

// Hex of secrets that memcheck sees as undefined, out and back: encoding must not branch or index on a
// byte, decoding not on a digit; only whether the text was hex is released. Every byte of both kinds
// and every digit of both cases is met, and a text with one bad digit is refused with nothing released
// but that.
void checkHex(const std::vector<Bytes32>& secrets) {
  for (const Bytes32& secret : secrets) {
    const std::string what = "hex of " + hex(secret);
    Bytes32 hidden = secret;
    std::array<char, 64> text{};
    VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
    std::error_code ec = tarkel::hexEncode(text, hidden);
    VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
    if (ec) fail(what + ": encoding refused: " + ec.message());
    release(what + ": encoding", text.data(), text.size());
    if (std::string_view(text.data(), text.size()) != hex(secret)) fail(what + ": encoded otherwise");

    for (const bool upper : {false, true}) {
      std::array<char, 64> digits = text;
      if (upper)
        for (char& c : digits) c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 32) : c;
      Bytes32 back{};
      VALGRIND_MAKE_MEM_UNDEFINED(digits.data(), digits.size());
      ec = tarkel::hexDecode(back, std::string_view(digits.data(), digits.size()));
      VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
      if (ec) fail(what + ": decoding refused: " + ec.message());
      release(what + ": decoding", back.data(), back.size());
      if (back != secret) fail(what + ": decoded as " + hex(back));
    }

    std::array<char, 64> bad = text;
    bad[17] = 'g';
    Bytes32 refused{};
    VALGRIND_MAKE_MEM_UNDEFINED(bad.data(), bad.size());
    ec = tarkel::hexDecode(refused, std::string_view(bad.data(), bad.size()));
    VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
    if (ec != tarkel::Errc::hexInvalidDigit) fail(what + ": a bad digit was not refused");
  }
  std::printf("hex          %zu secrets out and back, both cases, and a bad digit\n", secrets.size());
}

// BIP 340 with secrets that memcheck sees as undefined: the key pair made from the key, its x-only
// tweak, and signing with it and with auxiliary randomness. The nonce's derivation, R = k'G and the
// parity of R and of P, and s = k + e*d must not branch or index on them; the check before release
// verifies a declassified copy, so the signature written out must still carry the taint in every byte.
// Each signature is then checked: the published vectors' exactly, the others by verification on public
// values.
struct SchnorrCase {
  std::string name;
  Bytes32 secret;
  std::vector<std::uint8_t> message;
  std::optional<Bytes32> aux;
  std::optional<Bytes32> tweak;
  std::string want;  // the signature in hex, when known
};

void checkSchnorrCase(const tarkel::Context& ctx, const SchnorrCase& c) {
  const std::string what = "schnorr " + c.name;
  Bytes32 hidden = c.secret;
  VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
  const auto seckey = tarkel::SecretKey::fromBytes(hidden);
  if (!seckey) {
    fail(what + ": key refused: " + seckey.error().message());
    return;
  }
  auto made = tarkel::KeyPair::fromSecretKey(*seckey);
  if (!made) {
    fail(what + ": key pair refused: " + made.error().message());
    return;
  }
  tarkel::KeyPair& pair = *made;
  std::error_code ec;
  if (c.tweak) {
    Bytes32 tweak = *c.tweak;
    VALGRIND_MAKE_MEM_UNDEFINED(tweak.data(), tweak.size());
    ec = tarkel::KeyPairXOnlyTweakAdd(pair, tweak);
    VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
    if (ec) {
      fail(what + ": tweak refused: " + ec.message());
      return;
    }
  }
  std::optional<Bytes32> aux = c.aux;
  if (aux) VALGRIND_MAKE_MEM_UNDEFINED(aux->data(), aux->size());
  tarkel::SchnorrSignature sig;
  ec = aux ? tarkel::SchnorrSign(ctx, sig, c.message, pair, *aux)
           : tarkel::SchnorrSign(ctx, sig, c.message, pair);
  VALGRIND_MAKE_MEM_DEFINED(&ec, sizeof ec);
  if (RUNNING_ON_VALGRIND && !ec) {
    const int tainted = undefinedBytes(sig.data.data(), sig.data.size());
    if (tainted != static_cast<int>(sig.data.size()))
      fail(what + ": only " + std::to_string(tainted) + " of 64 signature bytes carry the secret's taint");
  }
  VALGRIND_MAKE_MEM_DEFINED(sig.data.data(), sig.data.size());
  VALGRIND_MAKE_MEM_DEFINED(&pair, sizeof pair);
  if (ec) {
    fail(what + ": refused: " + ec.message());
    return;
  }

  // The key on public values: the x-only key of the secret, tweaked there when the pair was.
  const tarkel::KeyPair reference = *tarkel::KeyPair::fromSecretKey(*tarkel::SecretKey::fromBytes(c.secret));
  tarkel::XOnlyPublicKey key = reference.xOnlyPublicKey();
  bool oddY = false;
  if (c.tweak && tarkel::XOnlyPubkeyTweakAdd(key, oddY, reference.xOnlyPublicKey(), *c.tweak)) {
    fail(what + ": the reference tweak was refused");
    return;
  }
  if (pair.xOnlyPublicKey().data != key.data || (c.tweak && pair.oddY() != oddY))
    fail(what + ": key pair " + hex(pair.xOnlyPublicKey().data) + ", want " + hex(key.data));
  if (!tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, c.message, key)) fail(what + ": does not verify");
  if (!c.want.empty() && hex(sig.data) != c.want) fail(what + ": got " + hex(sig.data) + ", want " + c.want);
}

void checkSchnorr(const std::vector<std::pair<std::string, Bytes32>>& secrets) {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  Bytes32 ones;
  ones.fill(0xFF);
  // BIP 340's vectors 0, 1 and 3.
  std::vector<SchnorrCase> cases = {
      {"vector 0", fromScalar(0, 0, 0, 3), std::vector<std::uint8_t>(32, 0), Bytes32{}, std::nullopt,
       "e907831f80848d1069a5371b402410364bdf1c5f8307b0084c55f1ce2dca821525f66a4a85ea8b71e482a74f382d2ce5ebeee"
       "8fd"
       "b2172f477df4900d310536c0"},
      {"vector 1", fromHex<32>("B7E151628AED2A6ABF7158809CF4F3C762E7160F38B4DA56A784D9045190CFEF"),
       fromHex("243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C89"),
       fromHex<32>("0000000000000000000000000000000000000000000000000000000000000001"), std::nullopt,
       "6896bd60eeae296db48a229ff71dfe071bde413e6d43f917dc8dcf8c78de33418906d11ac976abccb20b091292bff4ea897ef"
       "cb6"
       "39ea871cfa95f6de339e4b0a"},
      {"vector 3", fromHex<32>("0B432B2677937381AEF05BB02A66ECD012773062CF3FA2549E44F58ED2401710"),
       std::vector<std::uint8_t>(32, 0xFF), ones, std::nullopt,
       "7eb0509757e246f19449885651611cb965ecc1a187dd51b64fda1edc9637d5ec97582b9cb13db3933705b32ba982af5af25fd"
       "788"
       "81ebb32771fc5922efc66ea3"}};
  const std::vector<std::vector<std::uint8_t>> messages = {
      {}, std::vector<std::uint8_t>(32, 0x5C), std::vector<std::uint8_t>(100, 0xA3)};
  for (const auto& [name, secret] : secrets) {
    for (std::size_t m = 0; m < messages.size(); ++m) {
      const std::string label = name + " message" + std::to_string(m);
      cases.push_back({label, secret, messages[m], std::nullopt, std::nullopt, ""});
      cases.push_back({label + " aux", secret, messages[m], ones, std::nullopt, ""});
    }
    cases.push_back({name + " tweaked", secret, messages[1], Bytes32{}, fromScalar(0, 0, 0, 1), ""});
    cases.push_back(
        {name + " tweaked 2^255", secret, messages[1], ones, fromScalar(0x8000000000000000, 0, 0, 0), ""});
  }
  for (const SchnorrCase& c : cases) checkSchnorrCase(*ctx, c);
  std::printf("%-12s %zu BIP 340 signatures, with and without aux, tweaked and not\n", "schnorr",
              cases.size());
}

// MuSig2 on a secret that memcheck sees as undefined: nonce generation from the secret key and secret
// randomness, partial signing with the nonce it made, and deterministic signing, for two signers (the
// other one public). Each partial signature must verify, and their sum under the aggregate key.
void checkMusigCase(const std::string& name, const Bytes32& secret,
                    const std::vector<std::uint8_t>& message) {
  const std::string what = "musig " + name;
  const Bytes32 otherSecret = fromScalar(0, 0, 0, 7);
  const auto publicPair = [](const Bytes32& s) {
    return *tarkel::KeyPair::fromSecretKey(*tarkel::SecretKey::fromBytes(s));
  };
  const auto compressed = [](const tarkel::KeyPair& p) {
    tarkel::MusigPublicKey pk{};
    static_cast<void>(tarkel::ECPubkeySerialize(pk, p.publicKey(), tarkel::ECCompressed));
    return pk;
  };
  const tarkel::KeyPair reference = publicPair(secret);
  const tarkel::KeyPair other = publicPair(otherSecret);
  const std::vector<tarkel::MusigPublicKey> keys{compressed(reference), compressed(other)};
  tarkel::MusigKeyAggCache cache;
  if (tarkel::MusigKeyAgg(cache, keys)) return fail(what + ": key aggregation refused");
  tarkel::XOnlyPublicKey aggregate;
  static_cast<void>(tarkel::MusigAggregateXOnly(aggregate, cache));

  Bytes32 hidden = secret, rand{};
  rand.fill(0x5A);
  VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
  VALGRIND_MAKE_MEM_UNDEFINED(rand.data(), rand.size());
  const auto seckey = tarkel::SecretKey::fromBytes(hidden);
  if (!seckey) return fail(what + ": key refused");
  const auto pair = tarkel::KeyPair::fromSecretKey(*seckey);
  if (!pair) return fail(what + ": key pair refused");
  tarkel::MusigNonceInputs inputs;
  inputs.secretKey = &*seckey;
  inputs.message = std::span<const std::uint8_t>(message);
  tarkel::MusigSecretNonce secnonce, otherNonce;
  tarkel::MusigPublicNonce pubnonce, otherPub;
  tarkel::MusigError fault = tarkel::MusigNonceGen(secnonce, pubnonce, keys[0], inputs, rand);
  VALGRIND_MAKE_MEM_DEFINED(&fault, sizeof fault);
  if (fault) return fail(what + ": nonce generation refused: " + fault.error().message());
  // The public nonce is released by the library itself.
  if (RUNNING_ON_VALGRIND && undefinedBytes(pubnonce.data.data(), pubnonce.data.size()) != 0)
    fail(what + ": public nonce not released");
  const Bytes32 otherRand{3};
  if (tarkel::MusigNonceGen(otherNonce, otherPub, keys[1], {}, otherRand))
    return fail(what + ": other nonce");
  const std::array<tarkel::MusigPublicNonce, 2> nonces{pubnonce, otherPub};
  tarkel::MusigAggregateNonce aggnonce;
  tarkel::MusigSession session;
  if (tarkel::MusigNonceAgg(aggnonce, nonces) || tarkel::MusigSessionStart(session, aggnonce, cache, message))
    return fail(what + ": session refused");

  std::array<tarkel::MusigPartialSignature, 2> psigs;
  fault = tarkel::MusigPartialSign(psigs[0], std::move(secnonce), *pair, keys, session);
  VALGRIND_MAKE_MEM_DEFINED(&fault, sizeof fault);
  VALGRIND_MAKE_MEM_DEFINED(psigs[0].data.data(), psigs[0].data.size());
  if (fault) return fail(what + ": partial signing refused: " + fault.error().message());
  if (tarkel::MusigPartialSign(psigs[1], std::move(otherNonce), other, keys, session))
    return fail(what + ": other signer refused");
  if (!tarkel::MusigPartialSigVerify(psigs[0], pubnonce, keys[0], session, 0))
    fail(what + ": partial signature does not verify");
  tarkel::SchnorrSignature sig;
  if (tarkel::MusigPartialSigAgg(sig, psigs, session) ||
      !tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, message, aggregate))
    fail(what + ": aggregate signature does not verify");

  // Deterministic signing as the last signer, after the other's nonce.
  tarkel::MusigAggregateNonce others{otherPub.data};
  tarkel::MusigPublicNonce detNonce;
  tarkel::MusigPartialSignature detSig;
  fault = tarkel::MusigDeterministicSign(detNonce, detSig, *pair, others, keys, {}, message, rand);
  VALGRIND_MAKE_MEM_DEFINED(&fault, sizeof fault);
  VALGRIND_MAKE_MEM_DEFINED(detSig.data.data(), detSig.data.size());
  if (fault) return fail(what + ": deterministic signing refused: " + fault.error().message());
  const std::array<tarkel::MusigPublicNonce, 2> detNonces{detNonce, otherPub};
  if (tarkel::MusigNonceAgg(aggnonce, detNonces) ||
      tarkel::MusigSessionStart(session, aggnonce, cache, message) ||
      !tarkel::MusigPartialSigVerify(detSig, detNonce, keys[0], session, 0))
    fail(what + ": deterministic partial signature does not verify");
}

void checkMusig(const std::vector<std::pair<std::string, Bytes32>>& secrets) {
  const std::vector<std::vector<std::uint8_t>> messages = {
      {}, std::vector<std::uint8_t>(32, 0x5C), std::vector<std::uint8_t>(100, 0xA3)};
  std::size_t cases = 0;
  for (const auto& [name, secret] : secrets) {
    for (std::size_t m = 0; m < messages.size(); ++m, ++cases) {
      checkMusigCase(name + " message" + std::to_string(m), secret, messages[m]);
    }
  }
  std::printf("%-12s %zu nonce generations, partial and deterministic signatures\n", "musig", cases);
}
}  // namespace

// The C interface over secrets that memcheck sees as undefined: its copies of the key into the
// library's types and of the results out to the caller's buffers must not branch or index on them. Each
// result carries the secret's taint in every byte and equals what the C++ call gives.
void checkCInterface(const std::vector<std::pair<std::string, Bytes32>>& secrets, const Bytes32& other) {
  tarkel_context* ctx = tarkel_context_create(TARKEL_CONTEXT_SIGN | TARKEL_CONTEXT_VERIFY);
  tarkel_pubkey otherKey;
  if (tarkel_pubkey_create(&otherKey, other.data()) != 0) {
    fail("c interface: the other key was refused");
    tarkel_context_destroy(ctx);
    return;
  }
  const Bytes32 tweak = fromScalar(0, 0, 0, 7), digest = fromScalar(0x0123456789ABCDEF, 0, 0, 0x42);
  for (const auto& [name, secret] : secrets) {
    const std::string label = "c " + name;
    Bytes32 hidden = secret, shared{}, tweaked{};
    tarkel_ecdsa_signature sig;
    VALGRIND_MAKE_MEM_UNDEFINED(hidden.data(), hidden.size());
    int status = tarkel_ecdh(shared.data(), &otherKey, hidden.data());
    status |= tarkel_seckey_tweak_add(tweaked.data(), hidden.data(), tweak.data());
    status |= tarkel_ecdsa_sign(ctx, &sig, digest.data(), hidden.data(), nullptr);
    VALGRIND_MAKE_MEM_DEFINED(&status, sizeof status);
    if (status != 0) {
      fail(label + ": refused");
      continue;
    }
    release(label + ": shared secret", shared.data(), shared.size());
    release(label + ": tweaked key", tweaked.data(), tweaked.size());
    VALGRIND_MAKE_MEM_DEFINED(sig.data, sizeof sig.data);

    const auto key = tarkel::SecretKey::fromBytes(secret);
    tarkel::PublicKey otherCpp;
    std::copy(std::begin(otherKey.data), std::end(otherKey.data), otherCpp.data.begin());
    tarkel::SharedSecret sharedCpp;
    tarkel::ECDSASignature sigCpp;
    const auto tweakedCpp = tarkel::ECSeckeyTweakAdd(*key, tweak);
    if (tarkel::ECDH(sharedCpp, otherCpp, *key) || !tweakedCpp ||
        tarkel::ECDSASign(*tarkel::ContextCreate(tarkel::ContextSign), sigCpp, digest, *key)) {
      fail(label + ": refused by the C++ interface");
      continue;
    }
    if (!std::equal(shared.begin(), shared.end(), sharedCpp.bytes().begin()) ||
        !std::equal(tweaked.begin(), tweaked.end(), tweakedCpp->bytes().begin()) ||
        !std::equal(std::begin(sig.data), std::end(sig.data), sigCpp.data.begin())) {
      fail(label + ": differs from the C++ interface");
    }
    std::printf("%-12s %s\n", label.c_str(), hex(shared).c_str());
  }
  tarkel_context_destroy(ctx);
}

int main() {
  if (!RUNNING_ON_VALGRIND)
    std::printf("note: not running under valgrind; only the derived keys are checked, not the timing\n");
  // Valgrind's cpuid hides ADX, so the 4x64 field runs here only when run.sh forces it.
  std::printf("engines over %s\n", tarkel::field4x64Selected ? "the 4x64 field" : "FieldElement");
  if (const char* forced = std::getenv(tarkel::ctcheckField4x64Setting);
      forced != nullptr && forced[0] != '\0' && std::string(forced) != "0" && !tarkel::field4x64Selected)
    fail("the 4x64 field was forced but the engines run over FieldElement");

  const auto g = fromHex<64>(g1);
  const auto g2k = fromHex<64>(g2);
  checkKnown("1", fromScalar(0, 0, 0, 1), g);
  checkKnown("2", fromScalar(0, 0, 0, 2), g2k);
  checkKnown("3", fromScalar(0, 0, 0, 3), fromHex<64>(g3));
  tarkel::Scalar minusOne, minusTwo, two;
  two.setInt(2);
  minusOne.negate(tarkel::ScalarOne);
  minusTwo.negate(two);
  checkKnown("n-1", scalarBytes(minusOne), negated(g));
  checkKnown("n-2", scalarBytes(minusTwo), negated(g2k));

  // Extremes of bit length and weight, where a leak in the handling of leading or trailing zeros shows.
  checkSuccessor("2^255", fromScalar(0x8000000000000000, 0, 0, 0));
  checkSuccessor("2^128", fromScalar(0, 1, 0, 0));
  checkSuccessor("2^64-1", fromScalar(0, 0, 0, ~std::uint64_t{0}));
  checkSuccessor("n-3", scalarBytes([&] {
                   tarkel::Scalar s;
                   s.sub(minusTwo, tarkel::ScalarOne);
                   return s;
                 }()));
  // The multipliers whose top-window addition meets a pair the incomplete addition cannot take:
  // a = b, and the two where the unified slope is 0/0.
  checkSuccessor("top a=b", fromScalar(0xE000000000000000, 1, 0x4551231950B75FC4, 0x402DA1732FC9BEBF));
  checkSuccessor("top -beta",
                 fromScalar(0x59FC940759ABC2F1, 0xF424EFE1F9C0F73D, 0xD7ECA58FB772D241, 0xA338760E80E96979));
  checkSuccessor("top -beta^2",
                 fromScalar(0x6B9E63F5B5A92246, 0xDD65E35D3BF1D910, 0x53D52640EC423325, 0xCEC334E691D6B8A3));
  for (int i = 0; i < 6; ++i) {
    Bytes32 secret{};
    if (const std::error_code ec = tarkel::fillRandom(secret)) {
      fail("random source: " + ec.message());
      break;
    }
    // Out of [1, n-2] with negligible probability; the successor check needs k + 1 below n.
    tarkel::Scalar s;
    s.setB32(secret);
    if (s.isZero() || s.equal(minusOne)) continue;
    checkSuccessor("random" + std::to_string(i), scalarBytes(s));
  }

  // The validity of a secret is released, but the work to find it must not leak more than that.
  checkRefused("0", Bytes32{});
  checkRefused("n", groupOrderBytes);
  Bytes32 allOnes;
  allOnes.fill(0xFF);
  checkRefused("2^256-1", allOnes);

  checkSigning();
  checkTweaks({{"1", fromScalar(0, 0, 0, 1)},
               {"2", fromScalar(0, 0, 0, 2)},
               {"n-1", scalarBytes(minusOne)},
               {"2^255", fromScalar(0x8000000000000000, 0, 0, 0)},
               {"2^128", fromScalar(0, 1, 0, 0)}});
  checkInversions();
  checkSplit();
  checkBlinding();
  checkKeyFiles({fromScalar(0, 0, 0, 1), scalarBytes(minusOne), fromScalar(0x8000000000000000, 0, 0, 0)});
  // Between them every byte value, so every digit of both cases.
  {
    std::vector<Bytes32> all(8);
    for (std::size_t i = 0; i < 256; ++i) all[i / 32][i % 32] = static_cast<std::uint8_t>(i);
    checkHex(all);
  }

  // Key agreement on the same kinds of secret, and on lambda, where one half of the split is 0.
  {
    std::vector<std::pair<std::string, Bytes32>> secrets = {
        {"1", fromScalar(0, 0, 0, 1)},
        {"2", fromScalar(0, 0, 0, 2)},
        {"n-1", scalarBytes(minusOne)},
        {"2^255", fromScalar(0x8000000000000000, 0, 0, 0)},
        {"2^128", fromScalar(0, 1, 0, 0)},
        {"lambda",
         fromScalar(0x5363AD4CC05C30E0, 0xA5261C028812645A, 0x122E22EA20816678, 0xDF02967C1B23BD72)}};
    Bytes32 other{};
    for (int i = 0; i < 4; ++i) {
      Bytes32 secret{};
      tarkel::Scalar s;
      if (tarkel::fillRandom(secret) || !s.setB32Seckey(secret)) {
        fail("random source for ecdh");
        break;
      }
      if (i == 0) {
        other = secret;
      } else {
        secrets.emplace_back("random" + std::to_string(i), secret);
      }
    }
    checkEcdh(secrets, other);
    checkKeyExchangeForms(secrets, other);
    checkSchnorr(secrets);
    checkMusig(secrets);
    checkCInterface(secrets, other);
    checkEcdhRefused("0", Bytes32{});
    checkEcdhRefused("n", groupOrderBytes);
    Bytes32 ones;
    ones.fill(0xFF);
    checkEcdhRefused("2^256-1", ones);
  }

  if (failures != 0) {
    std::printf("%d check(s) failed\n", failures);
    return 1;
  }
  std::printf("all keys, signatures and shared secrets correct\n");
  return 0;
}
