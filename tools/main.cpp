// SPDX-License-Identifier: MIT
// tarkel: secret keys, public keys and their encodings, signatures of files and digests, shared
// secrets, key tweaks, public-key recovery, Schnorr signatures and ElligatorSwift encodings, on the
// command line. This file reads the command line and starts the command's row; commands.cpp does
// what the commands do, io.cpp reads and writes, docs.cpp prints the manual from the table.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/version.hpp>

#include "command_table.hpp"
#include "commands.hpp"
#include "docs.hpp"
#include "io.hpp"

namespace tarkel::cli {
namespace {

// The usage error of hexadecimal given to an option that names a file (--signature 3046...), or nullopt:
// a value of hexadecimal digits only that names no file.
std::optional<std::string> hexForFile(std::string_view option, const char* value) {
  const std::string_view text(value);
  struct stat info {};
  // Keys and signatures are 32 bytes or more: a shorter name is taken for a file that is missing.
  if (text.size() < 64 || !allHex(text) || ::stat(value, &info) == 0) return std::nullopt;
  const std::string shown = text.size() > 16 ? std::string(text.substr(0, 16)) + "..." : std::string(text);
  return std::string(option) + " names a FILE, and there is no file '" + shown +
         "': give hexadecimal as an argument, without " + std::string(option);
}

// Options that the command takes, but not together: the usage error's message, or nullopt.
std::optional<std::string> optionClash(const Job& job) {
  if (job.has(optDer) && job.has(optRecoverable)) return "--der and --recoverable do not go together";
  if (job.format == "der" && job.signatureForm() != SignatureForm::der) {
    return "--format der is for ECDSA signatures of r and s: use --format raw";
  }
  if (job.format == "raw" && job.has(optDer)) return "--der and --format raw do not go together";
  if (job.tweak() && job.has(optPublic) && (job.has(optHex) || job.has(optOut))) {
    return "--hex and --out write a secret key, not with --public";
  }
  if (job.writesSecretKey() && (job.has(optUncompressed) || job.has(optPem))) {
    return "--uncompressed and --pem print a public key: add --public";
  }
  if (job.has(optInitiator) && job.has(optResponder)) return "--initiator and --responder do not go together";
  if (job.command() == Command::ellswiftEcdh && !job.has(optInitiator) && !job.has(optResponder)) {
    return "give --initiator or --responder";
  }
  return std::nullopt;
}

// Reads the options and arguments after the command name into job; returns a usage error's status, or
// nullopt when they are sound.
std::optional<int> readArguments(int argc, char** argv, Job& job) {
  const std::string_view name = job.info->name;
  bool optionsEnd = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnd || arg == "-" || !arg.starts_with("-")) {
      job.arguments.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    const std::string_view optionName = arg.substr(0, arg.find('='));
    const OptionInfo* option = nullptr;
    for (const OptionInfo& o : optionTable) {
      if (o.name == optionName && (job.info->options & o.bit) != 0) option = &o;
    }
    if (option == nullptr) return usageError(name, "unknown option '" + std::string(optionName) + "'");
    char* value = nullptr;
    if (option->value != nullptr) {
      if (optionName.size() < arg.size()) {
        value = argv[i] + optionName.size() + 1;
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      if (value == nullptr || *value == '\0') {
        return usageError(name, std::string(optionName) + " needs " + option->value);
      }
    } else if (optionName.size() < arg.size()) {
      return usageError(name, std::string(optionName) + " takes no value");
    }
    job.options |= option->bit;
    switch (option->bit) {
      case optOut:
        if (std::string_view(value) == "-") {
          return usageError(name, "--out needs a FILE; without --out the output goes to standard output");
        }
        job.outFile = value;
        break;
      case optKey:
      case optPeer:
      case optSignature:
        if (const auto mixUp = hexForFile(optionName, value)) return usageError(name, *mixUp);
        (option->bit == optKey ? job.key : option->bit == optPeer ? job.peer : job.signature) = value;
        break;
      case optFormat:
        job.format = value;
        if (job.format != "hex" && job.format != "der" && job.format != "raw")
          return usageError(name, "--format needs hex, der or raw, not '" + std::string(job.format) + "'");
        break;
      case optAux:
        job.aux = value;
        break;
      case optRandom:
        job.random = value;
        break;
      case optForm:
        job.form = value;
        if (job.form != "x" && job.form != "point" && job.form != "sha256")
          return usageError(name, "--form needs x, point or sha256, not '" + std::string(job.form) + "'");
        break;
      default:
        break;
    }
  }
  if (const auto clash = optionClash(job)) return usageError(name, *clash);
  return std::nullopt;
}

int run(int argc, char** argv) {
  if (argc < 2) return usageError({}, "no command given");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    // `tarkel help sign` is `tarkel sign --help`.
    for (const CommandInfo& c : commandTable) {
      if (first == "help" && argc > 2 && c.name == argv[2]) {
        std::fputs(c.help, stdout);
        return exitOk;
      }
    }
    printMainHelp(stdout);
    return exitOk;
  }
  // The documents made from the table, which CI compares with the committed ones.
  if (first == "--help-man" || first == "--help-markdown" || first == "--help-synopsis") {
    if (first == "--help-man") printManPage(stdout);
    if (first == "--help-markdown") printMarkdown(stdout);
    if (first == "--help-synopsis") printSynopsis(stdout);
    return exitOk;
  }
  if (first == "--version") {
    std::printf("tarkel %s\n", TARKEL_VERSION_STRING);
    return exitOk;
  }

  Job job;
  for (const CommandInfo& c : commandTable) {
    if (c.name == first) job.info = &c;
  }
  if (job.info == nullptr) {
    if (first.starts_with("-")) return usageError({}, "unknown option '" + std::string(first) + "'");
    return usageError({}, "unknown command '" + std::string(first) + "'");
  }
  for (int i = 2; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(job.info->help, stdout);
      return exitOk;
    }
  }
  if (const auto usage = readArguments(argc, argv, job)) return *usage;

  const int status = job.info->run(job);
  if (!standardOutput.flush()) {
    report({}, "cannot write standard output: " + standardOutput.error().message());
    return exitRefused;
  }
  return status;
}

// Descriptors 0 to 2 opened on /dev/null where the caller closed them, so that no file the tool opens
// (a key file, say) takes their place and is read as standard input or written as output.
bool openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: this one.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
    if (fd == STDIN_FILENO) standardInputClosed = true;
  }
  return true;
}

// No core dump, and no reading of this process's memory by other processes of the user, while it
// holds secrets.
void keepMemoryPrivate() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace
}  // namespace tarkel::cli

int main(int argc, char** argv) {
  using namespace tarkel::cli;
  keepMemoryPrivate();
  if (!openStandardDescriptors()) return exitRefused;
  // Running out of memory unwinds: the secret keys and buffers on the way wipe themselves.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    report({}, "out of memory");
  }
  return exitRefused;
}
