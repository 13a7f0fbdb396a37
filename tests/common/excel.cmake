# The Excel import of the master-data lists: the sheet packet, the caption maps and the import window
# offscreen; then the lists importing workbooks against the in-process service.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
if(TARGET ui)
  dumo_add_test(NAME test_excel_import QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_excel_import.cpp
                LIBS common PkgConfig::XLSXWRITER)
  target_include_directories(test_excel_import PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/core)
endif()
if(TARGET masterdata AND TARGET server_lib AND TARGET client_testkit)
  dumo_add_test(NAME test_excel_import_lists QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_excel_import_lists.cpp
                LIBS masterdata server_lib client_testkit PkgConfig::XLSXWRITER TIMEOUT 120)
  target_include_directories(test_excel_import_lists PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/masterdata)
endif()

