# Tests and benchmarks include their shared fixtures by path from the source root
# ("tests/sales/TillService.h"), never by a relative path or a per-test include directory.
if(NOT TARGET test_support)
  add_library(test_support INTERFACE)
  target_include_directories(test_support INTERFACE ${CMAKE_SOURCE_DIR})
endif()

# dumo_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT] [APART] [LABELS l1 l2] [TIMEOUT s])
# Names read <folder>_<area>. Each test is one CTest test; QT: runs offscreen.
#
# The tests of a folder share one program, compiled in batches of eight sources (with DUMO_UNITY): a test source
# spends most of its compile in the GoogleTest, Qt and standard headers, which a batch reads once. Each test runs
# that program with a filter on its own test suites, so CTest still runs the tests of a folder in parallel and each
# in a process of its own. A suite name therefore names one test of its program, and names private to a test
# source (anonymous namespaces) differ within its folder.
# A test has a program of its own (named as the test) when it says APART or one of its sources defines main(). A
# test whose sources register a GoogleTest environment (AddGlobalTestEnvironment, set up before any test of its
# program runs) shares a program only with the tests that register the same ones.
# dumo_test_program(OUT test) gives the program that runs a test, for target_* calls on it.
option(DUMO_TEST_MERGE "One test program per folder, each test a filter on it" ON)

# dumo_test_scan(TEXT ENVIRONMENTS source): a test source and the headers it includes by a quoted path that resolves
# beside it or from the source root; and the names of those files that register a GoogleTest environment.
function(dumo_test_scan out_text out_environments source)
  set(environments)
  file(READ "${source}" text)
  if(text MATCHES "AddGlobalTestEnvironment")
    get_filename_component(name "${source}" NAME)
    list(APPEND environments "${name}")
  endif()
  get_filename_component(dir "${source}" DIRECTORY)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" header "${include}")
    foreach(base "${dir}" "${CMAKE_SOURCE_DIR}")
      if(EXISTS "${base}/${header}" AND NOT IS_DIRECTORY "${base}/${header}")
        file(READ "${base}/${header}" more)
        string(APPEND text "\n${more}")
        if(more MATCHES "AddGlobalTestEnvironment")
          get_filename_component(name "${header}" NAME)
          list(APPEND environments "${name}")
        endif()
        break()
      endif()
    endforeach()
  endforeach()
  set(${out_text} "${text}" PARENT_SCOPE)
  set(${out_environments} "${environments}" PARENT_SCOPE)
endfunction()

function(dumo_add_test)
  cmake_parse_arguments(T "QT;APART" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT T_NAME MATCHES "^${folder}_[a-z0-9_]+$" OR T_NAME MATCHES "_tests?$")
    message(FATAL_ERROR "Test ${T_NAME} in tests/${folder}: tests are named ${folder}_<area> (lower case, no _tests)")
  endif()

  # Which program: the folder's, one shared with the tests that set up the same environments, or its own.
  set(apart ${T_APART})
  if(NOT DUMO_TEST_MERGE)
    set(apart ON)
  endif()
  set(environments)
  set(sources)
  set(paths_named OFF)
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE)
    list(APPEND sources "${path}")
    dumo_test_scan(text registered "${path}")
    list(APPEND environments ${registered})
    if(text MATCHES "(^|[^A-Za-z0-9_])int main\\(")
      set(apart ON)
    endif()
    if(text MATCHES "DUMO_(TEST_DATA|SOURCE_DIR|BIN_DIR)")
      set(paths_named ON)
    endif()
  endforeach()
  if(apart)
    set(program ${T_NAME})
  elseif(environments)
    list(REMOVE_DUPLICATES environments)
    list(SORT environments)
    string(JOIN "_" key ${environments})
    string(MAKE_C_IDENTIFIER "${key}" key)
    get_property(program DIRECTORY PROPERTY DUMO_TEST_PROGRAM_FOR_${key})
    if(NOT program)
      set(program tests_${T_NAME})
      set_property(DIRECTORY PROPERTY DUMO_TEST_PROGRAM_FOR_${key} ${program})
    endif()
  else()
    set(program tests_${folder})
  endif()
  set_property(GLOBAL PROPERTY DUMO_TEST_PROGRAM_OF_${T_NAME} ${program})
  set_property(GLOBAL APPEND PROPERTY DUMO_TEST_PROGRAMS "${T_NAME} ${program}")

  # The sources no earlier test of the program brought; their suites are this test's.
  if(TARGET ${program})
    get_property(known TARGET ${program} PROPERTY SOURCES)
  else()
    set(known)
    add_executable(${program})
    target_link_libraries(${program} PRIVATE test_support test_main GTest::gtest GTest::gmock Threads::Threads)
    if(DUMO_UNITY)
      set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      # In a batch every test source is an included file, so GCC takes a test class derived from a fixture in the
      # source's anonymous namespace for a header's mistake; it is none here.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
    if(DUMO_TEST_PROGRAMS_ON_DEMAND)
      # Built apart from the default build; "<program>.linked" beside it says its link has ended, so that a runner
      # can start its tests while the build goes on.
      set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
      add_custom_command(TARGET ${program} POST_BUILD COMMAND ${CMAKE_COMMAND} -E touch $<TARGET_FILE:${program}>.linked
                         VERBATIM)
    endif()
  endif()
  set(own)
  foreach(path IN LISTS sources)
    if(NOT path IN_LIST known)
      list(APPEND own "${path}")
    endif()
  endforeach()
  target_sources(${program} PRIVATE ${own})
  target_link_libraries(${program} PRIVATE ${T_LIBS})
  if(T_QT)
    set_property(TARGET ${program} PROPERTY DUMO_TEST_QT ON)
  endif()
  # The checkout's paths, only in the programs whose sources name them: any other test object stays free of them,
  # so the compiler cache serves it to a clone in another folder straight from its sources.
  if(paths_named)
    target_compile_definitions(${program} PRIVATE DUMO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
                               DUMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DUMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  endif()

  set(command ${program})
  if(NOT apart)
    # The test's suites: those its own sources define, under any instantiation prefix or type parameter.
    set(patterns)
    foreach(path IN LISTS own)
      file(READ "${path}" text)
      string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*"
             uses "${text}")
      foreach(use IN LISTS uses)
        string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${use}")
        get_property(owner TARGET ${program} PROPERTY DUMO_SUITE_${suite})
        if(owner AND NOT owner STREQUAL T_NAME)
          message(SEND_ERROR "Test ${T_NAME}: suite ${suite} is also ${owner}'s, and both run in ${program}; "
                              "rename one")
        endif()
        if(NOT owner)
          set_property(TARGET ${program} PROPERTY DUMO_SUITE_${suite} ${T_NAME})
          list(APPEND patterns "${suite}.*" "${suite}/*" "*/${suite}.*" "*/${suite}/*")
        endif()
      endforeach()
    endforeach()
    if(NOT patterns)
      message(FATAL_ERROR "Test ${T_NAME}: no test suite found in its own sources (${own})")
    endif()
    string(JOIN ":" filter ${patterns})
    list(APPEND command "--gtest_filter=${filter}")
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # TIMEOUT is about what a quiet machine needs at most; a test is stopped only at three times that, which a
  # busy two-core machine stays well within.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  if(DUMO_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")   # the sanitizers slow a test several times
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  # Every test is labelled by its folder and by its kind: gui (windows, offscreen), pg (a dumoserver in the
  # test process, on PostgreSQL too when DUMO_TEST_PG is set), so `ctest -L` picks a folder or a kind.
  set(labels ${T_LABELS} ${folder})
  if(T_QT)
    list(APPEND labels gui)
  endif()
  if("server_lib" IN_LIST T_LIBS OR "server_testkit" IN_LIST T_LIBS)
    list(APPEND labels pg)
  endif()
  list(REMOVE_DUPLICATES labels)
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}")
  # Before CTest has timed a run of its own, it starts the costliest tests first: the service's own tests (many
  # cases on both engines) take longest, then those that serve windows from a service, then the other service
  # tests, then the other windows.
  set(cost 0)
  if(folder STREQUAL "server")
    set(cost 2)
  endif()
  if("pg" IN_LIST labels)
    math(EXPR cost "${cost} + 2")
  endif()
  if("gui" IN_LIST labels)
    math(EXPR cost "${cost} + 1")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES COST ${cost})
  # Offscreen for every test of a program that holds windows: a shared program may set up Qt for all its tests.
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

function(dumo_test_program out test)
  get_property(program GLOBAL PROPERTY DUMO_TEST_PROGRAM_OF_${test})
  if(NOT program)
    message(FATAL_ERROR "dumo_test_program: no test ${test}")
  endif()
  set(${out} ${program} PARENT_SCOPE)
endfunction()

# The headers nearly every test source reads (the standard library's, GoogleTest's and, for the programs of
# windows, Qt's widgets), read once per build into a precompiled header that every test program reuses: two fifths
# of a batch's compile went to reading them again. Two of them: one without Qt for the service's and the other
# plain tests (Qt's keywords, such as "slots", are ordinary names there), one with it for the programs whose tests
# run windows, made with the macros of Qt's core, gui and widgets modules that every such program has. A
# precompiled header serves only a source of the same code model, so every test program is compiled
# position-independent, as those that use Qt already were.
set(dumo_test_headers <algorithm> <atomic> <chrono> <cstdlib> <filesystem> <fstream> <functional> <map> <memory>
    <mutex> <optional> <set> <sstream> <string> <thread> <tuple> <vector> <gtest/gtest.h>)
set(dumo_test_qt_headers <QAction> <QApplication> <QComboBox> <QLabel> <QLineEdit> <QPushButton> <QTableView>
    <QTemporaryDir> <QTimer>)
# Only with clang, which reads what a source uses of a precompiled header when it needs it: the test objects of the
# sanitizer build compile in two thirds of the processor time. GCC loads the whole of it for every source, which
# took as long as reading the headers.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(dumo_test_pch_default ON)
else()
  set(dumo_test_pch_default OFF)
endif()
option(DUMO_TEST_PCH "Test programs reuse one precompiled header of the common headers" ${dumo_test_pch_default})

# dumo_test_header_targets(): the two targets that make them, compiled as the test programs are (call it where
# the tests' compile options are set).
function(dumo_test_header_targets)
  if(NOT DUMO_TEST_PCH)
    return()
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/test_headers.cpp" "")
  set(kinds plain)
  if(DUMO_GUI)
    list(APPEND kinds qt)
  endif()
  foreach(kind IN LISTS kinds)
    set(t test_headers_${kind})
    add_library(${t} OBJECT "${CMAKE_BINARY_DIR}/test_headers.cpp")
    set_target_properties(${t} PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${t} PRIVATE GTest::gtest)
    target_precompile_headers(${t} PRIVATE ${dumo_test_headers})
    if(kind STREQUAL "qt")
      foreach(qt Core Gui Widgets)
        target_include_directories(${t} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${qt},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${t} PRIVATE $<TARGET_PROPERTY:Qt6::${qt},INTERFACE_COMPILE_DEFINITIONS>)
      endforeach()
      target_precompile_headers(${t} PRIVATE ${dumo_test_qt_headers})
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # No time stamp in the precompiled header, so that the compiler cache serves it and what reads it.
      target_compile_options(${t} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endforeach()
endfunction()

# Each test program reuses the precompiled header of its kind: with Qt when one of its tests runs windows. The
# header targets exist only when the tests use them (dumo_test_header_targets). A program asks for -fPIC itself:
# the position-independence property gives an executable -fPIE, which the header was not made with.
function(dumo_use_test_headers)
  if(NOT TARGET test_headers_plain)
    return()
  endif()
  get_property(pairs GLOBAL PROPERTY DUMO_TEST_PROGRAMS)
  list(TRANSFORM pairs REPLACE ".* " "" OUTPUT_VARIABLE programs)
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    get_property(qt TARGET ${program} PROPERTY DUMO_TEST_QT)
    set(kind plain)
    if(qt AND TARGET test_headers_qt)
      set(kind qt)
    endif()
    target_compile_options(${program} PRIVATE -fPIC)
    target_precompile_headers(${program} REUSE_FROM test_headers_${kind})
  endforeach()
endfunction()

# "<test> <program>" per line in the build's test-programs.txt, for runners that build and run the tests one
# program at a time (scripts/sanitize-tests.sh).
function(dumo_write_test_programs)
  get_property(pairs GLOBAL PROPERTY DUMO_TEST_PROGRAMS)
  string(JOIN "\n" text ${pairs})
  file(WRITE "${CMAKE_BINARY_DIR}/test-programs.txt" "${text}\n")
endfunction()
get_property(dumo_deferred GLOBAL PROPERTY DUMO_TEST_PROGRAMS_DEFERRED)
if(NOT dumo_deferred)
  set_property(GLOBAL PROPERTY DUMO_TEST_PROGRAMS_DEFERRED ON)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL dumo_write_test_programs)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL dumo_use_test_headers)
endif()

# dumo_add_bench(NAME name SOURCES a.cpp LIBS lib1)
function(dumo_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} test_support benchmark::benchmark Threads::Threads)
endfunction()

# dumo_add_fuzzer(NAME name SOURCES a.cpp LIBS lib1)
function(dumo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY DUMO_FUZZERS ${F_NAME})
endfunction()

# dumo_link_private(target lib...): a library loaded at run time links these privately: their code stays its
# own, never bound to the loading program's copies. Our libraries are static and serve as they are. Built
# shared (DUMO_SHARED_LIBS) they would be the program's own, so the target gets static copies of them and of
# the libraries of ours they link; that is done once every folder has defined its libraries.
function(dumo_link_private target)
  if(DUMO_SHARED_LIBS)
    string(JOIN " " libs ${ARGN})
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL dumo_link_private_copies ${target} ${libs})")
  else()
    target_link_libraries(${target} PRIVATE ${ARGN})
  endif()
endfunction()

function(dumo_link_private_copies target)
  dumo_private_libs(libs ${ARGN})
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# dumo_private_libs(OUT lib...): the libraries named, each of ours replaced by its static copy.
function(dumo_private_libs out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(type ${lib} TYPE)
      if(NOT imported AND type STREQUAL "SHARED_LIBRARY")
        dumo_static_copy(${lib})
        list(APPEND result ${lib}_private)
        continue()
      endif()
    endif()
    list(APPEND result ${lib})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(dumo_static_copy lib)
  if(TARGET ${lib}_private)
    return()
  endif()
  # The shared library's own objects (position-independent, compiled once for both).
  add_library(${lib}_private STATIC $<TARGET_OBJECTS:${lib}>)
  set_target_properties(${lib}_private PROPERTIES EXCLUDE_FROM_ALL ON LINKER_LANGUAGE CXX)
  get_target_property(links ${lib} LINK_LIBRARIES)
  if(links)
    dumo_private_libs(mapped ${links})
    target_link_libraries(${lib}_private PUBLIC ${mapped})
  endif()
endfunction()

# dumo_targets_under(OUT dir): the targets defined in a folder and all its subfolders.
function(dumo_targets_under out dir)
  get_property(result DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dumo_targets_under(more ${sub})
    list(APPEND result ${more})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# dumo_drop_export_defines(): built shared, the libraries' objects are still compiled as for the static build (no
# export define: nothing uses it), so the compiler cache serves both builds.
function(dumo_drop_export_defines)
  dumo_targets_under(targets ${CMAKE_SOURCE_DIR})
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${t} PROPERTIES DEFINE_SYMBOL "")
    endif()
  endforeach()
endfunction()

# dumo_use_moc_wrapper(): AUTOMOC hands moc the compiler's own include folders too, where moc reads the whole
# standard library behind every header it is given, for nothing: its output is the same without them, and it
# takes a third of the time. Every target that runs moc runs cmake/moc.sh.in instead, which drops them.
# The source of each class moc reads includes moc's output for it at its end (#include "moc_<name>.cpp"): the
# output then compiles in that source's batch, with the headers the batch has read already, in place of one more
# unit per library that reads them all again (a quarter of the Qt libraries' compile time).
# moc reads only the target's own headers, so it waits for nothing: by default it waited until every library the
# target links was built, which chained the Qt libraries one after another (the sanitizer build spent a minute and
# a half on that chain with most cores idle). A source that compiles still waits for what its target's
# dependencies generate.
function(dumo_use_moc_wrapper)
  if(NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(DUMO_MOC Qt6::moc LOCATION)
  set(skip)
  foreach(include IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    list(APPEND skip "-I${include}")
  endforeach()
  string(JOIN " " DUMO_MOC_SKIP ${skip})
  set(wrapper "${CMAKE_BINARY_DIR}/moc.sh")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/moc.sh.in" "${wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  dumo_targets_under(targets ${CMAKE_SOURCE_DIR})
  foreach(t IN LISTS targets)
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}" AUTOGEN_ORIGIN_DEPENDS OFF)
    endif()
  endforeach()
endfunction()
