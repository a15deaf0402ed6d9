// SPDX-License-Identifier: MIT
#pragma once
// A runner for Project Wycheproof's vector files: reads a file, hands each case with its group to a
// function that asks the library, and judges the library's answer by the result the file expects.
// "valid" must be accepted with the right answer, "invalid" refused, "acceptable" either refused or
// accepted with the right answer. Counts per file are printed and recorded as test properties.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes.hpp"

namespace tarkel::test {

// The result a file expects of a case.
enum class WycheproofResult { valid, invalid, acceptable };

inline WycheproofResult wycheproofResultOf(const std::string& text) {
  if (text == "valid") return WycheproofResult::valid;
  if (text == "invalid") return WycheproofResult::invalid;
  if (text == "acceptable") return WycheproofResult::acceptable;
  throw std::invalid_argument("unknown result \"" + text + "\"");
}

// One case of a file, with the group that holds it (the key, the hash, the curve and the encoding).
struct WycheproofCase {
  const nlohmann::json& group;
  const nlohmann::json& test;
  int tcId;
  WycheproofResult result;
  std::vector<std::string> flags;

  [[nodiscard]] bool hasFlag(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
  // The bytes of a hex string member of the test.
  [[nodiscard]] Bytes hexOf(const char* member) const { return fromHex(test.at(member).get<std::string>()); }
};

// What the library made of a case.
struct WycheproofOutcome {
  bool accepted = false;  // it verified the signature, or gave a shared secret
  bool right = false;     // when accepted: the answer is the true one
  std::string note;       // how it came to the answer, for the failure message
};

// The refusal of a case, for the reason given.
inline WycheproofOutcome refused(std::string why) { return {false, false, std::move(why)}; }

// The counts of a file; wrong counts the cases whose outcome the expected result does not allow.
struct WycheproofCounts {
  int cases = 0, valid = 0, invalid = 0, acceptable = 0, wrong = 0;
  int acceptableAccepted = 0;                       // acceptable cases the library accepted (rightly)
  std::map<std::string, int> acceptableFlags;       // flags of the acceptable cases, with their counts
  std::map<std::string, int> acceptedFlagsOfThese;  // the same for those it accepted
};

// Whether the outcome is one that the expected result allows.
inline bool wycheproofAllows(WycheproofResult result, const WycheproofOutcome& outcome) {
  switch (result) {
    case WycheproofResult::valid:
      return outcome.accepted && outcome.right;
    case WycheproofResult::invalid:
      return !outcome.accepted;
    case WycheproofResult::acceptable:
      return !outcome.accepted || outcome.right;
  }
  return false;
}

inline const char* nameOf(WycheproofResult result) {
  switch (result) {
    case WycheproofResult::valid:
      return "valid";
    case WycheproofResult::invalid:
      return "invalid";
    case WycheproofResult::acceptable:
      return "acceptable";
  }
  return "?";
}

// Runs perCase on every case of the file at path and fails the current test once for each case judged
// wrong, naming it; an exception from perCase makes its case wrong. The file's own count of cases must
// match what was read. Prints and records (RecordProperty) the counts, and returns them.
inline WycheproofCounts RunWycheproofFile(
    const std::string& path, const std::function<WycheproofOutcome(const WycheproofCase&)>& perCase) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  const nlohmann::json file = nlohmann::json::parse(in);
  const std::string name = path.substr(path.find_last_of('/') + 1);

  WycheproofCounts counts;
  for (const nlohmann::json& group : file.at("testGroups")) {
    for (const nlohmann::json& test : group.at("tests")) {
      const WycheproofCase c{group, test, test.at("tcId").get<int>(),
                             wycheproofResultOf(test.at("result").get<std::string>()),
                             test.at("flags").get<std::vector<std::string>>()};
      ++counts.cases;
      ++(c.result == WycheproofResult::valid     ? counts.valid
         : c.result == WycheproofResult::invalid ? counts.invalid
                                                 : counts.acceptable);
      WycheproofOutcome outcome;
      try {
        outcome = perCase(c);
      } catch (const std::exception& e) {
        outcome = {false, false, std::string("exception: ") + e.what()};
        ++counts.wrong;
        ADD_FAILURE() << name << " tcId " << c.tcId << ": " << outcome.note;
        continue;
      }
      if (c.result == WycheproofResult::acceptable) {
        for (const std::string& f : c.flags) ++counts.acceptableFlags[f];
        if (outcome.accepted) {
          ++counts.acceptableAccepted;
          for (const std::string& f : c.flags) ++counts.acceptedFlagsOfThese[f];
        }
      }
      if (wycheproofAllows(c.result, outcome)) continue;
      ++counts.wrong;
      std::ostringstream flags;
      for (const std::string& f : c.flags) flags << " " << f;
      ADD_FAILURE() << name << " tcId " << c.tcId << " (" << nameOf(c.result) << ";" << flags.str() << "), \""
                    << test.value("comment", "") << "\": " << (outcome.accepted ? "accepted" : "refused")
                    << (outcome.accepted && !outcome.right ? " with a wrong answer" : "") << ": "
                    << outcome.note;
    }
  }
  EXPECT_EQ(counts.cases, file.at("numberOfTests").get<int>())
      << name << ": cases read against the file's count";

  std::ostringstream flags;
  for (const auto& [flag, count] : counts.acceptableFlags) {
    const auto accepted = counts.acceptedFlagsOfThese.find(flag);
    flags << " " << flag << " " << count << " (accepted "
          << (accepted == counts.acceptedFlagsOfThese.end() ? 0 : accepted->second) << ")";
  }
  ::testing::Test::RecordProperty("vector_file", name);
  ::testing::Test::RecordProperty("cases", counts.cases);
  ::testing::Test::RecordProperty("valid", counts.valid);
  ::testing::Test::RecordProperty("invalid", counts.invalid);
  ::testing::Test::RecordProperty("acceptable", counts.acceptable);
  ::testing::Test::RecordProperty("acceptable_accepted", counts.acceptableAccepted);
  ::testing::Test::RecordProperty("acceptable_flags", flags.str());
  ::testing::Test::RecordProperty("wrong", counts.wrong);
  std::cout << "wycheproof " << name << ": " << counts.cases << " cases, " << counts.valid << " valid, "
            << counts.invalid << " invalid, " << counts.acceptable << " acceptable ("
            << counts.acceptableAccepted << " accepted), " << counts.wrong << " wrong\n";
  if (counts.acceptable > 0) std::cout << "  acceptable by flag:" << flags.str() << "\n";
  return counts;
}

// The bytes of unpadded base64url text (RFC 4648 section 5, as JWK writes it); throws on a character
// outside the alphabet, on a length that no byte string has, or on set bits past the last byte.
inline Bytes base64UrlDecode(std::string_view text) {
  const auto value = [](char ch) -> std::uint32_t {
    if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint32_t>(ch - 'A');
    if (ch >= 'a' && ch <= 'z') return static_cast<std::uint32_t>(ch - 'a' + 26);
    if (ch >= '0' && ch <= '9') return static_cast<std::uint32_t>(ch - '0' + 52);
    if (ch == '-') return 62;
    if (ch == '_') return 63;
    throw std::invalid_argument("not base64url: " + std::string(1, ch));
  };
  if (text.size() % 4 == 1) throw std::invalid_argument("base64url of impossible length");
  Bytes out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char ch : text) {
    bits = (bits << 6) | value(ch);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  if (bits != 0) throw std::invalid_argument("base64url with set bits past the last byte");
  return out;
}

}  // namespace tarkel::test
