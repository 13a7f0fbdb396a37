# The goods picker, the colour x size quick entry and the customer picker against a dumoserver in the test
# process.
if(TARGET ui AND TARGET masterdata AND TARGET server_lib AND TARGET client_testkit)
  dumo_add_test(NAME common_picker_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pickers.cpp
                LIBS common masterdata server_lib client_testkit Qt6::Test QT TIMEOUT 120)
  target_include_directories(common_picker_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/masterdata)
endif()
