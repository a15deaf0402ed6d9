// SPDX-License-Identifier: MIT
// The fault campaign: runs each secret operation once per fault position, over every counted operation
// of the call (field and scalar arithmetic, the table reads) and a few bits of each result, and sorts
// what the call gave: the right output, a refusal, a stop of the process (a broken precondition), or a
// wrong output. Over the checked library no
// fault may give a wrong output; over the control copy (the checks computed but not deciding) faults
// must, or the campaign proves nothing.
//
//   tarkel_faultcheck [--stride K] [--keys N] [--control]
//
// --stride K tries every K-th position (1, all of them, by default), --keys N the first N of the keys
// (each with two digests). Exit status 0 when every operation gave no wrong output (with --control:
// when every operation gave some), 1 otherwise.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tarkel/fault.hpp>
#include <tarkel/tarkel.hpp>

namespace {

using namespace tarkel;
using Bytes = std::vector<std::uint8_t>;

// A fault, as (limb, bit) of the result of the operation it hits: the lowest bit, a middle one, and the
// top bit of a 52-bit limb.
struct BitChoice {
  unsigned limb, bit;
};
constexpr BitChoice bitChoices[] = {{0, 0}, {1, 17}, {3, 51}};

// Keys of every shape the multiplications meet: small, even and odd, high and low weight, near n.
constexpr std::array<std::array<std::uint8_t, 32>, 4> keyBytes = {{
    {0xC9, 0xAF, 0xA9, 0xD8, 0x45, 0xBA, 0x75, 0x16, 0x6B, 0x5C, 0x21, 0x57, 0x67, 0xB1, 0xD6, 0x93,
     0x4E, 0x50, 0xC3, 0xDB, 0x36, 0xE8, 0x9B, 0x12, 0x7B, 0x8A, 0x62, 0x2B, 0x12, 0x0F, 0x67, 0x21},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
     0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x40},
    {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
     0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
}};

constexpr std::array<std::array<std::uint8_t, 32>, 2> digests = {{
    {0x4B, 0x68, 0x8D, 0xF4, 0x0B, 0xCE, 0xDB, 0xE6, 0x41, 0xDD, 0xB1, 0x6F, 0xF0, 0xA1, 0x84, 0x2D,
     0x9C, 0x67, 0xEA, 0x1C, 0x3B, 0xF6, 0x3F, 0x3E, 0x04, 0x71, 0xBA, 0xA6, 0x64, 0x53, 0x1D, 0x1A},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
}};

// The outcome of one call: its error, its output bytes, and whether the output verifies (a signature
// under the signer's key, a point of the curve).
struct Outcome {
  std::error_code error;
  Bytes output;
};

// The bytes an output holds before the call: a refusal must leave them so.
constexpr std::uint8_t unwritten = 0xA5;

struct Tally {
  const char* name;
  std::uint64_t positions = 0, tried = 0, runs = 0, correct = 0, refused = 0, aborted = 0, wrong = 0,
                wrongValid = 0;
};

// What a faulted call gave, as its child process reports it.
enum Verdict : int { gaveCorrect = 1, gaveRefusal, gaveWrong, gaveWrongValid };

// Counts the operations of one call with no fault planned.
std::uint64_t countOperations(const std::function<Outcome()>& call, Outcome& clean) {
  fault::plan = {};
  clean = call();
  return fault::plan.count;
}

// The word where a child writes its verdict, shared with the parent.
volatile int* report = nullptr;

// Runs call with a fault at each position, and checks the outcome against the clean one.
void campaign(Tally& t, const std::function<Outcome()>& call,
              const std::function<bool(const Bytes&)>& verifies, std::uint64_t stride) {
  Outcome clean;
  const std::uint64_t positions = countOperations(call, clean);
  if (clean.error || !verifies(clean.output)) {
    std::fprintf(stderr, "%s: the call without a fault failed (%s)\n", t.name, clean.error.message().c_str());
    std::exit(2);
  }
  t.positions += positions;
  for (std::uint64_t n = 1; n <= positions; n += stride) {
    ++t.tried;
    for (const BitChoice& b : bitChoices) {
      // In a child of its own: a fault may break a precondition that stops the process (FatalError in a
      // noexcept function), which releases nothing and is counted apart.
      *report = 0;
      const pid_t child = fork();
      if (child < 0) {
        std::perror("fork");
        std::exit(2);
      }
      if (child == 0) {
        // The message of a stop is expected; the count says how many.
        (void)std::freopen("/dev/null", "w", stderr);
        fault::plan = {0, n, b.limb, b.bit};
        const Outcome got = call();
        fault::plan = {};
        if (got.error) {
          // A refusal that wrote its output counts as wrong.
          bool untouched = true;
          for (const std::uint8_t byte : got.output) untouched &= byte == unwritten;
          *report = untouched ? gaveRefusal : gaveWrong;
        } else if (got.output == clean.output) {
          *report = gaveCorrect;
        } else {
          *report = verifies(got.output) ? gaveWrongValid : gaveWrong;
        }
        _exit(0);
      }
      int status = 0;
      if (waitpid(child, &status, 0) != child) {
        std::perror("waitpid");
        std::exit(2);
      }
      ++t.runs;
      const int verdict = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? *report : 0;
      switch (verdict) {
        case gaveCorrect:
          ++t.correct;
          break;
        case gaveRefusal:
          ++t.refused;
          break;
        case gaveWrongValid:
          ++t.wrongValid;
          [[fallthrough]];
        case gaveWrong:
          ++t.wrong;
          break;
        default:
          ++t.aborted;
          break;
      }
    }
  }
}

Bytes toBytes(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t stride = 1;
  std::size_t keyCount = keyBytes.size();
  bool control = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stride" && i + 1 < argc) {
      stride = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--keys" && i + 1 < argc) {
      keyCount = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--control") {
      control = true;
    } else {
      std::fprintf(stderr, "usage: %s [--stride K] [--keys N] [--control]\n", argv[0]);
      return 2;
    }
  }
  if (stride == 0 || keyCount == 0 || keyCount > keyBytes.size()) {
    std::fprintf(stderr, "stride and keys must be at least 1, keys at most %zu\n", keyBytes.size());
    return 2;
  }

  void* word = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (word == MAP_FAILED) return 2;
  report = static_cast<volatile int*>(word);
  const auto ctx = ContextCreate(ContextSign | ContextVerify);
  // The other party of ECDH.
  const Result<SecretKey> peerSecret = SecretKey::fromBytes(keyBytes[0]);
  PublicKey peer;
  if (!peerSecret || ECPubkeyCreate(peer, *peerSecret)) return 2;

  std::array<Tally, 5> tallies{
      {{"ECDSASign"}, {"ECDSASignRecoverable"}, {"SchnorrSign"}, {"ECPubkeyCreate"}, {"ECDH"}}};
  for (std::size_t k = 0; k < keyCount; ++k) {
    const Result<SecretKey> seckey = SecretKey::fromBytes(keyBytes[k]);
    const Result<KeyPair> pair = KeyPair::fromSecretKey(*seckey);
    PublicKey pub;
    if (!seckey || !pair || ECPubkeyCreate(pub, *seckey)) return 2;
    const XOnlyPublicKey xonly = pair->xOnlyPublicKey();

    for (const auto& digestBytes : digests) {
      const MessageDigest digest(digestBytes);
      campaign(
          tallies[0],
          [&] {
            ECDSASignature sig;
            sig.data.fill(unwritten);
            const std::error_code ec = ECDSASign(*ctx, sig, digest, *seckey);
            return Outcome{ec, toBytes(sig.data)};
          },
          [&](const Bytes& out) {
            ECDSASignature sig;
            std::copy(out.begin(), out.end(), sig.data.begin());
            return static_cast<bool>(ECDSAVerify(*ctx, sig, digest, pub));
          },
          stride);
      campaign(
          tallies[1],
          [&] {
            ECDSARecoverableSignature sig;
            sig.data.fill(unwritten);
            const std::error_code ec = ECDSASignRecoverable(*ctx, sig, digest, *seckey);
            return Outcome{ec, toBytes(sig.data)};
          },
          [&](const Bytes& out) {
            ECDSARecoverableSignature sig;
            std::copy(out.begin(), out.end(), sig.data.begin());
            PublicKey recovered;
            return !ECDSARecover(*ctx, recovered, sig, digest) && recovered == pub;
          },
          stride);
      campaign(
          tallies[2],
          [&] {
            SchnorrSignature sig;
            sig.data.fill(unwritten);
            const std::error_code ec = SchnorrSign(*ctx, sig, digestBytes, *pair);
            return Outcome{ec, toBytes(sig.data)};
          },
          [&](const Bytes& out) {
            SchnorrSignature sig;
            std::copy(out.begin(), out.end(), sig.data.begin());
            return static_cast<bool>(SchnorrVerify(*ctx, sig, digestBytes, xonly));
          },
          stride);
    }
    const auto isPoint = [](const Bytes& out) {
      std::array<std::uint8_t, 65> encoded{0x04};
      std::copy(out.begin(), out.end(), encoded.begin() + 1);
      PublicKey parsed;
      return !ECPubkeyParse(parsed, encoded);
    };
    campaign(
        tallies[3],
        [&] {
          // The record's bytes, x and y, as they are: serializing would add operations of its own.
          PublicKey key;
          key.data.fill(unwritten);
          const std::error_code ec = ECPubkeyCreate(key, *seckey);
          return Outcome{ec, toBytes(key.data)};
        },
        isPoint, stride);
    campaign(
        tallies[4],
        [&] {
          // A shared secret is made all zero; a refusal leaves it so.
          SharedSecret shared;
          const std::error_code ec = ECDH(shared, peer, *seckey);
          Bytes out = toBytes(shared.bytes());
          if (ec) {
            bool zero = true;
            for (const std::uint8_t byte : out) zero &= byte == 0;
            if (zero) out.assign(out.size(), unwritten);
          }
          return Outcome{ec, out};
        },
        // An x of the curve: any x whose point the compressed form names.
        [](const Bytes& out) {
          std::array<std::uint8_t, 33> encoded{0x02};
          std::copy(out.begin(), out.end(), encoded.begin() + 1);
          PublicKey parsed;
          return !ECPubkeyParse(parsed, encoded);
        },
        stride);
  }

  std::printf("%s copy, every %llu-th position, %zu key(s), %zu digests, bits",
              control ? "control" : "checked", static_cast<unsigned long long>(stride), keyCount,
              digests.size());
  for (const BitChoice& b : bitChoices) std::printf(" %u.%u", b.limb, b.bit);
  std::printf(" (limb.bit)\n");
  std::printf("%-22s %10s %8s %5s %9s %9s %9s %8s %7s %13s\n", "operation", "positions", "tried", "bits",
              "runs", "correct", "refused", "aborted", "wrong", "(of which valid)");
  bool pass = true;
  for (const Tally& t : tallies) {
    std::printf("%-22s %10llu %8llu %5zu %9llu %9llu %9llu %8llu %7llu %13llu\n", t.name,
                static_cast<unsigned long long>(t.positions), static_cast<unsigned long long>(t.tried),
                std::size(bitChoices), static_cast<unsigned long long>(t.runs),
                static_cast<unsigned long long>(t.correct), static_cast<unsigned long long>(t.refused),
                static_cast<unsigned long long>(t.aborted), static_cast<unsigned long long>(t.wrong),
                static_cast<unsigned long long>(t.wrongValid));
    pass &= control ? t.wrong > 0 : t.wrong == 0;
  }
  std::printf("%s\n", pass ? (control ? "control: every operation released wrong outputs, as it must"
                                      : "no fault released a wrong output")
                           : (control ? "FAIL: the control released no wrong output for some operation"
                                      : "FAIL: a fault released a wrong output"));
  return pass ? 0 : 1;
}
