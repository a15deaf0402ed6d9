# SPDX-License-Identifier: MIT
# tarkel_library_copy(<name> [COMPILE_OPTIONS <option>...] [LINK_OPTIONS <option>...]
#                     [DEFINITIONS <definition>...] [PRIVATE_DEFINITIONS <definition>...]
#                     [SYSTEM_INCLUDES <directory>...])
#
# A static copy of the library, built from the same sources with the same include directories as the
# tarkel target but compiled its own way, for the checkers that need the library instrumented (the fuzz
# targets, the constant-time checker). The tarkel target stays as users build it.
#   COMPILE_OPTIONS      the copy's own compiler options
#   LINK_OPTIONS         link options for whatever links the copy (sanitizer runtimes)
#   DEFINITIONS          defined for the copy and for whatever links it, so that inline code in the
#                        headers means the same on both sides
#   PRIVATE_DEFINITIONS  defined for the copy alone
#   SYSTEM_INCLUDES      system include directories for the copy and whatever links it
include_guard(GLOBAL)

function(tarkel_library_copy name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" ""
                        "COMPILE_OPTIONS;LINK_OPTIONS;DEFINITIONS;PRIVATE_DEFINITIONS;SYSTEM_INCLUDES")
  get_target_property(sources tarkel_objects SOURCES)
  get_target_property(source_dir tarkel_objects SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")

  add_library(${name} STATIC ${sources})
  # A source's own options (set where tarkel_objects is defined) hold for the copy too.
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} DIRECTORY ${source_dir} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} TARGET_DIRECTORY ${name} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:tarkel_objects,INTERFACE_INCLUDE_DIRECTORIES>)
  target_include_directories(${name} SYSTEM PUBLIC ${arg_SYSTEM_INCLUDES})
  target_compile_definitions(${name} PUBLIC ${arg_DEFINITIONS}
                             PRIVATE $<TARGET_PROPERTY:tarkel_objects,COMPILE_DEFINITIONS> ${arg_PRIVATE_DEFINITIONS})
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:tarkel_objects,COMPILE_OPTIONS> ${arg_COMPILE_OPTIONS})
  target_link_options(${name} INTERFACE ${arg_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE tarkel_warnings)
endfunction()
