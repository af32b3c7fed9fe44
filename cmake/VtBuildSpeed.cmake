# How the tree builds fast enough for CI.
#
# Build types: scripts/build.sh (run.sh, and developers unless they name
# another) uses Run: the program's speed of RelWithDebInfo (-O2, assertions
# off) without its debug information, which took about a third of a unit's
# compile time and most of the link's. test.sh (CI) uses CI: no optimisation
# and no debug information. A CI run compiles every unit once and runs it a
# few seconds, so the compiler's front end and back end are most of its time;
# unoptimised code also keeps its assertions, which the tests then exercise.
#
# Precompiled headers (VT_PCH, on for CI and Run): the outside headers most units pull
# in (the standard library, jsoncpp through kit/foundation's Value, GoogleTest
# and GoogleMock in tests) are compiled once into two shared headers, one for
# product code and one for tests, that every library and test reuses. A
# module adds its own heavy outside headers (Qt, FFmpeg) with the PCH argument
# of vt_library/vt_test, which gives that target a header of its own. All
# code is then compiled as position-independent, because a precompiled header
# only serves units compiled with the same code model.
#
# Unity builds (VT_UNITY, on for CI and Run): every target's units are compiled
# in batches (a unit costs about a second, most of it the same headers again),
# unless the target says NO_UNITY. Units of one target therefore keep their
# file-local names apart and leave no macro or using-directive behind.

# No flags: the compiler's default is no optimisation. Plain variables, since
# project() has already made (empty) cache entries for the build type it was
# given and a cache entry set here would be ignored.
set(CMAKE_CXX_FLAGS_CI "")
set(CMAKE_C_FLAGS_CI "")
set(CMAKE_CXX_FLAGS_RUN "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RUN "-O2 -DNDEBUG")
foreach(type CI RUN)
  foreach(kind EXE SHARED MODULE STATIC)
    set(CMAKE_${kind}_LINKER_FLAGS_${type} "" CACHE STRING "Linker flags of the ${type} build type")
    mark_as_advanced(CMAKE_${kind}_LINKER_FLAGS_${type})
  endforeach()
  # Outside packages ship release-style configurations only.
  set(CMAKE_MAP_IMPORTED_CONFIG_${type} RelWithDebInfo Release None "")
endforeach()

# AUTO: on for the CI and Run build types, off otherwise (a build folder that
# changes its type follows).
set(VT_PCH AUTO CACHE STRING "Precompile the heavy outside headers (ON, OFF, AUTO)")
set(VT_UNITY AUTO CACHE STRING "Compile opted-in targets as unity batches (ON, OFF, AUTO)")
foreach(switch VT_PCH VT_UNITY)
  if(${switch} STREQUAL "AUTO")
    if(CMAKE_BUILD_TYPE MATCHES "^(CI|Run)$")
      set(${switch} ON)
    else()
      set(${switch} OFF)
    endif()
  endif()
endforeach()

find_program(VT_CCACHE ccache)
if(VT_CCACHE)
  set(vt_launcher ${VT_CCACHE})
  if(VT_PCH)
    # ccache caches units that use a precompiled header only when told that
    # the header's macros and time stamps may be trusted.
    set(vt_launcher env CCACHE_SLOPPINESS=pch_defines,time_macros ${VT_CCACHE})
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${vt_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vt_launcher})
endif()

# The linker: lld when the toolchain has it (links the many test programs in a
# fraction of the time of the default one).
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VT_HAVE_LLD)
if(VT_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Headers precompiled for every unit (product and tests).
set(VT_PCH_BASE_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <functional> <list> <map> <memory> <mutex>
  <optional> <set> <span> <sstream> <string> <string_view> <thread> <typeindex>
  <unordered_map> <utility> <variant> <vector>
  <json/json.h>)
# Added for test programs.
set(VT_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

if(VT_PCH)
  add_compile_options(-fPIC)
  pkg_check_modules(VT_PCH_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  set(vt_empty ${CMAKE_BINARY_DIR}/vt_pch/empty.cpp)
  # Written only when its text differs: scripts/build.sh configures before
  # every build, and a file written anew each time would be compiled anew by
  # every later ./run.sh with nothing changed.
  file(CONFIGURE OUTPUT ${vt_empty} CONTENT "// The unit that carries a shared precompiled header.\n")
  add_library(vt_pch_product OBJECT EXCLUDE_FROM_ALL ${vt_empty})
  target_link_libraries(vt_pch_product PRIVATE PkgConfig::VT_PCH_JSONCPP)
  target_precompile_headers(vt_pch_product PRIVATE ${VT_PCH_BASE_HEADERS})
  add_library(vt_pch_test OBJECT EXCLUDE_FROM_ALL ${vt_empty})
  target_link_libraries(vt_pch_test PRIVATE PkgConfig::VT_PCH_JSONCPP GTest::gtest GTest::gmock)
  target_precompile_headers(vt_pch_test PRIVATE ${VT_PCH_BASE_HEADERS} ${VT_PCH_TEST_HEADERS})
endif()

# vt_speed_up(<target> <product|test> [PCH headers...] [NO_UNITY])
#   Gives a target the shared precompiled header of its kind, or one of its
#   own when it names extra headers, and unity batches unless it opted out.
function(vt_speed_up target kind)
  cmake_parse_arguments(A "NO_UNITY" "" "PCH" ${ARGN})
  if(VT_PCH)
    if(A_PCH)
      if(kind STREQUAL "test")
        target_precompile_headers(${target} PRIVATE ${VT_PCH_BASE_HEADERS} ${VT_PCH_TEST_HEADERS} ${A_PCH})
      else()
        target_precompile_headers(${target} PRIVATE ${VT_PCH_BASE_HEADERS} ${A_PCH})
      endif()
      target_link_libraries(${target} PRIVATE PkgConfig::VT_PCH_JSONCPP)
    else()
      target_precompile_headers(${target} REUSE_FROM vt_pch_${kind})
      target_include_directories(${target} PRIVATE ${VT_PCH_JSONCPP_INCLUDE_DIRS})
    endif()
  endif()
  if(VT_UNITY AND NOT A_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()
