# SPDX-License-Identifier: MIT
# 64-bit ARM with Debian's cross compiler, the tests run under qemu-aarch64 (cmake/TarkelCross.cmake).
set(TARKEL_CROSS_PROCESSOR aarch64)
set(TARKEL_CROSS_TRIPLE aarch64-linux-gnu)
set(TARKEL_CROSS_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/TarkelCross.cmake)
