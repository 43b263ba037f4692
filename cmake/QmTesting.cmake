# qm_add_test(NAME name LABELS l1 [l2...] SOURCES s1 [s2...] LIBS lib1 [lib2...]
#             [FORK_PER_CASE])
# One GoogleTest executable; every case runs in its own process, so
# process-wide tables (handles, classes, events) start fresh per case.
# By default CTest lists each case as a test of its own and starts the
# program once per case. With FORK_PER_CASE the program is one CTest test:
# its main (framework/core/test/forked.cases.main.cpp) loads the libraries
# and runs the static initialisers once, then forks a fresh copy of itself
# per case and prints each case's name and result. That saves the start-up
# (loader, initialisers) per case, which under the sanitizers is most of a
# short case's time for a program linking many libraries; a case's own time
# limit is then QM_CASE_TIMEOUT (300 s by default) and the cases of one
# program run one after another. Programs of QM_TEST_FORK_MIN_CASES cases or
# more take that mode without asking (below).
if(QM_BUILD_TESTS)
  enable_testing()
endif()
# The test-support library uses GoogleTest's failure reporting, so the
# benchmarks that link it need GoogleTest too.
if(QM_BUILD_TESTS OR QM_BUILD_BENCHMARKS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Test code is compiled alike: with GoogleTest's header precompiled once
# (parsing it was about half of a test file's compile time). ccache caches a
# compile that uses a precompiled header only with the sloppiness set here.
function(qm_compile_as_test target)
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  endif()
endfunction()

# The precompiled header every test shares, owned by an empty test program:
# the tests take the same compile options as it (those of the top folder and
# of an executable), which the compiler checks before it uses the header.
if(QM_BUILD_TESTS)
  set(qm_test_pch_source "${CMAKE_BINARY_DIR}/qm_test_pch.cpp")
  if(NOT EXISTS "${qm_test_pch_source}")
    file(WRITE "${qm_test_pch_source}" "")
  endif()
  add_executable(qm_test_pch "${qm_test_pch_source}")
  target_link_libraries(qm_test_pch PRIVATE GTest::gtest GTest::gtest_main)
  target_precompile_headers(qm_test_pch PRIVATE <gtest/gtest.h>)
  qm_compile_as_test(qm_test_pch)
endif()

# The forking main, compiled once for every program that takes it.
if(QM_BUILD_TESTS)
  add_library(qm_forked_cases_main OBJECT "${PROJECT_SOURCE_DIR}/framework/core/test/forked.cases.main.cpp")
  target_link_libraries(qm_forked_cases_main PUBLIC GTest::gtest)
  qm_compile_as_test(qm_forked_cases_main)
  # The thread checker's defaults, compiled once for every threaded program.
  add_library(qm_thread_checker_options OBJECT "${PROJECT_SOURCE_DIR}/framework/core/test/thread.checker.options.cpp")
endif()

# Every test program in that mode at once, to measure or check the whole
# suite that way (off: each program chooses).
option(QM_TEST_FORK_PER_CASE "Every qm_add_test program forks a fresh copy of itself per case" OFF)
# A program of at least this many cases takes that mode by itself: there the
# start-up saved per case outweighs the forking parent's own start (measured
# under ASan, programs of 6 cases and more gained, smaller ones lost).
# 0 turns it off.
set(QM_TEST_FORK_MIN_CASES 6 CACHE STRING "Test programs of at least this many cases fork per case (0: never by count)")

# The number of cases the TEST, TEST_F, TEST_P and TYPED_TEST lines of a
# program's sources declare (a parameterised one counted once).
function(qm_count_test_cases out)
  set(count 0)
  foreach(src IN LISTS ARGN)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(EXISTS "${path}")
      file(STRINGS "${path}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH lines n)
      math(EXPR count "${count} + ${n}")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

function(qm_add_test)
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "FORK_PER_CASE" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  if(QM_TEST_FORK_PER_CASE)
    set(T_FORK_PER_CASE TRUE)
  elseif(QM_TEST_FORK_MIN_CASES GREATER 0)
    qm_count_test_cases(cases ${T_SOURCES})
    if(cases GREATER_EQUAL QM_TEST_FORK_MIN_CASES)
      set(T_FORK_PER_CASE TRUE)
    endif()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_FORK_PER_CASE)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} qm_forked_cases_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  qm_compile_as_test(${T_NAME})
  target_precompile_headers(${T_NAME} REUSE_FROM qm_test_pch)
  if("threaded" IN_LIST T_LABELS)
    qm_threaded_tests_need(${T_NAME})
    target_sources(${T_NAME} PRIVATE $<TARGET_OBJECTS:qm_thread_checker_options>)
  endif()
  # Mesa's software rasteriser draws on the calling thread: a test process
  # then holds no pool of rasteriser threads, which at exit made
  # LeakSanitizer's thread tracer crash now and then, and which many test
  # processes at once would oversubscribe the cores with. The sanitizer's
  # guess at dynamic TLS blocks stays off, also in a run by hand with options
  # of its own (why: scripts/test.sh).
  if(T_FORK_PER_CASE)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    # A case's limit is the program's (QM_CASE_TIMEOUT); CTest's covers the
    # whole program, so it must not end it first.
    set_tests_properties(${T_NAME} PROPERTIES
      LABELS "${T_LABELS}"
      TIMEOUT 3600
      ENVIRONMENT "LP_NUM_THREADS=0"
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_LIST ${T_NAME}_TESTS
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LP_NUM_THREADS=0"
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
  # Discovered tests cannot take a list-valued property through the module,
  # so the labels are set by a script CTest reads after the test list.
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake")
  file(WRITE "${label_script}"
    "if(DEFINED ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()

# qm_add_render_test(NAME name LABELS l1 [l2...] SOURCES s1 [s2...] LIBS lib1 [lib2...]
#                    [FORK_PER_CASE])
# A test that compares frames with expected images
# (framework/framework/test/render.compare.h): they live in the folder's
# expected/ and failing frames are written to <build folder>/render-out.
function(qm_add_render_test)
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "FORK_PER_CASE" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  set(fork "")
  if(T_FORK_PER_CASE)
    set(fork FORK_PER_CASE)
  endif()
  qm_add_test(NAME ${T_NAME} LABELS ${T_LABELS} SOURCES ${T_SOURCES} LIBS ${T_LIBS} qm_render_test ${fork})
  target_compile_definitions(${T_NAME} PRIVATE
    QM_EXPECTED_DIR="${CMAKE_CURRENT_SOURCE_DIR}/expected"
    QM_RENDER_OUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/render-out")
endfunction()

# qm_add_fuzzer(NAME fuzz_<name> SOURCES s1 [s2...] LIBS lib1 [lib2...]
#               [SECONDS_PER_INPUT n])
# One libFuzzer target. Its seed inputs, if any, live in the component's
# fuzz/seeds/<name> folder. Every target is listed in <build>/fuzz.targets
# (name, seed folder and the seconds an input may take, one per line), which
# scripts/fuzz.sh reads, so a new target needs no edit of the script.
# SECONDS_PER_INPUT: the product bounds what this target runs by time (the
# page worker refuses a page past its seconds), so an input past n seconds
# is abandoned as the product abandons it, not a failure.
set(QM_FUZZ_LIST "${CMAKE_BINARY_DIR}/fuzz.targets")
if(QM_BUILD_FUZZERS)
  file(WRITE "${QM_FUZZ_LIST}" "")
endif()

function(qm_add_fuzzer)
  if(NOT QM_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;SECONDS_PER_INPUT" "SOURCES;LIBS" ${ARGN})
  if(NOT F_NAME MATCHES "^fuzz_")
    message(FATAL_ERROR "fuzz target ${F_NAME}: the name must start with fuzz_")
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  string(REGEX REPLACE "^fuzz_" "" short "${F_NAME}")
  file(APPEND "${QM_FUZZ_LIST}" "${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${short} ${F_SECONDS_PER_INPUT}\n")
endfunction()

# Called once at the end of the top-level CMakeLists.txt: every product
# library declared below `dir` is compiled with the
# fuzzers' coverage feedback, so a target is guided by the paths it takes in
# the product code. Tests and benchmarks stay without it: nothing reads it
# there, and it costs compile and run time.
function(qm_fuzz_instrument_libraries dir)
  if(NOT QM_BUILD_FUZZERS)
    return()
  endif()
  qm_product_libraries_below("${dir}" "SHARED|MODULE|STATIC|OBJECT" libraries)
  # Without them the fuzz targets build and run all the same, but blind to
  # the product code's paths: no build of that kind is wanted.
  if(NOT libraries)
    message(FATAL_ERROR "QM_BUILD_FUZZERS: no product library below ${dir} takes the fuzzers' coverage feedback")
  endif()
  foreach(t IN LISTS libraries)
    target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endfunction()

# The thread checker's pass runs only the tests labelled "threaded", so its
# build needs only what they run: the target threaded_tests builds that.
# qm_add_test records its threaded executables itself; a test declared with
# add_test that carries the label names the programs it runs here:
#   qm_threaded_tests_need(target1 [target2...])
function(qm_threaded_tests_need)
  set_property(GLOBAL APPEND PROPERTY QM_THREADED_TEST_NEEDS ${ARGN})
endfunction()

# Every target declared in `dir` and below it: the one walk of the folder
# tree that the functions run at the end of the top-level CMakeLists.txt share.
function(qm_targets_below dir out)
  get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qm_targets_below("${sub}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# True in `out` when `path` (absolute, or relative to `base`) lies in a
# test, bench or fuzz folder of the project. Only the part below the source
# or build folder counts: the checkout may itself lie in a folder of such a
# name (a CI workspace called "test", say).
function(qm_path_in_test_folder path base out)
  get_filename_component(absolute "${path}" ABSOLUTE BASE_DIR "${base}")
  string(FIND "${absolute}/" "${PROJECT_BINARY_DIR}/" in_build)
  if(in_build EQUAL 0)
    file(RELATIVE_PATH relative "${PROJECT_BINARY_DIR}" "${absolute}")
  else()
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${absolute}")
  endif()
  if(relative MATCHES "(^|/)(test|bench|fuzz)(/|$)")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The product libraries declared in `dir` and below it whose type is one of
# `types` ("SHARED|MODULE", say): those outside test, bench and fuzz folders
# that compile no source of such a folder (the test mains and options
# declared in the top folder hold test code).
function(qm_product_libraries_below dir types out)
  set(found "")
  qm_targets_below("${dir}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(${types})_LIBRARY$")
      continue()
    endif()
    get_target_property(source_dir ${t} SOURCE_DIR)
    qm_path_in_test_folder("${source_dir}" "${PROJECT_SOURCE_DIR}" test_code)
    get_target_property(sources ${t} SOURCES)
    foreach(src IN LISTS sources)
      if(test_code)
        break()
      endif()
      # A generator expression names no folder before generation.
      if(NOT src MATCHES "\\$<")
        qm_path_in_test_folder("${src}" "${source_dir}" test_code)
      endif()
    endforeach()
    if(NOT test_code)
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every shared and module library declared in `dir` and below it.
function(qm_libraries_below dir out)
  set(found "")
  qm_targets_below("${dir}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every test is
# declared. The components are loaded by name at run time, not linked, so
# every shared library comes along; the sample world too, which the
# program's tests start on. A threaded test whose program is left out fails
# (its executable is missing), it is never passed over.
function(qm_add_threaded_tests_target)
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  get_property(needs GLOBAL PROPERTY QM_THREADED_TEST_NEEDS)
  qm_libraries_below("${PROJECT_SOURCE_DIR}" libraries)
  add_custom_target(threaded_tests)
  add_dependencies(threaded_tests ${needs} ${libraries})
  if(TARGET world)
    add_dependencies(threaded_tests world)
  endif()
endfunction()
