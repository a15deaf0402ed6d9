# SPDX-License-Identifier: MIT
# The command-line tool's cases that tools/cases.txt does not hold yet, those that loop over
# published vectors or over values made on the way: the law that ties tweaked secret and public keys,
# Schnorr signatures against the vectors of BIP 340 and their batches, and ElligatorSwift encodings
# against the vectors of BIP 324.
# Arguments: TOOL (the tool's path), VERSION (the project version), WORK (a scratch directory), KEYS
# (the directory of the test keys), VECTORS (the published Schnorr signature vectors, a CSV file),
# ELLSWIFT (the directory of the published BIP 324 vectors), MANUAL (the manual page).

cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})

# Secrets and their keys (uncompressed), derived by OpenSSL from the same secrets.
set(s1 0000000000000000000000000000000000000000000000000000000000000001)
set(k1 0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8)
set(s3 0000000000000000000000000000000000000000000000000000000000000003)
set(k3 04f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9388f7b0f632de8140fe337e62a37f3566500a99934c2231b6cb9fd7584b8e672)
set(sNm1 fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140)  # n - 1
set(kNm1 0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798b7c52588d95c3b9aa25b0403f1eef75702e84bb7597aabe663b82f6f04ef2777)
set(sA adfe932f336c5a536b1dada6c17744d7980ef961bae120730969233260c1e363)
set(kA 0418a1d26a0c2c4384c340ed76620f1c18e4776ef6468ba3a9cc4d9a3fce2ab56e204acba3c5d3e3433ff8b0406e3f8ae755919c236722883b83a3fda84f3e08ad)
set(sB 3b9ddc39d8c1e93ef3b5704c210ed2c6a6ff2b6e407a998cd8d848136d90eb33)
set(kB 04a17e349260007c72b3110cc9fc9d3b697964547fb866afe4f70d18e343783ea76e1e7e821187069eec037720a0c7863a0e54282ffd216f80c3a1b930a4f23d6f)
set(sN fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141)  # n itself
set(zero32 0000000000000000000000000000000000000000000000000000000000000000)
set(p fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f)

# The compressed form of an uncompressed hex key: prefix by the parity of y, then x.
function(compressed out key)
  string(SUBSTRING ${key} 129 1 last)
  if(last MATCHES "[13579bdf]")
    set(prefix 03)
  else()
    set(prefix 02)
  endif()
  string(SUBSTRING ${key} 2 64 x)
  set(${out} ${prefix}${x} PARENT_SCOPE)
endfunction()
foreach(k k1 k3 kNm1 kA kB)
  compressed(c${k} ${${k}})
endforeach()

# run(NAME name ARGS args... [INPUT text] RC code STDOUT text [STDERR regex])
# STDOUT is compared exactly; STDERR, when given, must match; without it stderr must be empty.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;INPUT;RC;STDOUT;STDERR" "ARGS")
  set(input ${WORK}/${T_NAME}.in)
  file(WRITE ${input} "${T_INPUT}")
  execute_process(COMMAND ${TOOL} ${T_ARGS} INPUT_FILE ${input} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(problems "")
  if(NOT "${rc}" STREQUAL "${T_RC}")
    string(APPEND problems "  exit status ${rc}, want ${T_RC}\n")
  endif()
  if(NOT "${out}" STREQUAL "${T_STDOUT}")
    string(APPEND problems "  stdout:\n${out}  want:\n${T_STDOUT}")
  endif()
  if(DEFINED T_STDERR)
    if(NOT "${err}" MATCHES "${T_STDERR}")
      string(APPEND problems "  stderr:\n${err}  want to match: ${T_STDERR}\n")
    endif()
  elseif(NOT "${err}" STREQUAL "")
    string(APPEND problems "  unexpected stderr:\n${err}")
  endif()
  if(problems)
    message(SEND_ERROR "${T_NAME}:\n${problems}")
  endif()
endfunction()

# The values below are those of tools/cases.txt, where the cases of single inputs, refusals, batches,
# help and usage errors, signatures of digests and files, shared secrets, key files, key generation,
# tweaks, recovery and the refusals of the newer commands now are.
string(SUBSTRING ${s1} 2 62 short)
string(SUBSTRING ${ck1} 2 64 x1)
set(usage "\nTry 'tarkel [a-z-]+ --help'.\n$")
set(dA ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)  # SHA-256 of "abc"
set(sigA 12c960fdad5b9bc11804074771b75db5b22444793dc165294c1e16ee2555668a2becad16f1185f9bed9a9a24f987fe35d2102accd5fc7dc36771ae7599729017)  # sA, dA
file(WRITE ${WORK}/abc.txt "abc")
file(WRITE ${WORK}/sA.hex "${sA}\n")
file(WRITE ${WORK}/kA.hex "${ckA}\n")

# Key files in PEM (their cases are in tools/cases.txt): alice.pem, which OpenSSL wrote, and the
# public-key file that the tool writes for it, which the cases below read.
set(cAlice 030b2292aa2afa476c631f38c50c9ad9b178ac270facec959bb215da822fc3e7d1)
set(uAlice 040b2292aa2afa476c631f38c50c9ad9b178ac270facec959bb215da822fc3e7d1afc4f69ace8d0a9ef2059e3e7bc0cdb2f4854aec8a98c40976b93f75389137a5)
set(alice ${KEYS}/alice.pem)
execute_process(COMMAND ${TOOL} pubkey --pem --key ${alice} OUTPUT_FILE ${WORK}/alice.pub)
set(sNm1 fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140)

# The law that ties the two sides, through the tool: the public key of the tweaked secret key is the
# tweaked public key, for either operation, with the tweaks 1 and n - 1 among the cases.
foreach(case "${sA} ${sB}" "${sB} ${s1}" "${s3} ${sNm1}" "${sNm1} ${sA}")
  separate_arguments(case UNIX_COMMAND "${case}")
  list(GET case 0 secret)
  list(GET case 1 tweak)
  execute_process(COMMAND ${TOOL} pubkey ${secret} OUTPUT_VARIABLE public OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(op add mul)
    execute_process(COMMAND ${TOOL} tweak-${op} --hex ${secret} ${tweak} RESULT_VARIABLE rc1 OUTPUT_VARIABLE tweaked
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${TOOL} pubkey ${tweaked} RESULT_VARIABLE rc2 OUTPUT_VARIABLE ofTweaked)
    execute_process(COMMAND ${TOOL} tweak-${op} --public ${public} ${tweak} RESULT_VARIABLE rc3 OUTPUT_VARIABLE tweakedPublic)
    if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT rc3 EQUAL 0 OR NOT ofTweaked MATCHES "^0[23][0-9a-f]+\n$"
       OR NOT ofTweaked STREQUAL tweakedPublic)
      message(SEND_ERROR "tweak-${op} of ${secret} by ${tweak}: the secret key ${tweaked} (status ${rc1}) has the "
                         "public key ${ofTweaked}(status ${rc2}), the tweaked public key is ${tweakedPublic}(status ${rc3})")
    endif()
  endforeach()
endforeach()

# Schnorr signatures against the vectors published with BIP 340: signing with their auxiliary
# randomness gives their signature, and each verifies as published: TRUE is valid; FALSE does not hold
# (status 1), or is refused (3) where the key is no x-only key at all. Row 0's message is zero bytes,
# which a CMake string cannot hold: the batch below has it.
function(unhex out hex)
  set(bytes "")
  string(LENGTH "${hex}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 digits)
    math(EXPR byte "0x${digits}")
    if(byte EQUAL 0)
      set(${out} NOTFOUND PARENT_SCOPE)
      return()
    endif()
    string(ASCII ${byte} char)
    string(APPEND bytes "${char}")
    math(EXPR at "${at} + 2")
  endwhile()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
file(STRINGS ${VECTORS} rows)
list(REMOVE_AT rows 0)
set(validRows "")
foreach(row IN LISTS rows)
  string(TOLOWER "${row}" row)
  string(REPLACE "," ";" fields "${row}")
  list(GET fields 0 index)
  list(GET fields 1 secret)
  list(GET fields 2 key)
  list(GET fields 3 aux)
  list(GET fields 4 messageHex)
  list(GET fields 5 signature)
  list(GET fields 6 result)
  list(GET fields 7 comment)
  if(result STREQUAL "true")
    list(APPEND validRows "${key} ${signature} ${messageHex}")
  endif()
  unhex(message "${messageHex}")
  if(message STREQUAL "NOTFOUND")
    continue()
  endif()
  file(WRITE ${WORK}/vector${index}.msg "${message}")
  if(result STREQUAL "true")
    run(NAME schnorr_vector_${index} ARGS schnorr-verify ${key} ${signature} ${WORK}/vector${index}.msg RC 0
        STDOUT "valid\n")
  elseif(comment MATCHES "^public key")
    run(NAME schnorr_vector_${index} ARGS schnorr-verify ${key} ${signature} ${WORK}/vector${index}.msg RC 3 STDOUT ""
        STDERR "^tarkel: [^\n]+\n$")
  else()
    run(NAME schnorr_vector_${index} ARGS schnorr-verify ${key} ${signature} ${WORK}/vector${index}.msg RC 1 STDOUT ""
        STDERR "^tarkel: Schnorr signature: [^\n]+\n$")
  endif()
  if(NOT secret STREQUAL "")
    run(NAME schnorr_sign_vector_${index} ARGS schnorr-sign --aux ${aux} ${secret} ${WORK}/vector${index}.msg RC 0
        STDOUT "${signature}\n")
  endif()
  if(index EQUAL 5)
    set(offCurveRow "${key} ${signature} ${messageHex}")
  elseif(index EQUAL 7)
    set(invalidRow "${key} ${signature} ${messageHex}")
  endif()
endforeach()

# The batch of every valid vector (row 15's message is empty, so its line ends after the signature),
# with a comment and a blank line; with row 7 among them, the first line that fails is named.
list(JOIN validRows "\n" valid)
list(SUBLIST validRows 0 4 firstFour)
list(SUBLIST validRows 4 -1 rest)
list(JOIN firstFour "\n" firstFour)
list(JOIN rest "\n" rest)
run(NAME schnorr_batch_vectors ARGS schnorr-verify-batch - INPUT "# the valid vectors\n\n${valid}\n" RC 0 STDOUT "valid\n")
file(WRITE ${WORK}/invalid.batch "# the valid vectors, row 7 among them\n\n${firstFour}\n${invalidRow}\n${rest}\n${invalidRow}\n")
run(NAME schnorr_batch_invalid ARGS schnorr-verify-batch ${WORK}/invalid.batch RC 1 STDOUT ""
    STDERR "^tarkel: line 7: Schnorr signature: [^\n]+\n$")
run(NAME schnorr_batch_empty ARGS schnorr-verify-batch INPUT "" RC 0 STDOUT "valid\n")
run(NAME schnorr_batch_malformed ARGS schnorr-verify-batch
    INPUT "${x1} ${sigA}00\n${offCurveRow}\n# ${x1}\nzz ${x1}\n${x1}\n${invalidRow} 00\n${valid}\n" RC 3 STDOUT ""
    STDERR "^tarkel: line 1: Schnorr signature must be 64 bytes\ntarkel: line 2: no curve point has the x of the x-only public key\ntarkel: line 4: input is not hexadecimal\ntarkel: line 5: expected PUBKEY SIGNATURE \\[MESSAGE\\]\ntarkel: line 6: expected PUBKEY SIGNATURE \\[MESSAGE\\]\n$")

# Round trips: two signatures of a file by alice.pem, with fresh randomness each, differ, and both hold
# under alice's x-only key, alone and in a batch, where a signature of another message fails at its line.
execute_process(COMMAND ${TOOL} schnorr-sign --key ${alice} ${WORK}/abc.txt RESULT_VARIABLE rc1 OUTPUT_VARIABLE sig1
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TOOL} schnorr-sign --key ${alice} INPUT_FILE ${WORK}/abc.txt RESULT_VARIABLE rc2
                OUTPUT_VARIABLE sig2 OUTPUT_STRIP_TRAILING_WHITESPACE)
string(LENGTH "${sig1}" length)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT sig1 MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 128 OR sig1 STREQUAL sig2)
  message(SEND_ERROR "schnorr-sign: status ${rc1} and ${rc2}, the signatures ${sig1} and ${sig2}")
endif()
string(SUBSTRING ${cAlice} 2 64 xAlice)
file(WRITE ${WORK}/alice.schnorr "${sig2}\n")
string(HEX "abc" abcHex)
run(NAME schnorr_verify_x_only ARGS schnorr-verify ${xAlice} ${sig1} ${WORK}/abc.txt RC 0 STDOUT "valid\n")
run(NAME schnorr_verify_key_file ARGS schnorr-verify --key ${WORK}/alice.pub --signature ${WORK}/alice.schnorr
    INPUT "abc" RC 0 STDOUT "valid\n")
run(NAME schnorr_verify_secret_key_file ARGS schnorr-verify --key ${alice} ${sig1} - INPUT "abc" RC 0 STDOUT "valid\n")
run(NAME schnorr_verify_other_message ARGS schnorr-verify ${uAlice} ${sig1} INPUT "abd" RC 1 STDOUT ""
    STDERR "^tarkel: Schnorr signature: [^\n]+\n$")
run(NAME schnorr_batch_round_trip ARGS schnorr-verify-batch
    INPUT "${xAlice} ${sig1} ${abcHex}\n${cAlice} ${sig2} ${abcHex}\n${xAlice} ${sig1} ${abcHex}00\n" RC 1 STDOUT ""
    STDERR "^tarkel: line 3: Schnorr signature: [^\n]+\n$")
file(WRITE ${WORK}/alice.xonly "${xAlice}\n")
run(NAME schnorr_verify_x_only_file ARGS schnorr-verify --key ${WORK}/alice.xonly ${sig2} ${WORK}/abc.txt RC 0
    STDOUT "valid\n")

# The rows of a CSV file after its header, as a list: the semicolons of its comments become blanks,
# which would otherwise split a row.
function(csv_rows out path)
  file(READ ${path} text)
  string(REPLACE ";" " " text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "\n" ";" text "${text}")
  list(REMOVE_AT text 0)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ElligatorSwift (BIP 324). Decoding: every published encoding gives its x.
csv_rows(rows ${ELLSWIFT}/ellswift_decode_test_vectors.csv)
set(decodeLines "")
set(decodeAnswers "")
foreach(row IN LISTS rows)
  string(REPLACE "," ";" fields "${row}")
  list(GET fields 0 encoding)
  list(GET fields 1 x)
  string(APPEND decodeLines "${encoding}\n")
  string(APPEND decodeAnswers "${x}\n")
endforeach()
list(GET rows 0 row)
string(REPLACE "," ";" fields "${row}")
list(GET fields 0 encoding0)
list(GET fields 1 x0)
run(NAME ellswift_decode_one ARGS ellswift-decode ${encoding0} RC 0 STDOUT "${x0}\n")
run(NAME ellswift_decode_vectors ARGS ellswift-decode INPUT "${decodeLines}" RC 0 STDOUT "${decodeAnswers}")

# The shared secret of each published exchange, from the side of in_priv_ours in its role; a key file
# of the secret in hexadecimal gives the same, as does a line of standard input, and the published
# encoding of our key decodes to its x.
csv_rows(rows ${ELLSWIFT}/packet_encoding_test_vectors.csv)
foreach(row IN LISTS rows)
  string(REPLACE "," ";" fields "${row}")
  list(GET fields 0 index)
  list(GET fields 1 secret)
  list(GET fields 2 ours)
  list(GET fields 3 theirs)
  list(GET fields 4 initiating)
  list(GET fields 9 xOurs)
  list(GET fields 12 shared)
  if(initiating STREQUAL "1")
    set(role --initiator)
    set(otherRole --responder)
  else()
    set(role --responder)
    set(otherRole --initiator)
  endif()
  run(NAME ellswift_ecdh_vector_${index} ARGS ellswift-ecdh ${role} ${secret} ${ours} ${theirs} RC 0 STDOUT "${shared}\n")
  file(WRITE ${WORK}/ellswift${index}.hex "${secret}\n")
  run(NAME ellswift_ecdh_key_file_${index} ARGS ellswift-ecdh ${role} --key ${WORK}/ellswift${index}.hex -- ${ours} ${theirs}
      RC 0 STDOUT "${shared}\n")
  run(NAME ellswift_ecdh_line_${index} ARGS ellswift-ecdh ${role} INPUT "${secret} ${ours} ${theirs}\n" RC 0
      STDOUT "${shared}\n")
  run(NAME ellswift_decode_ours_${index} ARGS ellswift-decode ${ours} RC 0 STDOUT "${xOurs}\n")
  # The other role hashes the encodings the other way round: some other secret.
  execute_process(COMMAND ${TOOL} ellswift-ecdh ${otherRole} ${secret} ${ours} ${theirs} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE other OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT other MATCHES "^[0-9a-f]+$" OR other STREQUAL shared)
    message(SEND_ERROR "ellswift-ecdh ${otherRole}, vector ${index}: status ${rc}, ${other}")
  endif()
  if(index EQUAL 1)
    set(ours1 ${ours})
    set(theirs1 ${theirs})
    set(secret1 ${secret})
  endif()
endforeach()

# Encoding: the same randomness gives the same encoding from a public key, from its public-key file
# and from its secret-key file (EllSwiftCreate), and it decodes to the key's x (as OpenSSL derived the
# key); fresh randomness gives other encodings of the same x. Lines of standard input are answered
# one by one, refused ones named.
set(random 7a31b0e53c5f3ba84aef6e8b1d31b9ce0c7d8ed3b0b1b0bd4f5c2d6e9e2a1c01)
foreach(k kA kB k3 kNm1)
  execute_process(COMMAND ${TOOL} ellswift-encode --random ${random} ${c${k}} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE encoding OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(LENGTH "${encoding}" length)
  if(NOT rc EQUAL 0 OR NOT encoding MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 128)
    message(SEND_ERROR "ellswift-encode ${c${k}}: status ${rc}, ${encoding}")
  endif()
  string(SUBSTRING ${${k}} 2 64 x)
  run(NAME ellswift_round_trip_${k} ARGS ellswift-decode ${encoding} RC 0 STDOUT "${x}\n")
  run(NAME ellswift_encode_uncompressed_${k} ARGS ellswift-encode --random=${random} ${${k}} RC 0 STDOUT "${encoding}\n")
  set(encoding_${k} ${encoding})
endforeach()
execute_process(COMMAND ${TOOL} ellswift-encode --random ${random} --key ${alice} OUTPUT_VARIABLE aliceEncoding
                OUTPUT_STRIP_TRAILING_WHITESPACE)
run(NAME ellswift_encode_public_key_file ARGS ellswift-encode --random ${random} --key ${WORK}/alice.pub RC 0
    STDOUT "${aliceEncoding}\n")
run(NAME ellswift_encode_pubkey ARGS ellswift-encode --random ${random} ${uAlice} RC 0 STDOUT "${aliceEncoding}\n")
string(SUBSTRING ${cAlice} 2 64 xAlice)
run(NAME ellswift_encode_secret_key_file ARGS ellswift-decode ${aliceEncoding} RC 0 STDOUT "${xAlice}\n")
execute_process(COMMAND ${TOOL} ellswift-encode --key ${alice} OUTPUT_VARIABLE fresh1 OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TOOL} ellswift-encode ${cAlice} OUTPUT_VARIABLE fresh2 OUTPUT_STRIP_TRAILING_WHITESPACE)
if(fresh1 STREQUAL fresh2 OR fresh1 STREQUAL aliceEncoding)
  message(SEND_ERROR "ellswift-encode: fresh randomness repeats an encoding: ${fresh1} ${fresh2}")
endif()
run(NAME ellswift_fresh_round_trip ARGS ellswift-decode INPUT "${fresh1}\n${fresh2}\n" RC 0
    STDOUT "${xAlice}\n${xAlice}\n")
run(NAME ellswift_encode_lines ARGS ellswift-encode --random ${random} INPUT "${ckA}\n02${zero32}\n${kB}\n" RC 3
    STDOUT "${encoding_kA}\n${encoding_kB}\n" STDERR "^tarkel: line 2: invalid public key\n$")

# Two parties agree: alice and bob each encode their key, and each side's secret is the other's.
execute_process(COMMAND ${TOOL} ellswift-encode --key ${KEYS}/bob.pem OUTPUT_VARIABLE bobEncoding
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TOOL} ellswift-ecdh --initiator --key ${alice} ${aliceEncoding} ${bobEncoding}
                RESULT_VARIABLE rc1 OUTPUT_VARIABLE aliceShared)
execute_process(COMMAND ${TOOL} ellswift-ecdh --responder --key ${KEYS}/bob.pem ${bobEncoding} ${aliceEncoding}
                RESULT_VARIABLE rc2 OUTPUT_VARIABLE bobShared)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT aliceShared MATCHES "^[0-9a-f]+\n$" OR NOT aliceShared STREQUAL bobShared)
  message(SEND_ERROR "ellswift-ecdh: alice (${rc1}) ${aliceShared}, bob (${rc2}) ${bobShared}")
endif()

string(SUBSTRING ${ours1} 0 126 shortEncoding)
