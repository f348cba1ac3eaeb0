# Compiler settings shared by every target, and the helpers that declare libraries and test suites.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(VV_WINDOWS OFF)
if(WIN32)
  set(VV_WINDOWS ON)
endif()

add_library(vv_options INTERFACE)
target_compile_features(vv_options INTERFACE cxx_std_20)
target_include_directories(vv_options INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(vv_options INTERFACE
  -Wall -Wextra -Werror -Wno-unused-parameter
  # Same results in every build: SSE2 floats, no contraction, no fast maths.
  -ffp-contract=off -fno-fast-math)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_options(vv_options INTERFACE -msse2 -mfpmath=sse)
endif()
if(VV_WINDOWS)
  # MinGW's own printf family, so that formats mean the same as on POSIX (%zu, %lld, %a) in every build.
  target_compile_definitions(vv_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
    __USE_MINGW_ANSI_STDIO=1)
  target_link_options(vv_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
if(VV_SANITIZE)
  target_compile_options(vv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(vv_options INTERFACE -fsanitize=address,undefined)
endif()
if(VV_FUZZ)
  # Every library carries coverage, so that a fuzz target is guided by the engine code it drives.
  target_compile_options(vv_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# vv_library(NAME DIR [EXCLUDE subdir ...] [DEPS ...]): a static library of every source below DIR, less the
# per-OS folders (posix/, win32/), which the platform library adds for itself, and the EXCLUDEd sub-folders,
# which are libraries of their own (or, for app/entry, the program itself).
function(vv_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(posix|win32)/")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${dir}/${sub}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vv_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vv_options ${ARG_DEPS})
  endif()
endfunction()

# vv_test_suite(LABEL DIR [DEPS ...]): one test program of every source below DIR, carrying one ctest label.
# A suite is one process so that the 32-bit Windows build, which starts slowly under emulation, runs few.
function(vv_test_suite label dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(VV_WINDOWS)
    # posix_host/ folders hold tests of what only the POSIX host has (OpenAL Soft and its wave-file output).
    list(FILTER sources EXCLUDE REGEX "/posix_host/")
  endif()
  if(NOT sources)
    return()
  endif()
  set(target test_${label})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE vv_options vv_test_support ${ARG_DEPS})
  # The table guard restores the tables of the libraries the suite links.
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/table_guard.cpp)
  vv_use_table_index(${target})
  set(filter "")
  if(VV_WINDOWS)
    # Under Wine the programs cannot start the host's tools these tests use as their oracle (zip, objdump,
    # python3, cpp, sox, a relay daemon) or the sample data that host tools generate (the sample client
    # game's sounds), and the native runs hold them. They are left out of the run rather
    # than skipped, because the 32-bit GoogleTest aborts at a skip under emulation.
    set(filter "--gtest_filter=-${VV_HOST_TOOL_TESTS}")
  endif()
  add_test(NAME ${label} COMMAND ${target} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${label} PROPERTIES LABELS ${label} TIMEOUT 600
    ENVIRONMENT "VV_SOURCE_DIR=${CMAKE_SOURCE_DIR};VV_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# The tests whose oracle or data is a tool of the host (see vv_test_suite), as one GoogleTest filter.
set(VV_HOST_TOOL_TESTS "X86Test.*:Relay.DatagramsPassThroughARealProxy:\
Relay.ARealProxyWithAPasswordAdmitsOnlyTheRightOne:WireModel.VectorsAreCurrent:\
PackReads.ContentsMatchTheZipToolForStoredAndDeflatedPacks:PackReads.SeeksInAMemberLandWhereTheZipToolSays:\
PackIndexSizes.ChecksumIsTheDigestOfTheNonEmptyMembersCrcs:PrecompTest.AgreesWithTheCPreprocessorOnTheCommonSubset:\
SoundTest.ToneToTheLeftKeepsItsPitchAndLosesTheExpectedLevel:Listing.AFilteredPathTooLongIsSkippedNotCut:\
Channels/FfmpegOracle.*:FfmpegPlayer.*:FfmpegCapture.*:FfmpegDemoCapture.*:SampleCgameTest.*:\
CinematicSound.RawStreamHoldsTheFilesSamples:DropConnectionTest.StopsTheVideoSilencesTheOutputAndAsksForNoMenu")

# vv_fuzz_target(NAME LABEL label SOURCES ... [DEPS ...]): a libFuzzer program fuzz_NAME (sanitize preset only).
# Every target keeps its corpus in fuzz/NAME/corpus/ (seeds and the reproducers of past faults), and a test of
# that label runs every input of it once, so that CI replays the corpus without fuzzing.
function(vv_fuzz_target name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vv_options ${ARG_DEPS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name} has no corpus: add fuzz/${name}/corpus/ with its seeds")
  endif()
  if(VV_TESTS)
    add_test(NAME fuzz_corpus_${name} COMMAND ${target} -runs=0 ${corpus})
    set_tests_properties(fuzz_corpus_${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600)
  endif()
endfunction()

# vv_benchmark(NAME SOURCES ... [DEPS ...]): a Google Benchmark program bench_NAME (native preset).
# scripts/bench reads each figure's label "yardstick=<benchmark name> goal=<ratio>" and prints the ratio of
# the figure's time to its yardstick's, measured in the same run.
function(vv_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target bench_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vv_options benchmark::benchmark ${ARG_DEPS})
endfunction()
