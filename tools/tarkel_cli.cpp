// SPDX-License-Identifier: MIT
// tarkel: secret keys, public keys and their encodings, signatures of files and digests, shared
// secrets, key tweaks, public-key recovery, Schnorr signatures and ElligatorSwift encodings, on the
// command line.
// Secrets pass through fixed buffers only (standard output included), each wiped as soon as its input
// is done, and are never echoed by a terminal.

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

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/error.hpp>
#include <tarkel/keyfile.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/random.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/tweak.hpp>
#include <tarkel/version.hpp>
#include <tarkel/wipe.hpp>

namespace {

// Exit statuses; the worst outcome of a run decides (refused over invalid over ok).
constexpr int exitOk = 0;
constexpr int exitInvalid = 1;  // a signature that does not verify, or a batch that holds one
constexpr int exitUsage = 2;
constexpr int exitRefused = 3;  // malformed or refused input, or a file that cannot be read or written

constexpr const char* mainHelp =
    "Usage: tarkel COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Keys, signatures and shared secrets on the 256-bit Koblitz curve\n"
    "y^2 = x^3 + 7.\n"
    "\n"
    "Commands:\n"
    "  keygen          make a secret key, as a key file or in hexadecimal\n"
    "  pubkey          print the public key of a secret key\n"
    "  parse           print both encodings of a public key\n"
    "  sign            sign a file or standard input (SHA-256), or a digest\n"
    "  verify          verify a signature of a file or standard input, or a digest\n"
    "  ecdh            print the shared secret of a secret key and a public key\n"
    "  tweak-add       add a tweak to a secret key or a public key\n"
    "  tweak-mul       multiply a secret key or a public key by a tweak\n"
    "  recover         print the public key that made a recoverable signature\n"
    "  schnorr-sign    sign a file or standard input with a Schnorr signature\n"
    "                  (BIP 340)\n"
    "  schnorr-verify  verify a Schnorr signature of a file or standard input\n"
    "  schnorr-verify-batch\n"
    "                  verify a file of Schnorr signatures, all at once\n"
    "  ellswift-encode print a public key's ElligatorSwift encoding (BIP 324)\n"
    "  ellswift-decode print the x-only public key of an ElligatorSwift encoding\n"
    "  ellswift-ecdh   print the BIP 324 shared secret of a secret key and two\n"
    "                  ElligatorSwift encodings\n"
    "\n"
    "'tarkel COMMAND --help' describes a command, 'tarkel --version' prints the\n"
    "version and 'man tarkel' is the manual.\n"
    "\n"
    "Key files hold a secret key (PEM or DER: SEC 1 ECPrivateKey or PKCS#8) or a\n"
    "public key (PEM or DER: SubjectPublicKeyInfo), or either in hexadecimal. Every\n"
    "other input is hexadecimal.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a signature that does not verify\n"
    "  2  a usage error\n"
    "  3  an input that is malformed or refused, or a file that cannot be read or\n"
    "     written\n";

enum class Command {
  keygen,
  pubkey,
  parse,
  sign,
  verify,
  ecdh,
  tweakAdd,
  tweakMul,
  recover,
  schnorrSign,
  schnorrVerify,
  schnorrVerifyBatch,
  ellswiftEncode,
  ellswiftDecode,
  ellswiftEcdh,
};

// Options as bits, so that each command lists those it takes.
enum Option : unsigned {
  optHex = 1,
  optOut = 2,
  optUncompressed = 4,
  optPem = 8,
  optKey = 16,
  optDer = 32,
  optDigest = 64,
  optSignature = 128,
  optPeer = 256,
  optPublic = 512,
  optRecoverable = 1024,
  optAux = 2048,
  optForm = 4096,
  optRandom = 8192,
  optInitiator = 16384,
  optResponder = 32768,
  optFormat = 65536,
};

struct OptionInfo {
  std::string_view name;
  Option bit;
  const char* value;  // what the option takes, for its usage error; nullptr for none
};

constexpr const char* aFile = "a FILE";
constexpr std::array<OptionInfo, 17> optionTable{{
    {"--hex", optHex, nullptr},
    {"--out", optOut, aFile},
    {"--uncompressed", optUncompressed, nullptr},
    {"--pem", optPem, nullptr},
    {"--key", optKey, aFile},
    {"--der", optDer, nullptr},
    {"--digest", optDigest, nullptr},
    {"--signature", optSignature, aFile},
    {"--peer", optPeer, aFile},
    {"--public", optPublic, nullptr},
    {"--recoverable", optRecoverable, nullptr},
    {"--aux", optAux, "AUX, 32 bytes in hexadecimal"},
    {"--form", optForm, "FORM: x, point or sha256"},
    {"--random", optRandom, "RANDOM, 32 bytes in hexadecimal"},
    {"--initiator", optInitiator, nullptr},
    {"--responder", optResponder, nullptr},
    {"--format", optFormat, "FORMAT: hex, der or raw"},
}};

struct CommandInfo {
  std::string_view name;
  Command command;
  unsigned options;
  const char* help;
};

constexpr std::array<CommandInfo, 15> commandTable{{
    {"keygen", Command::keygen, optHex | optOut,
     "Usage: tarkel keygen [--hex] [--out FILE]\n"
     "\n"
     "Makes a secret key from the system's random source and writes it as a PEM key\n"
     "file (SEC 1 ECPrivateKey, with its public key), or as 64 hexadecimal digits\n"
     "with --hex.\n"
     "\n"
     "  --out FILE  write to FILE, created with mode 0600; an existing FILE is\n"
     "              never overwritten. Without --out the key goes to standard\n"
     "              output, with a warning on standard error when that is a\n"
     "              terminal.\n"
     "  --hex       write 64 hexadecimal digits and a newline instead of PEM\n"
     "\n"
     "Exit status:\n"
     "  0  the key is written\n"
     "  2  a usage error\n"
     "  3  FILE exists or cannot be written\n"},
    {"pubkey", Command::pubkey, optUncompressed | optPem | optKey,
     "Usage: tarkel pubkey [--uncompressed] [--pem] (--key FILE | SECRET)\n"
     "       tarkel pubkey [--uncompressed] [--pem] < LINES\n"
     "\n"
     "Prints the public key of a secret key: compressed (33 bytes in hexadecimal),\n"
     "or uncompressed (65 bytes) with --uncompressed.\n"
     "\n"
     "  --key FILE      the secret key, from a key file (PEM, DER or hexadecimal)\n"
     "  --uncompressed  print the uncompressed encoding\n"
     "  --pem           print a PEM public-key file (SubjectPublicKeyInfo)\n"
     "                  instead, its point compressed, or uncompressed with\n"
     "                  --uncompressed\n"
     "\n"
     "With < LINES, each line of standard input is a SECRET (64 hexadecimal digits)\n"
     "and each accepted line prints its public key; a terminal does not echo the\n"
     "lines. Refused lines are reported on standard error with their line number,\n"
     "and the lines after them are still answered. A SECRET on the command line is\n"
     "visible to other processes: prefer --key or standard input.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input refused, or a file that cannot be read\n"},
    {"parse", Command::parse, optKey,
     "Usage: tarkel parse (--key FILE | ENCODING)\n"
     "       tarkel parse < LINES\n"
     "\n"
     "Prints the compressed and the uncompressed encoding of a public key in\n"
     "hexadecimal, separated by a space. ENCODING is 33 or 65 bytes in hexadecimal;\n"
     "points off the curve and every other encoding are refused.\n"
     "\n"
     "  --key FILE  the public key, from a key file (PEM, DER or hexadecimal; a\n"
     "              secret-key file gives its public key)\n"
     "\n"
     "With < LINES, each line of standard input is an ENCODING, answered as pubkey\n"
     "answers its lines.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input refused, or a file that cannot be read\n"},
    {"sign", Command::sign, optKey | optDer | optDigest | optRecoverable | optFormat | optOut,
     "Usage: tarkel sign [--der | --recoverable] (--key FILE | SECRET) [FILE]\n"
     "       tarkel sign --digest [--der | --recoverable] (--key FILE | SECRET)\n"
     "                   DIGEST\n"
     "       tarkel sign --digest [--der | --recoverable] [--key FILE] < LINES\n"
     "\n"
     "Signs the SHA-256 hash of FILE, or of standard input when FILE is absent or\n"
     "'-', and prints the signature in hexadecimal: r and s (64 bytes), or their DER\n"
     "encoding with --der. Signatures are deterministic (RFC 6979) and in the low-s\n"
     "form.\n"
     "\n"
     "  --key FILE     the secret key, from a key file (PEM, DER or hexadecimal)\n"
     "  --der          print the DER encoding of the signature\n"
     "  --recoverable  print r, s and the recovery id (65 bytes), from which\n"
     "                 recover gives the public key\n"
     "  --digest       sign DIGEST, a ready 32-byte hash in hexadecimal, instead of\n"
     "                 a file\n"
     "\n"
     "With < LINES, each line of standard input holds SECRET DIGEST (DIGEST alone\n"
     "with --key), separated by blanks, and each accepted line prints its signature;\n"
     "refused lines are reported on standard error with their line number. A\n"
     "terminal does not echo the lines. A SECRET on the command line is visible to\n"
     "other processes: prefer --key or standard input.\n"
     "\n"
     "Exit status:\n"
     "  0  every input signed\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read\n"},
    {"verify", Command::verify, optKey | optDer | optDigest | optSignature | optFormat,
     "Usage: tarkel verify [--der] (--key FILE | PUBKEY)\n"
     "                     (--signature FILE | SIGNATURE) [FILE]\n"
     "       tarkel verify --digest [--der] (--key FILE | PUBKEY) DIGEST\n"
     "                     (--signature FILE | SIGNATURE)\n"
     "       tarkel verify --digest [--der] [--key FILE] [--signature FILE] < LINES\n"
     "\n"
     "Verifies a signature of the SHA-256 hash of FILE, or of standard input when\n"
     "FILE is absent or '-', by a public key, and prints \"valid\" when it holds.\n"
     "SIGNATURE is r and s (64 bytes in hexadecimal), or a DER encoding with --der;\n"
     "PUBKEY is 33 or 65 bytes in hexadecimal.\n"
     "\n"
     "  --key FILE        the public key, from a key file (PEM, DER or\n"
     "                    hexadecimal; a secret-key file gives its public key)\n"
     "  --signature FILE  the signature, from a file of hexadecimal text as sign\n"
     "                    prints it\n"
     "  --der             the signature is DER\n"
     "  --digest          verify against DIGEST, a ready 32-byte hash in\n"
     "                    hexadecimal\n"
     "\n"
     "With < LINES, each line of standard input holds PUBKEY DIGEST SIGNATURE, less\n"
     "those that --key and --signature give, and each line whose signature holds\n"
     "prints \"valid\"; the others are reported on standard error with their line\n"
     "number.\n"
     "\n"
     "Exit status:\n"
     "  0  every signature holds\n"
     "  1  some signature does not hold (and no input was refused)\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read\n"},
    {"ecdh", Command::ecdh, optKey | optPeer | optForm,
     "Usage: tarkel ecdh [--form FORM] (--key FILE | SECRET) (--peer FILE | PEER)\n"
     "       tarkel ecdh [--form FORM] [--key FILE] [--peer FILE] < LINES\n"
     "\n"
     "Prints the shared secret of a secret key and another party's public key: the\n"
     "32-byte x coordinate of their common point, in hexadecimal. Both parties print\n"
     "the same bytes; derive keys from them with a key derivation function.\n"
     "\n"
     "  --key FILE   the secret key, from a key file (PEM, DER or hexadecimal)\n"
     "  --peer FILE  the other party's public key, from a key file (a secret-key\n"
     "               file gives its public key)\n"
     "  --form FORM  x (the default), point (the common point compressed, 33\n"
     "               bytes) or sha256 (the SHA-256 of that point, as BOLT 8 uses)\n"
     "\n"
     "PEER is 33 or 65 bytes in hexadecimal. With < LINES, each line of standard\n"
     "input holds SECRET PEER, less those that --key and --peer give; a terminal\n"
     "does not echo the lines. The output is secret: a warning goes to standard\n"
     "error when it is written to a terminal.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read\n"},
    {"tweak-add", Command::tweakAdd, optHex | optOut | optPublic | optUncompressed | optPem | optKey,
     "Usage: tarkel tweak-add [--hex] [--out FILE] (--key FILE | SECRET) TWEAK\n"
     "       tarkel tweak-add --public [--uncompressed] [--pem]\n"
     "                        (--key FILE | PUBKEY) TWEAK\n"
     "       tarkel tweak-add [--public] [--key FILE] < LINES\n"
     "\n"
     "Adds TWEAK, 32 bytes in hexadecimal read as a number below n, to a secret key\n"
     "and writes the key SECRET + TWEAK mod n as keygen writes a key: a PEM key\n"
     "file, or 64 hexadecimal digits with --hex. With --public, adds TWEAK*G to a\n"
     "public key (33 or 65 bytes in hexadecimal) and prints the sum as pubkey\n"
     "prints a key. The two agree: the public key of the tweaked secret key is the\n"
     "tweaked public key. A TWEAK of n or more is refused, and so is a result of\n"
     "zero or at infinity.\n"
     "\n"
     "  --key FILE      the key, from a key file (PEM, DER or hexadecimal); with\n"
     "                  --public a public key, or a secret-key file's public key\n"
     "  --public        tweak a public key\n"
     "  --out FILE      write the secret key to FILE, created with mode 0600 and\n"
     "                  never overwritten, as keygen --out writes it\n"
     "  --hex           write the secret key in hexadecimal instead of PEM\n"
     "  --uncompressed  print the public key uncompressed\n"
     "  --pem           print the public key as a PEM public-key file\n"
     "\n"
     "With < LINES, each line of standard input holds SECRET TWEAK (PUBKEY TWEAK\n"
     "with --public, TWEAK alone with --key), separated by blanks, and each\n"
     "accepted line writes its key to standard output; refused lines are reported\n"
     "on standard error with their line number. A terminal does not echo the lines\n"
     "of a secret key, and a warning goes to standard error when a secret key is\n"
     "written to a terminal. A SECRET or a TWEAK of a secret key on the command line\n"
     "is visible to other processes: prefer --key and standard input.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read or\n"
     "     written\n"},
    {"tweak-mul", Command::tweakMul, optHex | optOut | optPublic | optUncompressed | optPem | optKey,
     "Usage: tarkel tweak-mul [--hex] [--out FILE] (--key FILE | SECRET) TWEAK\n"
     "       tarkel tweak-mul --public [--uncompressed] [--pem]\n"
     "                        (--key FILE | PUBKEY) TWEAK\n"
     "       tarkel tweak-mul [--public] [--key FILE] < LINES\n"
     "\n"
     "Multiplies a secret key by TWEAK, 32 bytes in hexadecimal read as a number\n"
     "below n, and writes the key SECRET * TWEAK mod n; with --public, multiplies a\n"
     "public key by TWEAK and prints the product. A TWEAK of 0 or of n or more is\n"
     "refused. The options, the lines of standard input and the outputs are those\n"
     "of tweak-add ('tarkel help tweak-add').\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read or\n"
     "     written\n"},
    {"recover", Command::recover, optUncompressed | optPem | optDigest | optSignature | optFormat,
     "Usage: tarkel recover [--uncompressed] [--pem] (--signature FILE | SIGNATURE)\n"
     "                      [FILE]\n"
     "       tarkel recover --digest [--uncompressed] [--pem] DIGEST\n"
     "                      (--signature FILE | SIGNATURE)\n"
     "       tarkel recover --digest [--uncompressed] [--signature FILE] < LINES\n"
     "\n"
     "Prints the public key that made a recoverable signature of the SHA-256 hash of\n"
     "FILE, or of standard input when FILE is absent or '-', as pubkey prints a key:\n"
     "compressed, or uncompressed with --uncompressed. SIGNATURE is r, s and the\n"
     "recovery id, 65 bytes in hexadecimal as sign --recoverable prints them; the\n"
     "key verifies r and s with verify. A SIGNATURE that no key can have made is\n"
     "refused.\n"
     "\n"
     "  --signature FILE  the signature, from a file of hexadecimal text\n"
     "  --digest          recover from DIGEST, a ready 32-byte hash in\n"
     "                    hexadecimal\n"
     "  --uncompressed    print the uncompressed encoding\n"
     "  --pem             print a PEM public-key file (SubjectPublicKeyInfo)\n"
     "                    instead\n"
     "\n"
     "With < LINES, each line of standard input holds DIGEST SIGNATURE (DIGEST alone\n"
     "with --signature), separated by blanks, and each accepted line prints its\n"
     "key; refused lines are reported on standard error with their line number.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read\n"},
    {"schnorr-sign", Command::schnorrSign, optKey | optAux | optFormat | optOut,
     "Usage: tarkel schnorr-sign [--aux AUX] (--key FILE | SECRET) [FILE]\n"
     "\n"
     "Signs the bytes of FILE, or of standard input when FILE is absent or '-', with\n"
     "a Schnorr signature (BIP 340), and prints it in hexadecimal: R's x and s, 64\n"
     "bytes. The message is the file itself, of any length; nothing but the scheme\n"
     "hashes it. The signature holds for the x-only public key of the secret key,\n"
     "as schnorr-verify takes it.\n"
     "\n"
     "  --key FILE  the secret key, from a key file (PEM, DER or hexadecimal)\n"
     "  --aux AUX   the scheme's auxiliary randomness, 32 bytes in hexadecimal,\n"
     "              for a signature that can be made again. Without --aux the\n"
     "              tool draws 32 fresh bytes from the system's random source\n"
     "              for each signature, so that two signatures of a message\n"
     "              differ. (The library, left without auxiliary randomness,\n"
     "              takes 32 zero bytes; the tool always gives it some.)\n"
     "\n"
     "A SECRET on the command line is visible to other processes: prefer --key.\n"
     "\n"
     "Exit status:\n"
     "  0  the signature is printed\n"
     "  2  a usage error\n"
     "  3  a key or AUX malformed or refused, a file that cannot be read, or no\n"
     "     random source\n"},
    {"schnorr-verify", Command::schnorrVerify, optKey | optSignature | optFormat,
     "Usage: tarkel schnorr-verify (--key FILE | PUBKEY)\n"
     "                             (--signature FILE | SIGNATURE) [FILE]\n"
     "\n"
     "Verifies a Schnorr signature (BIP 340) of the bytes of FILE, or of standard\n"
     "input when FILE is absent or '-', and prints \"valid\" when it holds. PUBKEY\n"
     "is an x-only public key, 32 bytes in hexadecimal, or a public key of 33 or 65\n"
     "bytes, which stands for its x-only key; SIGNATURE is 64 bytes in\n"
     "hexadecimal, as schnorr-sign prints it.\n"
     "\n"
     "  --key FILE        the public key, from a key file: 64 hexadecimal digits\n"
     "                    are an x-only key; any other key file (PEM, DER or\n"
     "                    hexadecimal) gives its public key's x-only key, a\n"
     "                    secret-key file included\n"
     "  --signature FILE  the signature, from a file of hexadecimal text\n"
     "\n"
     "Exit status:\n"
     "  0  the signature holds\n"
     "  1  the signature does not hold\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused (such as a key that names no\n"
     "     point), or a file that cannot be read\n"},
    {"schnorr-verify-batch", Command::schnorrVerifyBatch, 0,
     "Usage: tarkel schnorr-verify-batch [FILE]\n"
     "\n"
     "Verifies all the Schnorr signatures (BIP 340) of FILE, or of standard input\n"
     "when FILE is absent or '-', at once, and prints \"valid\" when every one holds.\n"
     "When one does not, the first line whose signature fails is reported on\n"
     "standard error with its line number and the reason. A batch of no\n"
     "signatures is valid.\n"
     "\n"
     "Each line holds PUBKEY SIGNATURE MESSAGE, separated by blanks, each in\n"
     "hexadecimal: PUBKEY an x-only public key of 32 bytes (or a public key of 33\n"
     "or 65 bytes, for its x-only key), SIGNATURE 64 bytes, MESSAGE the bytes of\n"
     "the message, of any length. An empty message is left out: the line ends\n"
     "after SIGNATURE. Blank lines, and lines whose first character other than a\n"
     "blank is '#', are skipped. A line holds at most 4096 characters. Malformed\n"
     "lines are reported with their line number, and the batch is then not\n"
     "verified.\n"
     "\n"
     "Exit status:\n"
     "  0  every signature holds\n"
     "  1  some signature does not hold (and no line was refused)\n"
     "  2  a usage error\n"
     "  3  some line malformed or refused, or a file that cannot be read\n"},
    {"ellswift-encode", Command::ellswiftEncode, optKey | optRandom,
     "Usage: tarkel ellswift-encode [--random RANDOM] (--key FILE | PUBKEY)\n"
     "       tarkel ellswift-encode [--random RANDOM] < LINES\n"
     "\n"
     "Prints an ElligatorSwift encoding (BIP 324) of a public key: 64 bytes in\n"
     "hexadecimal, u then t, that look uniformly random and decode to the key's x.\n"
     "PUBKEY is 33 or 65 bytes in hexadecimal. Each key has many encodings; one is\n"
     "picked by 32 bytes of randomness, fresh from the system's random source for\n"
     "each encoding unless --random gives them.\n"
     "\n"
     "  --key FILE       the key, from a key file (PEM, DER or hexadecimal); a\n"
     "                   secret-key file gives the encoding of its public key\n"
     "  --random RANDOM  the randomness that picks the encoding, 32 bytes in\n"
     "                   hexadecimal, for an encoding that can be made again\n"
     "\n"
     "With < LINES, each line of standard input is a PUBKEY and each accepted line\n"
     "prints its encoding; refused lines are reported on standard error with their\n"
     "line number.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, a file that cannot be read, or no\n"
     "     random source\n"},
    {"ellswift-decode", Command::ellswiftDecode, 0,
     "Usage: tarkel ellswift-decode ENCODING\n"
     "       tarkel ellswift-decode < LINES\n"
     "\n"
     "Prints the x-only public key (32 bytes in hexadecimal) of an ElligatorSwift\n"
     "encoding (BIP 324), 64 bytes in hexadecimal. Every 64 bytes decode to some key.\n"
     "\n"
     "With < LINES, each line of standard input is an ENCODING, answered as pubkey\n"
     "answers its lines.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed, or a file that cannot be read\n"},
    {"ellswift-ecdh", Command::ellswiftEcdh, optKey | optInitiator | optResponder,
     "Usage: tarkel ellswift-ecdh (--initiator | --responder) (--key FILE | SECRET)\n"
     "                            OURS THEIRS\n"
     "       tarkel ellswift-ecdh (--initiator | --responder) [--key FILE] < LINES\n"
     "\n"
     "Prints the shared secret of BIP 324 (32 bytes in hexadecimal): the tagged hash\n"
     "of the initiator's encoding, the responder's and the x of the common point of\n"
     "the secret key and the key that THEIRS encodes. OURS is the encoding of the\n"
     "secret key's public key that was sent, THEIRS the one received, each 64 bytes\n"
     "in hexadecimal as ellswift-encode prints them; an OURS that encodes another\n"
     "key is refused. Both parties print the same bytes.\n"
     "\n"
     "  --initiator  the caller opened the connection: OURS comes first in the hash\n"
     "  --responder  the caller accepted it: THEIRS comes first\n"
     "  --key FILE   the secret key, from a key file (PEM, DER or hexadecimal)\n"
     "\n"
     "With < LINES, each line of standard input holds SECRET OURS THEIRS (OURS\n"
     "THEIRS with --key); a terminal does not echo the lines. The output is secret:\n"
     "a warning goes to standard error when it is written to a terminal.\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused, or a file that cannot be read\n"},
}};

// Longest accepted input line; anything longer is refused whole.
constexpr std::size_t maxLine = 4096;
// Wipes n bytes of one of the tool's buffers, text or bytes.
void wipe(void* p, std::size_t n) noexcept { tarkel::memclear({static_cast<std::uint8_t*>(p), n}); }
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
  void putHex(std::span<const std::uint8_t> bytes) {
    constexpr char digits[] = "0123456789abcdef";
    for (const std::uint8_t b : bytes) {
      putChar(digits[b >> 4]);
      putChar(digits[b & 0xF]);
    }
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

Output standardOutput(STDOUT_FILENO);

// ---- Reports -------------------------------------------------------------------------------------

// The outcome of an input: success, or an exit status and what to say.
struct Problem {
  int status = exitOk;
  std::string message;
  explicit operator bool() const { return status != exitOk; }
};

Problem refused(std::string message) { return {exitRefused, std::move(message)}; }

// Where an input came from, for its reports: a line of standard input, or a name (a file, or nothing
// for the command line).
struct Origin {
  std::size_t line = 0;
  const char* name = nullptr;
};

// Standard output is written out first, so that answers and reports keep their order where the two
// streams meet.
void report(const Origin& origin, const std::string& message) {
  standardOutput.flush();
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
    const std::string name(command);
    std::fprintf(stderr, "tarkel: %s: %s\nTry 'tarkel %s --help'.\n", name.c_str(), message.c_str(),
                 name.c_str());
  }
  return exitUsage;
}

std::string systemMessage(int error) { return std::system_category().message(error); }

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
bool standardInputClosed = false;

bool isStandardInput(const char* path) { return path == nullptr || std::string_view(path) == "-"; }

// Opens the file at path for reading, or standard input for "-" or nullptr; -1 with errno set when it
// cannot be.
int openInput(const char* path) {
  if (!isStandardInput(path)) return ::open(path, O_RDONLY | O_CLOEXEC);
  if (standardInputClosed) {
    errno = EBADF;
    return -1;
  }
  return STDIN_FILENO;
}

std::string openMessage(int error) {
  return error == EBADF && standardInputClosed ? "standard input is closed" : systemMessage(error);
}

// Reads from fd into buf until the end of the file; returns the number of bytes, or nullopt with errno
// set on an error.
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

// The whole of a small file (a key or a signature) in buf; wipe buf after use.
struct FileContents {
  std::size_t size = 0;
  Problem problem;
};

FileContents readSmallFile(const char* path, std::span<std::uint8_t> buf) {
  const FileDescriptor fd(openInput(path));
  if (fd.get() < 0) return {0, refused(openMessage(errno))};
  const auto size = readSome(fd.get(), buf);
  if (!size) return {0, refused(systemMessage(errno))};
  std::uint8_t more = 0;
  const auto extra = readSome(fd.get(), std::span(&more, 1));
  if (!extra || *extra != 0) return {0, refused("file too large for a key or a signature")};
  return {*size, {}};
}

// ---- Hexadecimal ---------------------------------------------------------------------------------

// The value of hex digit c, or a value with bit 8 set when c is none. Branch-free, so that the digits
// of a secret do not steer the control flow. Written out here because the library's constant-time
// helpers are internal and the tool uses only the public interface.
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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// text without surrounding blanks, carriage returns and newlines.
std::span<const char> trimmed(std::span<const char> text) {
  while (!text.empty() && isBlank(text.front())) text = text.subspan(1);
  while (!text.empty() && isBlank(text.back())) text = text.first(text.size() - 1);
  return text;
}

std::span<const char> asChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether text (trimmed) is nothing but hexadecimal digits; a file of them is a hexadecimal key file.
// Looks at every byte whatever the others hold.
bool allHex(std::span<const char> text) {
  unsigned bad = 0;
  for (const char c : text) bad |= hexDigit(c);
  return !text.empty() && (bad >> 8) == 0;
}

// ---- Inputs --------------------------------------------------------------------------------------

// The kinds of value a command takes; a command takes each at most once. An x-only key (xOnly) is the
// public key of a Schnorr signature; a message is given in hexadecimal only in a batch of them.
// An encoding key (anyKey) is a public key, or from a key file a secret key whose public key is meant;
// ours and theirs are ElligatorSwift encodings.
enum class Field {
  secret,
  pubkey,
  peer,
  digest,
  signature,
  tweak,
  aux,
  xOnly,
  message,
  anyKey,
  random,
  ours,
  theirs
};

const char* fieldName(Field f, Command c) {
  switch (f) {
    case Field::secret:
      return "SECRET";
    case Field::pubkey:
      return c == Command::parse ? "ENCODING" : "PUBKEY";
    case Field::peer:
      return "PEER";
    case Field::digest:
      return "DIGEST";
    case Field::signature:
      return "SIGNATURE";
    case Field::tweak:
      return "TWEAK";
    case Field::aux:
      return "AUX";
    case Field::xOnly:
      return "PUBKEY";
    case Field::message:
      return "MESSAGE";
    case Field::anyKey:
      return "PUBKEY";
    case Field::random:
      return "RANDOM";
    case Field::ours:
      return "OURS";
    case Field::theirs:
      return c == Command::ellswiftDecode ? "ENCODING" : "THEIRS";
  }
  return "";
}

// What a SIGNATURE field holds: r and s (compact or DER), r, s and the recovery id, or a Schnorr
// signature.
enum class SignatureForm { compact, der, recoverable, schnorr };

// The values of one input, decoded and checked. The secret key wipes itself; the tweak (a secret one
// for a secret key) and the auxiliary randomness are wiped with it and at the end.
struct Values {
  std::optional<tarkel::SecretKey> secret;
  tarkel::PublicKey pubkey;  // also the peer's key
  std::array<std::uint8_t, tarkel::MessageDigestSize> digest{};
  tarkel::ECDSASignature signature;
  tarkel::ECDSARecoverableSignature recoverable;
  tarkel::SchnorrSignature schnorr;
  tarkel::XOnlyPublicKey xOnly;
  std::array<std::uint8_t, tarkel::ECTweakSize> tweak{};
  std::optional<std::array<std::uint8_t, tarkel::SchnorrAuxSize>> aux;
  std::vector<std::uint8_t> message;  // a Schnorr signature's message
  std::optional<std::array<std::uint8_t, tarkel::EllSwiftRandomnessSize>> random;
  tarkel::EllSwiftPublicKey ours, theirs;  // ElligatorSwift encodings; theirs is also the one decoded

  Values() = default;
  Values(const Values&) = delete;
  Values& operator=(const Values&) = delete;
  ~Values() { wipeSecret(); }

  void wipeSecret() {
    secret.reset();
    wipe(tweak.data(), tweak.size());
    if (aux) wipe(aux->data(), aux->size());
    if (random) wipe(random->data(), random->size());
  }
};

Problem fromError(const std::error_code& ec) { return refused(ec.message()); }

// A fixed number of bytes into out, or the refusal "<what> must be N bytes".
template <std::size_t N>
Problem setBytes(std::array<std::uint8_t, N>& out, std::span<const std::uint8_t> bytes, const char* what) {
  if (bytes.size() != N) return refused(std::string(what) + " must be " + std::to_string(N) + " bytes");
  std::ranges::copy(bytes, out.begin());
  return {};
}

// Sets v.xOnly to the x-only key of v.pubkey.
Problem setXOnlyOfPubkey(Values& v) {
  bool oddY = false;
  if (const std::error_code ec = tarkel::XOnlyPubkeyFromPubkey(v.xOnly, oddY, v.pubkey)) return fromError(ec);
  return {};
}

// Whether bytes have the shape of a DER signature: a SEQUENCE whose length is the rest.
bool looksLikeDer(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && bytes.size() <= tarkel::ECDSASignatureDERMaxSize && bytes[0] == 0x30 &&
         bytes[1] == bytes.size() - 2;
}

// What to add to the refusal of a signature given in another form than the one expected.
std::string signatureHint(SignatureForm form, std::span<const std::uint8_t> bytes) {
  if (form != SignatureForm::compact) return "";
  if (looksLikeDer(bytes)) return " (this is a DER signature: add --der, or --format der for binary DER)";
  if (bytes.size() == tarkel::ECDSARecoverableSignatureCompactSize) {
    return " (65 bytes is a recoverable signature: its first 64 are r and s, which verify takes; recover "
           "gives its key)";
  }
  return "";
}

// Checks the bytes of one field and stores them in v.
Problem setField(Field f, std::span<const std::uint8_t> bytes, SignatureForm form, Values& v) {
  switch (f) {
    case Field::secret: {
      auto key = tarkel::SecretKey::fromBytes(bytes);
      if (!key) return fromError(key.error());
      v.secret = std::move(*key);
      return {};
    }
    case Field::pubkey:
    case Field::peer:
    case Field::anyKey:
      if (const std::error_code ec = tarkel::ECPubkeyParse(v.pubkey, bytes)) return fromError(ec);
      return {};
    case Field::digest: {
      const auto digest = tarkel::MessageDigest::fromBytes(bytes);
      if (!digest) return fromError(digest.error());
      std::ranges::copy(digest->bytes(), v.digest.begin());
      return {};
    }
    case Field::signature: {
      std::error_code ec;
      switch (form) {
        case SignatureForm::compact:
          ec = tarkel::ECDSASignatureParseCompact(v.signature, bytes);
          break;
        case SignatureForm::der:
          ec = tarkel::ECDSASignatureParseDER(v.signature, bytes);
          break;
        case SignatureForm::recoverable:
          ec = tarkel::ECDSARecoverableSignatureParseCompact(v.recoverable, bytes);
          break;
        case SignatureForm::schnorr:
          ec = tarkel::SchnorrSignatureParse(v.schnorr, bytes);
          break;
      }
      if (ec) return refused(ec.message() + signatureHint(form, bytes));
      return {};
    }
    case Field::tweak:
      return setBytes(v.tweak, bytes, "tweak");
    case Field::aux:
      return setBytes(v.aux.emplace(), bytes, "aux");
    case Field::xOnly:
      // 32 bytes are the x-only key itself; a full encoding stands for its x-only key.
      if (bytes.size() == tarkel::XOnlyPubkeySize) {
        if (const std::error_code ec = tarkel::XOnlyPubkeyParse(v.xOnly, bytes)) return fromError(ec);
        return {};
      }
      if (const std::error_code ec = tarkel::ECPubkeyParse(v.pubkey, bytes)) return fromError(ec);
      return setXOnlyOfPubkey(v);
    case Field::message:
      v.message.assign(bytes.begin(), bytes.end());
      return {};
    case Field::random:
      return setBytes(v.random.emplace(), bytes, "randomness");
    case Field::ours:
      return setBytes(v.ours.data, bytes, "ElligatorSwift encoding");
    case Field::theirs:
      return setBytes(v.theirs.data, bytes, "ElligatorSwift encoding");
  }
  return {};
}

// Fields given as hexadecimal text, one per element: all are decoded first (the first decoding problem
// is the one reported), then each is checked in order. Decoded bytes are wiped before returning.
Problem setHexFields(std::span<const Field> fields, std::span<const std::span<const char>> texts,
                     SignatureForm form, Values& v) {
  // Only the bytes decoded are wiped: this runs once a line, and the buffers are far longer.
  struct Scratch {
    std::array<std::array<std::uint8_t, maxLine / 2 + 1>, 3> bytes;
    std::array<std::size_t, 3> used{};
    ~Scratch() {
      for (std::size_t i = 0; i < bytes.size(); ++i) wipe(bytes[i].data(), used[i]);
    }
  } scratch;
  std::array<std::span<const std::uint8_t>, 3> decoded;
  const char* decodeError = nullptr;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::span<const char> text = trimmed(texts[i]);
    if (text.size() > maxLine) return refused("input too long");
    const Decoded d = decodeHex(text, scratch.bytes[i]);
    scratch.used[i] = (text.size() + 1) / 2;
    decoded[i] = std::span<const std::uint8_t>(scratch.bytes[i]).first(d.size);
    if (decodeError == nullptr) decodeError = d.error;
  }
  if (decodeError != nullptr) return refused(decodeError);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (Problem p = setField(fields[i], decoded[i], form, v)) return p;
  }
  return {};
}

// ---- Key files -----------------------------------------------------------------------------------

// A scratch buffer for the contents of a key file, wiped when it ends.
struct KeyFileBuffer {
  std::array<std::uint8_t, maxKeyFile> bytes{};
  ~KeyFileBuffer() { wipe(bytes.data(), bytes.size()); }
};

// Whether text is PEM whose BEGIN line names a secret key ("EC PRIVATE KEY", "PRIVATE KEY").
bool isSecretKeyPem(std::span<const char> text) {
  const std::string_view view(text.data(), text.size());
  const std::string_view firstLine = view.substr(0, view.find('\n'));
  return firstLine.starts_with("-----BEGIN ") && firstLine.find("PRIVATE KEY-----") != std::string_view::npos;
}

// The secret key of a key file's contents (PEM, DER or hexadecimal) into v.secret.
Problem secretFromKeyFile(std::span<const std::uint8_t> contents, Values& v) {
  const std::span<const char> text = trimmed(asChars(contents));
  if (allHex(text)) {
    const std::array<std::span<const char>, 1> texts{text};
    const std::array<Field, 1> fields{Field::secret};
    return setHexFields(fields, texts, SignatureForm::compact, v);
  }
  auto key = tarkel::ECSeckeyImport(contents);
  if (!key) {
    tarkel::PublicKey unused;
    if (!tarkel::ECPubkeyImport(unused, contents))
      return refused("a public-key file, where a secret key is needed");
    return fromError(key.error());
  }
  v.secret = std::move(*key);
  return {};
}

// The public key of a key file's contents into v.pubkey: a public key (PEM, DER or hexadecimal), or
// the public key of a secret key. A secret read here stays in this function, so that it never takes
// the place of the caller's own secret key (ecdh reads the peer's file after the key's).
Problem publicFromKeyFile(std::span<const std::uint8_t> contents, Values& v) {
  const std::span<const char> text = trimmed(asChars(contents));
  const bool secretHex = allHex(text) && text.size() == 2 * tarkel::ECSeckeySize;
  if (allHex(text) && !secretHex) {
    const std::array<std::span<const char>, 1> texts{text};
    const std::array<Field, 1> fields{Field::pubkey};
    return setHexFields(fields, texts, SignatureForm::compact, v);
  }
  std::error_code publicError;
  if (!secretHex) {
    publicError = tarkel::ECPubkeyImport(v.pubkey, contents);
    if (!publicError) return {};
  }
  Values secret;
  Problem p = secretFromKeyFile(contents, secret);
  if (!p) {
    if (const std::error_code ec = tarkel::ECPubkeyCreate(v.pubkey, *secret.secret)) p = fromError(ec);
  }
  // The reason to give is that of the kind of file it claims to be.
  if (p && publicError && !isSecretKeyPem(text)) return fromError(publicError);
  return p;
}

// The x-only key of a key file's contents into v.xOnly: 64 hexadecimal digits are the x-only key
// itself, where other commands would read a secret key; any other key file gives its public key's.
Problem xOnlyFromKeyFile(std::span<const std::uint8_t> contents, Values& v) {
  const std::span<const char> text = trimmed(asChars(contents));
  if (allHex(text) && text.size() == 2 * tarkel::XOnlyPubkeySize) {
    const std::array<std::span<const char>, 1> texts{text};
    const std::array<Field, 1> fields{Field::xOnly};
    return setHexFields(fields, texts, SignatureForm::schnorr, v);
  }
  if (Problem p = publicFromKeyFile(contents, v)) return p;
  return setXOnlyOfPubkey(v);
}

// Fills field f of v from the file at path: a key file, or a signature in hexadecimal.
// format is that of a signature file: hex, der or raw, or empty for what the file holds.
Problem setFieldFromFile(Field f, const char* path, SignatureForm form, std::string_view format, Values& v) {
  KeyFileBuffer buffer;
  const FileContents file = readSmallFile(path, buffer.bytes);
  if (file.problem) return file.problem;
  const auto contents = std::span<const std::uint8_t>(buffer.bytes).first(file.size);
  switch (f) {
    case Field::secret:
      return secretFromKeyFile(contents, v);
    case Field::pubkey:
    case Field::peer:
    case Field::anyKey:
      return publicFromKeyFile(contents, v);
    case Field::xOnly:
      return xOnlyFromKeyFile(contents, v);
    case Field::signature: {
      // Hexadecimal text, or bytes (binary DER or raw) as --format says; without it, what the file holds.
      const bool binary = format.empty() ? !allHex(trimmed(asChars(contents))) : format != "hex";
      if (binary) return setField(f, contents, form, v);
      const std::array<std::span<const char>, 1> texts{asChars(contents)};
      const std::array<Field, 1> fields{f};
      return setHexFields(fields, texts, form, v);
    }
    case Field::digest:  // no file gives these
    case Field::tweak:
    case Field::aux:
    case Field::message:
    case Field::random:
    case Field::ours:
    case Field::theirs:
      break;
  }
  return {};
}

// Writes a secret key as a key file: PEM (an ECPrivateKey), or hexadecimal.
Problem putSecretKey(Output& to, const tarkel::SecretKey& secret, bool hex) {
  if (hex) {
    to.putHex(secret.bytes());
    to.endLine();
    return {};
  }
  struct Scratch {
    std::array<std::uint8_t, tarkel::ECSeckeyPEMSize> pem{};
    ~Scratch() { wipe(pem.data(), pem.size()); }
  } scratch;
  std::size_t written = 0;
  if (const std::error_code ec = tarkel::ECSeckeyExportPEM(scratch.pem, written, secret))
    return fromError(ec);
  to.putText(asChars(std::span(scratch.pem).first(written)));
  return {};
}

// Writes a secret key into a new file at path, of mode 0600, as putSecretKey writes it; a file that is
// not written whole is removed. The problem does not name the file.
Problem writeSecretKeyFile(const char* path, const tarkel::SecretKey& secret, bool hex) {
  // O_EXCL: never overwrite, and never follow a link planted where the file is to be.
  const FileDescriptor fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    const int error = errno;
    return refused(systemMessage(error) + (error == EEXIST ? "; not overwritten" : ""));
  }
  Output file(fd.get());
  const Problem p = putSecretKey(file, secret, hex);
  const bool written = file.flush();
  if (p || !written || ::fsync(fd.get()) != 0) {
    const std::string message = p ? p.message : !written ? file.error().message() : systemMessage(errno);
    ::unlink(path);
    return refused(message);
  }
  return {};
}

constexpr const char* secretKeyToTerminal =
    "tarkel: warning: writing a secret key to the terminal; --out FILE keeps it in a file\n";

// Writes a public key as a PEM public-key file (a SubjectPublicKeyInfo) with its point in form.
Problem putPublicKeyPem(const tarkel::PublicKey& key, tarkel::ECFlag form) {
  std::array<std::uint8_t, tarkel::ECPubkeyPEMUncompressedSize> pem{};
  std::size_t written = 0;
  if (const std::error_code ec = tarkel::ECPubkeyExportPEM(pem, written, key, form)) return fromError(ec);
  standardOutput.putText(asChars(std::span(pem).first(written)));
  return {};
}

// ---- Commands ------------------------------------------------------------------------------------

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

// The fields of one input, in the order of the arguments; a message in a file is not among them.
std::vector<Field> fieldsOf(const Job& job) {
  switch (job.command()) {
    case Command::keygen:
      return {};
    case Command::pubkey:
      return {Field::secret};
    case Command::parse:
      return {Field::pubkey};
    case Command::sign:
      return job.message() ? std::vector{Field::secret} : std::vector{Field::secret, Field::digest};
    case Command::verify:
      return job.message() ? std::vector{Field::pubkey, Field::signature}
                           : std::vector{Field::pubkey, Field::digest, Field::signature};
    case Command::ecdh:
      return {Field::secret, Field::peer};
    case Command::tweakAdd:
    case Command::tweakMul:
      return {job.has(optPublic) ? Field::pubkey : Field::secret, Field::tweak};
    case Command::recover:
      return job.message() ? std::vector{Field::signature} : std::vector{Field::digest, Field::signature};
    case Command::schnorrSign:
      return {Field::secret};
    case Command::schnorrVerify:
      return {Field::xOnly, Field::signature};
    case Command::schnorrVerifyBatch:
      return {Field::xOnly, Field::signature, Field::message};
    case Command::ellswiftEncode:
      return {Field::anyKey};
    case Command::ellswiftDecode:
      return {Field::theirs};
    case Command::ellswiftEcdh:
      return {Field::secret, Field::ours, Field::theirs};
  }
  return {};
}

// The file option that gives field f, if it was given.
const char* fileFor(const Job& job, Field f) {
  switch (f) {
    case Field::secret:
    case Field::pubkey:
    case Field::xOnly:
    case Field::anyKey:
      return job.key;
    case Field::peer:
      return job.peer;
    case Field::signature:
      return job.signature;
    case Field::digest:
    case Field::tweak:
    case Field::aux:
    case Field::message:
    case Field::random:
    case Field::ours:
    case Field::theirs:
      return nullptr;
  }
  return nullptr;
}

const tarkel::Context& signingContext() {
  static const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  return *ctx;
}

// A verdict as a problem: a signature that does not hold is invalid, any other reason a refusal.
Problem fromVerdict(const tarkel::Verdict& verdict) {
  using tarkel::Errc;
  if (verdict) return {};
  constexpr std::array notHolding{Errc::invalidSignature,   Errc::schnorrRNotBelowP,  Errc::schnorrSNotBelowN,
                                  Errc::schnorrRInfinity,   Errc::schnorrRMismatch,   Errc::schnorrROddY,
                                  Errc::schnorrRNotOnCurve, Errc::schnorrBatchInvalid};
  const std::error_code reason = verdict.error();
  if (std::ranges::find(notHolding, reason) != notHolding.end()) return {exitInvalid, reason.message()};
  return fromError(reason);
}

void putLine(std::string_view text) {
  standardOutput.put(text);
  standardOutput.endLine();
}

// Prints a public key as the command asks: compressed, uncompressed with --uncompressed, both for
// parse, or a PEM public-key file with --pem.
Problem putPublicKey(const Job& job, const tarkel::PublicKey& key) {
  if (job.has(optPem)) {
    return putPublicKeyPem(key, job.has(optUncompressed) ? tarkel::ECUncompressed : tarkel::ECCompressed);
  }
  std::array<std::uint8_t, tarkel::ECPubkeyUncompressedSize> encoded{};
  const bool both = job.command() == Command::parse;
  if (both || !job.has(optUncompressed)) {
    standardOutput.putHex(
        std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, tarkel::ECCompressed)));
  }
  if (both) standardOutput.put(" ");
  if (both || job.has(optUncompressed)) {
    standardOutput.putHex(
        std::span(encoded).first(tarkel::ECPubkeySerialize(encoded, key, tarkel::ECUncompressed)));
  }
  standardOutput.endLine();
  return {};
}

// Tweaks a public key, or a secret key that it writes out as keygen does.
Problem tweakKey(const Job& job, Values& v) {
  const bool add = job.command() == Command::tweakAdd;
  if (job.has(optPublic)) {
    const std::error_code ec = add ? tarkel::ECPubkeyTweakAdd(v.pubkey, v.pubkey, v.tweak)
                                   : tarkel::ECPubkeyTweakMul(v.pubkey, v.pubkey, v.tweak);
    return ec ? fromError(ec) : putPublicKey(job, v.pubkey);
  }
  const auto tweaked =
      add ? tarkel::ECSeckeyTweakAdd(*v.secret, v.tweak) : tarkel::ECSeckeyTweakMul(*v.secret, v.tweak);
  if (!tweaked) return fromError(tweaked.error());
  if (job.outFile == nullptr) return putSecretKey(standardOutput, *tweaked, job.has(optHex));
  if (Problem p = writeSecretKeyFile(job.outFile, *tweaked, job.has(optHex))) {
    return refused(std::string(job.outFile) + ": " + p.message);
  }
  return {};
}

// The shared secret of v.secret and v.pubkey in the form --form names.
Problem ecdh(const Job& job, const Values& v) {
  const auto put = [](std::error_code ec, std::span<const std::uint8_t> bytes) {
    if (ec) return fromError(ec);
    standardOutput.putHex(bytes);
    standardOutput.endLine();
    return Problem{};
  };
  if (job.form == "point") {
    tarkel::SharedPoint point;
    const std::error_code ec = tarkel::ECDHPoint(point, v.pubkey, *v.secret);
    return put(ec, point.bytes());
  }
  if (job.form == "sha256") {
    tarkel::SharedHash hashed;
    const std::error_code ec = tarkel::ECDHHashed(hashed, v.pubkey, *v.secret);
    return put(ec, hashed.digest());
  }
  tarkel::SharedSecret shared;
  const std::error_code ec = tarkel::ECDH(shared, v.pubkey, *v.secret);
  return put(ec, shared.bytes());
}

// The ElligatorSwift encoding of v.pubkey (a secret-key file gives its public key), picked by v.random
// or, without it, by fresh randomness.
Problem ellswiftEncode(const Values& v) {
  tarkel::EllSwiftPublicKey encoding;
  std::error_code ec;
  if (v.random) {
    ec = tarkel::EllSwiftEncode(encoding, v.pubkey,
                                std::span<const std::uint8_t, tarkel::EllSwiftRandomnessSize>(*v.random));
  } else {
    ec = tarkel::EllSwiftEncode(encoding, v.pubkey);
    // The key was checked when it was read: what fails here is the random source.
    if (ec) return refused("no random source: " + ec.message());
  }
  if (ec) return fromError(ec);
  standardOutput.putHex(encoding.data);
  standardOutput.endLine();
  return {};
}

// BIP 324's shared secret of v.secret, v.ours and v.theirs, once v.ours is known to encode the key's
// public key: swapped encodings would give a secret that the other side never computes.
Problem ellswiftEcdh(const Job& job, const Values& v) {
  tarkel::PublicKey key;
  if (const std::error_code ec = tarkel::ECPubkeyCreate(key, *v.secret)) return fromError(ec);
  tarkel::XOnlyPublicKey own, sent;
  bool oddY = false;
  if (const std::error_code ec = tarkel::XOnlyPubkeyFromPubkey(own, oddY, key)) return fromError(ec);
  tarkel::EllSwiftDecode(sent, v.ours);
  if (own.data != sent.data) return refused("OURS does not encode the public key of the secret key");
  const auto role = job.has(optInitiator) ? tarkel::EllSwiftRole::initiator : tarkel::EllSwiftRole::responder;
  tarkel::SharedSecret shared;
  if (const std::error_code ec = tarkel::EllSwiftECDH(shared, v.theirs, v.ours, *v.secret, role))
    return fromError(ec);
  standardOutput.putHex(shared.bytes());
  standardOutput.endLine();
  return {};
}

// Where signatures go: standard output, or the file of --out.
Output* signatureOutput = &standardOutput;

// Writes a signature as --format says: hexadecimal and a newline, or its bytes alone.
void putSignature(const Job& job, std::span<const std::uint8_t> encoded) {
  if (job.binarySignature()) {
    signatureOutput->putBytes(encoded);
    return;
  }
  signatureOutput->putHex(encoded);
  signatureOutput->endLine();
}

// The file of --out for a signature, created or truncated, through which signatureOutput writes while
// it is open. A file that is not written whole is removed.
class SignatureFile {
 public:
  explicit SignatureFile(const char* path)
      : path_(path), fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), out_(fd_.get()) {
    if (fd_.get() < 0) {
      problem = refused(systemMessage(errno));
      return;
    }
    signatureOutput = &out_;
  }
  SignatureFile(const SignatureFile&) = delete;
  SignatureFile& operator=(const SignatureFile&) = delete;
  ~SignatureFile() {
    signatureOutput = &standardOutput;
    if (fd_.get() >= 0 && !done_) ::unlink(path_);
  }

  // Writes the signature out; the problem names the file.
  Problem finish() {
    done_ = out_.flush() && ::fsync(fd_.get()) == 0;
    if (done_) return {};
    return refused(std::string(path_) + ": " +
                   (out_.error() ? out_.error().message() : systemMessage(errno)));
  }

  Problem problem;

 private:
  const char* path_;
  FileDescriptor fd_;
  Output out_;
  bool done_ = false;
};

// Signs v.message by BIP 340, with v.aux or, without one, 32 fresh bytes from the random source.
Problem schnorrSign(const Job& job, Values& v) {
  const auto pair = tarkel::KeyPair::fromSecretKey(*v.secret);
  if (!pair) return fromError(pair.error());
  if (!v.aux) {
    if (const std::error_code ec = tarkel::fillRandom(v.aux.emplace())) {
      return refused("no random source: " + ec.message());
    }
  }
  tarkel::SchnorrSignature sig;
  const std::span<const std::uint8_t, tarkel::SchnorrAuxSize> aux(*v.aux);
  if (const std::error_code ec = tarkel::SchnorrSign(signingContext(), sig, v.message, *pair, aux)) {
    return fromError(ec);
  }
  putSignature(job, sig.data);
  return {};
}

// Signs v.digest with v.secret: r and s, in DER with --der, or with the recovery id with --recoverable.
Problem sign(const Job& job, const Values& v) {
  std::array<std::uint8_t,
             std::max(tarkel::ECDSASignatureDERMaxSize, tarkel::ECDSARecoverableSignatureCompactSize)>
      encoded{};
  std::size_t size = 0;
  if (job.has(optRecoverable)) {
    tarkel::ECDSARecoverableSignature sig;
    if (const std::error_code ec = tarkel::ECDSASignRecoverable(signingContext(), sig, v.digest, *v.secret)) {
      return fromError(ec);
    }
    size = tarkel::ECDSARecoverableSignatureSerializeCompact(encoded, sig);
  } else {
    tarkel::ECDSASignature sig;
    if (const std::error_code ec = tarkel::ECDSASign(signingContext(), sig, v.digest, *v.secret)) {
      return fromError(ec);
    }
    size = job.signatureForm() == SignatureForm::der ? tarkel::ECDSASignatureSerializeDER(encoded, sig)
                                                     : tarkel::ECDSASignatureSerializeCompact(encoded, sig);
  }
  putSignature(job, std::span(encoded).first(size));
  return {};
}

// Does what the command does with one complete input and prints its answer.
Problem act(const Job& job, Values& v) {
  switch (job.command()) {
    case Command::pubkey:
      if (const std::error_code ec = tarkel::ECPubkeyCreate(v.pubkey, *v.secret)) return fromError(ec);
      return putPublicKey(job, v.pubkey);
    case Command::parse:
      return putPublicKey(job, v.pubkey);
    case Command::sign:
      return sign(job, v);
    case Command::verify: {
      const Problem p =
          fromVerdict(tarkel::ECDSAVerify(*tarkel::ContextStatic, v.signature, v.digest, v.pubkey));
      if (!p) putLine("valid");
      return p;
    }
    case Command::ecdh:
      return ecdh(job, v);
    case Command::tweakAdd:
    case Command::tweakMul:
      return tweakKey(job, v);
    case Command::recover:
      if (const std::error_code ec =
              tarkel::ECDSARecover(*tarkel::ContextStatic, v.pubkey, v.recoverable, v.digest)) {
        return fromError(ec);
      }
      return putPublicKey(job, v.pubkey);
    case Command::schnorrSign:
      return schnorrSign(job, v);
    case Command::schnorrVerify: {
      const Problem p =
          fromVerdict(tarkel::SchnorrVerify(*tarkel::ContextStatic, v.schnorr, v.message, v.xOnly));
      if (!p) putLine("valid");
      return p;
    }
    case Command::ellswiftEncode:
      return ellswiftEncode(v);
    case Command::ellswiftDecode: {
      tarkel::XOnlyPublicKey key;
      tarkel::EllSwiftDecode(key, v.theirs);
      std::array<std::uint8_t, tarkel::XOnlyPubkeySize> x{};
      tarkel::XOnlyPubkeySerialize(x, key);
      standardOutput.putHex(x);
      standardOutput.endLine();
      return {};
    }
    case Command::ellswiftEcdh:
      return ellswiftEcdh(job, v);
    case Command::keygen:
    case Command::schnorrVerifyBatch:
      break;
  }
  return {};
}

// The longest message of a Schnorr signature: BIP 340 hashes the message twice in signing (once for the
// nonce, once for the challenge), and once in verifying after R is known, so the whole of it is held.
constexpr std::size_t maxSchnorrMessage = std::size_t{64} << 20;
constexpr const char* schnorrMessageTooLong =
    "message longer than 64 MiB, the most a Schnorr signature here takes (BIP 340 needs the whole message "
    "in memory)";

// Reads the whole of fd into message, at most maxSchnorrMessage bytes, in one allocation where the
// size is known (a regular file) and in one that grows otherwise.
Problem readWholeMessage(int fd, std::vector<std::uint8_t>& message) {
  message.clear();
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxSchnorrMessage) return refused(schnorrMessageTooLong);
    // One byte more, so that the read that sees the end needs no growth.
    message.reserve(static_cast<std::size_t>(size) + 1);
  }
  std::size_t used = 0;
  for (;;) {
    if (used == message.size()) {
      const std::size_t grown = std::max({message.size() * 2, message.capacity(), std::size_t{65536}});
      message.resize(std::min(grown, maxSchnorrMessage + 1));
    }
    const auto got = readSome(fd, std::span(message).subspan(used));
    if (!got) return refused(systemMessage(errno));
    used += *got;
    if (used > maxSchnorrMessage) return refused(schnorrMessageTooLong);
    if (used < message.size()) break;
  }
  message.resize(used);
  return {};
}

// Reads the message in the file at path ("-" or nullptr: standard input): its bytes into v.message for
// a Schnorr signature, otherwise their SHA-256 hash into v.digest.
Problem readMessage(const Job& job, const char* path, Values& v) {
  const FileDescriptor fd(openInput(path));
  if (fd.get() < 0) {
    const int error = errno;
    std::string message = openMessage(error);
    // The old form `sign SECRET DIGEST` lands here with the digest taken for a file name.
    if (error == ENOENT && (job.info->options & optDigest) != 0 && std::strlen(path) == 64 &&
        allHex(std::span(path, 64))) {
      message += " (for a digest in hexadecimal, use --digest)";
    }
    return refused(message);
  }
  if (job.rawMessage()) return readWholeMessage(fd.get(), v.message);
  // SHA-256 takes the message as it comes, in a buffer of fixed size whatever its length.
  tarkel::Sha256 hash;
  std::array<std::uint8_t, 65536> chunk;
  for (;;) {
    const auto got = readSome(fd.get(), chunk);
    if (!got) return refused(systemMessage(errno));
    hash.update(std::span(chunk).first(*got));
    if (*got < chunk.size()) break;
  }
  hash.finalize(v.digest);
  return {};
}

// Wipes a command-line argument once it has been read, so that it no longer shows in the process list.
void wipeArgument(char* argument) { wipe(argument, std::strlen(argument)); }

// Reports a problem and folds its status into the run's: refused beats invalid beats ok.
void note(int& status, const Origin& origin, const Problem& p) {
  if (!p) return;
  report(origin, p.message);
  if (p.status > status) status = p.status;
}

std::string joinedNames(std::span<const Field> fields, Command c) {
  std::string names;
  for (const Field f : fields) {
    if (!names.empty()) names += ' ';
    names += fieldName(f, c);
  }
  return names;
}

std::string argumentCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " argument given" : " arguments given");
}

int keygen(const Job& job) {
  if (!job.arguments.empty())
    return usageError(job.info->name, argumentCount(job.arguments.size()) + ", expected none");
  const auto secret = tarkel::SecretKey::generate();
  if (!secret) {
    report({}, "no random source: " + secret.error().message());
    return exitRefused;
  }

  if (job.outFile == nullptr) {
    if (::isatty(STDOUT_FILENO) == 1) std::fputs(secretKeyToTerminal, stderr);
    if (Problem p = putSecretKey(standardOutput, *secret, job.has(optHex))) {
      report({}, p.message);
      return p.status;
    }
    return exitOk;
  }
  if (Problem p = writeSecretKeyFile(job.outFile, *secret, job.has(optHex))) {
    report({0, job.outFile}, p.message);
    return p.status;
  }
  return exitOk;
}

// Checks the number of arguments against the fields that no file gives; returns a usage error's status,
// or nullopt when it is right.
std::optional<int> checkArgumentCount(const Job& job, std::span<const Field> remaining) {
  const std::size_t given = job.arguments.size();
  const std::string names = joinedNames(remaining, job.command());
  if (job.message()) {
    if (given == remaining.size() || given == remaining.size() + 1) return std::nullopt;
    return usageError(job.info->name,
                      argumentCount(given) + ", expected " + (names.empty() ? "" : names + " ") + "[FILE]");
  }
  if (given == 0 || given == remaining.size()) {
    // --out names one file, for one key.
    if (given == 0 && job.outFile != nullptr) {
      return usageError(job.info->name, "--out writes one key: give " + names + " on the command line");
    }
    return std::nullopt;
  }
  const std::string what = remaining.empty() ? "none" : names + ", or none to read them from standard input";
  return usageError(job.info->name, argumentCount(given) + ", expected " + what);
}

// The usage errors of inputs mixed up: standard input asked for twice, a file where hexadecimal is
// expected, a binary signature for each line of standard input. nullopt when there is none.
std::optional<int> checkInputs(const Job& job, std::span<const Field> remaining) {
  const std::string_view name = job.info->name;
  const std::size_t given = job.arguments.size();
  const bool lines = !job.message() && !remaining.empty() && given == 0;
  const bool messageFromInput =
      job.message() && (given == remaining.size() || isStandardInput(job.arguments.back()));
  int readers = (lines ? 1 : 0) + (messageFromInput ? 1 : 0);
  for (const char* path : {job.key, job.peer, job.signature}) {
    if (path != nullptr && isStandardInput(path)) ++readers;
  }
  if (readers > 1) {
    return usageError(name, std::string("standard input gives one input only, and here it would give ") +
                                (lines ? "the lines" : "the message") + " and a file of '-'");
  }
  if (lines && job.binarySignature() && job.signs()) {
    return usageError(name, "--format der and raw write one signature: give the inputs as arguments");
  }
  // A file given where hexadecimal is expected (a signature left out, say).
  for (std::size_t i = 0; i < remaining.size() && i < given; ++i) {
    const std::string_view text(job.arguments[i]);
    struct stat info {};
    if (allHex(text) || (text != "-" && ::stat(job.arguments[i], &info) != 0)) continue;
    const char* field = fieldName(remaining[i], job.command());
    return usageError(name, "'" + std::string(text) + "' is a file, where " + field +
                                " is expected in hexadecimal" +
                                (job.message() ? " (the message's FILE comes last)" : ""));
  }
  return std::nullopt;
}

// Splits text into its fields, separated by blanks: the first texts.size() of them into texts. Returns
// how many there are.
std::size_t splitFields(std::span<const char> text, std::span<std::span<const char>> texts) {
  std::size_t count = 0;
  std::span<const char> rest = trimmed(text);
  while (!rest.empty()) {
    std::size_t size = 0;
    while (size < rest.size() && !isBlank(rest[size])) ++size;
    if (count < texts.size()) texts[count] = rest.first(size);
    ++count;
    rest = trimmed(rest.subspan(size));
  }
  return count;
}

int runInputs(const Job& job) {
  // The fields that files give, and those left to the arguments or to standard input.
  const std::vector<Field> fields = fieldsOf(job);
  std::vector<Field> remaining;
  for (const Field f : fields) {
    if (fileFor(job, f) == nullptr) remaining.push_back(f);
  }
  if (const auto usage = checkArgumentCount(job, remaining)) return *usage;
  if (const auto usage = checkInputs(job, remaining)) return *usage;

  // A signature goes to the file of --out, written whole or removed.
  std::optional<SignatureFile> signatureFile;
  if (job.outFile != nullptr && job.signs()) {
    signatureFile.emplace(job.outFile);
    if (Problem p = signatureFile->problem) {
      report({0, job.outFile}, p.message);
      return p.status;
    }
  }

  Values v;
  int status = exitOk;
  for (const Field f : fields) {
    const char* path = fileFor(job, f);
    if (path == nullptr) continue;
    if (Problem p = setFieldFromFile(f, path, job.signatureForm(), job.format, v)) {
      note(status, {0, path}, p);
      return status;
    }
  }
  // The randomness of options, read from hexadecimal and wiped from the arguments.
  for (const auto& [text, field] : {std::pair{job.aux, Field::aux}, std::pair{job.random, Field::random}}) {
    if (text == nullptr) continue;
    const std::array<std::span<const char>, 1> texts{std::span<const char>(text, std::strlen(text))};
    const std::array<Field, 1> given{field};
    const Problem p = setHexFields(given, texts, job.signatureForm(), v);
    wipeArgument(text);
    note(status, {}, p);
    if (p) return status;
  }
  if (::isatty(STDOUT_FILENO) == 1) {
    if (job.command() == Command::ecdh || job.command() == Command::ellswiftEcdh)
      std::fputs("tarkel: warning: writing a shared secret to the terminal\n", stderr);
    if (job.writesSecretKey() && job.outFile == nullptr) std::fputs(secretKeyToTerminal, stderr);
  }

  const std::size_t given = job.arguments.size();
  if (job.message()) {
    std::vector<std::span<const char>> texts;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      texts.emplace_back(job.arguments[i], std::strlen(job.arguments[i]));
    }
    Problem p = setHexFields(remaining, texts, job.signatureForm(), v);
    for (std::size_t i = 0; i < remaining.size(); ++i) wipeArgument(job.arguments[i]);
    const char* file = given > remaining.size() ? job.arguments.back() : nullptr;
    if (!p) {
      p = readMessage(job, file, v);
      if (p) {
        note(status, {0, file == nullptr ? "standard input" : file}, p);
        return status;
      }
    }
    if (!p) p = act(job, v);
    if (!p && signatureFile) p = signatureFile->finish();
    note(status, {}, p);
    return status;
  }

  if (remaining.empty() || given != 0) {
    std::vector<std::span<const char>> texts;
    for (char* a : job.arguments) texts.emplace_back(a, std::strlen(a));
    Problem p = setHexFields(remaining, texts, job.signatureForm(), v);
    for (char* a : job.arguments) wipeArgument(a);
    if (!p) p = act(job, v);
    if (!p && signatureFile) p = signatureFile->finish();
    note(status, {}, p);
    return status;
  }

  // One input per line of standard input, its fields separated by blanks.
  const auto reads = [&](Field f) { return std::ranges::find(remaining, f) != remaining.end(); };
  if (standardInputClosed) {
    report({}, "standard input is closed");
    return exitRefused;
  }
  const bool secretFromInput = reads(Field::secret) || (job.writesSecretKey() && reads(Field::tweak));
  const std::string expected = joinedNames(remaining, job.command());
  std::optional<EchoOff> quiet;
  if (secretFromInput) quiet.emplace();
  LineReader reader;
  std::size_t number = 0;
  while (const auto line = reader.next()) {
    ++number;
    if (line->tooLong) {
      note(status, {number}, refused("input too long"));
      continue;
    }
    std::array<std::span<const char>, 3> texts;
    const std::size_t count = splitFields(line->text, texts);
    Problem p;
    if (count == 0) {
      p = refused("blank line, expected " + expected);
    } else if (count != remaining.size()) {
      p = refused("expected " + expected);
    } else {
      p = setHexFields(remaining, std::span(texts).first(count), job.signatureForm(), v);
      if (!p) p = act(job, v);
    }
    if (secretFromInput) v.wipeSecret();
    note(status, {number}, p);
  }
  if (reader.error()) {
    report({}, "cannot read standard input: " + reader.error().message());
    status = exitRefused;
  }
  return status;
}

// Verifies the Schnorr signatures of a file of lines, PUBKEY SIGNATURE [MESSAGE] each, at once, after
// every line has been read and checked.
int schnorrVerifyBatch(const Job& job) {
  if (job.arguments.size() > 1) {
    return usageError(job.info->name, argumentCount(job.arguments.size()) + ", expected [FILE]");
  }
  const char* path = job.arguments.empty() ? nullptr : job.arguments.front();
  const char* name = isStandardInput(path) ? "standard input" : path;
  const FileDescriptor fd(openInput(path));
  if (fd.get() < 0) {
    report({0, name}, openMessage(errno));
    return exitRefused;
  }

  const std::vector<Field> fields = fieldsOf(job);
  // The messages lie end to end in one buffer, cut into spans once it no longer grows.
  std::vector<tarkel::SchnorrBatchItem> items;
  std::vector<std::size_t> lineOf, messageEnd;
  std::vector<std::uint8_t> messages;
  Values v;
  int status = exitOk;
  LineReader reader(fd.get());
  std::size_t number = 0;
  while (const auto line = reader.next()) {
    ++number;
    if (line->tooLong) {
      note(status, {number}, refused("input too long"));
      continue;
    }
    const std::span<const char> text = trimmed(line->text);
    if (text.empty() || text.front() == '#') continue;
    std::array<std::span<const char>, 3> texts;
    const std::size_t count = splitFields(text, texts);
    if (count < 2 || count > texts.size()) {
      note(status, {number}, refused("expected PUBKEY SIGNATURE [MESSAGE]"));
      continue;
    }
    v.message.clear();
    if (Problem p = setHexFields(std::span(fields).first(count), std::span(texts).first(count),
                                 job.signatureForm(), v)) {
      note(status, {number}, p);
      continue;
    }
    items.push_back({v.schnorr, {}, v.xOnly});
    messages.insert(messages.end(), v.message.begin(), v.message.end());
    messageEnd.push_back(messages.size());
    lineOf.push_back(number);
  }
  if (reader.error()) {
    report({0, name}, reader.error().message());
    return exitRefused;
  }
  if (status != exitOk) return status;

  std::size_t begin = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].message = std::span<const std::uint8_t>(messages).subspan(begin, messageEnd[i] - begin);
    begin = messageEnd[i];
  }
  std::size_t firstInvalid = 0;
  const Problem p = fromVerdict(tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, items, firstInvalid));
  if (!p) putLine("valid");
  note(status, firstInvalid < items.size() ? Origin{lineOf[firstInvalid]} : Origin{}, p);
  return status;
}

// The usage error of hexadecimal given to an option that names a file (--signature 3046...), or nullopt:
// a value of hexadecimal digits only that names no file.
std::optional<std::string> hexForFile(std::string_view option, const char* value) {
  const std::string_view text(value);
  struct stat info {};
  if (text == "-" || !allHex(text) || ::stat(value, &info) == 0) return std::nullopt;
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
    std::fputs(mainHelp, stdout);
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

  int status = exitOk;
  switch (job.command()) {
    case Command::keygen:
      status = keygen(job);
      break;
    case Command::schnorrVerifyBatch:
      status = schnorrVerifyBatch(job);
      break;
    default:
      status = runInputs(job);
      break;
  }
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

int main(int argc, char** argv) {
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
