// SPDX-License-Identifier: MIT
// tarkel: public keys from secret keys, the two encodings of a public key, and signatures of digests,
// on the command line.
// Secrets pass through fixed buffers only, each wiped as soon as its line is done.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/version.hpp>
#include <tarkel/wipe.hpp>

namespace {

constexpr int exitRefused = 1;
constexpr int exitUsage = 2;

constexpr const char* usageText =
    "Usage: tarkel pubkey [--uncompressed] [SECRET]\n"
    "       tarkel parse [ENCODING]\n"
    "       tarkel sign [--der] [SECRET DIGEST]\n"
    "       tarkel verify [--der] [PUBKEY DIGEST SIGNATURE]\n"
    "       tarkel --help | --version\n"
    "\n"
    "pubkey  Prints the public key of SECRET, a secret key of 64 hexadecimal digits, in\n"
    "        compressed form (33 bytes), or uncompressed (65 bytes) with --uncompressed.\n"
    "parse   Prints the compressed and the uncompressed form of the public key ENCODING\n"
    "        (33 or 65 bytes in hexadecimal), separated by a space.\n"
    "sign    Prints the signature of DIGEST (32 bytes in hexadecimal) by SECRET: r and s,\n"
    "        64 bytes, or their DER encoding with --der. Deterministic, with s in the low half.\n"
    "verify  Prints \"valid\" when SIGNATURE (64 bytes r and s, or DER with --der) is a\n"
    "        signature of DIGEST by the public key PUBKEY (33 or 65 bytes); refuses it otherwise.\n"
    "\n"
    "Without the arguments, each line of standard input is one input, its fields separated\n"
    "by blanks, and each accepted line prints one line. A refused input is reported on\n"
    "standard error, with its line number, and the lines after it are still answered.\n"
    "Prefer standard input for secrets: other processes can see command-line arguments.\n"
    "\n"
    "Exit status: 0 when every input was accepted, 1 when some input was refused or could\n"
    "not be read or written, 2 on a usage error.\n";

// Wipes n bytes of one of the tool's buffers.
void wipe(void* p, std::size_t n) noexcept { tarkel::memclear({static_cast<std::uint8_t*>(p), n}); }

// Longest accepted input line; anything longer is refused whole.
constexpr std::size_t maxLine = 4096;

// Lines of standard input in one fixed buffer. A line handed out is wiped at the next call, and bytes
// moved or skipped are wiped where they were, so no copy of a secret outlives its line.
class LineReader {
 public:
  struct Line {
    std::span<const char> text;
    bool tooLong = false;
  };

  LineReader() = default;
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
      const ssize_t got = ::read(STDIN_FILENO, buf_.data() + end_, buf_.size() - end_);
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

  std::array<char, 65536> buf_{};
  std::size_t begin_ = 0, end_ = 0;
  std::size_t last_ = 0, lastSize_ = 0;
  bool eof_ = false;
  std::error_code error_;
};

// The value of hex digit c, or a value with bit 8 set when c is none. Branch-free, so that the digits
// of a secret do not steer the control flow.
unsigned hexDigit(char c) {
  const int u = static_cast<unsigned char>(c);
  const int d = u - '0';
  const int l = (u | 0x20) - 'a';
  const unsigned isDigit = static_cast<unsigned>(~d & (d - 10)) >> 31;  // 0 <= d < 10
  const unsigned isLetter = static_cast<unsigned>(~l & (l - 6)) >> 31;  // 0 <= l < 6
  return (static_cast<unsigned>(d) & (0u - isDigit)) | (static_cast<unsigned>(l + 10) & (0u - isLetter)) |
         ((isDigit | isLetter) ^ 1u) << 8;
}

struct Decoded {
  std::size_t size = 0;
  const char* error = nullptr;
};

// Decodes text into the front of out (which holds at least half of text). Every digit is read whatever
// the others hold.
Decoded decodeHex(std::span<const char> text, std::span<std::uint8_t> out) {
  unsigned bad = 0;
  const std::size_t n = text.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    bad |= hi | lo;
    out[i] = static_cast<std::uint8_t>(hi << 4 | (lo & 0xF));
  }
  if (text.size() % 2 != 0) bad |= hexDigit(text.back());
  if ((bad >> 8) != 0) return {n, "input is not hexadecimal"};
  if (text.size() % 2 != 0) return {n, "odd number of hexadecimal digits"};
  return {n, nullptr};
}

// text without surrounding blanks and a carriage return.
std::span<const char> trimmed(std::span<const char> text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text = text.subspan(1);
  while (!text.empty() && blank(text.back())) text = text.first(text.size() - 1);
  return text;
}

void putHex(std::span<const std::uint8_t> bytes, char*& out) {
  constexpr char digits[] = "0123456789abcdef";
  for (const std::uint8_t b : bytes) {
    *out++ = digits[b >> 4];
    *out++ = digits[b & 0xF];
  }
}

enum class Command { pubkey, parse, sign, verify };

// The number of fields in one input of each command.
std::size_t fieldCount(Command c) { return c == Command::sign ? 2 : c == Command::verify ? 3 : 1; }

struct Job {
  Command command;
  tarkel::ECFlag format = tarkel::ECCompressed;  // of pubkey's output
  bool der = false;                              // signatures in DER instead of r and s
};

// One refusal on standard error; line is 0 for a command-line argument.
void report(std::size_t line, const char* message) {
  if (line == 0) {
    std::fprintf(stderr, "tarkel: %s\n", message);
  } else {
    std::fprintf(stderr, "tarkel: line %zu: %s\n", line, message);
  }
}

bool answerSignature(const Job& job, std::span<const char> text, std::size_t line);

// Answers one input; returns whether it was accepted.
bool answer(const Job& job, std::span<const char> text, std::size_t line) {
  if (fieldCount(job.command) > 1) return answerSignature(job, text, line);
  std::array<std::uint8_t, maxLine / 2 + 1> bytes;
  const Decoded decoded = decodeHex(trimmed(text), bytes);
  const auto input = std::span<const std::uint8_t>(bytes).first(decoded.size);

  tarkel::PublicKey key;
  std::error_code ec;
  if (decoded.error == nullptr) {
    ec = job.command == Command::pubkey ? tarkel::ECPubkeyCreate(key, input)
                                        : tarkel::ECPubkeyParse(key, input);
  }
  wipe(bytes.data(), decoded.size);
  if (decoded.error != nullptr) {
    report(line, decoded.error);
    return false;
  }
  if (ec) {
    report(line, ec.message().c_str());
    return false;
  }

  std::array<std::uint8_t, 65> encoded{};
  std::array<char, 2 * (33 + 65) + 2> printed;
  char* out = printed.data();
  if (job.command == Command::pubkey) {
    putHex(std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, job.format)), out);
  } else {
    putHex(std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, tarkel::ECCompressed)), out);
    *out++ = ' ';
    putHex(std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, tarkel::ECUncompressed)), out);
  }
  *out++ = '\n';
  std::fwrite(printed.data(), 1, static_cast<std::size_t>(out - printed.data()), stdout);
  return true;
}

// text split at runs of blanks into exactly n fields, or nothing when it holds another number.
std::optional<std::array<std::span<const char>, 3>> splitFields(std::span<const char> text, std::size_t n) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::array<std::span<const char>, 3> fields;
  std::size_t count = 0;
  text = trimmed(text);
  while (!text.empty()) {
    std::size_t size = 0;
    while (size < text.size() && !blank(text[size])) ++size;
    if (count == n) return std::nullopt;
    fields[count++] = text.first(size);
    text = text.subspan(size);
    while (!text.empty() && blank(text.front())) text = text.subspan(1);
  }
  if (count != n) return std::nullopt;
  return fields;
}

// Signs (fields SECRET DIGEST) or verifies (PUBKEY DIGEST SIGNATURE) one input; returns whether it was
// accepted. The decoded secret is wiped before anything is printed.
bool answerSignature(const Job& job, std::span<const char> text, std::size_t line) {
  const auto fields = splitFields(text, fieldCount(job.command));
  if (!fields) {
    report(line,
           job.command == Command::sign ? "expected SECRET DIGEST" : "expected PUBKEY DIGEST SIGNATURE");
    return false;
  }
  std::array<std::array<std::uint8_t, maxLine / 2 + 1>, 3> bytes;
  std::array<std::span<const std::uint8_t>, 3> inputs;
  const char* decodeError = nullptr;
  for (std::size_t i = 0; i < fieldCount(job.command); ++i) {
    const Decoded decoded = decodeHex((*fields)[i], bytes[i]);
    inputs[i] = std::span<const std::uint8_t>(bytes[i]).first(decoded.size);
    if (decodeError == nullptr) decodeError = decoded.error;
  }

  std::error_code ec;
  tarkel::ECDSASignature sig;
  if (decodeError == nullptr && job.command == Command::sign) {
    static const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
    const auto digest = tarkel::MessageDigest::fromBytes(inputs[1]);
    const auto seckey = tarkel::SecretKey::fromBytes(inputs[0]);
    ec = !digest ? digest.error() : !seckey ? seckey.error() : tarkel::ECDSASign(*ctx, sig, *digest, *seckey);
    wipe(bytes[0].data(), inputs[0].size());
  } else if (decodeError == nullptr) {
    tarkel::PublicKey key;
    ec = tarkel::ECPubkeyParse(key, inputs[0]);
    if (!ec) {
      ec = job.der ? tarkel::ECDSASignatureParseDER(sig, inputs[2])
                   : tarkel::ECDSASignatureParseCompact(sig, inputs[2]);
    }
    const auto digest = tarkel::MessageDigest::fromBytes(inputs[1]);
    if (!ec) ec = !digest ? digest.error() : tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, *digest, key).error();
  }
  wipe(bytes[0].data(), bytes[0].size());
  if (decodeError != nullptr || ec) {
    report(line, decodeError != nullptr ? decodeError : ec.message().c_str());
    return false;
  }

  std::array<char, 2 * tarkel::ECDSASignatureDERMaxSize + 1> printed;
  char* out = printed.data();
  if (job.command == Command::sign) {
    std::array<std::uint8_t, tarkel::ECDSASignatureDERMaxSize> encoded{};
    const std::size_t size = job.der ? tarkel::ECDSASignatureSerializeDER(encoded, sig)
                                     : tarkel::ECDSASignatureSerializeCompact(encoded, sig);
    putHex(std::span(encoded).first(size), out);
  } else {
    for (const char c : std::string_view("valid")) *out++ = c;
  }
  *out++ = '\n';
  std::fwrite(printed.data(), 1, static_cast<std::size_t>(out - printed.data()), stdout);
  return true;
}

int usageError(const char* message) {
  std::fprintf(stderr, "tarkel: %s\n%s", message, usageText);
  return exitUsage;
}

int run(int argc, char** argv) {
  if (argc < 2) return usageError("no command given");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(usageText, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("tarkel %s\n", TARKEL_VERSION_STRING);
    return 0;
  }

  Job job{};
  if (first == "pubkey") {
    job.command = Command::pubkey;
  } else if (first == "parse") {
    job.command = Command::parse;
  } else if (first == "sign") {
    job.command = Command::sign;
  } else if (first == "verify") {
    job.command = Command::verify;
  } else {
    return usageError("unknown command");
  }

  const bool signatures = fieldCount(job.command) > 1;
  std::array<char*, 3> arguments{};
  std::size_t given = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (job.command == Command::pubkey && arg == "--uncompressed") {
      job.format = tarkel::ECUncompressed;
    } else if (signatures && arg == "--der") {
      job.der = true;
    } else if (arg.starts_with("-")) {
      return usageError("unknown option");
    } else if (given == fieldCount(job.command)) {
      return usageError("more than one input given");
    } else {
      arguments[given++] = argv[i];
    }
  }
  if (given != 0 && given != fieldCount(job.command)) return usageError("incomplete input given");

  bool allAccepted = true;
  if (given != 0) {
    // The arguments joined by blanks, as one line of input would hold them.
    std::array<char, maxLine> joined;
    std::size_t size = 0;
    bool tooLong = false;
    for (std::size_t i = 0; i < given; ++i) {
      const std::size_t length = std::strlen(arguments[i]);
      if (size + length + 1 > joined.size()) {
        tooLong = true;
      } else {
        if (i > 0) joined[size++] = ' ';
        std::memcpy(joined.data() + size, arguments[i], length);
        size += length;
      }
      wipe(arguments[i], length);
    }
    if (tooLong) {
      report(0, "input too long");
      allAccepted = false;
    } else {
      allAccepted = answer(job, std::span<const char>(joined.data(), size), 0);
    }
    wipe(joined.data(), size);
  } else {
    LineReader reader;
    std::size_t number = 0;
    while (const auto line = reader.next()) {
      ++number;
      if (line->tooLong) {
        report(number, "input too long");
        allAccepted = false;
        continue;
      }
      allAccepted &= answer(job, line->text, number);
    }
    if (reader.error()) {
      std::fprintf(stderr, "tarkel: cannot read standard input: %s\n", reader.error().message().c_str());
      allAccepted = false;
    }
  }

  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "tarkel: cannot write standard output: %s\n", std::strerror(errno));
    return exitRefused;
  }
  return allAccepted ? 0 : exitRefused;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
