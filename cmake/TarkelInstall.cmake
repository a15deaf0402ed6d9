# SPDX-License-Identifier: MIT
# Installs the library, its public headers (and the generated ones), the files find_package(tarkel)
# reads, and tarkel.pc for pkg-config.
include(CMakePackageConfigHelpers)

install(TARGETS tarkel EXPORT tarkelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The public headers and the generated ones; the internal headers in tarkel/ are never installed.
install(DIRECTORY ${TARKEL_PUBLIC_INCLUDE_DIR}/ ${TARKEL_GENERATED_INCLUDE_DIR}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# A static and a shared build may be installed into one prefix: libtarkel.a and libtarkel.so differ by
# name, and each kind brings its own targets file, between which tarkelConfig.cmake chooses
# (find_package(tarkel COMPONENTS static) or shared).
if(BUILD_SHARED_LIBS)
  set(tarkel_kind shared)
else()
  set(tarkel_kind static)
endif()
set(tarkel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tarkel)
install(EXPORT tarkelTargets NAMESPACE tarkel:: FILE tarkel-${tarkel_kind}-targets.cmake
        DESTINATION ${tarkel_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarkelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/tarkelConfig.cmake INSTALL_DESTINATION ${tarkel_cmake_dir})
# Same minor version: a 0.x minor release may break the interface (the soname says the same).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarkelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarkelConfig.cmake ${PROJECT_BINARY_DIR}/tarkelConfigVersion.cmake
        DESTINATION ${tarkel_cmake_dir})

# tarkel.pc finds the prefix from its own place, so `cmake --install --prefix` anywhere works.
# Absolute install directories are written as they are.
set(tarkel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(TARKEL_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH tarkel_pc_up /prefix/${tarkel_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" tarkel_pc_up ${tarkel_pc_up})
  set(TARKEL_PC_PREFIX "\${pcfiledir}/${tarkel_pc_up}")
endif()
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(TARKEL_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(TARKEL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarkel.pc.in ${PROJECT_BINARY_DIR}/tarkel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarkel.pc DESTINATION ${tarkel_pc_dir})

# What a user reads: the guides, the change log, the licence and the example programs.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/SECURITY.md ${PROJECT_SOURCE_DIR}/docs/usage.md
              ${PROJECT_SOURCE_DIR}/docs/tool.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB tarkel_example_sources ${PROJECT_SOURCE_DIR}/examples/*.cpp)
install(FILES ${tarkel_example_sources} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
