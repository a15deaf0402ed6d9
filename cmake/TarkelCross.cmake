# SPDX-License-Identifier: MIT
# What the toolchain files for another processor share: Debian's cross compiler for TARKEL_CROSS_TRIPLE,
# the libraries of the tests from the sysroot that scripts/cross-sysroot.sh unpacks (build/sysroot-<Debian
# architecture> by default, or TARKEL_CROSS_SYSROOT), and qemu-user as the emulator through which ctest
# runs every program built here, with the sysroot as the prefix of the run-time libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TARKEL_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TARKEL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARKEL_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARKEL_CROSS_TRIPLE})

if(NOT TARKEL_CROSS_SYSROOT)
  set(TARKEL_CROSS_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-${TARKEL_CROSS_DEBIAN_ARCH}")
endif()
get_filename_component(TARKEL_CROSS_SYSROOT "${TARKEL_CROSS_SYSROOT}" ABSOLUTE)
# The compiler's own C library stays the one it was built with; the sysroot only adds the test libraries.
set(CMAKE_FIND_ROOT_PATH ${TARKEL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian keeps the headers that differ by processor (gmp.h, openssl/configuration.h) apart.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TARKEL_CROSS_SYSROOT}/usr/include/${TARKEL_CROSS_TRIPLE})

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${TARKEL_CROSS_PROCESSOR} -L ${TARKEL_CROSS_SYSROOT})

# pkg-config sees the sysroot's packages alone (none of the peers it finds are in it), never the host's.
set(ENV{PKG_CONFIG_LIBDIR}
    "${TARKEL_CROSS_SYSROOT}/usr/lib/${TARKEL_CROSS_TRIPLE}/pkgconfig:${TARKEL_CROSS_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TARKEL_CROSS_SYSROOT})
