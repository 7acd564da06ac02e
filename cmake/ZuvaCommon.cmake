# Shared compile settings and helpers for every target of the project.

# A compiler cache where one is installed: a second build folder (the
# sanitizer build's objects are its own, but a clean clone's are not) and
# a build after a branch switch compile only what changed.
find_program(ZUVA_CCACHE ccache)
if(ZUVA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZUVA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZUVA_CCACHE})
endif()

add_library(zuva_options INTERFACE)
target_compile_options(zuva_options INTERFACE -Wall -Wextra)
target_include_directories(zuva_options INTERFACE ${PROJECT_SOURCE_DIR})
# The lock rules written as annotations (platform/system/thread_annotations.h)
# are checked by clang's analysis.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(zuva_options INTERFACE -Wthread-safety)
endif()
if(ZUVA_WERROR)
  target_compile_options(zuva_options INTERFACE -Werror)
endif()
if(ZUVA_SANITIZE)
  target_compile_options(zuva_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(zuva_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# zuva_add_library(NAME SOURCES... [LIBS ...])
# One static library per top folder (or platform service); every one carries
# the project's warnings and include root.
function(zuva_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zuva_options ${ARG_LIBS})
endfunction()

# zuva_add_test(NAME SOURCES... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s] [NOT_UNIT])
# A GoogleTest executable registered with ctest. Tests are labelled "unit"
# unless NOT_UNIT is given; the sanitizer build builds and runs the unit ones.
set_property(GLOBAL PROPERTY ZUVA_UNIT_TESTS "")
function(zuva_add_test name)
  cmake_parse_arguments(ARG "NOT_UNIT" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(ZUVA_UNIT_ONLY AND ARG_NOT_UNIT)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zuva_options zuva_test_support ${ARG_LIBS} GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${ARG_LABELS})
  if(NOT ARG_NOT_UNIT)
    list(APPEND labels unit)
    set_property(GLOBAL APPEND PROPERTY ZUVA_UNIT_TESTS ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENV)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ARG_ENV})
  endif()
endfunction()

# zuva_add_fuzzer(NAME SOURCES... [LIBS ...] [CORPUS dir] [RUNS n])
# A libFuzzer target (LLVMFuzzerTestOneInput). Built only by the clang
# sanitizer build, where it also runs as a unit test: n inputs mutated from
# the seed corpus, under AddressSanitizer and UndefinedBehaviorSanitizer.
function(zuva_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT (ZUVA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zuva_options ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  set(corpus_args "")
  if(ARG_CORPUS)
    # A scratch copy: libFuzzer adds what it finds to the first folder.
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    set(corpus_args ${scratch} ${ARG_CORPUS})
    file(MAKE_DIRECTORY ${scratch})
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${ARG_RUNS} -max_len=65536 -seed=1 ${corpus_args})
  set_tests_properties(${name} PROPERTIES LABELS "unit;fuzz" TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY ZUVA_UNIT_TESTS ${name})
endfunction()
