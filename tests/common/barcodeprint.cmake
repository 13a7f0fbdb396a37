# Barcode labels: the label rows without a window, and the label window against the in-process service and
# the real DumoPrint (with the goods editor's button that opens it).
dumo_add_test(NAME test_barcode_labels SOURCES test_barcode_labels.cpp LIBS common)
if(TARGET masterdata AND TARGET printserver AND TARGET server_lib AND TARGET client_testkit)
  dumo_add_test(NAME test_barcode_print_window QT SOURCES test_barcode_print_window.cpp
                LIBS masterdata common server_lib client_testkit printserver printserver_testsupport TIMEOUT 120)
  target_include_directories(test_barcode_print_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/masterdata)
endif()
