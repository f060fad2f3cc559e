# Project-wide compiler settings and the helpers every folder uses.

# Texts inside the system are GBK bytes: narrow literals written in UTF-8
# source are turned into GBK by the compiler. (libstdc++'s <chrono> has a
# literal that GBK cannot hold: include <thread> for the clock types instead,
# or better, use platform/clock.h.)
add_compile_options(-Wall -Wextra -fexec-charset=GBK -finput-charset=UTF-8)

# Thread-local state of the shared libraries (a window queue's last
# target, the XML layer's attribute index) is read on every message post
# and element: TLS descriptors reach it without a call into the dynamic
# loader each time, and still work in a library opened later.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-mtls-dialect=gnu2)
endif()

if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# zv_whole_record_copies(<file>...): files that copy and fill the 5 KB
# share-message records whole. For a copy or fill of known size up to 8 KB
# GCC puts in a string instruction, several times slower than the C
# library's memcpy and memset; above 256 bytes these files call those.
function(zv_whole_record_copies)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
                 -mmemcpy-strategy=unrolled_loop:256:noalign,libcall:-1:noalign
                 -mmemset-strategy=unrolled_loop:256:noalign,libcall:-1:noalign)
  endif()
endfunction()

# zv_sources(<dir> <out-var>): the code files of a folder, without its tests,
# benchmarks and fuzz drivers.
function(zv_sources dir out)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The tests' own code is built without optimisation and without the
# undefined-behaviour checks (AddressSanitizer stays): most of a test
# build's time goes into the sanitizers' code for the expansions of
# gtest's checks, twice as long optimised, while the code under test keeps
# its optimisation and both sanitizers. (The options reach the precompiled
# header too.)
function(zv_test_code_options name)
  if(ZV_TEST_CODE_O0)
    target_compile_options(${name} PRIVATE -O0)
    if(ZV_SANITIZE)
      target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    endif()
  endif()
endfunction()

# zv_test_installs(<target>...): programs outside the test programs (some
# benchmarks) that make their installs with the test helpers: the helpers'
# source, and where the templates and the built pictures are.
function(zv_test_installs)
  foreach(t ${ARGN})
    target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/testing.cpp)
    target_compile_definitions(${t} PRIVATE ZV_TEMPLATES_DIR="${PROJECT_SOURCE_DIR}/templates"
      ZV_TEMPLATE_DB_DIR="${ZV_TEMPLATE_DB_DIR}" ZV_PICTURE_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(${t} templatedbs)
  endforeach()
endfunction()

# zv_tests(<name> DIRS <dir>... LIBS <lib>... [SOURCES <file>...]
#          [PER_CASE] [PER_CASE_SUITES <suite>...] [PROPERTIES <name> <value>...]):
# one test program from the *_test.cpp files of the given folders. CTest runs
# it suite by suite, each suite's cases in one process (a test named
# "<program>:<suite>"); a program whose cases leave process-wide state behind
# takes PER_CASE, or names the suites that do in PER_CASE_SUITES, and those
# run one process a case (tests named "<suite>.<case>"). Each test gets the
# given CTest properties, and its time-out from tests/timeouts.txt (else the
# preset's).
function(zv_tests name)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "PER_CASE" "" "DIRS;LIBS;SOURCES;PER_CASE_SUITES;PROPERTIES" ${ARGN})
  set(srcs ${T_SOURCES})
  foreach(d ${T_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${d}/*_test.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zvtestsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  zv_test_code_options(${name})
  list(LENGTH srcs n)
  if(ZV_TEST_PCH AND n GREATER 2)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  endif()
  set(per_case "${T_PER_CASE_SUITES}")
  if(T_PER_CASE)
    set(per_case "*")
  endif()
  # Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST): the cases are
  # listed when CTest starts, again only after the program was rebuilt.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${base}_suites.cmake]==] OR
     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE} OR
     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[${PROJECT_SOURCE_DIR}/tests/timeouts.txt]==])
    set(ZV_EXE [==[$<TARGET_FILE:${name}>]==])
    set(ZV_WORKDIR [==[${CMAKE_BINARY_DIR}/tests]==])
    set(ZV_ENV [==[ZV_BIN_DIR=${CMAKE_BINARY_DIR}/bin]==])
    set(ZV_PER_CASE [==[${per_case}]==])
    set(ZV_PROPS [==[${T_PROPERTIES}]==])
    set(ZV_OUT [==[${base}_suites.cmake]==])
    set(ZV_TIMEOUTS [==[${PROJECT_SOURCE_DIR}/tests/timeouts.txt]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/zvsuites.cmake]==])
  endif()
  include([==[${base}_suites.cmake]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# zv_x11_tests(<name> SOURCES <files> LIBS <libs>): a test program run against
# a real X server with a compositing manager (CTest label x11), case by case;
# each case has 120 s (about three times the longest in a loaded run).
# It needs the X11 display module and the root setter of platform/gui. A
# case skipped for want of Xvfb shows in CTest as skipped, not as passed
# (gtest_discover_tests marks gtest's skips so).
function(zv_x11_tests name)
  if(NOT ZV_TESTS OR NOT TARGET zvdisplay-x11)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zvtestsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  zv_test_code_options(${name})
  add_dependencies(${name} zvdisplay-x11 zvrootsetter)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                       PROPERTIES ENVIRONMENT "ZV_BIN_DIR=${CMAKE_BINARY_DIR}/bin" LABELS x11 TIMEOUT 120)
endfunction()

# zv_benches(DIRS <dir>... LIBS <lib>...): one benchmark program per
# *_bench.cpp file, built only with ZV_BENCH.
function(zv_benches)
  if(NOT ZV_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "DIRS;LIBS" ${ARGN})
  foreach(d ${B_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${d}/*_bench.cpp)
    foreach(f ${found})
      get_filename_component(n ${f} NAME_WE)
      add_executable(${n} ${f})
      target_link_libraries(${n} PRIVATE ${B_LIBS} benchmark::benchmark)
      set_target_properties(${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    endforeach()
  endforeach()
endfunction()

# zv_fuzzers(DIRS <dir>... LIBS <lib>...): one program per *_fuzz.cpp file,
# built with the tests. A driver defines LLVMFuzzerTestOneInput; built by g++
# it also gets ZV_FUZZ_MAIN, under which it carries its own main that runs a
# bounded, seeded series of inputs (tests/support/fuzzing.h), and it is
# registered with CTest. Drivers may build their state and seeds with the
# tests' fixtures.
function(zv_fuzzers)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "" "" "DIRS;LIBS" ${ARGN})
  foreach(d ${F_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${d}/*_fuzz.cpp)
    foreach(f ${found})
      get_filename_component(n ${f} NAME_WE)
      add_executable(${n} ${f})
      target_compile_definitions(${n} PRIVATE ZV_FUZZ_MAIN=1)
      target_link_libraries(${n} PRIVATE ${F_LIBS} zvtestsupport GTest::gtest GTest::gmock)
      set_target_properties(${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      add_test(NAME ${n} COMMAND ${n} --seconds=5 --runs=400000
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    endforeach()
  endforeach()
endfunction()

# zv_source_root(<file>...): test files that read a checked-in file of the
# tree get its root as ZV_SOURCE_ROOT (__FILE__ may be relative to the build).
function(zv_source_root)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS
               ZV_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endfunction()
