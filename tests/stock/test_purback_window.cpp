// The purchase return end to end against a real service: goods received into a store, returned by scanning
// and typing, the stock warning on typed and imported cells (never on scanned ones), saved with its cash
// amount worked out, audited and un-audited (the store's stock checked on the service each time) and deleted.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>

#include "StockDocsFixture.h"
#include "core/Errors.h"
#include "gateway/WebHelper.h"
#include "stock/frmStockBillList.h"
#include "stock/StockWindows.h"
#include "stock/frmStockDocs.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"

namespace {

// The whole text of the stock warning box, compared exactly, so its "\r\n" line break has to match
// the shown message as well.
const char* const kShort = "库存数量不足！\r\n您可以继续输入，但请确认此问题！";

class PurBackWindow : public StockDocsTest {};

// Walks one return through its life and reads the store's stock on the service after each step, so
// a change to posting shows up as a wrong figure here.
TEST_F(PurBackWindow, ScannedTypedSavedAuditedUnauditedDeleted)
{
    const int black = ColorId("黑色"), s = SizeId("S"), m = SizeId("M"), store = StoreId("二号店");
    // Three scans of one S barcode are received first, so the store holds at least three S pieces
    // of D000001 in black; the stock is read after the receipt because the store may already hold
    // some.
    Receive("二号店", {"D000001011", "D000001011", "D000001011"});
    const double stockS = OnHand(store, "D000001", black, s), stockM = OnHand(store, "D000001", black, m);
    ASSERT_GE(stockS, 3);

    TfrmPurBack w;
    w.acAddExecute();
    // EditState is 0 while a new bill is being entered and 1 once it has been saved.
    ASSERT_EQ(w.EditState, 0);
    EXPECT_TRUE(QString::fromStdString(w.adsMain.FieldByName("cCode").AsString()).startsWith("CT"));
    EXPECT_EQ(w.adsMain.FieldByName("iPay").AsInteger(), 1);
    EXPECT_EQ(w.adsMain.FieldByName("BillTypeId").AsInteger(), 101);
    EXPECT_EQ(w.dbcmbStore->currentText(), "");
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.dbcmbStore, "二号店");

    // Scanned beyond the store's stock: no word about it.
    for (int i = 0; i < stockS + 1; ++i) w.ScanBarcode("D000001011");
    // A gtest message is built only when the check fails, so front() is read only when a box
    // exists.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    // Every scan of the same barcode lands in the same line, here with stockS + 1 pieces of S.
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    // Typed: the whole new value is set against the stock; equal passes, more is warned about and kept.
    ASSERT_TRUE(w.SetCellText(0, "S_" + std::to_string(s), QString::number(stockS)));
    EXPECT_TRUE(boxes.boxes.empty());
    // M is set to two pieces over the book, which gives exactly one warning, and the typed value
    // stays in the cell.
    ASSERT_TRUE(w.SetCellText(0, "S_" + std::to_string(m), QString::number(stockM + 2)));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.Texts().back(), kShort);
    w.cdsDetail.First();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(m)).AsFloat(), stockM + 2);
    // The line's total is S plus M; with stockS = 3 and stockM = 0 that is 3 + 0 + 2 = 5.
    const double pieces = stockS + stockM + 2;
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), pieces);

    w.acSaveExecute();
    ASSERT_EQ(w.EditState, 1);
    const int id = w.CurrentId();
    ASSERT_GT(id, 0);
    // The bill's money after the save must equal the cash amount the service stored for it.
    const double money = w.adsMain.FieldByName("iMoney").AsFloat();
    EXPECT_GT(money, 0);
    EXPECT_DOUBLE_EQ(Service().Number("select iCashMoney from purback where PurBackID = @id", {{"id", id}}), money);
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), stockS);   // a save posts nothing

    w.acCheckExecute();
    EXPECT_TRUE(w.imgCheck->isVisibleTo(&w));
    // The audit takes the returned pieces out of the store: S goes to stockS − stockS = 0 and M to
    // stockM − (stockM + 2) = −2, so stock may go below zero.
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), 0);
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, m), -2);
    EXPECT_FALSE(w.acEdit->isEnabled());

    // Un-auditing puts back both sizes exactly, which makes the bill deletable again.
    w.acUnCheckExecute();
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), stockS);
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, m), stockM);
    ASSERT_TRUE(w.acDelete->isEnabled());
    w.acDeleteExecute();
    EXPECT_EQ(w.CurrentId(), 0);
    EXPECT_DOUBLE_EQ(Service().Number("select count(*) from purback where PurBackID = @id", {{"id", id}}), 0);
}

// The new-line checks come in a fixed order: the supplier is asked for first, then the store, and
// only then is a line appended.
TEST_F(PurBackWindow, NewLineNeedsTheSupplierThenTheStoreAndKnownGoods)
{
    TfrmPurBack w;
    w.acAddExecute();
    try {
        w.cdsDetail.Append();
        ADD_FAILURE() << "a line without a supplier";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "请先选择输入“供应商名称”名称！");
    }
    w.dbcmbVendor->setCurrentIndex(0);
    try {
        w.cdsDetail.Append();
        ADD_FAILURE() << "a line without a store";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "请先选择输入“退货仓”名称！");
    }
    Choose(w.dbcmbStore, "二号店");
    w.cdsDetail.Append();
    // An unknown code is refused without a question: a return takes only goods the shop has.
    EXPECT_THROW(w.cdsDetail.FieldByName("CInvCode").SetAsString("NO-SUCH-GOODS"), EAbort);
    EXPECT_TRUE(boxes.boxes.empty());
    w.cdsDetail.FieldByName("CInvCode").SetAsString("D000001");
    EXPECT_FALSE(w.cdsDetail.FieldByName("cInvName").AsString().empty());
    // A known code fills in the goods name and a purchase price greater than zero.
    EXPECT_GT(w.cdsDetail.FieldByName("iPrice").AsFloat(), 0);
    w.acCancelExecute();
}

TEST_F(PurBackWindow, ImportedCellsAreCheckedAgainstTheStock)
{
    const int black = ColorId("黑色"), s = SizeId("S");
    TfrmPurBack w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.dbcmbStore, "一号店");
    TImportLine line;
    line.CInvCode = "D000001";
    line.ColorId = black;
    line.SizeId = s;
    line.Num = OnHand(StoreId("一号店"), "D000001", black, s) + 1;
    w.AddLine(line);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.Texts().back(), kShort);
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    w.acCancelExecute();
}

TEST_F(PurBackWindow, PickerFindsTheReturnByItsNumber)
{
    TfrmPurBack w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.dbcmbStore, "一号店");
    w.ScanBarcode("D000002022");
    w.acSaveExecute();
    const std::string code = w.adsMain.FieldByName("cCode").AsString();
    TfrmStockBillList& picker = *w.Picker();
    int picked = 0;
    // Before any query has run, the picker has nothing to return.
    EXPECT_FALSE(picker.GetSelected(picked));
    picker.edtCCode->setText(QString::fromStdString(" " + code + "  "));   // trimmed
    picker.btnQueryClick();
    ASSERT_TRUE(picker.GetSelected(picked));
    EXPECT_EQ(picked, w.CurrentId());
    // Had this text been joined into the query, the condition would match every return and
    // GetSelected would succeed.
    picker.edtCCode->setText("x' or '1'='1");   // a bound value, not SQL
    picker.btnQueryClick();
    EXPECT_FALSE(picker.GetSelected(picked));
}

TEST_F(PurBackWindow, EveryStockDocumentOpensByItsClassNameOnce)
{
    QMdiArea area;
    // The area is set before the windows are registered and opened, and it is cleared again before
    // the local QMdiArea is destroyed.
    SetMdiArea(&area);
    RegisterStockWindows();
    const char* const names[] = {"TfrmPurBack", "TfrmAdjust", "TfrmCheckInv", "TfrmCheckStore", "TfrmCheckStoreDiffer"};
    int opened = 0;
    for (const char* name : names) {
        ASSERT_TRUE(OpenWindow(name)) << name;
        // Opening the same name a second time still succeeds but brings up no second window, so
        // the window count rises by one per name.
        ASSERT_TRUE(OpenWindow(name)) << name;
        ++opened;
        ASSERT_EQ(area.subWindowList().size(), opened) << name;
        // The newest subwindow holds a widget whose class name is exactly the name it was opened
        // by.
        EXPECT_EQ(area.subWindowList().back()->widget()->metaObject()->className(), std::string(name));
    }
    area.closeAllSubWindows();
    SetMdiArea(nullptr);
}

}  // namespace
