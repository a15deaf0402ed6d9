// SPDX-License-Identifier: MIT
// A run of one command: the command's row, its options and its arguments; the commands run it.
#pragma once

#include <string_view>
#include <vector>

#include "command_table.hpp"

namespace tarkel::cli {

// What a SIGNATURE field holds: r and s (compact or DER), r, s and the recovery id, or a Schnorr
// signature.
enum class SignatureForm { compact, der, recoverable, schnorr };

// The command line, read.
struct Job {
  const CommandInfo* info = nullptr;
  unsigned options = 0;
  const char* key = nullptr;  // the files of --key, --peer, --signature, --out
  const char* peer = nullptr;
  const char* signature = nullptr;
  const char* outFile = nullptr;
  char* aux = nullptr;          // the hexadecimal of --aux, wiped once read
  char* random = nullptr;       // the hexadecimal of --random, wiped once read
  std::string_view form = "x";  // the shared secret's form for ecdh: x, point or sha256
  std::string_view format;      // the signature's form in files and output: hex, der, raw; empty: not given
  std::vector<char*> arguments;

  Command command() const { return info->command; }
  bool has(Option o) const { return (options & o) != 0; }
  bool tweak() const { return command() == Command::tweakAdd || command() == Command::tweakMul; }
  bool signs() const { return command() == Command::sign || command() == Command::schnorrSign; }
  // Whether each input gives a secret key: the tweak of one.
  bool writesSecretKey() const { return tweak() && !has(optPublic); }
  // Whether the message is signed as it is (Schnorr signatures) rather than through its SHA-256 hash.
  bool rawMessage() const { return command() == Command::schnorrSign || command() == Command::schnorrVerify; }
  // Signing, verifying or recovering from a message in a file rather than a digest.
  bool message() const {
    const bool hashed =
        command() == Command::sign || command() == Command::verify || command() == Command::recover;
    return rawMessage() || (hashed && !has(optDigest));
  }
  SignatureForm signatureForm() const {
    if (command() == Command::recover) return SignatureForm::recoverable;
    if (rawMessage() || command() == Command::schnorrVerifyBatch) return SignatureForm::schnorr;
    return has(optDer) || format == "der" ? SignatureForm::der : SignatureForm::compact;
  }
  // Whether signatures are bytes rather than hexadecimal text, in files and output.
  bool binarySignature() const { return format == "der" || format == "raw"; }
};

}  // namespace tarkel::cli
