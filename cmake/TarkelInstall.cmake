# SPDX-License-Identifier: MIT
# Installs the library, its own headers (and the generated ones), the files find_package(tarkel)
# reads, and tarkel.pc for pkg-config.
include(CMakePackageConfigHelpers)

install(TARGETS tarkel EXPORT tarkelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The self-check adapter belongs to the self-check program, not to the library.
file(GLOB tarkel_public_headers ${PROJECT_SOURCE_DIR}/tarkel/*.hpp)
list(FILTER tarkel_public_headers EXCLUDE REGEX "/(check|sha256_compress)\\.hpp$")
install(FILES ${tarkel_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarkel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${TARKEL_GENERATED_INCLUDE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} OPTIONAL)

set(tarkel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tarkel)
install(EXPORT tarkelTargets NAMESPACE tarkel:: DESTINATION ${tarkel_cmake_dir})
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
