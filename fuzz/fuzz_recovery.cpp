// SPDX-License-Identifier: MIT
// Recoverable signatures under arbitrary input, against OpenSSL's point arithmetic. The whole input
// goes to the compact parser, which takes exactly 65 bytes with an id of 0 to 3, keeps them as they
// are and writes them back unchanged, and leaves the record alone on refusal. The input also drives a
// recovery: either raw bytes as r || s, id and digest (r cut below 2^128 now and then, so that ids 2 and
// 3 name points), or tarkel's recoverable signature by a key from the input, left alone or changed in
// one bit. tarkel's key is the one OpenSSL's arithmetic gives (SEC 1, 4.1.6) and verifies the
// signature; a refusal has the cause that OpenSSL's numbers show.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/seckey.hpp>

#include "fuzz_support.hpp"
#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"

namespace tarkel::fuzz {
namespace {

using test::Bytes32;
using test::openssl::curve;

ECDSARecoverableSignature sentinel() {
  ECDSARecoverableSignature sig;
  for (std::size_t i = 0; i < sig.data.size(); ++i) sig.data[i] = static_cast<std::uint8_t>(0x3C ^ (9 * i));
  return sig;
}

void checkParser(std::span<const std::uint8_t> input) {
  ECDSARecoverableSignature sig = sentinel();
  const std::error_code ec = ECDSARecoverableSignatureParseCompact(sig, input);
  const bool takes = input.size() == 65 && input[64] <= 3;
  TARKEL_FUZZ_CHECK(!ec == takes);
  if (ec) {
    TARKEL_FUZZ_CHECK(
        ec == make_error_code(input.size() == 65 ? Errc::recoveryIdRange : Errc::recoverableSignatureLength));
    TARKEL_FUZZ_CHECK(sig.data == sentinel().data);
    return;
  }
  TARKEL_FUZZ_CHECK(std::equal(input.begin(), input.end(), sig.data.begin()));
  std::array<std::uint8_t, 66> out;
  out.fill(0xA7);
  TARKEL_FUZZ_CHECK(ECDSARecoverableSignatureSerializeCompact(out, sig) == 65);
  TARKEL_FUZZ_CHECK(std::equal(input.begin(), input.end(), out.begin()) && out[65] == 0xA7);
}

// Recovers from sig on digest and holds tarkel's answer against OpenSSL's; returns the key, or the key
// at infinity (all zeros) when there is none.
PublicKey checkRecovery(const ECDSARecoverableSignature& sig, const Bytes32& digest) {
  PublicKey key, untouched;
  key.data.fill(0x5D);
  untouched = key;
  const std::error_code ec = ECDSARecover(*ContextStatic, key, sig, digest);
  const std::uint8_t id = sig.data[64];
  if (id > 3) {
    TARKEL_FUZZ_CHECK(ec == make_error_code(Errc::recoveryIdRange) && key.data == untouched.data);
    return {};
  }
  const auto rs = std::span(sig.data).first<64>();
  const auto peer = curve().recover(rs, id, digest);
  if (ec) {
    TARKEL_FUZZ_CHECK(!peer.key && ec == make_error_code(peer.refusal));
    TARKEL_FUZZ_CHECK(key.data == untouched.data);
    return {};
  }
  TARKEL_FUZZ_CHECK(peer.key.has_value());
  std::array<std::uint8_t, 65> ours{};
  TARKEL_FUZZ_CHECK(ECPubkeySerialize(ours, key, ECUncompressed) == 65);
  const test::Bytes theirs = curve().encode(peer.key->get(), false);
  TARKEL_FUZZ_CHECK(std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end()));
  ECDSASignature plain;
  ECDSARecoverableSignatureConvert(plain, sig);
  TARKEL_FUZZ_CHECK(ECDSAVerify(*ContextStatic, plain, digest, key).valid());
  return key;
}

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  checkParser(input);

  Reader in(input);
  const std::uint8_t mode = in.byte();
  ECDSARecoverableSignature sig;
  if (mode % 2 == 0) {
    // Raw: anything as r || s, id and digest.
    const auto rs = in.bytes<64>();
    std::copy(rs.begin(), rs.end(), sig.data.begin());
    if ((mode & 2) != 0) std::fill_n(sig.data.begin(), 16, std::uint8_t{0});
    sig.data[64] = in.byte();
    checkRecovery(sig, in.bytes<32>());
    return;
  }

  // Signed: tarkel's recoverable signature by a key of the input, then one change chosen by the input.
  const Bytes32 secret = in.bytes<32>();
  Bytes32 digest = in.bytes<32>();
  const Result<SecretKey> key = SecretKey::fromBytes(secret);
  if (!key) return;  // 0 or n and more
  PublicKey signer;
  TARKEL_FUZZ_CHECK(!ECPubkeyCreate(signer, *key));
  static const auto ctx = ContextCreate(ContextSign);
  TARKEL_FUZZ_CHECK(!ECDSASignRecoverable(*ctx, sig, digest, *key));
  const std::uint8_t where = in.byte();
  const auto mask = static_cast<std::uint8_t>(1u << (where % 8));
  switch ((mode >> 1) % 4) {
    case 0:
      break;
    case 1:
      sig.data[where % 64] ^= mask;  // a bit of r or s
      break;
    case 2:
      sig.data[64] ^= static_cast<std::uint8_t>(1 + (where & 1));  // the other parity, or the other x
      break;
    default:
      digest[where % 32] ^= mask;
  }
  const PublicKey recovered = checkRecovery(sig, digest);
  if ((mode >> 1) % 4 == 0) TARKEL_FUZZ_CHECK(recovered == signer);
}

}  // namespace tarkel::fuzz
