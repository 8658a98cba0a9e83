# Precompiled headers: the standard library and JSON headers that nearly every source includes,
# parsed once per target instead of once per file (about a fifth of the compile time of the
# sanitizer build).
#
# Only headers of the system go in, never one of the tree: the precompiled file is then the same
# in every checkout, and a change to a header of ours rebuilds only the files that include it.
# Every file still includes what it uses; the fuzz build (clang) compiles without them, which
# keeps that honest.
#
# The compiler cache takes a precompiled header only when told that the sources' own macros and
# time macros may be ignored in its key; the launcher sets that for these compiles alone.

set(VELKIN_PRECOMPILED_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
  <unordered_map> <utility> <variant> <vector> <nlohmann/json.hpp>)

if(VELKIN_FUZZ)
  set(VELKIN_USE_PRECOMPILED_HEADERS OFF)
else()
  set(VELKIN_USE_PRECOMPILED_HEADERS ON)
endif()

find_program(VELKIN_ENV_PROGRAM env)
if(VELKIN_USE_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER AND VELKIN_ENV_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELKIN_ENV_PROGRAM} CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# target gets the shared headers, plus any given after it (e.g. <gtest/gtest.h> for tests).
function(velkin_precompile target)
  if(VELKIN_USE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${VELKIN_PRECOMPILED_HEADERS} ${ARGN})
  endif()
endfunction()

# target compiles with the headers another target precompiled (same compile options), where
# that target exists.
function(velkin_precompile_like target donor)
  if(VELKIN_USE_PRECOMPILED_HEADERS AND TARGET ${donor})
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
