# SPDX-License-Identifier: MIT
# Big-endian 64-bit IBM Z with Debian's cross compiler, the tests run under qemu-s390x
# (cmake/TarkelCross.cmake).
set(TARKEL_CROSS_PROCESSOR s390x)
set(TARKEL_CROSS_TRIPLE s390x-linux-gnu)
set(TARKEL_CROSS_DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/TarkelCross.cmake)
