# The import-format maintenance: its rules alone, and its windows against a real dumoserver in the test.
dumo_add_test(NAME test_import_option_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_import_option_rules.cpp LIBS common)
if(TARGET server_lib AND TARGET client_testkit AND TARGET ui)
  dumo_add_test(NAME test_import_format_windows QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_import_format_windows.cpp
                LIBS common server_lib client_testkit Qt6::Test TIMEOUT 120)
  target_include_directories(test_import_format_windows PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/masterdata)
endif()
