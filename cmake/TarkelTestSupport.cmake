# SPDX-License-Identifier: MIT
# What the tests, cross-checks, fuzz targets, checkers and benchmarks share: the headers of tests/support/
# and the peers that tarkel is put against, each found once for the whole build. A peer is never
# required: what needs a missing one is skipped with a message (tarkel_peer_available). GMP, the tests'
# oracle, is required where it is used (cmake/TarkelGmp.cmake).
#
#   tarkel_test_support   tests/support/, included as "support/..."
#   tarkel_peer_openssl   OpenSSL's libcrypto; defines TARKEL_HAVE_OPENSSL
#   tarkel_peer_botan     Botan 2; defines TARKEL_HAVE_BOTAN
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
endif()
if(TARKEL_BOTAN2_FOUND)
  add_library(tarkel_peer_botan INTERFACE)
  target_link_libraries(tarkel_peer_botan INTERFACE PkgConfig::TARKEL_BOTAN2 tarkel_test_support)
  # Botan's RFC 6979 header is marked as becoming internal; its notice is no fault of these programs.
  target_compile_definitions(tarkel_peer_botan INTERFACE TARKEL_HAVE_BOTAN BOTAN_NO_DEPRECATED_WARNINGS)
endif()

# tarkel_peer_available(<openssl|botan> <what is skipped without it> <result variable>)
# Sets the variable to whether the peer was found; when it was not, says what is skipped.
function(tarkel_peer_available peer skipped result)
  if(TARGET tarkel_peer_${peer})
    set(${result} TRUE PARENT_SCOPE)
    return()
  endif()
  if(peer STREQUAL "openssl")
    set(name "OpenSSL's libcrypto")
  else()
    set(name "Botan 2 (libbotan-2-dev)")
  endif()
  message(STATUS "${name} not found: ${skipped}")
  set(${result} FALSE PARENT_SCOPE)
endfunction()
