// What the till hands to its companions and what comes back into the sale: the goods picker of the code
// column, the customer picker of the header, the quick entry opened by a goods code (option 12) and from the
// grid's popup menu.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include "billgrid/DMGridPopupMenu.h"
#include "ui/DumoGrid.h"
#include "TillFixture.h"
#include "domain/Utils.h"
#include "sales/frmRcSell.h"
#include "masterdata/frmSelCustomer.h"
#include "billgrid/frmSelInventory.h"
#include "billgrid/frmSizeColorInput.h"

namespace {

// Quantities typed into the quick entry's row of a colour.
void TypeQuantity(TfrmSizeColorInput& entry, const char* color, const char* size, double quantity) {
    // Asserts that the colour's row exists, so a colour the entry lacks records a failure and
    // returns before any other row is edited; the quantity goes into the size's column, named "S_"
    // plus the size's id, and Post commits it.
    ASSERT_TRUE(entry.cdsDetail.Locate("ColorName", Value(color)));
    entry.cdsDetail.Edit();
    entry.cdsDetail.FieldByName("S_" + std::to_string(SizeId(size))).SetAsFloat(quantity);
    entry.cdsDetail.Post();
}

// Every test here ends with option 12 switched off again, so a test that turns it on does not
// carry it into the next.
class TillCompanionTest : public TillTest {
protected:
    void TearDown() override {
        Service().SetOption(12, false);
        TillTest::TearDown();
    }
    // Calls the code column's button handler directly, as a click on the cell's button would; the
    // column must be found and carry a button, or the helper stops before using the index.
    void ClickCodeButton(TfrmRcSell& w) {
        const int c = w.DBGridEh1->ColumnOfField("cInvCode");
        ASSERT_GE(c, 0);
        ASSERT_TRUE(w.DBGridEh1->Column(c).HasButton);
        w.DBGridEh1->Column(c).OnButtonClick(*w.DBGridEh1, c);
    }
};

TEST_F(TillCompanionTest, GoodsPickerFillsTheCurrentLine) {
    TfrmRcSell w;
    // Browsing: the picker does not open.
    ClickCodeButton(w);
    // The picker's answer is queued before the click that opens it: filter to D000005, then
    // confirm.
    NewSale(w);
    WhenModal<TfrmSelInventory>([](TfrmSelInventory& picker) {
        picker.edtInvcode->setText("D000005");
        picker.btnFilterClick();
        picker.acOKExecute();
    });
    ClickCodeButton(w);
    // Any message box the till raised fails the test here, showing the first box's text.
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvCode").AsString(), "D000005");
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(),
              Service().Scalar("select cInvName from inventory where cInvCode = 'D000005'").AsString());
    // A nonzero colour shows that the picked goods arrived with a colour, not only with a code and
    // name.
    EXPECT_NE(w.cdsDetail.FieldByName("ColorID").AsInteger(), 0);
    w.acCancel->trigger();
}

TEST_F(TillCompanionTest, CustomerPickerSetsTheHeaderCustomer) {
    TfrmRcSell w;
    // The customer button is off while browsing and comes on only once a sale is being edited.
    EXPECT_FALSE(w.btnOpenCustomer->isEnabled());
    NewSale(w);
    ASSERT_TRUE(w.btnOpenCustomer->isEnabled());
    // Customer 003's id, used both for the inserted sale and for the header check.
    const int third = static_cast<int>(Service().Scalar("select CustomerId from customer where cCusCode = '003'").AsInteger());
    // An audited, unpaid sale of 120 makes the customer's opening balance -120.
    Service().Sql().Insert("insert into sell (cCode, dDate, StoreID, CustomerID, iAuditing, iMoney, iFlag) values ('RS-C3', @d, 2, @c, 1, 120, 0)",
                           {{"d", Value::FromDateTime(Today())}, {"c", third}}, "SellId");
    // Button1Click confirms the row located on customer 003.
    WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) {
        ASSERT_TRUE(picker.ClientDataSet1.Locate("cCusCode", Value("003")));
        picker.Button1Click();
    });
    QTest::mouseClick(w.btnOpenCustomer, Qt::LeftButton);
    EXPECT_EQ(w.adsMain.FieldByName("CustomerID").AsInteger(), third);
    EXPECT_EQ(w.dbcmbCustomer->currentText(), "客户3");
    EXPECT_DOUBLE_EQ(w.adsMain.FieldByName("IQK").AsFloat(), -120) << "the new bill's opening balance";
    // Cancelled: the customer stays.
    WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) { picker.Button2->click(); });
    // Button2 cancels, so CustomerID must still be the one picked before.
    QTest::mouseClick(w.btnOpenCustomer, Qt::LeftButton);
    EXPECT_EQ(w.adsMain.FieldByName("CustomerID").AsInteger(), third);
    w.acCancel->trigger();
    // The remembered customer's opening balance comes with the new sale's number.
    SetLocalSetting("DefaultCustomer_Sell", "客户3");
    // With 客户3 remembered as the default, a new sale starts with that customer and that customer's
    // opening balance.
    w.acAdd->trigger();
    EXPECT_EQ(w.adsMain.FieldByName("CustomerID").AsInteger(), third);
    EXPECT_DOUBLE_EQ(w.adsMain.FieldByName("IQK").AsFloat(), -120) << "the remembered customer's opening balance";
    w.acCancel->trigger();
    // Cleared so later tests start without a remembered customer.
    SetLocalSetting("DefaultCustomer_Sell", "");
}

TEST_F(TillCompanionTest, GoodsCodeOpensTheQuickEntryUnderOptionTwelve) {
    const int black = ColorId("黑色"), blue = ColorId("蓝色");
    // Each pass builds a fresh till, so the window's state under one setting does not reach the
    // other.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "option 12 on" : "option 12 off");
        Service().SetOption(12, option);
        TfrmRcSell w;
        NewSale(w);
        ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
        // The quick entry exists under either setting; only whether it is shown depends on option
        // 12.
        ASSERT_TRUE(w.QuickInput());
        EXPECT_EQ(w.QuickInput()->isVisible(), option);
        // Option off: the code alone makes a posted line, and the pass ends by cancelling the
        // sale.
        if (!option) {
            // The new line took the first colour and was posted.
            EXPECT_EQ(w.cdsDetail.State(), DataSetState::Browse);
            EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
            w.acCancel->trigger();
            continue;
        }
        // The quick entry holds the goods' two colours and takes the new line over.
        EXPECT_EQ(w.QuickInput()->edtCode->text(), "D000001");
        EXPECT_EQ(w.QuickInput()->cdsDetail.RecordCount(), 2);
        // While the quick entry is open, the till's new line stays in Insert, unposted.
        EXPECT_EQ(w.cdsDetail.State(), DataSetState::Insert);
        // Blue gets 2 of S and 1 of M, 3 pieces in all; black gets none.
        TypeQuantity(*w.QuickInput(), "蓝色", "S", 2);
        TypeQuantity(*w.QuickInput(), "蓝色", "M", 1);
        w.QuickInput()->acSaveReturnExecute();
        EXPECT_FALSE(w.QuickInput()->isVisible());
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        EXPECT_EQ(w.cdsDetail.State(), DataSetState::Browse);
        ASSERT_EQ(w.cdsDetail.RecordCount(), 1) << "the colour without quantities makes no line";
        w.cdsDetail.First();
        EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), blue);
        // Guards that the two colours differ, so the ColorID check tells them apart.
        EXPECT_NE(blue, black);
        EXPECT_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 3);
        const double price = Service().Number("select iInvOPrice from inventory where cInvCode = 'D000001'");
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), price) << "the goods' prices come with the code";
        // 3 pieces at the goods' price, compared within 1e-9.
        EXPECT_NEAR(w.cdsDetail.FieldByName("iMoney").AsFloat(), price * 3, 1e-9);
        w.acCancel->trigger();
    }
}

TEST_F(TillCompanionTest, PopupMenuOpensTheTillsQuickEntry) {
    TfrmRcSell w;
    // The popup menu must be wired to this till's own quick entry, grid and detail data set; the
    // quick entry is compared through the IQuickInput interface the menu holds.
    ASSERT_TRUE(w.PopupMenu());
    EXPECT_EQ(w.PopupMenu()->QuickInput, static_cast<IQuickInput*>(w.QuickInput()));
    EXPECT_EQ(w.PopupMenu()->Grid, w.DBGridEh1);
    EXPECT_EQ(w.PopupMenu()->DataSet, &w.cdsDetail);
    NewSale(w);
    // The menu opens the quick entry with no code; typing one and running edtCodeEnter loads its
    // colours.
    w.PopupMenu()->acMutiColorInput->trigger();
    ASSERT_TRUE(w.QuickInput()->isVisible());
    w.QuickInput()->edtCode->setText("D000002");
    w.QuickInput()->edtCodeEnter();
    // The last colour is read back by name, so the checks do not depend on which colours the goods
    // have.
    w.QuickInput()->cdsDetail.Last();
    const std::string color = w.QuickInput()->cdsDetail.FieldByName("ColorName").AsString();
    // 4 pieces of size L for that colour.
    TypeQuantity(*w.QuickInput(), color.c_str(), "L", 4);
    w.QuickInput()->acSaveReturnExecute();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvCode").AsString(), "D000002");
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorName").AsString(), color);
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(SizeId("L"))).AsFloat(), 4);
    // The till's own goods-code handling priced the line the quick entry appended.
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(),
              Service().Scalar("select cInvName from inventory where cInvCode = 'D000002'").AsString());
    // The till's own pricing ran on the appended line: its price, and money of 4 times that price.
    const double price = Service().Number("select iInvOPrice from inventory where cInvCode = 'D000002'");
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), price);
    EXPECT_NEAR(w.cdsDetail.FieldByName("iMoney").AsFloat(), price * 4, 1e-9);
    w.acCancel->trigger();
}

}  // namespace
