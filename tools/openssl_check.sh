#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool against the openssl command: key files that each writes are read by the other with the
# same public key, signatures of files made by each verify with the other (in hexadecimal and as
# binary DER, the form of openssl dgst), the key recovered from a signature by either is OpenSSL's key,
# both derive the same shared secret (from a public-key file of the peer or from its secret-key file),
# the default output of openssl ecparam -genkey (EC PARAMETERS, then the key) and the key files with
# explanatory text that openssl ec -text writes are read, and explicit parameters are refused for what
# they are. Exits 77 (skipped) when openssl is not installed.
# Usage: openssl_check.sh TOOL WORK
set -euo pipefail
tool=$1
work=$2
if ! command -v openssl >/dev/null; then
  echo "skipped: no openssl command"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
hex() { od -An -v -tx1 | tr -d ' \n'; }
unhex() { perl -e 'local $/; my $h = <STDIN>; $h =~ s/\s//g; print pack("H*", $h)'; }

rounds=8
for i in $(seq "$rounds"); do
  # Keys that tarkel writes, read by OpenSSL in each of its forms and read back by tarkel.
  "$tool" keygen --out "t$i.pem"
  want=$("$tool" pubkey --key "t$i.pem")
  openssl pkey -in "t$i.pem" -pubout -out "t$i.ossl.pub"
  openssl pkey -in "t$i.pem" -out "t$i.pkcs8.pem"                  # PKCS#8, PEM
  openssl pkey -in "t$i.pem" -outform DER -out "t$i.pkcs8.der"     # PKCS#8, DER
  openssl ec -in "t$i.pem" -outform DER -out "t$i.sec1.der" 2>/dev/null  # ECPrivateKey, DER
  openssl pkey -in "t$i.pem" -pubout -outform DER -out "t$i.ossl.pub.der"
  for f in "t$i.pkcs8.pem" "t$i.pkcs8.der" "t$i.sec1.der"; do
    [ "$("$tool" pubkey --key "$f")" = "$want" ] || fail "$f gives another public key"
  done
  for f in "t$i.ossl.pub" "t$i.ossl.pub.der"; do
    [ "$("$tool" parse --key "$f" | cut -d' ' -f1)" = "$want" ] || fail "$f gives another public key"
  done

  # The public-key files that tarkel writes, read by OpenSSL: the same key as OpenSSL's own.
  "$tool" pubkey --pem --key "t$i.pem" >"t$i.pub"
  "$tool" pubkey --pem --uncompressed --key "t$i.pem" >"t$i.u.pub"
  for f in "t$i.pub" "t$i.u.pub"; do
    [ "$(openssl ec -pubin -in "$f" -conv_form uncompressed -outform DER 2>/dev/null | hex)" = "$(hex <"t$i.ossl.pub.der")" ] ||
      fail "OpenSSL reads $f as another key"
  done

  # Signatures of a file, both ways.
  head -c $((i * 37)) /dev/urandom >"m$i"
  openssl dgst -sha256 -sign "t$i.pem" "m$i" | hex >"m$i.ossl.sig"
  [ "$("$tool" verify --der --key "t$i.pub" --signature "m$i.ossl.sig" "m$i")" = valid ] ||
    fail "tarkel refuses OpenSSL's signature of m$i"
  "$tool" sign --der --key "t$i.pem" "m$i" | unhex >"m$i.sig.der"
  openssl dgst -sha256 -verify "t$i.pub" -signature "m$i.sig.der" "m$i" >/dev/null ||
    fail "OpenSSL refuses tarkel's signature of m$i"
  if "$tool" verify --der --key "t$i.pub" --signature "m$i.ossl.sig" /dev/null >/dev/null 2>&1; then
    fail "OpenSSL's signature of m$i holds for an empty file"
  fi

  # The same in binary DER, as openssl dgst reads and writes it, with no conversion: to a file with
  # --out and from standard input.
  openssl dgst -sha256 -sign "t$i.pem" -out "m$i.ossl.der" "m$i"
  [ "$("$tool" verify --format der --key "t$i.pub" --signature "m$i.ossl.der" "m$i")" = valid ] ||
    fail "tarkel refuses OpenSSL's binary signature of m$i"
  [ "$("$tool" verify --format der --key "t$i.pem" --signature - "m$i" <"m$i.ossl.der")" = valid ] ||
    fail "tarkel refuses OpenSSL's binary signature of m$i from standard input"
  "$tool" sign --format der --out "m$i.bin.der" --key "t$i.pem" "m$i"
  openssl dgst -sha256 -verify "t$i.pub" -signature "m$i.bin.der" "m$i" >/dev/null ||
    fail "OpenSSL refuses tarkel's binary signature of m$i"

  # Recovery: from tarkel's recoverable signature, the key that OpenSSL reads as its own; from
  # OpenSSL's signature, r and s with the id 0 or 1 (2 and 3 have odds of about 2^-128).
  "$tool" sign --recoverable --key "t$i.pem" "m$i" >"m$i.rsig"
  "$tool" recover --pem --signature "m$i.rsig" "m$i" >"m$i.rec.pub"
  [ "$(openssl ec -pubin -in "m$i.rec.pub" -conv_form uncompressed -outform DER 2>/dev/null | hex)" = "$(hex <"t$i.ossl.pub.der")" ] ||
    fail "the key recovered from tarkel's signature of m$i is not OpenSSL's"
  rs=$(unhex <"m$i.ossl.sig" | openssl asn1parse -inform DER | sed -n 's/.*INTEGER *://p' |
    while read -r v; do printf '%064s' "$v" | tr ' ' 0; done)
  recovered=$("$tool" recover "${rs}00" "m$i" 2>/dev/null || true; "$tool" recover "${rs}01" "m$i" 2>/dev/null || true)
  grep -qx "$want" <<<"$recovered" || fail "no recovery id gives the key of OpenSSL's signature of m$i"
done

# Shared secrets: each key with the next one's public key, and with its secret-key file.
for i in $(seq "$rounds"); do
  j=$((i % rounds + 1))
  ours=$("$tool" ecdh --key "t$i.pem" --peer "t$j.pub")
  theirs=$(openssl pkeyutl -derive -inkey "t$i.pem" -peerkey "t$j.ossl.pub" | hex)
  [ "$ours" = "$theirs" ] || fail "ECDH of t$i and t$j: tarkel $ours, OpenSSL $theirs"
  fromSecret=$("$tool" ecdh --key "t$i.pem" --peer "t$j.pkcs8.pem")
  [ "$fromSecret" = "$theirs" ] || fail "ECDH of t$i and t$j's secret-key file: tarkel $fromSecret, OpenSSL $theirs"
done

# openssl ecparam -genkey, named by the curve that OpenSSL reads from a key of tarkel's: its default
# output (the curve's EC PARAMETERS, then the key) gives OpenSSL's public key; with explicit
# parameters it is refused with a message that says so. openssl ec -text writes the key after a text
# dump of it, which is read as explanatory text.
curve=$(openssl ec -in t1.pem -noout -text 2>/dev/null | sed -n 's/^ASN1 OID: //p')
generated=0
for i in $(seq "$rounds"); do
  openssl ecparam -name "$curve" -genkey -out "g$i.pem"
  grep -q "BEGIN EC PARAMETERS" "g$i.pem" || fail "openssl ecparam -genkey wrote no EC PARAMETERS"
  want=$(openssl ec -in "g$i.pem" -pubout -conv_form compressed -outform DER 2>/dev/null | tail -c 33 | hex)
  [ "$("$tool" pubkey --key "g$i.pem")" = "$want" ] || fail "g$i.pem (ecparam -genkey) gives another public key"
  openssl ec -in "g$i.pem" -text -out "g$i.text.pem" 2>/dev/null
  head -c 5 "g$i.text.pem" | grep -q -- "-----" && fail "openssl ec -text wrote no text before the key"
  [ "$("$tool" pubkey --key "g$i.text.pem")" = "$want" ] || fail "g$i.text.pem (with explanatory text) gives another public key"
  { echo "The key of round $i"; cat "g$i.pem"; echo; echo; } >"g$i.framed.pem"
  [ "$("$tool" pubkey --key "g$i.framed.pem")" = "$want" ] || fail "g$i.framed.pem (text before, blank lines after) gives another public key"
  generated=$((generated + 1))
done
openssl ecparam -name "$curve" -genkey -param_enc explicit -out explicit.pem
if message=$("$tool" pubkey --key explicit.pem 2>&1); then
  fail "tarkel reads a key of explicit parameters"
fi
[ "$message" = "tarkel: explicit.pem: invalid key file: explicit curve parameters are not supported" ] ||
  fail "explicit parameters refused with: $message"
openssl ecparam -name prime256v1 -genkey -out other.pem
if message=$("$tool" pubkey --key other.pem 2>&1); then
  fail "tarkel reads a key of another curve"
fi
[ "$message" = "tarkel: other.pem: invalid key file: its EC PARAMETERS name another curve" ] ||
  fail "another curve's key refused with: $message"

echo "$rounds keys, each in 5 files read both ways; $rounds signatures each way in hexadecimal and in binary DER; $rounds keys recovered from each side's; $((2 * rounds)) shared secrets, the peer's key from its public-key and its secret-key file; $generated keys of openssl ecparam -genkey, each alone, after a text dump and framed by text and blank lines; explicit parameters and another curve refused by name"
exit $((failures > 0))
