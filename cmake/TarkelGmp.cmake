# SPDX-License-Identifier: MIT
# GMP's C++ interface, the big-integer oracle of the tests and fuzz targets; the library never uses it.
include_guard(GLOBAL)
find_path(GMPXX_INCLUDE_DIR gmpxx.h REQUIRED)
find_library(GMPXX_LIBRARY gmpxx REQUIRED)
find_library(GMP_LIBRARY gmp REQUIRED)
add_library(tarkel_test_gmp INTERFACE)
target_include_directories(tarkel_test_gmp SYSTEM INTERFACE ${GMPXX_INCLUDE_DIR})
target_link_libraries(tarkel_test_gmp INTERFACE ${GMPXX_LIBRARY} ${GMP_LIBRARY})
