// The transfer and the gain/loss bill end to end against a real service: a transfer entered by scanning with
// the cells beyond the sending store's stock flagged, saved, audited (both stores' stock checked on the
// service), un-audited and deleted; the clerk's store rules; the report's per-size rows; a gain/loss bill of
// signed quantities through the same road.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <cstdlib>
#include <map>
#include <QDateEdit>
#include <QLineEdit>

#include "StockDocsFixture.h"
#include "core/Errors.h"
#include "dal/DalWeb.h"
#include "gateway/UserInfo.h"
#include "stock/DalStockLists.h"
#include "stock/frmStockBillList.h"
#include "stock/frmStockDocs.h"

namespace {

class AdjustWindow : public StockDocsTest {};

std::string Cell(int size) { return "S_" + std::to_string(size); }

TEST_F(AdjustWindow, ScannedSavedAuditedUnauditedDeletedWithBothStoresPosted)
{
    const int black = ColorId("黑色"), s = SizeId("S"), out = StoreId("总仓"), in = StoreId("一号店");
    Receive("总仓", {"D000001011", "D000001011"});
    const double outS = OnHand(out, "D000001", black, s), inS = OnHand(in, "D000001", black, s);

    TfrmAdjust w;
    w.acAddExecute();
    EXPECT_TRUE(QString::fromStdString(w.adsMain.FieldByName("cCode").AsString()).startsWith("DB"));
    Choose(w.dbcmbStoreIn, "一号店");
    Choose(w.dbcmbStoreOut, "总仓");
    for (int i = 0; i < outS + 1; ++i) w.ScanBarcode("D000001011");
    // One more than the sending store holds: flagged, without a word, also while scanning.
    EXPECT_TRUE(w.ShortCells.Contains("d000001", black, s));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) {
        w.resize(1000, 560);
        w.show();
        QApplication::processEvents();
        w.grab().save(QString(dir) + "/transfer.png");
    }
    ASSERT_TRUE(w.SetCellText(0, Cell(s), QString::number(outS)));
    EXPECT_FALSE(w.ShortCells.Contains("D000001", black, s));
    EXPECT_FALSE(w.cdsDetail.FieldByName("CInvPosition").IsNull() && w.cdsDetail.FieldByName("iPrice").IsNull());

    w.acSaveExecute();
    const int id = w.CurrentId();
    ASSERT_GT(id, 0);
    w.acCheckExecute();
    ASSERT_TRUE(w.imgCheck->isVisibleTo(&w));
    EXPECT_DOUBLE_EQ(OnHand(out, "D000001", black, s), 0);
    EXPECT_DOUBLE_EQ(OnHand(in, "D000001", black, s), inS + outS);
    // The dispatch of the audited transfer: its pieces under the receiving store; un-audited it counts no more.
    auto dispatched = [&] {
        TDataSet goods, stores;
        TDalAdjust::SelectStoreDetail(goods, stores, Today(), Today(), "", 0, "D0000");
        std::map<std::pair<std::string, int>, double> cells;
        for (stores.First(); !stores.Eof(); stores.Next())
            cells[{stores.FieldByName("cinvcode").AsString(), static_cast<int>(stores.FieldByName("sizeid").AsInteger())}] +=
                stores.FieldByName("INum").AsFloat();
        EXPECT_EQ(goods.RecordCount(), cells.empty() ? 0 : 1);
        return cells;
    };
    EXPECT_EQ(dispatched(), (std::map<std::pair<std::string, int>, double>{{{"D000001", in}, outS}}));
    w.acUnCheckExecute();
    EXPECT_TRUE(dispatched().empty());
    EXPECT_DOUBLE_EQ(OnHand(out, "D000001", black, s), outS);
    EXPECT_DOUBLE_EQ(OnHand(in, "D000001", black, s), inS);
    w.acDeleteExecute();
    EXPECT_DOUBLE_EQ(Service().Number("select count(*) from adjust where AdjustId = @id", {{"id", id}}), 0);
    EXPECT_DOUBLE_EQ(OnHand(out, "D000001", black, s), outS);
}

// "默认格式打印" of a bill being entered prints nothing and says so, each window in its own words: the transfer asks
// for the bill to be 保存d, the gain/loss bill (as the purchase) for it to be 存盘ed.
TEST_F(AdjustWindow, TheGridPrintOfABillBeingEnteredSaysSoInItsWindowsWords)
{
    TfrmAdjust transfer;
    TfrmCheckInv gainLoss;
    const std::pair<TBillWindow*, const char*> windows[] = {{&transfer, "数据未保存,请保存后再打印!"},
                                                             {&gainLoss, "数据未存盘,请存盘后再打印!"}};
    for (const auto& [w, text] : windows) {
        w->acAddExecute();
        ASSERT_EQ(w->EditState, 0);
        boxes.boxes.clear();
        w->acPrint->trigger();
        ASSERT_EQ(boxes.boxes.size(), 1u) << text;
        EXPECT_EQ(boxes.boxes[0].Text, text);
    }
}

TEST_F(AdjustWindow, ReportSpreadsALineOverItsSizesAndNeverDividesByZero)
{
    const int s = SizeId("S"), m = SizeId("M"), l = SizeId("L");
    TfrmAdjust w;
    w.acAddExecute();
    Choose(w.dbcmbStoreIn, "一号店");
    Choose(w.dbcmbStoreOut, "二号店");
    w.ScanBarcode("D000001011");   // +1 S, then -1 M: a line of total quantity 0
    ASSERT_TRUE(w.SetCellText(0, Cell(m), "-1"));
    w.ScanBarcode("D000002022");   // three sizes of one piece each, 10.00 the line
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    for (int size : {s, m, l}) ASSERT_TRUE(w.SetCellText(1, Cell(size), "1"));
    ASSERT_TRUE(w.SetCellText(1, "iPrice", "3.33333333333"));
    w.acSaveExecute();
    ASSERT_GT(w.CurrentId(), 0);

    TDataSet rows;
    rows.SetData(DalSelectSql(kAdjustSizeRowsSql, {{"@id", std::to_string(w.CurrentId())}}));
    std::map<std::string, std::vector<double>> amounts;
    for (rows.First(); !rows.Eof(); rows.Next())
        amounts[rows.FieldByName("cinvcode").AsString()].push_back(rows.FieldByName("imoney").AsFloat());
    EXPECT_EQ(amounts["D000002"], std::vector<double>({3.33, 3.33, 3.33}));
    EXPECT_EQ(amounts["D000001"], std::vector<double>({0, 0}));
    w.acDeleteExecute();
}

TEST_F(AdjustWindow, ClerkSendsFromItsOwnStoreAndAuditsOnlyTransfersIntoIt)
{
    const int own = StoreId("一号店");
    TfrmAdjust other;   // made by the back office: into 二号店
    other.acAddExecute();
    Choose(other.dbcmbStoreIn, "二号店");
    Choose(other.dbcmbStoreOut, "一号店");
    other.ScanBarcode("D000002022");
    other.acSaveExecute();
    const int id = other.CurrentId();

    CurrentUser.UserKind = 2;
    CurrentUser.StoreId = own;
    TfrmAdjust w;
    w.acAddExecute();
    EXPECT_EQ(w.adsMain.FieldByName("StoreIDout").AsInteger(), own);
    EXPECT_FALSE(w.dbcmbStoreOut->isEnabled());
    EXPECT_FALSE(w.HeaderControl("dDate")->isEnabled());
    EXPECT_TRUE(w.dbcmbStoreIn->isEnabled());
    w.acCancelExecute();

    w.LoadBill(id);
    w.SetEditState(1);
    ASSERT_TRUE(w.acCheck->isEnabled());
    try {
        w.acCheckExecute();
        ADD_FAILURE() << "a clerk audited a transfer into another store";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "您只能审核收货仓是 [ 一号店 ] 的单据！");
    }
    EXPECT_DOUBLE_EQ(Service().Number("select iAuditing from adjust where AdjustId = @id", {{"id", id}}), 0);

    // The clerk's list holds only transfers from or into its store.
    TfrmStockBillList& picker = *w.Picker();
    try {
        picker.btnQueryClick();
        ADD_FAILURE() << "a clerk listed every store's transfers";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "只能查询“收货仓”或“发货仓”是本仓库的单据！请重新选择！");
    }
    Choose(picker.cmbStore, "一号店");
    picker.edtCCode->setText(QString::fromStdString(other.adsMain.FieldByName("cCode").AsString()));
    picker.btnQueryClick();
    int picked = 0;
    ASSERT_TRUE(picker.GetSelected(picked));
    EXPECT_EQ(picked, id);
}

TEST_F(AdjustWindow, GainLossTakesSignedQuantitiesAndPostsThemToItsStore)
{
    const int black = ColorId("黑色"), s = SizeId("S"), m = SizeId("M"), store = StoreId("二号店");
    const double beforeS = OnHand(store, "D000001", black, s), beforeM = OnHand(store, "D000001", black, m);
    TfrmCheckInv w;
    w.acAddExecute();
    EXPECT_TRUE(QString::fromStdString(w.adsMain.FieldByName("cCode").AsString()).startsWith("SY"));
    try {
        w.cdsDetail.Append();
        ADD_FAILURE() << "a line without a store";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "请先选择输入“盘点仓”名称！");
    }
    Choose(w.dbcmbStore, "二号店");
    w.ScanBarcode("D000001011");
    w.ScanBarcode("D000001011");
    ASSERT_TRUE(w.SetCellText(0, Cell(m), "-3"));
    w.cdsDetail.First();
    const double price = w.cdsDetail.FieldByName("iPrice").AsFloat();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), -1);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iMoney"), -price);
    EXPECT_TRUE(boxes.boxes.empty());
    w.acSaveExecute();
    w.acCheckExecute();
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), beforeS + 2);
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, m), beforeM - 3);
    w.acUnCheckExecute();
    EXPECT_DOUBLE_EQ(OnHand(store, "D000001", black, s), beforeS);
    EXPECT_EQ(w.GridPrintHeader(),
              std::vector<std::string>({"盘点仓：二号店", "", "单号：" + w.adsMain.FieldByName("cCode").AsString(),
                                        "日期：" + w.HeaderText("dDate")}));
    w.acDeleteExecute();
}

}  // namespace
