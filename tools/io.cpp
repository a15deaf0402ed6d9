// SPDX-License-Identifier: MIT
// The tool's inputs and outputs; see io.hpp.

#include "io.hpp"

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

namespace tarkel::cli {

// The destructor wipes this buffer but does not write it out, so text still held at exit is lost
// unless flush() ran; run() calls it once the command returns.
Output standardOutput(STDOUT_FILENO);

Problem refused(std::string message) { return {exitRefused, std::move(message)}; }

void report(const Origin& origin, const std::string& message) {
  standardOutput.flush();
  // Line numbers count from 1, so 0 means the input was no line; a line takes precedence over a
  // name.
  if (origin.line != 0) {
    std::fprintf(stderr, "tarkel: line %zu: %s\n", origin.line, message.c_str());
  } else if (origin.name != nullptr) {
    std::fprintf(stderr, "tarkel: %s: %s\n", origin.name, message.c_str());
  } else {
    std::fprintf(stderr, "tarkel: %s\n", message.c_str());
  }
}

int usageError(std::string_view command, const std::string& message) {
  if (command.empty()) {
    std::fprintf(stderr, "tarkel: %s\nTry 'tarkel --help'.\n", message.c_str());
  } else {
    // A string_view need not end in a null character, which %s relies on, hence the copy.
    const std::string name(command);
    std::fprintf(stderr, "tarkel: %s: %s\nTry 'tarkel %s --help'.\n", name.c_str(), message.c_str(),
                 name.c_str());
  }
  return exitUsage;
}

std::string systemMessage(int error) { return std::system_category().message(error); }

bool standardInputClosed = false;

bool isStandardInput(const char* path) { return path == nullptr || std::string_view(path) == "-"; }

int openInput(const char* path) {
  if (!isStandardInput(path)) return ::open(path, O_RDONLY | O_CLOEXEC);
  if (standardInputClosed) {
    // Descriptor 0 is open on /dev/null by now and would read as empty, so the error is set by
    // hand for openMessage to recognise.
    errno = EBADF;
    return -1;
  }
  return STDIN_FILENO;
}

std::string openMessage(int error) {
  return error == EBADF && standardInputClosed ? "standard input is closed" : systemMessage(error);
}

// Pipes and terminals may return less than was asked for, so reading goes on until buf is full or
// the input ends. A count below buf.size() therefore means the end was reached; a full buf leaves
// that open.
std::optional<std::size_t> readSome(int fd, std::span<std::uint8_t> buf) {
  std::size_t size = 0;
  while (size < buf.size()) {
    const ssize_t got = ::read(fd, buf.data() + size, buf.size() - size);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    size += static_cast<std::size_t>(got);
  }
  return size;
}

FileContents readSmallFile(const char* path, std::span<std::uint8_t> buf) {
  const FileDescriptor fd(openInput(path));
  if (fd.get() < 0) return {0, refused(openMessage(errno))};
  const auto size = readSome(fd.get(), buf);
  if (!size) return {0, refused(systemMessage(errno))};
  // A full buffer does not show whether the file ended there, so one more byte is tried: a file of
  // exactly buf.size() bytes passes, one byte longer is refused.
  std::uint8_t more = 0;
  const auto extra = readSome(fd.get(), std::span(&more, 1));
  if (!extra || *extra != 0) return {0, refused("file too large for a key or a signature")};
  return {*size, {}};
}

unsigned hexDigit(char c) {
  // Through unsigned char, so that bytes from 0x80 up do not turn negative.
  const int u = static_cast<unsigned char>(c);
  const int d = u - '0';
  // Setting bit 0x20 folds capitals onto small letters: 'B' (66) becomes 98, so l is 1 and the
  // result 11.
  const int l = (u | 0x20) - 'a';
  const unsigned isDigit = static_cast<unsigned>(~d & (d - 10)) >> 31;  // 0 <= d < 10
  const unsigned isLetter = static_cast<unsigned>(~l & (l - 6)) >> 31;  // 0 <= l < 6
  // 0u - 1 is a mask of all ones and 0u - 0 of none, so at most one value passes; 'g' has l = 6,
  // passes neither test and gives 256.
  return (static_cast<unsigned>(d) & (0u - isDigit)) | (static_cast<unsigned>(l + 10) & (0u - isLetter)) |
         ((isDigit | isLetter) ^ 1u) << 8;
}

Decoded decodeHex(std::span<const char> text, std::span<std::uint8_t> out) {
  unsigned bad = 0;
  const std::size_t n = text.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    bad |= hi | lo;
    // An invalid digit leaves a zero nibble here; only bad records it, so out is meaningful only
    // when error is null.
    out[i] = static_cast<std::uint8_t>(hi << 4 | (lo & 0xF));
  }
  // The unpaired last digit is checked too, so "abg" is reported as not hexadecimal and "abc" as
  // an odd number of digits.
  if (text.size() % 2 != 0) bad |= hexDigit(text.back());
  if ((bad >> 8) != 0) return {n, "input is not hexadecimal"};
  if (text.size() % 2 != 0) return {n, "odd number of hexadecimal digits"};
  return {n, nullptr};
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result points into the caller's memory, so it lasts only as long as that does.
std::span<const char> trimmed(std::span<const char> text) {
  while (!text.empty() && isBlank(text.front())) text = text.subspan(1);
  while (!text.empty() && isBlank(text.back())) text = text.first(text.size() - 1);
  return text;
}

std::span<const char> asChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool allHex(std::span<const char> text) {
  unsigned bad = 0;
  for (const char c : text) bad |= hexDigit(c);
  // Empty text does not count as hexadecimal, though decodeHex accepts it as zero bytes.
  return !text.empty() && (bad >> 8) == 0;
}

}  // namespace tarkel::cli
