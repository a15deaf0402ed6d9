// SPDX-License-Identifier: MIT
// tarkel_crosscheck: tarkel against OpenSSL's libcrypto and, where found, Botan 2 as independent peers.
// Runs every cross-check, then prints what was compared.

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "tally.hpp"

// Runs the registered GoogleTest cases, then prints the counters they left in the shared tally.
// The order matters: the tests fill the tally as they run, so printing earlier would show
// unfinished counts. The exit code comes from GoogleTest alone and not from the counters.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const tarkel::crosscheck::Tally& t = tarkel::crosscheck::tally;
  std::printf("tarkel_crosscheck:\n");
  std::printf(
      "  public keys: %zu secret keys (%zu refused as out of range), %zu encodings (%zu accepted by both, "
      "%zu "
      "refused by both, %zu hybrid accepted by OpenSSL only) and %zu comparisons checked against OpenSSL\n",
      t.secretKeys, t.refusedSecretKeys, t.encodings, t.encodingsBothAccepted, t.encodingsBothRefused,
      t.hybrids, t.comparisons);
  // A full pass of the three Ecdh tests adds 1356 agreements: 2 * 500 random, 26 * 6 edge and 200
  // parsed.
  std::printf("  ECDH: %zu shared secrets agreed with OpenSSL's ECDH_compute_key, %zu disagreed\n",
              t.sharedAgreed, t.sharedDisagreed);
  // Keys refused by both libraries are counted apart and are not among the verdicts.
  std::printf(
      "  verification: %zu signature verdicts compared with OpenSSL (%zu agreements, %zu of them valid; %zu "
      "disagreements), %zu modified keys refused by both\n",
      t.verdicts, t.verdictAgreements, t.verdictsValid, t.verdictDisagreements, t.keysRefusedByBoth);
  // Each string falls into exactly one of the four groups, so they add up to the total.
  std::printf(
      "  DER: %zu strings (%zu accepted by both, %zu refused by both, %zu with integers over 32 bytes "
      "accepted "
      "by OpenSSL only, %zu disagreements)\n",
      t.der, t.derBothAccepted, t.derBothRefused, t.derLargeIntegers, t.derDisagreements);
  std::printf(
      "  signing: %zu nonces against Botan; %zu signatures, %zu verified by OpenSSL, %zu by tarkel; Botan's "
      "deterministic signatures: %zu equal, %zu equal after normalization, %zu digests of n or more (Botan's "
      "nonce over the unreduced digest); %zu disagreements\n",
      t.nonces, t.signatures, t.opensslVerified, t.tarkelVerified, t.botanSame, t.botanNormalized,
      t.botanUnreducedDigest, t.signingDisagreements);
  for (const auto& [side, k] : {std::pair{"written by tarkel, read by OpenSSL", t.keyFilesByTarkel},
                                std::pair{"written by OpenSSL, read by tarkel", t.keyFilesByOpenSSL}}) {
    std::printf(
        "  key files %s: %zu files and signatures, %zu comparisons, %zu agreements, %zu disagreements\n",
        side, k.inputs, k.comparisons, k.agreements, k.disagreements);
  }
  // A disagreement fails the run only if its test also reported a failure, as ADD_FAILURE does.
  return status;
}
