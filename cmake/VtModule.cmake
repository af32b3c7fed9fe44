# Helpers shared by every module folder.
#
#   vt_library(NAME <target> SOURCES ... [DEPS ...] [PCH headers...] [NO_UNITY])
#       A static library; sources include each other from the repository root
#       ("kit/foundation/RunLoop.h"). PCH names heavy outside headers of this
#       target worth precompiling (Qt, FFmpeg). The CI and Run builds compile
#       its units in batches (cmake/VtBuildSpeed.cmake) unless NO_UNITY says
#       they cannot share one unit.
#   vt_test(NAME <target> SOURCES ... [DEPS ...] [TIMEOUT s] [LABELS ...] [PCH ...] [NO_UNITY])
#       A GoogleTest program registered with CTest. Tests find their data through
#       VT_FIXTURES_DIR (the module's tests/fixtures) and VT_SOURCE_DIR, never
#       through the working directory. The label "threads" marks a program
#       that starts threads (its own or the code's under test): the
#       ThreadSanitizer build (VT_TSAN) builds and runs only those.
#   vt_bench(NAME <target> SOURCES ... [DEPS ...])
#       A Google Benchmark program, built only by the `bench` target.
#   vt_fuzz(NAME <target> SOURCES ... [DEPS ...] CORPUS <dir>)
#       A fuzz target (LLVMFuzzerTestOneInput). Normally built as a replay program
#       that CTest runs over the seed corpus (under the sanitizers with
#       VT_SANITIZE=ON); with VT_LIBFUZZER=ON under clang it is a real libFuzzer
#       binary for long runs (fuzz/run.sh). Every fuzz target joins the
#       `fuzz_targets` target, and build/fuzz-corpora/<target> names its corpus.

set(VT_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(VT_ROOT ${VT_ROOT} ABSOLUTE)

if(NOT TARGET bench)
  add_custom_target(bench)
endif()
if(NOT TARGET fuzz_targets)
  add_custom_target(fuzz_targets)
endif()
# The corpus replay's main (fuzz/replay_main.cpp), compiled once for every
# replay program rather than once per fuzz target: its standard headers took
# a few seconds a unit, for dozens of targets in the main pass and again in
# the sanitizers' pass.
if(NOT VT_LIBFUZZER AND NOT TARGET vt_fuzz_replay)
  add_library(vt_fuzz_replay OBJECT EXCLUDE_FROM_ALL ${VT_ROOT}/fuzz/replay_main.cpp)
endif()

function(vt_library)
  cmake_parse_arguments(A "NO_UNITY" "NAME" "SOURCES;DEPS;PCH" ${ARGN})
  # Under ThreadSanitizer a library is built only when a test needs it.
  set(exclude "")
  if(VT_TSAN)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${A_NAME} STATIC ${exclude} ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${VT_ROOT})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} Threads::Threads)
  set_target_properties(${A_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  set(unity "")
  if(A_NO_UNITY)
    set(unity NO_UNITY)
  endif()
  vt_speed_up(${A_NAME} product PCH ${A_PCH} ${unity})
endfunction()

function(vt_test)
  cmake_parse_arguments(A "NO_UNITY" "NAME;TIMEOUT;SHARDS" "SOURCES;DEPS;LABELS;PCH" ${ARGN})
  if(VT_TSAN AND NOT "threads" IN_LIST A_LABELS)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${VT_ROOT})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${A_NAME} PRIVATE
    VT_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    VT_SOURCE_DIR="${VT_ROOT}"
    VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A program whose tests each start their own stand-in can run long on a
  # loaded machine: SHARDS N runs it as N ctest entries (GoogleTest's
  # sharding), each a part of its tests under its own time-out, so that they
  # also run side by side.
  set(tests ${A_NAME})
  set(environment "VT_SOURCE_DIR=${VT_ROOT};VT_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(A_SHARDS AND A_SHARDS GREATER 1)
    math(EXPR last "${A_SHARDS} - 1")
    set(tests "")
    foreach(index RANGE ${last})
      add_test(NAME ${A_NAME}_${index} COMMAND ${A_NAME})
      set_tests_properties(${A_NAME}_${index} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
      list(APPEND tests ${A_NAME}_${index})
    endforeach()
  else()
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${VT_PYTHON_DIR}")
  if(A_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${A_LABELS}")
  endif()
  # The end-to-end programs are the long ones (minutes each): ctest starts
  # them first, so that a run from a fresh folder (no cost data of an
  # earlier run yet) does not end with one of them running alone.
  if("e2e" IN_LIST A_LABELS)
    set_tests_properties(${tests} PROPERTIES COST 100)
  endif()
  # The ctest entries, for properties a caller adds: ${NAME}_TESTS.
  set(${A_NAME}_TESTS ${tests} PARENT_SCOPE)
  set(unity "")
  if(A_NO_UNITY)
    set(unity NO_UNITY)
  endif()
  vt_speed_up(${A_NAME} test PCH ${A_PCH} ${unity})
endfunction()

function(vt_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${A_NAME} EXCLUDE_FROM_ALL ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${VT_ROOT})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${A_NAME} PRIVATE VT_SOURCE_DIR="${VT_ROOT}")
  add_dependencies(bench ${A_NAME})
endfunction()

function(vt_fuzz)
  cmake_parse_arguments(A "" "NAME;CORPUS" "SOURCES;DEPS" ${ARGN})
  if(VT_TSAN)
    return()  # the ThreadSanitizer build runs only the tests that start threads
  endif()
  # A build limited to some modules (the sanitizer passes) leaves out the
  # targets whose libraries it does not build; the full build replays them.
  foreach(dep IN LISTS A_DEPS)
    if(NOT dep MATCHES "::" AND NOT TARGET ${dep})
      message(STATUS "${A_NAME}: left out, ${dep} is not in this build")
      return()
    endif()
  endforeach()
  if(VT_LIBFUZZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${A_NAME} ${A_SOURCES})
    target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${A_NAME} ${A_SOURCES} $<TARGET_OBJECTS:vt_fuzz_replay>)
  endif()
  target_include_directories(${A_NAME} PRIVATE ${VT_ROOT})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} Threads::Threads)
  add_dependencies(fuzz_targets ${A_NAME})
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpora/${A_NAME} "${A_CORPUS}")
  if(NOT VT_LIBFUZZER)
    add_test(NAME ${A_NAME}_corpus COMMAND ${A_NAME} ${A_CORPUS})
    # The replay under the sanitizers takes the leaks of third-party
    # libraries as fuzz/run.sh does (fuzz/lsan.supp).
    set_tests_properties(${A_NAME}_corpus PROPERTIES TIMEOUT 120 LABELS fuzz
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${VT_ROOT}/fuzz/lsan.supp")
  endif()
endfunction()
