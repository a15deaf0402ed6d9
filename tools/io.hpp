// SPDX-License-Identifier: MIT
// The tool's inputs and outputs: standard output through a buffer that is wiped, reports and usage
// errors, the terminal's echo, lines of standard input, files, and hexadecimal.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <tarkel/hex.hpp>
#include <tarkel/wipe.hpp>

#include "command_table.hpp"

namespace tarkel::cli {

// Longest accepted input line; anything longer is refused whole.
constexpr std::size_t maxLine = 4096;
// Wipes n bytes of one of the tool's buffers, text or bytes.
inline void wipe(void* p, std::size_t n) noexcept { tarkel::memclear({static_cast<std::uint8_t*>(p), n}); }
// Largest key or signature file read.
constexpr std::size_t maxKeyFile = 16384;

// ---- Output --------------------------------------------------------------------------------------

// Output through one fixed buffer that is wiped each time it is written out, since it may hold secrets
// (keygen, ecdh) that the buffers of stdio would keep. Written after each line to a terminal.
class Output {
 public:
  explicit Output(int fd) : fd_(fd), perLine_(::isatty(fd) == 1) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { wipe(buf_.data(), buf_.size()); }

  void put(std::string_view text) {
    for (const char c : text) putChar(c);
  }
  // In the library's constant-time hex, a piece at a time: the bytes may be a secret key.
  void putHex(std::span<const std::uint8_t> bytes) {
    std::array<char, 64> text;
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), text.size() / 2);
      (void)tarkel::hexEncode(std::span(text).first(2 * n), bytes.first(n));
      put({text.data(), 2 * n});
      bytes = bytes.subspan(n);
    }
    wipe(text.data(), text.size());
  }
  void putBytes(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) putChar(static_cast<char>(b));
  }
  void endLine() {
    putChar('\n');
    if (perLine_) flush();
  }
  // Text of whole lines, as a PEM file is.
  void putText(std::span<const char> lines) {
    for (const char c : lines) putChar(c);
    if (perLine_) flush();
  }
  // Writes out what is buffered; false once any write has failed (error() says why).
  bool flush() {
    std::size_t done = 0;
    while (done < used_ && !error_) {
      const ssize_t n = ::write(fd_, buf_.data() + done, used_ - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        error_ = {errno, std::system_category()};
      }
    }
    wipe(buf_.data(), used_);
    used_ = 0;
    return !error_;
  }
  const std::error_code& error() const { return error_; }

 private:
  void putChar(char c) {
    if (used_ == buf_.size()) flush();
    buf_[used_++] = c;
  }

  std::array<char, 65536> buf_{};
  std::size_t used_ = 0;
  int fd_;
  bool perLine_;
  std::error_code error_;
};

extern Output standardOutput;

// ---- Reports -------------------------------------------------------------------------------------

// The outcome of an input: success, or an exit status and what to say.
struct Problem {
  int status = exitOk;
  std::string message;
  explicit operator bool() const { return status != exitOk; }
};

Problem refused(std::string message);

// Where an input came from, for its reports: a line of standard input, or a name (a file, or nothing
// for the command line).
struct Origin {
  std::size_t line = 0;
  const char* name = nullptr;
};

// Standard output is written out first, so that answers and reports keep their order where the two
// streams meet.
void report(const Origin& origin, const std::string& message);

int usageError(std::string_view command, const std::string& message);

std::string systemMessage(int error);

// ---- The terminal --------------------------------------------------------------------------------

// Turns off the echo of the terminal on standard input while secrets are typed at it, and back on when
// done or when a signal ends the program. Does nothing when standard input is no terminal.
class EchoOff {
 public:
  EchoOff() {
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    sigemptyset(&action.sa_mask);
    for (const int sig : signals) {
      // A signal that the caller ignores (nohup, for one) stays ignored.
      struct sigaction previous {};
      if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
        ::sigaction(sig, &action, nullptr);
      }
    }
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return;
    active = 1;
    std::fputs("tarkel: reading secrets from the terminal, not echoed; end with Ctrl-D\n", stderr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() {
    if (active != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    active = 0;
  }

 private:
  static void restoreAndRaise(int sig) {
    if (active != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }

  static constexpr std::array<int, 4> signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static inline termios saved{};
  static inline volatile std::sig_atomic_t active = 0;
};

// ---- Reading -------------------------------------------------------------------------------------

// Lines of standard input (or of another open file) in one fixed buffer. A line handed out is wiped at
// the next call, and bytes moved or skipped are wiped where they were, so no copy of a secret outlives
// its line.
class LineReader {
 public:
  struct Line {
    std::span<const char> text;
    bool tooLong = false;
  };

  explicit LineReader(int fd = STDIN_FILENO) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { wipe(buf_.data(), buf_.size()); }

  // The next line without its newline, or nullopt at the end of input or on a read error (error()).
  std::optional<Line> next() {
    wipe(buf_.data() + last_, lastSize_);
    lastSize_ = 0;
    bool skipping = false;  // inside a line longer than maxLine
    for (;;) {
      const char* from = buf_.data() + begin_;
      const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
      if (nl != nullptr) {
        const std::size_t size = static_cast<std::size_t>(nl - from);
        const std::size_t at = begin_;
        begin_ += size + 1;
        if (skipping || size > maxLine) {
          wipe(buf_.data() + at, size);
          return Line{{}, true};
        }
        return hand(at, size);
      }
      if (skipping || end_ - begin_ > maxLine) {
        wipe(buf_.data() + begin_, end_ - begin_);
        begin_ = end_ = 0;
        skipping = true;
      }
      if (eof_) {
        if (skipping) return Line{{}, true};
        if (begin_ == end_) return std::nullopt;
        const std::size_t at = begin_;
        begin_ = end_;
        return hand(at, end_ - at);
      }
      compact();
      fill();
    }
  }

  const std::error_code& error() const { return error_; }

 private:
  Line hand(std::size_t at, std::size_t size) {
    last_ = at;
    lastSize_ = size;
    return Line{std::span<const char>(buf_.data() + at, size)};
  }

  // Moves the unread bytes to the front and wipes the stale copy they leave behind.
  void compact() {
    const std::size_t kept = end_ - begin_;
    if (begin_ == 0) return;
    std::memmove(buf_.data(), buf_.data() + begin_, kept);
    wipe(buf_.data() + kept, end_ - kept);
    begin_ = 0;
    end_ = kept;
  }

  void fill() {
    for (;;) {
      const ssize_t got = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        return;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = {errno, std::system_category()};
      eof_ = true;
      return;
    }
  }

  int fd_;
  std::array<char, 65536> buf_{};
  std::size_t begin_ = 0, end_ = 0;
  std::size_t last_ = 0, lastSize_ = 0;
  bool eof_ = false;
  std::error_code error_;
};

// An open file descriptor, closed at the end of its scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whether the caller closed standard input (it is /dev/null now): reading it is then refused, not taken
// for an empty input.
extern bool standardInputClosed;

bool isStandardInput(const char* path);

// Opens the file at path for reading, or standard input for "-" or nullptr; -1 with errno set when it
// cannot be.
int openInput(const char* path);

std::string openMessage(int error);

// Reads from fd into buf until the end of the file; returns the number of bytes, or nullopt with errno
// set on an error.
std::optional<std::size_t> readSome(int fd, std::span<std::uint8_t> buf);

// The whole of a small file (a key or a signature) in buf; wipe buf after use.
struct FileContents {
  std::size_t size = 0;
  Problem problem;
};

FileContents readSmallFile(const char* path, std::span<std::uint8_t> buf);

// ---- Hexadecimal ---------------------------------------------------------------------------------

// The value of hex digit c, or a value with bit 8 set when c is none. Branch-free, so that the digits
// of a secret do not steer the control flow. Written out here because the library's constant-time
// functions are internal and the tool uses only the public interface.
unsigned hexDigit(char c);

struct Decoded {
  std::size_t size = 0;
  const char* error = nullptr;
};

// Decodes text into the front of out (which holds at least half of text). Every digit is read whatever
// the others hold.
Decoded decodeHex(std::span<const char> text, std::span<std::uint8_t> out);

bool isBlank(char c);

// text without surrounding blanks, carriage returns and newlines.
std::span<const char> trimmed(std::span<const char> text);

std::span<const char> asChars(std::span<const std::uint8_t> bytes);

// Whether text (trimmed) is nothing but hexadecimal digits; a file of them is a hexadecimal key file.
// Looks at every byte whatever the others hold.
bool allHex(std::span<const char> text);

}  // namespace tarkel::cli
