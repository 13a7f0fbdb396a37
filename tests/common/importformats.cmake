# The import-format maintenance: its rules alone, and its windows against a real dumoserver in the test.
dumo_add_test(NAME test_import_option_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_import_option_rules.cpp LIBS common)
