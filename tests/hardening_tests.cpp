// SPDX-License-Identifier: MIT
// The refusals of the checks before release, which only a fault reaches (faultcheck/ shows that), and
// the batch's refusal that names no signature.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include <tarkel/tarkel.hpp>

namespace tarkel {
namespace {

// Codes and messages of the two refusals, apart from every other code of the category.
TEST(Hardening, CheckRefusalsHaveTheirOwnCodesAndMessages) {
  struct Case {
    Errc code;
    const char* message;
  };
  const Case cases[] = {{Errc::signatureCheckFailed, "signature check failed"},
                        {Errc::resultCheckFailed, "result check failed"}};
  for (const Case& c : cases) {
    const std::error_code ec = c.code;
    EXPECT_EQ(ec.message(), c.message);
    EXPECT_TRUE(ec == std::errc::invalid_argument);
    EXPECT_NE(ec, std::error_code(Errc::invalidSignature));
    EXPECT_NE(ec, std::error_code(Errc::schnorrSignCheck));
  }
  EXPECT_NE(std::error_code(Errc::signatureCheckFailed), std::error_code(Errc::resultCheckFailed));
}

// A context that cannot verify leaves no mark that reads as a valid batch, whatever the caller had in
// firstInvalid, and for an empty batch too.
TEST(Hardening, BatchRefusedAsAWholeIsNotMarkedValid) {
  const auto signing = ContextCreate(ContextSign | ContextVerify);
  const auto none = ContextCreate(ContextNone);
  const Result<KeyPair> pair = KeyPair::fromSecretKey(*SecretKey::fromBytes(std::array<std::uint8_t, 32>{1}));
  ASSERT_TRUE(pair);
  const std::array<std::uint8_t, 5> message{'b', 'a', 't', 'c', 'h'};
  std::vector<SchnorrSignature> sigs(3);
  std::vector<SchnorrBatchItem> items;
  for (SchnorrSignature& sig : sigs) {
    ASSERT_FALSE(SchnorrSign(*signing, sig, message, *pair));
    items.push_back({sig, message, pair->xOnlyPublicKey()});
  }
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, items.size()}) {
    const std::span<const SchnorrBatchItem> batch(items.data(), size);
    std::size_t firstInvalid = size;
    const Verdict refused = SchnorrVerifyBatch(*none, batch, firstInvalid);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), Errc::contextCannotVerify);
    EXPECT_NE(firstInvalid, size) << size;
    EXPECT_EQ(firstInvalid, SIZE_MAX) << size;
    // The same batch with a context that can verify is valid, and marked so.
    EXPECT_TRUE(SchnorrVerifyBatch(*signing, batch, firstInvalid));
    EXPECT_EQ(firstInvalid, size);
  }
}

}  // namespace
}  // namespace tarkel
