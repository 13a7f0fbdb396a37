#pragma once
// The stock documents' window tests: one in-process service for the test program over the small demo
// account (PostgreSQL when DUMO_TEST_PG is set), logged in afresh for every test, message boxes recorded.
// Goods D000001 (black, sizes S and M) and D000002 are scanned by their demo barcodes.
#include <gtest/gtest.h>

#include <string>

#include "tests/sales/TillService.h"
#include "tests/ui/support/UiTestSupport.h"

TTillService& Service();
int SizeId(const char* name);   // by the size's short name ("S", "M" ...)
int ColorId(const char* name);
int StoreId(const char* name);
// The service's stock of one cell.
double OnHand(int store, const char* code, int color, int size);

class TComboBox;
class QComboBox;
void Choose(QComboBox* combo, const char* text);

class StockDocsTest : public ::testing::Test {
protected:
    void SetUp() override;
    // An audited purchase receipt into the store, one scan per barcode.
    void Receive(const char* store, const std::vector<const char*>& barcodes);
    TBoxRecorder boxes;
};
