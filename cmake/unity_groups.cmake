# Unity builds in groups: the files of a group compile as one translation unit, so they share the
# work of their headers and templates (about two fifths of the compile time of the test build).
# scripts/unity-groups chooses the groups so that no file's file-level names meet another file of
# its group; it runs again whenever one of the files changes.
#
# The test programs always build this way; the program's own sources only in the test build
# (VELKIN_SANITIZE), which is the build on CI's clock. The Release program keeps one translation
# unit a file, so what `make run` and `make bench` build is unchanged.
# -DVELKIN_UNITY=OFF compiles every file alone.
option(VELKIN_UNITY "Compile sources in groups of files that share no names (a unity build)" ON)

# target's .cpp files under this tree (generated sources stay alone) are placed in groups.
function(velkin_unity_groups target)
  if(NOT VELKIN_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "^${CMAKE_SOURCE_DIR}/.*[.]cpp$")
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/scripts/unity-groups)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/unity-groups ${sources}
                  OUTPUT_VARIABLE placed COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" placed "${placed}")
  foreach(row ${placed})
    string(REGEX MATCH "^([0-9]+) (.+)$" row "${row}")
    set_source_files_properties(${CMAKE_MATCH_2} TARGET_DIRECTORY ${target}
                                PROPERTIES UNITY_GROUP ${target}_${CMAKE_MATCH_1})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
