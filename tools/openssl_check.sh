#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool against the openssl command: key files that each writes are read by the other with the
# same public key, signatures of files made by each verify with the other, the key recovered from a
# signature by either is OpenSSL's key, and both derive the same shared secret. Exits 77 (skipped)
# when openssl is not installed.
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

# Shared secrets: each key with the next one's public key.
for i in $(seq "$rounds"); do
  j=$((i % rounds + 1))
  ours=$("$tool" ecdh --key "t$i.pem" --peer "t$j.pub")
  theirs=$(openssl pkeyutl -derive -inkey "t$i.pem" -peerkey "t$j.ossl.pub" | hex)
  [ "$ours" = "$theirs" ] || fail "ECDH of t$i and t$j: tarkel $ours, OpenSSL $theirs"
done

echo "$rounds keys, each in 5 files read both ways, $rounds signatures each way, $rounds keys recovered from each side's, $rounds shared secrets"
exit $((failures > 0))
