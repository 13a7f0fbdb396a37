# The import of bill lines from a sheet: the row rules against fake master data.
dumo_add_test(NAME test_import_bill_rows SOURCES test_import_bill_rows.cpp LIBS common)
