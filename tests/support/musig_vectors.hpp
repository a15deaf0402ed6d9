// SPDX-License-Identifier: MIT
#pragma once
// BIP 327's vector files for the MuSig2 tests: reading a file, hex fields as fixed arrays, the blame a
// case expects, and the tally of each file (cases, agreed, wrong), printed and recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tarkel/musig.hpp>

#include "bytes.hpp"

namespace tarkel::test {

inline nlohmann::json readMusigVectors(const std::string& name) {
  const std::string path = std::string(TARKEL_TEST_DATA_DIR "/musig2/") + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return nlohmann::json::parse(in);
}

// The N bytes of a hex field; throws unless it holds N.
template <std::size_t N>
std::array<std::uint8_t, N> hexArray(const nlohmann::json& field) {
  const Bytes b = fromHex(field.get<std::string>());
  if (b.size() != N) throw std::runtime_error("hex field of " + std::to_string(b.size()) + " bytes");
  std::array<std::uint8_t, N> a{};
  std::copy(b.begin(), b.end(), a.begin());
  return a;
}

// The entries of list at the positions of indices, each through convert.
template <class T, class F>
std::vector<T> pick(const nlohmann::json& list, const nlohmann::json& indices, F convert) {
  std::vector<T> out;
  for (const auto& i : indices) out.push_back(convert(list.at(i.get<std::size_t>())));
  return out;
}

// The individual keys of a file at the given indices. Some are deliberately not 33 bytes of a point;
// those that are not 33 bytes at all are kept as they are in bytes, padded or cut, which the key check
// refuses as well.
inline std::vector<MusigPublicKey> pickKeys(const nlohmann::json& keys, const nlohmann::json& indices) {
  return pick<MusigPublicKey>(keys, indices, [](const nlohmann::json& k) { return hexArray<33>(k); });
}

// The blame an error case names: the input and the signer (noSigner when none, or for a "value" error).
struct ExpectedBlame {
  MusigInput input = MusigInput::none;
  std::size_t signer = MusigError::noSigner;
};

inline ExpectedBlame expectedBlame(const nlohmann::json& error) {
  ExpectedBlame b;
  if (error.at("type") != "invalid_contribution") return b;
  const std::string contrib = error.at("contrib");
  if (contrib == "pubkey")
    b.input = MusigInput::publicKey;
  else if (contrib == "pubnonce")
    b.input = MusigInput::publicNonce;
  else if (contrib == "psig")
    b.input = MusigInput::partialSignature;
  else if (contrib == "aggnonce" || contrib == "aggothernonce")
    b.input = MusigInput::aggregateNonce;
  else
    throw std::runtime_error("unknown contribution " + contrib);
  if (!error.at("signer").is_null()) b.signer = error.at("signer").get<std::size_t>();
  return b;
}

// Whether fault is a failure naming the blame the case expects.
inline bool blames(const MusigError& fault, const nlohmann::json& error) {
  const ExpectedBlame want = expectedBlame(error);
  return static_cast<bool>(fault) && fault.input() == want.input && fault.signer() == want.signer;
}

// The tally of one file: every case counted, each agreed or wrong; printed and recorded when done.
class VectorTally {
 public:
  explicit VectorTally(std::string name) : name_(std::move(name)) {}
  // Counts a case and expects it agreed; what names the case in a failure.
  void record(bool agreed, const std::string& what) {
    ++cases_;
    if (agreed) ++agreed_;
    EXPECT_TRUE(agreed) << name_ << ": " << what;
  }
  ~VectorTally() {
    ::testing::Test::RecordProperty("vector_file", name_);
    ::testing::Test::RecordProperty("cases", cases_);
    ::testing::Test::RecordProperty("agreed", agreed_);
    ::testing::Test::RecordProperty("wrong", cases_ - agreed_);
    std::cout << "musig2 " << name_ << ": " << cases_ << " cases, " << agreed_ << " agreed, "
              << cases_ - agreed_ << " wrong\n";
  }

 private:
  std::string name_;
  int cases_ = 0, agreed_ = 0;
};

}  // namespace tarkel::test
