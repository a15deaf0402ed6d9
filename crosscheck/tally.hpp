// SPDX-License-Identifier: MIT
#pragma once
// What the cross-checks compared, counted as they go and printed once at the end.

#include <cstddef>

namespace tarkel::crosscheck {

// Key files handed from one side to the other: the files and the signatures made with their keys.
struct KeyFileTally {
  std::size_t inputs = 0;
  std::size_t comparisons = 0;
  std::size_t agreements = 0;
  std::size_t disagreements = 0;
};

struct Tally {
  // Public keys against OpenSSL.
  std::size_t secretKeys = 0;
  std::size_t refusedSecretKeys = 0;
  std::size_t encodings = 0;
  std::size_t encodingsBothAccepted = 0;
  std::size_t encodingsBothRefused = 0;
  std::size_t hybrids = 0;
  std::size_t comparisons = 0;
  // ECDH against OpenSSL.
  std::size_t sharedAgreed = 0;
  std::size_t sharedDisagreed = 0;
  // Verification and DER against OpenSSL.
  std::size_t verdicts = 0;
  std::size_t verdictAgreements = 0;
  std::size_t verdictsValid = 0;
  std::size_t verdictDisagreements = 0;
  std::size_t keysRefusedByBoth = 0;
  std::size_t der = 0;
  std::size_t derBothAccepted = 0;
  std::size_t derBothRefused = 0;
  std::size_t derLargeIntegers = 0;
  std::size_t derDisagreements = 0;
  // Signing against OpenSSL and Botan.
  std::size_t nonces = 0;
  std::size_t signatures = 0;
  std::size_t opensslVerified = 0;
  std::size_t tarkelVerified = 0;
  std::size_t botanSame = 0;
  std::size_t botanNormalized = 0;
  std::size_t botanUnreducedDigest = 0;
  std::size_t signingDisagreements = 0;
  // Key files both ways with OpenSSL.
  KeyFileTally keyFilesByTarkel;
  KeyFileTally keyFilesByOpenSSL;
};

inline Tally tally;

}  // namespace tarkel::crosscheck
