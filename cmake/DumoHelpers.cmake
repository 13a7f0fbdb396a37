# Tests and benchmarks include their shared fixtures by path from the source root
# ("tests/sales/TillService.h"), never by a relative path or a per-test include directory.
if(NOT TARGET test_support)
  add_library(test_support INTERFACE)
  target_include_directories(test_support INTERFACE ${CMAKE_SOURCE_DIR})
endif()

# dumo_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT] [LABELS l1 l2] [TIMEOUT s])
# Names read <folder>_<area>.
# One test executable on GoogleTest, registered with CTest as one test. QT: runs offscreen.
function(dumo_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT T_NAME MATCHES "^${folder}_[a-z0-9_]+$" OR T_NAME MATCHES "_tests?$")
    message(FATAL_ERROR "Test ${T_NAME} in tests/${folder}: tests are named ${folder}_<area> (lower case, no _tests)")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(DUMO_TEST_PROGRAMS_ON_DEMAND)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE DUMO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                               DUMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               DUMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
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
  if(T_QT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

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
