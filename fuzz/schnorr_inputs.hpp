// SPDX-License-Identifier: MIT
#pragma once
// What the Schnorr fuzz targets read from their input: a signature, a message and an x-only key, either
// raw bytes or a signature that tarkel makes from a secret, randomness and message in the input and
// then leaves alone or changes in one of several ways.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/schnorr.hpp>

#include "fuzz_support.hpp"
#include "support/bytes.hpp"

namespace tarkel::fuzz {

struct SchnorrInput {
  SchnorrSignature signature;
  std::vector<std::uint8_t> message;
  test::Bytes32 key{};  // x
  int mustBe = -1;      // 1 valid, 0 invalid, -1 for the verifiers to decide
};

inline SchnorrInput readSchnorrInput(Reader& in) {
  SchnorrInput item;
  const std::uint8_t mode = in.byte();
  const auto readMessage = [&] {
    item.message.resize(in.byte() % 72);
    for (auto& b : item.message) b = in.byte();
  };
  if (mode % 2 == 0) {
    item.signature.data = in.bytes<64>();
    item.key = in.bytes<32>();
    readMessage();
    return item;
  }
  test::Bytes32 secret = in.bytes<32>();
  const test::Bytes32 aux = in.bytes<32>();
  readMessage();
  Result<SecretKey> seckey = SecretKey::fromBytes(secret);
  if (!seckey) {
    secret = {};
    secret[31] = 1;
    seckey = SecretKey::fromBytes(secret);
  }
  const KeyPair pair = *KeyPair::fromSecretKey(*seckey);
  static const auto ctx = ContextCreate(ContextSign);
  if (SchnorrSign(*ctx, item.signature, item.message, pair, aux)) fail("signing refused", __FILE__, __LINE__);
  XOnlyPubkeySerialize(item.key, pair.xOnlyPublicKey());
  const std::uint8_t where = in.byte();
  const auto bit = static_cast<std::uint8_t>(1u << (where % 8));
  item.mustBe = 0;
  switch ((mode >> 1) % 6) {
    case 0:
      item.mustBe = 1;
      break;
    case 1:
      item.signature.data[where / 8] ^= bit;  // a bit of r
      break;
    case 2:
      item.signature.data[32 + where / 8] ^= bit;  // a bit of s
      break;
    case 3:
      item.message.push_back(where);
      break;
    case 4:
      item.key[where / 8] ^= bit;  // another key, or none
      item.mustBe = -1;
      break;
    default:
      item.key = in.bytes<32>();  // anything as the key
      item.mustBe = -1;
  }
  return item;
}

}  // namespace tarkel::fuzz
