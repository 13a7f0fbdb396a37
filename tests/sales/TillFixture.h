#pragma once
// The till's window tests: one in-process service for the test program (PostgreSQL when DUMO_TEST_PG is set),
// logged in afresh for every test, with message boxes recorded and modal dialogs answered from a queue.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "sales/ModalSeam.h"
#include "TillService.h"
#include "tests/ui/support/UiTestSupport.h"

class TfrmRcSell;

TTillService& Service();
int SizeId(const char* name);     // by the size's short name ("S", "M" ...)
int ColorId(const char* name);
int VipId(const char* card);
// Stored value put on a member's card as a top-up would.
void TopUp(const char* card, double money);

class TillTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::function<int(QDialog&)> Next();

    // A new sale for 客户1 in 一号店.
    void NewSale(TfrmRcSell& w);
    void Scan(TfrmRcSell& w, const char* barcode);

    TBoxRecorder boxes;
    std::deque<std::function<int(QDialog&)>> dialogs;

private:
    TModalHandler previous_;
};
