#pragma once
// The till's window tests: one in-process service for the test program (PostgreSQL when DUMO_TEST_PG is set),
// logged in afresh for every test, with message boxes recorded and modal dialogs answered from a queue.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Value.h"

#include "sales/ModalSeam.h"
#include "TillService.h"
#include "tests/ui/support/UiTestSupport.h"

class TfrmRcSell;

// The import's sizes-across layout: code, name, colour, one column per size of the size table in its order;
// a row's quantities by the size's position there.
std::vector<std::string> SizesAcrossHeader();
std::vector<std::string> SizesAcrossRow(const char* code, const char* name, const char* color,
                                        const std::map<int, int>& quantities);
int SizeAtPosition(int position);

TTillService& Service();
int SizeId(const char* name);     // by the size's short name ("S", "M" ...)
int ColorId(const char* name);
int VipId(const char* card);
// The back-end login of the demo clerk "店员" (of 一号店) and the user the login window makes of its operator row.
void LogInAsTheDemoClerk();
// Rows read from a table put into it again (what a test took away for a while).
void InsertRows(const char* table, const db::ResultSet& rows);
// Stored value put on a member's card as a top-up would.
void TopUp(const char* card, double money);
// A receipt of the sale with these values posted straight to the service, as any client could send it: its id
// (the service's refusal is thrown), or "accepted" / the refusal's text.
using TReceiptValues = std::vector<std::pair<const char*, Value>>;
int PostSaleReceipt(int sale, const TReceiptValues& values);
std::string SaleReceiptRefusal(int sale, const TReceiptValues& values);

class TillTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::function<int(QDialog&)> Next();

    // A new sale for 客户1 in 一号店.
    void NewSale(TfrmRcSell& w);
    void Scan(TfrmRcSell& w, const char* barcode);
    // The workbook imported into the bill being entered through the import window, in the layout with the
    // sizes across; answers whether the window came.
    bool ImportWorkbook(TfrmRcSell& w, const std::string& path);

    TBoxRecorder boxes;
    std::deque<std::function<int(QDialog&)>> dialogs;

private:
    TModalHandler previous_;
};
