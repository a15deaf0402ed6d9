// SPDX-License-Identifier: MIT
// SHA-256 and HMAC-SHA-256: the published examples (FIPS 180-2 appendix B, RFC 4231 section 4), the
// streaming interface against the one-shot one over every way of splitting a message, the portable
// compression function against the one on the SHA extensions, and OpenSSL as an oracle on random inputs
// of every length from 0 to 300 bytes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tarkel/sha256.hpp>
#include <tarkel/sha256_compress.hpp>

#include "support/bytes.hpp"
#ifdef TARKEL_HAVE_OPENSSL
#include "support/openssl_peer.hpp"
#endif

namespace tarkel {
namespace {

using test::Bytes;
using test::hex;
using test::randomBytes;
using Digest = std::array<std::uint8_t, Sha256::digestSize>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes repeated(std::uint8_t v, std::size_t n) { return Bytes(n, v); }

std::string sha256Hex(std::span<const std::uint8_t> data) { return hex(sha256(data)); }

std::string hmacHex(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  return hex(hmacSha256(key, data));
}

TEST(Sha256, PublishedExamples) {
  const struct {
    Bytes message;
    const char* digest;
  } cases[] = {
      {bytesOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {repeated('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

// Every split of a message into two pieces, and pieces of every size from 1 to 130, give the one-shot
// digest: the buffering of partial blocks and the padding across a block edge.
TEST(Sha256, StreamingMatchesOneShot) {
  std::mt19937_64 rng(0x5a256001);
  for (const std::size_t length : {55, 56, 63, 64, 65, 119, 120, 128, 200, 300}) {
    const Bytes message = randomBytes(rng, length);
    const std::string want = sha256Hex(message);
    for (std::size_t cut = 0; cut <= length; ++cut) {
      Sha256 h;
      h.update(std::span(message).first(cut));
      h.update(std::span(message).subspan(cut));
      Digest d;
      h.finalize(d);
      ASSERT_EQ(hex(d), want) << "split at " << cut << " of " << length;
    }
    for (std::size_t piece = 1; piece <= 130; ++piece) {
      Sha256 h;
      for (std::size_t at = 0; at < length; at += piece) {
        h.update(std::span(message).subspan(at, std::min(piece, length - at)));
      }
      Digest d;
      h.finalize(d);
      ASSERT_EQ(hex(d), want) << "pieces of " << piece << " of " << length;
    }
  }
}

// finalize leaves a record that hashes the next message from the start.
TEST(Sha256, FinalizeStartsANewMessage) {
  Sha256 h;
  h.update(bytesOf("not this one"));
  Digest first;
  h.finalize(first);
  h.update(bytesOf("abc"));
  const Digest second = h.finalize();
  EXPECT_EQ(hex(second), sha256Hex(bytesOf("abc")));
  EXPECT_NE(hex(first), hex(second));
}

// The hash above runs on one of the two compression functions; the other must agree with it on any
// state and blocks, so that both are covered on a machine that has the SHA extensions.
TEST(Sha256, CompressionFunctionsAgree) {
  if (!sha256_internal::hasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
  std::mt19937_64 rng(0x5a256005);
  for (int i = 0; i < 500; ++i) {
    std::array<std::uint32_t, 8> portable;
    for (auto& w : portable) w = static_cast<std::uint32_t>(rng());
    std::array<std::uint32_t, 8> extensions = portable;
    const std::size_t count = 1 + static_cast<std::size_t>(i % 4);
    const Bytes blocks = randomBytes(rng, count * Sha256::blockSize);
    sha256_internal::compressPortable(portable, blocks.data(), count);
    sha256_internal::compressShaExtensions(extensions, blocks.data(), count);
    ASSERT_EQ(portable, extensions) << count << " blocks " << hex(blocks);
  }
}

TEST(HmacSha256, Rfc4231Cases) {
  Bytes key4;
  for (std::uint8_t v = 1; v <= 25; ++v) key4.push_back(v);
  const struct {
    Bytes key;
    Bytes data;
    const char* tag;  // case 5 publishes only the first 128 bits
  } cases[] = {
      {repeated(0x0b, 20), bytesOf("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {repeated(0xaa, 20), repeated(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, repeated(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {repeated(0x0c, 20), bytesOf("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {repeated(0xaa, 131), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {repeated(0xaa, 131),
       bytesOf("This is a test using a larger than block-size key and a larger than block-size data. The "
               "key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  int number = 1;
  for (const auto& c : cases) {
    const std::string want = c.tag;
    EXPECT_EQ(hmacHex(c.key, c.data).substr(0, want.size()), want) << "case " << number;
    ++number;
  }
}

// One key, several messages: each finalize begins the next message under the same key, and a message
// fed in pieces gives the one-shot tag.
TEST(HmacSha256, KeyIsReusedAcrossMessages) {
  std::mt19937_64 rng(0x5a256002);
  const Bytes key = randomBytes(rng, 32);
  HmacSha256 mac(key);
  for (const std::size_t length : {0, 1, 31, 64, 97, 200}) {
    const Bytes message = randomBytes(rng, length);
    const std::size_t cut = length / 3;
    mac.update(std::span(message).first(cut));
    mac.update(std::span(message).subspan(cut));
    Digest tag;
    mac.finalize(tag);
    EXPECT_EQ(hex(tag), hmacHex(key, message)) << length << " bytes";
  }
}

#ifdef TARKEL_HAVE_OPENSSL

std::string opensslSha256(std::span<const std::uint8_t> data) { return hex(test::openssl::sha256(data)); }

std::string opensslHmac(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  return hex(test::openssl::hmacSha256(key, data));
}

TEST(Sha256, AgreesWithOpensslOnEveryLengthTo300) {
  std::mt19937_64 rng(0x5a256003);
  for (std::size_t length = 0; length <= 300; ++length) {
    for (int i = 0; i < 4; ++i) {
      const Bytes message = randomBytes(rng, length);
      ASSERT_EQ(sha256Hex(message), opensslSha256(message)) << hex(message);
    }
  }
}

// Keys of every length to 300 (so keys of one block and longer ones, which are hashed first) with
// messages of every length to 300.
TEST(HmacSha256, AgreesWithOpensslOnEveryLengthTo300) {
  std::mt19937_64 rng(0x5a256004);
  for (std::size_t length = 0; length <= 300; ++length) {
    const Bytes key = randomBytes(rng, length);
    const Bytes message = randomBytes(rng, rng() % 301);
    ASSERT_EQ(hmacHex(key, message), opensslHmac(key, message)) << "key " << hex(key);
    const Bytes key32 = randomBytes(rng, 32);
    const Bytes messageOfLength = randomBytes(rng, length);
    ASSERT_EQ(hmacHex(key32, messageOfLength), opensslHmac(key32, messageOfLength)) << length;
  }
}

#else

TEST(Sha256, AgreesWithOpensslOnEveryLengthTo300) { GTEST_SKIP() << "OpenSSL's libcrypto was not found"; }
TEST(HmacSha256, AgreesWithOpensslOnEveryLengthTo300) { GTEST_SKIP() << "OpenSSL's libcrypto was not found"; }

#endif

}  // namespace
}  // namespace tarkel
