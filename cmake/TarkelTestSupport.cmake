# SPDX-License-Identifier: MIT
# What the tests, cross-checks, fuzz targets, checkers and benchmarks share: the headers of tests/support/
# and the peers that tarkel is put against, each found once for the whole build. A peer is never
# required: what needs a missing one is skipped with a message (tarkel_peer_available). GMP, the tests'
# oracle, is required where it is used (cmake/TarkelGmp.cmake).
#
#   tarkel_test_support   tests/support/, included as "support/..."
#   tarkel_peer_openssl   OpenSSL's libcrypto; defines TARKEL_HAVE_OPENSSL
#   tarkel_peer_botan     Botan 2; defines TARKEL_HAVE_BOTAN
#   tarkel_peer_cryptopp  Crypto++; defines TARKEL_HAVE_CRYPTOPP
#   tarkel_peer_gcrypt    libgcrypt; defines TARKEL_HAVE_GCRYPT
#   tarkel_peer_mbedtls   mbed TLS's libmbedcrypto; defines TARKEL_HAVE_MBEDTLS
include_guard(GLOBAL)

add_library(tarkel_test_support INTERFACE)
target_include_directories(tarkel_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests)

# GLOBAL: the imported targets serve every directory, whichever includes this file first.
find_package(OpenSSL COMPONENTS Crypto QUIET GLOBAL)
if(OpenSSL_FOUND)
  add_library(tarkel_peer_openssl INTERFACE)
  target_link_libraries(tarkel_peer_openssl INTERFACE OpenSSL::Crypto tarkel_test_support)
  # The EC_KEY interface is deprecated in OpenSSL 3 but is the direct form of "this digest, this key".
  target_compile_definitions(tarkel_peer_openssl INTERFACE TARKEL_HAVE_OPENSSL OPENSSL_SUPPRESS_DEPRECATED)
endif()

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TARKEL_BOTAN2 QUIET IMPORTED_TARGET GLOBAL botan-2)
  pkg_check_modules(TARKEL_CRYPTOPP QUIET IMPORTED_TARGET GLOBAL libcrypto++)
  pkg_check_modules(TARKEL_GCRYPT QUIET IMPORTED_TARGET GLOBAL libgcrypt)
endif()
if(TARKEL_BOTAN2_FOUND)
  add_library(tarkel_peer_botan INTERFACE)
  target_link_libraries(tarkel_peer_botan INTERFACE PkgConfig::TARKEL_BOTAN2 tarkel_test_support)
  # Botan's RFC 6979 header is marked as becoming internal; its notice is no fault of these programs.
  target_compile_definitions(tarkel_peer_botan INTERFACE TARKEL_HAVE_BOTAN BOTAN_NO_DEPRECATED_WARNINGS)
endif()

if(TARKEL_CRYPTOPP_FOUND)
  add_library(tarkel_peer_cryptopp INTERFACE)
  target_link_libraries(tarkel_peer_cryptopp INTERFACE PkgConfig::TARKEL_CRYPTOPP tarkel_test_support)
  target_compile_definitions(tarkel_peer_cryptopp INTERFACE TARKEL_HAVE_CRYPTOPP)
endif()
if(TARKEL_GCRYPT_FOUND)
  add_library(tarkel_peer_gcrypt INTERFACE)
  target_link_libraries(tarkel_peer_gcrypt INTERFACE PkgConfig::TARKEL_GCRYPT tarkel_test_support)
  target_compile_definitions(tarkel_peer_gcrypt INTERFACE TARKEL_HAVE_GCRYPT)
endif()

# mbed TLS 2 installs no pkg-config file; only its crypto library is needed. Version 3 made the group's
# fields private, so only 2 counts as found.
find_path(TARKEL_MBEDTLS_INCLUDE_DIR mbedtls/ecp.h)
find_library(TARKEL_MBEDCRYPTO_LIBRARY mbedcrypto)
mark_as_advanced(TARKEL_MBEDTLS_INCLUDE_DIR TARKEL_MBEDCRYPTO_LIBRARY)
set(mbedtls_major "")
if(TARKEL_MBEDTLS_INCLUDE_DIR AND EXISTS "${TARKEL_MBEDTLS_INCLUDE_DIR}/mbedtls/version.h")
  file(STRINGS "${TARKEL_MBEDTLS_INCLUDE_DIR}/mbedtls/version.h" mbedtls_major
       REGEX "^#define MBEDTLS_VERSION_MAJOR +2$")
endif()
if(mbedtls_major AND TARKEL_MBEDCRYPTO_LIBRARY)
  add_library(tarkel_peer_mbedtls INTERFACE)
  target_include_directories(tarkel_peer_mbedtls SYSTEM INTERFACE ${TARKEL_MBEDTLS_INCLUDE_DIR})
  target_link_libraries(tarkel_peer_mbedtls INTERFACE ${TARKEL_MBEDCRYPTO_LIBRARY} tarkel_test_support)
  target_compile_definitions(tarkel_peer_mbedtls INTERFACE TARKEL_HAVE_MBEDTLS)
endif()

# tarkel_peer_available(<openssl|botan|cryptopp|gcrypt|mbedtls> <what is skipped without it> <result variable>)
# Sets the variable to whether the peer was found; when it was not, says what is skipped.
function(tarkel_peer_available peer skipped result)
  if(TARGET tarkel_peer_${peer})
    set(${result} TRUE PARENT_SCOPE)
    return()
  endif()
  set(names_openssl "OpenSSL's libcrypto")
  set(names_botan "Botan 2 (libbotan-2-dev)")
  set(names_cryptopp "Crypto++ (libcrypto++-dev)")
  set(names_gcrypt "libgcrypt (libgcrypt20-dev)")
  set(names_mbedtls "mbed TLS (libmbedtls-dev)")
  if(NOT DEFINED names_${peer})
    message(FATAL_ERROR "tarkel_peer_available: no peer named ${peer}")
  endif()
  message(STATUS "${names_${peer}} not found: ${skipped}")
  set(${result} FALSE PARENT_SCOPE)
endfunction()
