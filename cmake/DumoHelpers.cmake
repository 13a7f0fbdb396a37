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
    # Built apart from the default build; "<program>.linked" beside it says its link has ended, so that a runner
    # can start it while the build goes on.
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    add_custom_command(TARGET ${T_NAME} POST_BUILD COMMAND ${CMAKE_COMMAND} -E touch $<TARGET_FILE:${T_NAME}>.linked
                       VERBATIM)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The checkout's paths, only for the sources that name them: any other test object stays free of them, so
  # the compiler cache serves it to a clone in another folder straight from its sources.
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE)
    file(READ "${path}" text)
    if(text MATCHES "DUMO_(TEST_DATA|SOURCE_DIR|BIN_DIR)")
      set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_DEFINITIONS
                   DUMO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data" DUMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                   DUMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    endif()
  endforeach()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # TIMEOUT is about what a quiet machine needs at most; a program is stopped only at three times that, which a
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
  get_target_property(sources ${lib} SOURCES)
  get_target_property(dir ${lib} SOURCE_DIR)
  set(paths)
  foreach(s IN LISTS sources)
    if(IS_ABSOLUTE "${s}")
      list(APPEND paths "${s}")
    else()
      list(APPEND paths "${dir}/${s}")
    endif()
  endforeach()
  add_library(${lib}_private STATIC ${paths})
  get_target_property(automoc ${lib} AUTOMOC)
  set_target_properties(${lib}_private PROPERTIES AUTOMOC "${automoc}" EXCLUDE_FROM_ALL ON)
  get_target_property(links ${lib} LINK_LIBRARIES)
  if(links)
    dumo_private_libs(mapped ${links})
    target_link_libraries(${lib}_private PUBLIC ${mapped})
  endif()
endfunction()

# dumo_drop_export_defines(dir): built shared, the libraries' objects are still compiled as for the static
# build (no export define: nothing uses it), so the compiler cache serves both builds.
function(dumo_drop_export_defines dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${t} PROPERTIES DEFINE_SYMBOL "")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dumo_drop_export_defines(${sub})
  endforeach()
endfunction()
