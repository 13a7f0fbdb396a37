# The import of bill lines from a sheet: the row rules against fake master data.
dumo_add_test(NAME test_import_bill_rows SOURCES test_import_bill_rows.cpp LIBS common)

# The window against the service in this process, with workbooks written by the test.
if(TARGET server_lib AND TARGET ui)
  pkg_check_modules(BILLIMPORT_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
  dumo_add_test(NAME test_import_bill_window QT TIMEOUT 120 SOURCES test_import_bill_window.cpp
                LIBS common server_lib client_testkit PkgConfig::BILLIMPORT_XLSXWRITER)
  target_include_directories(test_import_bill_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/masterdata)
endif()
