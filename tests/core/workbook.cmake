# The workbook reader, against workbooks the tests write: .xlsx through libxlsxwriter and libzip, .xls
# through the small writer in XlsFixture.h.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
dumo_add_test(NAME core_workbook_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_workbook.cpp
              LIBS core PkgConfig::XLSXWRITER PkgConfig::LIBZIP)
target_include_directories(core_workbook_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
