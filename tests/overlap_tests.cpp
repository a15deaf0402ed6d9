// SPDX-License-Identifier: MIT
// Every public function that writes an output, with the output laid over one of its inputs at every
// shift at which the two overlap: the result and the bytes written must be those of separate buffers.
// A SecretKey, a SharedSecret and a MessageDigest are objects of their own, which no output can lie
// over; the bytes a digest is made from can, and so can the extra entropy of signing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The record of type T whose bytes are b; b must be at least sizeof(T) long. memmove creates the object
// in place without changing the bytes.
template <class T>
T& overlay(std::span<std::uint8_t> b) {
  static_assert(alignof(T) == 1);
  return *std::launder(static_cast<T*>(std::memmove(b.data(), b.data(), sizeof(T))));
}

template <class T>
Bytes bytesOf(const T& record) {
  return Bytes(record.data.begin(), record.data.end());
}

// What a function's result says of its output.
enum class Result {
  length,     // the length written at the front of the output (a serializer)
  whole,      // an error value or a flag; the whole output is written
  wholeOnly,  // as whole, for two records, which alias only as a whole: the same record or apart
};

// One function: its output of outputSize bytes and the input it may overlap, given as bytes. run
// writes out from in and returns the function's result as a number.
struct Case {
  std::string name;
  Bytes input;
  std::size_t outputSize;
  Result result;
  std::function<long(std::span<std::uint8_t> out, std::span<std::uint8_t> in)> run;
};

// The written part of out, in hexadecimal.
std::string written(std::span<const std::uint8_t> out, long got, Result result) {
  const std::size_t n = result == Result::length ? static_cast<std::size_t>(got) : out.size();
  std::string s;
  for (const std::uint8_t b : out.first(n))
    s += std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15];
  return s;
}

ECDSASignature signatureOf(const Bytes& r, const Bytes& s) {
  ECDSASignature sig;
  std::copy(r.begin(), r.end(), sig.data.begin() + static_cast<std::ptrdiff_t>(32 - r.size()));
  std::copy(s.begin(), s.end(), sig.data.begin() + static_cast<std::ptrdiff_t>(64 - s.size()));
  return sig;
}

Bytes counting(std::uint8_t first, std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

TEST(Overlap, EveryOutputMayOverlapItsInputs) {
  test::TestRng rng(0x0E1A);
  const mpz_class key = 1 + rng.below(test::scalarN() - 1);
  const std::array<std::uint8_t, 32> keyBytes = test::toBytes32(key);
  const SecretKey seckey = *SecretKey::fromBytes(keyBytes);
  const std::array<std::uint8_t, 32> digest = test::toBytes32(rng.bits(256));
  PublicKey pubkey;
  pubkey.data = test::encode64(test::curveMul(key, test::curveG()));
  const auto ctx = ContextCreate(ContextSign);

  // r and s of 29 bytes, whose DER encoding is exactly 64 bytes; of 32 bytes with the top bit set, which
  // take a zero byte each (72 bytes); of one byte; and a high s for normalization.
  const ECDSASignature sig29 = signatureOf(counting(0x43, 29), counting(0x63, 29));
  const ECDSASignature sig33 = signatureOf(counting(0x81, 32), counting(0xC1, 32));
  const ECDSASignature sig1 = signatureOf({0x01}, {0x7F});
  ECDSASignature highS = sig29;
  highS.data[32] = 0xF0;
  Bytes der72(ECDSASignatureDERMaxSize);
  ASSERT_EQ(ECDSASignatureSerializeDER(der72, sig33), der72.size());

  const auto serializeDER = [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
    return static_cast<long>(ECDSASignatureSerializeDER(out, overlay<ECDSASignature>(in)));
  };
  const auto serializeCompact = [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
    return static_cast<long>(ECDSASignatureSerializeCompact(out, overlay<ECDSASignature>(in)));
  };
  const auto serializeKey = [](ECFlag flags) {
    return [flags](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
      return static_cast<long>(ECPubkeySerialize(out, overlay<PublicKey>(in), flags));
    };
  };
  const auto parseDER = [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
    return static_cast<long>(ECDSASignatureParseDER(overlay<ECDSASignature>(out), in).value());
  };
  const auto parseCompact = [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
    return static_cast<long>(ECDSASignatureParseCompact(overlay<ECDSASignature>(out), in).value());
  };
  const auto parseKey = [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
    return static_cast<long>(ECPubkeyParse(overlay<PublicKey>(out), in).value());
  };
  std::array<std::uint8_t, 33> compressed{};
  ASSERT_EQ(ECPubkeySerialize(compressed, pubkey, ECCompressed), 33u);

  const std::vector<Case> cases = {
      {"SerializeDER, r and s of 29 bytes, into 64", bytesOf(sig29), 64, Result::length, serializeDER},
      {"SerializeDER, r and s of 29 bytes, into 72", bytesOf(sig29), 72, Result::length, serializeDER},
      {"SerializeDER, r and s of 33 bytes", bytesOf(sig33), 72, Result::length, serializeDER},
      {"SerializeDER, r and s of 1 byte", bytesOf(sig1), 72, Result::length, serializeDER},
      {"SerializeCompact", bytesOf(sig33), 64, Result::length, serializeCompact},
      {"ParseDER, 72 bytes", der72, 64, Result::whole, parseDER},
      {"ParseCompact", bytesOf(sig33), 64, Result::whole, parseCompact},
      {"Normalize", bytesOf(highS), 64, Result::wholeOnly,
       [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
         return static_cast<long>(
             ECDSASignatureNormalize(overlay<ECDSASignature>(out), overlay<ECDSASignature>(in)));
       }},
      {"ECPubkeySerialize, compressed", bytesOf(pubkey), 33, Result::length, serializeKey(ECCompressed)},
      {"ECPubkeySerialize, uncompressed", bytesOf(pubkey), 65, Result::length, serializeKey(ECUncompressed)},
      {"ECPubkeyParse, compressed", Bytes(compressed.begin(), compressed.end()), 64, Result::whole, parseKey},
      {"ECPubkeyCreate", Bytes(keyBytes.begin(), keyBytes.end()), 64, Result::whole,
       [](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
         return static_cast<long>(ECPubkeyCreate(overlay<PublicKey>(out), in).value());
       }},
      {"ECDSASign over the digest", Bytes(digest.begin(), digest.end()), 64, Result::whole,
       [&](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
         return static_cast<long>(
             ECDSASign(*ctx, overlay<ECDSASignature>(out), in.first<32>(), seckey).value());
       }},
      {"ECDSASign over the extra entropy", Bytes(digest.rbegin(), digest.rend()), 64, Result::whole,
       [&](std::span<std::uint8_t> out, std::span<std::uint8_t> in) {
         return static_cast<long>(
             ECDSASign(*ctx, overlay<ECDSASignature>(out), digest, seckey, in.first<32>()).value());
       }},
  };

  for (const Case& c : cases) {
    Bytes in = c.input, out(c.outputSize, 0xA5);
    const long want = c.run(out, in);
    const std::string wantBytes = written(out, want, c.result);
    ASSERT_TRUE(c.result != Result::length || want > 0) << c.name;

    const auto span = static_cast<std::ptrdiff_t>(std::max(c.input.size(), c.outputSize));
    const bool wholeOnly = c.result == Result::wholeOnly;
    for (std::ptrdiff_t shift = wholeOnly ? 0 : 1 - span; shift < (wholeOnly ? 1 : span); ++shift) {
      SCOPED_TRACE(c.name + ", output at input + " + std::to_string(shift));
      Bytes buffer(3 * static_cast<std::size_t>(span), 0xA5);
      const auto inAt = static_cast<std::size_t>(span), outAt = static_cast<std::size_t>(span + shift);
      std::copy(c.input.begin(), c.input.end(), buffer.begin() + static_cast<std::ptrdiff_t>(inAt));
      const std::span<std::uint8_t> whole(buffer);
      const long got = c.run(whole.subspan(outAt, c.outputSize), whole.subspan(inAt, c.input.size()));
      EXPECT_EQ(got, want);
      EXPECT_EQ(written(whole.subspan(outAt, c.outputSize), got, c.result), wantBytes);
    }
  }
}

}  // namespace
}  // namespace tarkel
