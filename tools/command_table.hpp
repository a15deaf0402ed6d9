// SPDX-License-Identifier: MIT
// The commands of the tool and their options, one row each: the one source of its help, its manual
// page, docs/tool.md and the README's synopsis.
#pragma once

#include <array>
#include <string_view>

namespace tarkel::cli {

// Exit statuses; the worst outcome of a run decides (refused over invalid over ok).
constexpr int exitOk = 0;
// Of the sixteen help texts only those of verify, schnorr-verify and schnorr-verify-batch list
// this status. It gives way to a refusal: a run of verify over lines where one signature fails and
// another line is malformed ends with 3, not 1, so a script may read 1 as "all input was well
// formed".
constexpr int exitInvalid = 1;  // a signature that does not verify, or a batch that holds one
// It has no place in the ranking above, which orders the outcomes of inputs. Every command's help
// lists it as 2, typed as a digit.
constexpr int exitUsage = 2;
// Some help texts also give this status when there is no random source (schnorr-sign,
// ellswift-encode) and when keygen's FILE already exists. The digits in the help strings are plain
// text and not made from these constants, so a new number here means editing mainHelpTail and
// every row's help as well.
constexpr int exitRefused = 3;  // malformed or refused input, or a file that cannot be read or written

// The main help around its list of commands, which the table gives.
inline constexpr const char* mainHelpHead =
    "Usage: tarkel COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Keys, signatures and shared secrets on the 256-bit Koblitz curve\n"
    "y^2 = x^3 + 7.\n"
    "\n";
// The text opens with a newline so that a blank line parts it from the list of commands, as the
// blank line that ends mainHelpHead does above the list; this holds as long as the last listed
// line ends in a newline of its own. The literals join into one string, so a comma between them
// would not compile. Its examples use real options such as --out, --pem and --format der, and have
// to change with the tables below.
inline constexpr const char* mainHelpTail =
    "\n"
    "'tarkel COMMAND --help' describes a command, 'tarkel --version' prints the\n"
    "version and 'man tarkel' is the manual.\n"
    "\n"
    "Key files hold a secret key (PEM or DER: SEC 1 ECPrivateKey or PKCS#8) or a\n"
    "public key (PEM or DER: SubjectPublicKeyInfo), or either in hexadecimal; a PEM\n"
    "file may have text before it and, as openssl ecparam -genkey writes it, the\n"
    "curve's EC PARAMETERS first. Signatures are hexadecimal, or with --format der\n"
    "binary DER (as openssl dgst -sign writes it) and with --format raw their bytes.\n"
    "Every other input is hexadecimal. A FILE of '-' is standard input.\n"
    "\n"
    "Examples:\n"
    "  tarkel keygen --out alice.pem\n"
    "  tarkel pubkey --key alice.pem --pem > alice.pub\n"
    "  tarkel sign --key alice.pem note.txt > note.sig\n"
    "  tarkel verify --key alice.pub --signature note.sig note.txt\n"
    "  tarkel sign --format der --out note.der --key alice.pem note.txt\n"
    "  openssl dgst -sha256 -verify alice.pub -signature note.der note.txt\n"
    "  tarkel ecdh --key bob.pem --peer alice.pub\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a signature that does not verify\n"
    "  2  a usage error\n"
    "  3  an input that is malformed or refused, or a file that cannot be read or\n"
    "     written\n";

// The enumerators stand in the order of commandTable's rows, from keygen as 0 to musigKeyAgg as
// 15, and each row repeats its own value. Keep both orders in step when adding a command, so that
// position and value still agree. The value also tells apart rows that share their functions:
// tweakAdd and tweakMul have the same run and the same act.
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
  musigKeyAgg,
};

// Options as bits, so that each command lists those it takes.
enum Option : unsigned {
  // Each value is a distinct power of two, so a command's set is the bitwise or of its options:
  // keygen takes optHex | optOut, which is 1 + 2 = 3. The enum is unscoped with unsigned as its
  // underlying type, so the or gives an unsigned that fits CommandInfo::options without a cast. A
  // mask says only which options a command takes, not which of them exclude or need each other;
  // that is told in the help alone.
  optHex = 1,
  // One bit covers two rules for an existing file. For a secret key (keygen and the tweaks) the
  // help promises that FILE is never overwritten, while for a signature (sign, schnorr-sign) FILE
  // is created or replaced.
  optOut = 2,
  // It goes with the four commands that print a public key in a chosen encoding: pubkey,
  // tweak-add, tweak-mul and recover. In the two tweaks it has a meaning only beside --public,
  // since a secret key has no such form.
  optUncompressed = 4,
  // Taken by the same four commands as --uncompressed, and the two combine: the PEM file then
  // holds the uncompressed point. Secret keys work the other way round, with PEM as the default
  // and --hex to leave it.
  optPem = 8,
  // In every row that takes it, this option stands for the first field of the input. The order of
  // fields matters for that reason: the key comes first, and what is left on the line or the
  // command line follows in order, as DIGEST alone does for sign --digest --key FILE.
  optKey = 16,
  // For sign it chooses the encoding that is printed, for verify the one that is read. Either way
  // the text stays hexadecimal; binary DER is what --format der means.
  optDer = 32,
  // The three rows that take this bit (sign, verify, recover) are the same three that fill
  // digestFields. A row with one and not the other would offer an option without fields, or fields
  // that no option reaches.
  optDigest = 64,
  // Stands for Field::signature in verify, recover and schnorr-verify. The batch command has that
  // field too but not this option, as each of its lines carries a signature of its own.
  optSignature = 128,
  // Only ecdh takes it. It fills Field::peer as --key fills the secret, so with both given no
  // field of the input is left to read.
  optPeer = 256,
  // Only the two tweak commands take it. It changes the first field from a secret key to a public
  // key and with it the output, so --hex and --out belong to the form without it, and
  // --uncompressed and --pem to the form with it.
  optPublic = 512,
  // Only sign takes it, and its synopsis offers it as an alternative to --der. The output grows
  // from 64 to 65 bytes: 32 for r, 32 for s and one for the recovery id, which is the length that
  // recover expects.
  optRecoverable = 1024,
  // Only schnorr-sign takes it. The value is on the command line itself and not in a file; the
  // same AUX, key and message give the same signature again.
  optAux = 2048,
  // Only ecdh takes it. Its name is the beginning of --format, so an option has to be matched by
  // its whole name; a match by prefix would confuse the two.
  optForm = 4096,
  // Only ellswift-encode takes it. One RANDOM given with a stream of lines serves for each of
  // them, whereas without it the help promises fresh bytes for each encoding.
  optRandom = 8192,
  // The synopsis of ellswift-ecdh asks for exactly one of this and --responder, a rule the mask
  // cannot hold since it allows both bits. The role fixes the order of the two encodings in the
  // hash, so the two parties reach the same secret only when they name opposite roles.
  optInitiator = 16384,
  // The counterpart of --initiator: here THEIRS is the initiator's encoding and is hashed first.
  // With the wrong role the hash covers the encodings in the other order and the result differs
  // from the other party's.
  optResponder = 32768,
  // Five commands take it, but not with the same words: der is offered by sign and verify, while
  // the help of recover, schnorr-sign and schnorr-verify names only hex and raw. For signing it
  // sets the output, for the others the form of the --signature file.
  optFormat = 65536,
  // This is bit 17, so the mask needs an unsigned of more than 16 bits. The next option would take
  // 262144, and with it a row in optionTable and a larger size for that array.
  optSort = 131072,
};

// Ties an option's spelling to its bit. Parsing needs nothing about single commands from here: the
// bit found by name can be tested against the options mask of the command's row.
struct OptionInfo {
  // Held with its leading dashes, just as the user types it. The view points into a string
  // literal, which lives as long as the program, so rows can be copied freely.
  std::string_view name;
  // Exactly one bit, never a combination, so that a test against a command's mask gives a plain
  // yes or no for this option.
  Option bit;
  const char* value;  // what the option takes, for its usage error; nullptr for none
};

// Shared by the four options that name a file: --out, --key, --signature and --peer.
inline constexpr const char* aFile = "a FILE";
// Row i holds the bit 1 << i: --key is row 4 and its bit is 16. The size is written out, so a row
// too many does not compile, but a row too few does: the array would then end in an entry with an
// empty name, bit 0 and no value. Raise the size together with each new row.
inline constexpr std::array<OptionInfo, 18> optionTable{{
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
    {"--sort", optSort, nullptr},
}};

// A declaration is enough for this and the two types below, because the table stores only pointers
// to functions that use them. Code that reads this header for its help texts needs no definitions;
// code that calls run or act must have them.
struct Job;
// It is returned by value from act, which an incomplete type allows in a declaration and in a
// pointer type, though not in a call or a definition.
struct Problem;
// Passed to act by non-const reference, unlike the Job: one input's values may be changed while it
// is processed, whereas the job stays the same for the whole run.
struct Values;

// The kinds of value a command takes; a command takes each at most once. An x-only key (xOnly) is the
// public key of a Schnorr signature; a message is given in hexadecimal only in a batch of them.
// An encoding key (anyKey) is a public key, or from a key file a secret key whose public key is meant;
// ours and theirs are ElligatorSwift encodings.
enum class Field {
  // As the first enumerator it has the value 0, which is also what the unused places of
  // Fields::list hold. An entry equal to secret therefore means something only below
  // Fields::count.
  secret,
  // The key of parse and verify, 33 or 65 bytes. From a key file a secret key will do as well, and
  // then its public key is meant.
  pubkey,
  // Kept apart from pubkey because another option fills it: in ecdh --key gives the secret and
  // --peer gives this one.
  peer,
  // Appears only in digestFields, after the key where there is one and before the signature, the
  // order in which the synopses of sign, verify and recover show it.
  digest,
  // Its length depends on the command: 64 bytes or DER for verify, 65 with the recovery id for
  // recover, 64 for the Schnorr commands. A parser thus needs the command as well as the field.
  signature,
  // No option stands for it, so it remains on each line when --key gives the key. It must be below
  // n, and tweak-mul refuses 0 too, as the product would be no key.
  tweak,
  // No row lists it among its fields, since it comes with --aux and not as an argument; the same
  // goes for random below.
  aux,
  // Takes three lengths: 32 bytes are the x-only key itself, while 33 or 65 bytes are a full
  // public key that stands for its x. Hence it is a kind of its own beside pubkey.
  xOnly,
  // Listed only by schnorr-verify-batch, and last there on purpose of its format: an empty message
  // is left out, so a line of two items is complete. In any earlier place a missing item could not
  // be told from the ones after it.
  message,
  // Only ellswift-encode uses it. The result is an encoding of the public key in either case, so a
  // secret key is never what gets printed.
  anyKey,
  // Belongs to --random of ellswift-encode and stands in no row's list of fields.
  random,
  // Has to encode the public key of the secret given with it; ellswift-ecdh refuses it otherwise,
  // which catches two encodings given in the wrong order.
  ours,
  // Also the sole field of ellswift-decode. Every 64 bytes decode to some key, so only bad
  // hexadecimal or a wrong length can make it malformed there.
  theirs
};

// The fields of one input, in the order of its arguments.
struct Fields {
  // Three places suit the longest inputs, such as PUBKEY DIGEST SIGNATURE of verify --digest; a
  // command with four fields needs a larger array. Unnamed places are zero, which reads as
  // Field::secret: {{Field::pubkey}, 1} holds pubkey, secret, secret.
  std::array<Field, 3> list{};
  // How many entries of list count, written by hand beside them in each row. One too low drops the
  // last field without an error, and one too high asks for a secret that the command does not
  // take. Zero, the default, means no fields.
  std::size_t count = 0;
};

// A command: its name, the options it takes, the function that runs it; for a command of inputs
// (runInputs), the fields of each input, with a message read from a file and with --digest, and what
// it does with one input; the line that --help lists it with, and its own help, whose "Usage:" lines
// are its synopsis. The help, the manual page, docs/tool.md and the README's synopsis are all made
// from these rows.
struct CommandInfo {
  // The word typed on the command line, with hyphens where the enumerator has capitals: tweak-add
  // for Command::tweakAdd. The help strings spell it again and have to be changed with it.
  std::string_view name;
  // Lets code shared by several rows tell which command it serves without comparing names.
  Command command;
  // An or of Option bits; 0 in schnorr-verify-batch and ellswift-decode, which take no options
  // from optionTable. --help is not in that table, so no mask mentions it.
  unsigned options;
  // Thirteen rows share runInputs and differ in their fields and act; keygen, schnorr-verify-batch
  // and musig-keyagg each bring a function of their own.
  int (*run)(const Job&);
  // The order is that of the arguments and of the items on a line. The message of sign, verify and
  // the like is no field: it is the optional FILE after them.
  Fields fields;        // --public makes a secret a public key (the tweaks)
  // Has the same type as fields and stands next to it, so the two can be swapped in a row without
  // any error from the compiler. Left empty by every command that does not take --digest.
  Fields digestFields;  // with --digest
  // nullptr exactly in the three rows that do not use runInputs. A row with runInputs must name a
  // function here, as that is the step done for each input.
  Problem (*act)(const Job&, Values&);
  // A single line without a newline or a final full stop, since it is set into the list between
  // mainHelpHead and mainHelpTail.
  const char* summary;
  // Ends with a newline and repeats by hand the options of the mask, the order of the fields and
  // the exit statuses. Nothing checks these against the other members, so change them together.
  const char* help;
};

// The functions are declared ahead of the table because its initializer takes their addresses.
// Names such as keygen can serve for both a function and an enumerator, as Command is a scoped
// enum and its values need the prefix Command::.
int keygen(const Job& job);
// Works from the row: it needs fields or digestFields to know what an input is made of, and act to
// answer it. A refused line does not end the run; the lines after it are still answered and the
// worst outcome gives the status.
int runInputs(const Job& job);
// Has its own function because the signatures are checked together and not one input at a time. A
// single malformed line keeps the whole batch from being verified, where runInputs would go on
// with the other lines.
int schnorrVerifyBatch(const Job& job);
// Takes any number of keys for one aggregate, which the three places of Fields cannot describe, so
// its row leaves both lists empty.
int musigKeyAgg(const Job& job);

// What the commands of inputs do with one input.
Problem derivePublic(const Job& job, Values& v);
// The act of parse. It prints both encodings on one line, so the command has no --uncompressed to
// choose between them.
Problem printPublic(const Job& job, Values& v);
// Serves both forms of the command: the message is hashed from a file, or with --digest the hash
// is one of the values.
Problem sign(const Job& job, Values& v);
// Can end in two kinds of failure that must stay apart: a signature that does not hold gives
// status 1, a malformed one gives 3.
Problem verify(const Job& job, Values& v);
// Its output is secret in each of the three forms, unlike that of the commands that print public
// keys or signatures.
Problem ecdh(const Job& job, Values& v);
// Stands in two rows, tweak-add and tweak-mul, and covers secret and public keys in both, so it
// has four cases to keep apart by command and --public.
Problem tweakKey(const Job& job, Values& v);
// Takes no key at all, as the key is its answer. A signature that no key can have made counts as
// refused (3), not as invalid (1).
Problem recover(const Job& job, Values& v);
// The message goes in as it is and not as a SHA-256 hash, hence no --digest in its row. It has to
// be in memory as a whole, which is the reason for the limit of 64 MiB.
Problem schnorrSign(const Job& job, Values& v);
// Checks one signature over a message from a file; a key that names no point is a refused input
// (3) and not a failed signature (1).
Problem schnorrVerify(const Job& job, Values& v);
// Two runs over the same key print different encodings unless --random is given, so a test of its
// output has to compare what they decode to.
Problem ellswiftEncode(const Job& job, Values& v);
// The reverse of ellswiftEncode, but only up to x: the sign of y is not part of its answer, and so
// the key is x-only.
Problem ellswiftDecode(const Job& job, Values& v);
// Needs the role as well as the three values; the two encodings go into the hash themselves, so
// another encoding of the same key gives another secret.
Problem ellswiftEcdh(const Job& job, Values& v);

// To add a command, add its enumerator, its function, its row here and one to the size; a row too
// few would leave an empty entry at the end without an error. As an example of how a row is read,
// verify has the mask 16 + 32 + 64 + 128 + 65536 = 65776. With --digest its input is the three
// digestFields, and --key takes away the first, leaving DIGEST SIGNATURE on each line.
inline constexpr std::array<CommandInfo, 16> commandTable{{
    {"keygen",
     Command::keygen,
     optHex | optOut,
     keygen,
     {},
     {},
     nullptr,
     "make a secret key, as a key file or in hexadecimal",
     "Usage: tarkel keygen [--hex] [--out FILE]\n"
     "\n"
     "Makes a secret key from the system's random source and writes it as a PEM key\n"
     "file (SEC 1 ECPrivateKey, with its public key), or as 64 hexadecimal digits\n"
     "with --hex.\n"
     "\n"
     "  --out FILE  write to FILE, created with mode 0600; an existing FILE is\n"
     "              never overwritten. Without --out the key goes to standard\n"
     "              output, with a warning on standard error when that is a\n"
     "              terminal; '-' is no FILE.\n"
     "  --hex       write 64 hexadecimal digits and a newline instead of PEM\n"
     "\n"
     "Exit status:\n"
     "  0  the key is written\n"
     "  2  a usage error\n"
     "  3  FILE exists or cannot be written\n"},
    {"pubkey",
     Command::pubkey,
     optUncompressed | optPem | optKey,
     runInputs,
     {{Field::secret}, 1},
     {},
     derivePublic,
     "print the public key of a secret key",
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
    {"parse",
     Command::parse,
     optKey,
     runInputs,
     {{Field::pubkey}, 1},
     {},
     printPublic,
     "print both encodings of a public key",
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
    {"sign",
     Command::sign,
     optKey | optDer | optDigest | optRecoverable | optFormat | optOut,
     runInputs,
     {{Field::secret}, 1},
     {{Field::secret, Field::digest}, 2},
     sign,
     "sign a file or standard input (SHA-256), or a digest",
     "Usage: tarkel sign [--der | --recoverable] [--format FORMAT] [--out FILE]\n"
     "                   (--key FILE | SECRET) [FILE]\n"
     "       tarkel sign --digest [--der | --recoverable] [--format FORMAT]\n"
     "                   [--out FILE] (--key FILE | SECRET) DIGEST\n"
     "       tarkel sign --digest [--der | --recoverable] [--key FILE] < LINES\n"
     "\n"
     "Signs the SHA-256 hash of FILE, or of standard input when FILE is absent or\n"
     "'-', and prints the signature in hexadecimal: r and s (64 bytes), or their DER\n"
     "encoding with --der. Signatures are deterministic (RFC 6979) and in the low-s\n"
     "form. The message is hashed as it is read, whatever its length.\n"
     "\n"
     "  --key FILE       the secret key, from a key file (PEM, DER or hexadecimal;\n"
     "                   '-' reads it from standard input)\n"
     "  --der            print the DER encoding of the signature\n"
     "  --recoverable    print r, s and the recovery id (65 bytes), from which\n"
     "                   recover gives the public key\n"
     "  --digest         sign DIGEST, a ready 32-byte hash in hexadecimal, instead\n"
     "                   of a file\n"
     "  --format FORMAT  hex (the default: hexadecimal and a newline), der (binary\n"
     "                   DER, as openssl dgst -sign writes it) or raw (the bytes of\n"
     "                   r and s, or of r, s and the recovery id)\n"
     "  --out FILE       write the signature to FILE, created or replaced, instead\n"
     "                   of standard output\n"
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
    {"verify",
     Command::verify,
     optKey | optDer | optDigest | optSignature | optFormat,
     runInputs,
     {{Field::pubkey, Field::signature}, 2},
     {{Field::pubkey, Field::digest, Field::signature}, 3},
     verify,
     "verify a signature of a file or standard input, or a digest",
     "Usage: tarkel verify [--der] [--format FORMAT] (--key FILE | PUBKEY)\n"
     "                     (--signature FILE | SIGNATURE) [FILE]\n"
     "       tarkel verify --digest [--der] (--key FILE | PUBKEY) DIGEST\n"
     "                     (--signature FILE | SIGNATURE)\n"
     "       tarkel verify --digest [--der] [--key FILE] [--signature FILE] < LINES\n"
     "\n"
     "Verifies a signature of the SHA-256 hash of FILE, or of standard input when\n"
     "FILE is absent or '-', by a public key, and prints \"valid\" when it holds.\n"
     "SIGNATURE is r and s (64 bytes in hexadecimal), or a DER encoding with --der;\n"
     "PUBKEY is 33 or 65 bytes in hexadecimal. A key or signature FILE of '-' is\n"
     "read from standard input, which then cannot give the message.\n"
     "\n"
     "  --key FILE        the public key, from a key file (PEM, DER or\n"
     "                    hexadecimal; a secret-key file gives its public key)\n"
     "  --signature FILE  the signature, from a file as sign writes it: hexadecimal\n"
     "                    text, or binary DER or raw bytes\n"
     "  --format FORMAT   the form of the --signature file: hex, der (binary DER,\n"
     "                    as openssl dgst -sign writes it) or raw (64 bytes);\n"
     "                    without it, a file of hexadecimal digits is hex and any\n"
     "                    other is bytes\n"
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
    {"ecdh",
     Command::ecdh,
     optKey | optPeer | optForm,
     runInputs,
     {{Field::secret, Field::peer}, 2},
     {},
     ecdh,
     "print the shared secret of a secret key and a public key",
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
    {"tweak-add",
     Command::tweakAdd,
     optHex | optOut | optPublic | optUncompressed | optPem | optKey,
     runInputs,
     {{Field::secret, Field::tweak}, 2},
     {},
     tweakKey,
     "add a tweak to a secret key or a public key",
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
    {"tweak-mul",
     Command::tweakMul,
     optHex | optOut | optPublic | optUncompressed | optPem | optKey,
     runInputs,
     {{Field::secret, Field::tweak}, 2},
     {},
     tweakKey,
     "multiply a secret key or a public key by a tweak",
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
    {"recover",
     Command::recover,
     optUncompressed | optPem | optDigest | optSignature | optFormat,
     runInputs,
     {{Field::signature}, 1},
     {{Field::digest, Field::signature}, 2},
     recover,
     "print the public key that made a recoverable signature",
     "Usage: tarkel recover [--uncompressed] [--pem] [--format FORMAT]\n"
     "                      (--signature FILE | SIGNATURE) [FILE]\n"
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
     "  --signature FILE  the signature, from a file of hexadecimal text, or of 65\n"
     "                    bytes (see --format)\n"
     "  --format FORMAT   the form of the --signature file: hex or raw\n"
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
    {"schnorr-sign",
     Command::schnorrSign,
     optKey | optAux | optFormat | optOut,
     runInputs,
     {{Field::secret}, 1},
     {},
     schnorrSign,
     "sign a file or standard input with a Schnorr signature (BIP 340)",
     "Usage: tarkel schnorr-sign [--aux AUX] [--format FORMAT] [--out FILE]\n"
     "                           (--key FILE | SECRET) [FILE]\n"
     "\n"
     "Signs the bytes of FILE, or of standard input when FILE is absent or '-', with\n"
     "a Schnorr signature (BIP 340), and prints it in hexadecimal: R's x and s, 64\n"
     "bytes. The message is the file itself; nothing but the scheme hashes it, and\n"
     "it does so over the whole message at once, so a message longer than 64 MiB is\n"
     "refused. The signature holds for the x-only public key of the secret key, as\n"
     "schnorr-verify takes it.\n"
     "\n"
     "  --key FILE  the secret key, from a key file (PEM, DER or hexadecimal)\n"
     "  --aux AUX   the scheme's auxiliary randomness, 32 bytes in hexadecimal,\n"
     "              for a signature that can be made again. Without --aux the\n"
     "              tool draws 32 fresh bytes from the system's random source\n"
     "              for each signature, so that two signatures of a message\n"
     "              differ. (The library, left without auxiliary randomness,\n"
     "              takes 32 zero bytes; the tool always gives it some.)\n"
     "  --format FORMAT\n"
     "              hex (the default: hexadecimal and a newline) or raw (the 64\n"
     "              bytes)\n"
     "  --out FILE  write the signature to FILE, created or replaced, instead of\n"
     "              standard output\n"
     "\n"
     "A SECRET on the command line is visible to other processes: prefer --key.\n"
     "\n"
     "Exit status:\n"
     "  0  the signature is printed\n"
     "  2  a usage error\n"
     "  3  a key or AUX malformed or refused, a file that cannot be read, or no\n"
     "     random source\n"},
    {"schnorr-verify",
     Command::schnorrVerify,
     optKey | optSignature | optFormat,
     runInputs,
     {{Field::xOnly, Field::signature}, 2},
     {},
     schnorrVerify,
     "verify a Schnorr signature of a file or standard input",
     "Usage: tarkel schnorr-verify [--format FORMAT] (--key FILE | PUBKEY)\n"
     "                             (--signature FILE | SIGNATURE) [FILE]\n"
     "\n"
     "Verifies a Schnorr signature (BIP 340) of the bytes of FILE, or of standard\n"
     "input when FILE is absent or '-', and prints \"valid\" when it holds. PUBKEY\n"
     "is an x-only public key, 32 bytes in hexadecimal, or a public key of 33 or 65\n"
     "bytes, which stands for its x-only key; SIGNATURE is 64 bytes in\n"
     "hexadecimal, as schnorr-sign prints it. The message is at most 64 MiB, as for\n"
     "schnorr-sign.\n"
     "\n"
     "  --key FILE        the public key, from a key file: 64 hexadecimal digits\n"
     "                    are an x-only key; any other key file (PEM, DER or\n"
     "                    hexadecimal) gives its public key's x-only key, a\n"
     "                    secret-key file included\n"
     "  --signature FILE  the signature, from a file of hexadecimal text, or of 64\n"
     "                    bytes (see --format)\n"
     "  --format FORMAT   the form of the --signature file: hex or raw\n"
     "\n"
     "Exit status:\n"
     "  0  the signature holds\n"
     "  1  the signature does not hold\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused (such as a key that names no\n"
     "     point), or a file that cannot be read\n"},
    {"schnorr-verify-batch",
     Command::schnorrVerifyBatch,
     0,
     schnorrVerifyBatch,
     {{Field::xOnly, Field::signature, Field::message}, 3},
     {},
     nullptr,
     "verify a file of Schnorr signatures, all at once",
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
    {"ellswift-encode",
     Command::ellswiftEncode,
     optKey | optRandom,
     runInputs,
     {{Field::anyKey}, 1},
     {},
     ellswiftEncode,
     "print a public key's ElligatorSwift encoding (BIP 324)",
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
    {"ellswift-decode",
     Command::ellswiftDecode,
     0,
     runInputs,
     {{Field::theirs}, 1},
     {},
     ellswiftDecode,
     "print the x-only public key of an ElligatorSwift encoding",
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
    {"ellswift-ecdh",
     Command::ellswiftEcdh,
     optKey | optInitiator | optResponder,
     runInputs,
     {{Field::secret, Field::ours, Field::theirs}, 3},
     {},
     ellswiftEcdh,
     "print the BIP 324 shared secret of a secret key and two ElligatorSwift encodings",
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
    {"musig-keyagg",
     Command::musigKeyAgg,
     optSort,
     musigKeyAgg,
     {},
     {},
     nullptr,
     "print the MuSig2 aggregate key of public keys (BIP 327)",
     "Usage: tarkel musig-keyagg [--sort] PUBKEY...\n"
     "       tarkel musig-keyagg [--sort] < LINES\n"
     "\n"
     "Prints the x-only aggregate key (32 bytes in hexadecimal) of MuSig2 (BIP 327)\n"
     "of the public keys, each 33 bytes in hexadecimal, in their order; a key may be\n"
     "given more than once. The aggregate verifies BIP 340 signatures that the\n"
     "signers make together, as schnorr-verify takes them.\n"
     "\n"
     "  --sort  sort the keys first (KeySort), so that their order does not matter\n"
     "\n"
     "With < LINES, each line of standard input holds the keys of one aggregate,\n"
     "separated by blanks, and each accepted line prints its key; refused lines are\n"
     "reported on standard error with their line number. A refused key is named by\n"
     "its place among the keys (after sorting, with --sort).\n"
     "\n"
     "Exit status:\n"
     "  0  every input answered\n"
     "  2  a usage error\n"
     "  3  some input malformed or refused\n"},
}};

}  // namespace tarkel::cli
