// The purchase receipt end to end against a real service: a colour and a goods code with barcodes made in
// their windows, the receipt entered by scanning, saved, audited (stock posted by the service), un-audited and
// deleted; the unsaved-changes guard and the required header fields.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTimer>
#include <memory>
#include <QtTest/QTest>

#include "dal/DalColorGroup.h"
#include "dal/DalGlobals.h"
#include "ui/MdiForms.h"
#include "dal/DalOnHand.h"
#include "dal/DalSize.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "tests/masterdata/LoggedInService.h"
#include "gateway/SimpleValue.h"
#include "tests/ui/support/UiTestSupport.h"
#include "gateway/WebHelper.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmIBarcode.h"
#include "masterdata/frmInventoryEdit.h"
#include "stock/StockWindows.h"
#include "ui/WindowRegistry.h"
#include "stock/frmPurchase.h"
#include "stock/frmPurchaseList.h"
#include "billgrid/DMGridPopupMenu.h"
#include "ui/DumoGrid.h"
#include "core/ShopOptions.h"

namespace {

struct Goods {
    int color = 0;
    int size1 = 0, size2 = 0;
};

// A colour from the colour list and a goods code in that colour with two barcodes from the goods editor, made once.
const Goods& MadeGoods()
{
    static const Goods goods = [] {
        Goods g;
        {
            TfrmColor colors;
            colors.adsMain.Append();
            colors.Editor()->ShowRow();
            colors.Editor()->edtName->setText("h15 藏青");
            EXPECT_TRUE(colors.Editor()->Accept());
            g.color = static_cast<int>(colors.adsMain.FieldByName("ColorId").AsInteger());
            colors.close();   // reloads the colour cache
        }
        TStringList keys, names;
        TDalSize::LoadKeyItems(keys, names);
        g.size1 = std::stoi(keys.Strings(0));
        g.size2 = std::stoi(keys.Strings(1));
        std::unique_ptr<TfrmInventoryEdit> editor(TfrmInventoryEdit::CreateForCode(nullptr, "H15-P1"));
        editor->cmbName->setCurrentText("h15 夹克");
        editor->numberEdits["iInvIPrice"]->setText("50");
        EXPECT_TRUE(editor->SaveAndReturn());
        TDalColorGroup::AddColor("H15-P1", g.color);   // a goods code comes in its colours
        TfrmIBarcode barcodes("H15-P1", "h15 夹克");
        barcodes.ScanBarcode("H15P1-A");
        barcodes.ScanBarcode("H15P1-B");
        int size = g.size1;
        for (barcodes.Data.First(); !barcodes.Data.Eof(); barcodes.Data.Next(), size = g.size2) {
            barcodes.Data.Edit();
            barcodes.Data.FieldByName("ColorId").SetAsInteger(g.color);
            barcodes.Data.FieldByName("SizeId").SetAsInteger(size);
            barcodes.Data.Post();
        }
        barcodes.Save();
        return g;
    }();
    return goods;
}

double Stock(int store, int size)
{
    double total = 0;
    TDataPacket lines;
    TDalOnHand::GetLineStock("H15-P1", MadeGoods().color, store, total, lines);
    TDataSet ds;
    ds.SetData(lines);
    if (!ds.Active() || !ds.Locate("SizeId", Value(size))) return 0;
    return ds.FieldByName("INum").AsFloat();
}

class PurchaseWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TLoggedInService::Get();
        SetSimpleValue("Rule", "2");   // scans look up the goods barcodes
        DalSimpleValue->LoadData();
        ASSERT_FALSE(TDataHelper::IsOptionOn(TShopOption::AuditOnSave)) << "the demo audits at save";
        MadeGoods();
    }
    TBoxRecorder boxes;
};

TEST_F(PurchaseWindow, ScanSaveAuditUnauditDelete)
{
    const Goods& g = MadeGoods();
    TfrmPurchase w;
    EXPECT_FALSE(w.acSave->isEnabled());
    EXPECT_FALSE(w.edtBarcode->isEnabled());
    w.acAddExecute();
    ASSERT_EQ(w.EditState, 0);
    EXPECT_TRUE(QString::fromStdString(w.adsMain.FieldByName("cCode").AsString()).startsWith("CR"));
    EXPECT_EQ(w.adsMain.FieldByName("iPay").AsInteger(), 1);
    EXPECT_EQ(w.adsMain.FieldByName("BillTypeId").AsInteger(), 101);
    w.dbcmbVendor->setCurrentIndex(0);
    w.cbcmbStore->setCurrentIndex(0);
    const int store = static_cast<int>(w.adsMain.FieldByName("StoreID").AsInteger());
    ASSERT_GT(store, 0);

    w.ScanBarcode("H15P1-A");
    w.ScanBarcode("H15P1-A");
    w.ScanBarcode("H15P1-B");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(g.size1)).AsFloat(), 2);
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(g.size2)).AsFloat(), 1);
    EXPECT_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 3);
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "h15 夹克");
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), 150);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iMoney"), 150);

    // Unsaved: stepping and closing are refused.
    EXPECT_FALSE(w.CheckSaved());
    EXPECT_EQ(boxes.Texts().back(), "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");

    const double before = Stock(store, g.size1);
    w.acSaveExecute();
    ASSERT_EQ(w.EditState, 1);
    const int id = w.CurrentId();
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(w.adsMain.FieldByName("iNum").AsFloat(), 3);
    EXPECT_DOUBLE_EQ(w.adsMain.FieldByName("iMoney").AsFloat(), 150);
    EXPECT_TRUE(w.CheckSaved());
    EXPECT_TRUE(w.acCheck->isEnabled());
    EXPECT_FALSE(w.acUnCheck->isEnabled());
    EXPECT_DOUBLE_EQ(Stock(store, g.size1), before);   // a save posts no stock

    w.acCheckExecute();
    EXPECT_TRUE(w.imgCheck->isVisibleTo(&w));
    EXPECT_FALSE(w.acCheck->isEnabled());
    EXPECT_TRUE(w.acUnCheck->isEnabled());
    EXPECT_FALSE(w.acEdit->isEnabled());
    EXPECT_DOUBLE_EQ(Stock(store, g.size1), before + 2);

    // Reloaded from the server, the bill is the same.
    w.LoadBill(id);
    EXPECT_EQ(w.adsMain.FieldByName("iAuditing").AsInteger(), 1);
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);

    w.acUnCheckExecute();
    EXPECT_FALSE(w.imgCheck->isVisibleTo(&w));
    EXPECT_DOUBLE_EQ(Stock(store, g.size1), before);
    EXPECT_TRUE(w.acDelete->isEnabled());

    w.acDeleteExecute();
    EXPECT_EQ(w.CurrentId(), 0);
    const auto packets = TWebHelper::GetByIdArray("DALURL_Purchase_GetById", id);
    TDataSet header;
    header.SetData(packets.at(0));
    EXPECT_TRUE(!header.Active() || header.IsEmpty());
    EXPECT_DOUBLE_EQ(Stock(store, g.size1), before);
}

TEST_F(PurchaseWindow, CancelOfANewBillEmptiesTheWindowAndRequiredHeaderFieldsStopTheSave)
{
    TfrmPurchase w;
    w.acAddExecute();
    w.cbcmbStore->setCurrentIndex(0);
    w.ScanBarcode("H15P1-B");
    w.acSave->trigger();   // no supplier: refused after its box
    EXPECT_EQ(boxes.Texts().back(), "供应商不能为空！");
    EXPECT_EQ(w.EditState, 0);
    EXPECT_EQ(w.CurrentId(), 0);
    w.acCancelExecute();
    EXPECT_EQ(w.EditState, 1);
    EXPECT_TRUE(w.cdsDetail.IsEmpty());
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 0);
    EXPECT_TRUE(w.CheckSaved());
}

TEST_F(PurchaseWindow, EditThenCancelReturnsToTheSavedBill)
{
    TfrmPurchase w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    w.cbcmbStore->setCurrentIndex(0);
    w.ScanBarcode("H15P1-A");
    w.acSaveExecute();
    ASSERT_GT(w.CurrentId(), 0);
    w.acEditExecute();
    w.ScanBarcode("H15P1-A");
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 2);
    w.acCancelExecute();
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 1);
    w.cdsDetail.First();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 1);
    // The saved bill is the last of the recent list; 后单 finds nothing after it.
    w.IdList.Last();
    EXPECT_EQ(w.IdList.FieldByName("id").AsInteger(), w.CurrentId());
}

TEST_F(PurchaseWindow, PickerFindsTheSavedBillAndShowsItsAudit)
{
    TfrmPurchase w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    w.cbcmbStore->setCurrentIndex(0);
    w.ScanBarcode("H15P1-B");
    w.acSaveExecute();
    w.acCheckExecute();
    const int id = w.CurrentId();
    const std::string code = w.adsMain.FieldByName("cCode").AsString();

    TfrmPurchaseList picker;
    int picked = 0;
    EXPECT_FALSE(picker.GetSelected(picked));   // no query before "查询"
    picker.edtCCode->setText(QString::fromStdString("  " + code + " "));
    picker.btnQueryClick();
    ASSERT_EQ(picker.ClientDataSet1.RecordCount(), 1);
    ASSERT_TRUE(picker.GetSelected(picked));
    EXPECT_EQ(picked, id);
    EXPECT_EQ(picker.ClientDataSet1.FieldByName("iAuditing").DisplayText(), "已审核");
    // and so it reads in the list itself
    const int audited = picker.DBGridEh1->ColumnOfField("iAuditing");
    ASSERT_GE(audited, 0);
    EXPECT_EQ(picker.DBGridEh1->Model()->DisplayText(0, audited), "已审核");
    picker.edtCCode->setText("no such bill");
    picker.btnQueryClick();
    EXPECT_FALSE(picker.GetSelected(picked));
}

// A save whose answer was lost (a crash, the network) is saved again by the clerk: the window finds the bill the
// service stored under its number and shows it, saved, where the service refuses to store it twice.
TEST_F(PurchaseWindow, SavingAgainABillStoredUnderItsNumberShowsTheStoredBill)
{
    TfrmPurchase first;
    first.acAddExecute();
    first.dbcmbVendor->setCurrentIndex(0);
    first.cbcmbStore->setCurrentIndex(0);
    first.ScanBarcode("H15P1-A");
    first.acSaveExecute();
    const int id = first.CurrentId();
    ASSERT_GT(id, 0);
    const std::string code = first.adsMain.FieldByName("cCode").AsString();

    // The same bill as the window whose answer never came holds it: new, under the same number.
    TfrmPurchase again;
    again.acAddExecute();
    again.adsMain.FieldByName("cCode").SetAsString(code);
    again.dbcmbVendor->setCurrentIndex(0);
    again.cbcmbStore->setCurrentIndex(0);
    again.ScanBarcode("H15P1-A");
    again.acSaveExecute();
    EXPECT_EQ(again.CurrentId(), id);
    EXPECT_EQ(again.EditState, 1);
    EXPECT_TRUE(again.CheckSaved());
    EXPECT_NE(boxes.Texts().back().find(code), std::string::npos) << boxes.Texts().back();
    TDataSet stored;
    stored.SetData(DalSelectSql("select count(*) as n from purchase where cCode=@p1", {{"@p1", code}}));
    EXPECT_EQ(stored.FieldByName("n").AsInteger(), 1);
}

TEST_F(PurchaseWindow, OpensByItsClassNameOnce)
{
    QMdiArea area;
    SetMdiArea(&area);
    RegisterStockWindows();
    ASSERT_TRUE(OpenWindow("TfrmPurchase"));
    ASSERT_TRUE(OpenWindow("TfrmPurchase"));
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_NE(qobject_cast<TfrmPurchase*>(area.subWindowList().front()->widget()), nullptr);
    area.closeAllSubWindows();
    SetMdiArea(nullptr);
}

TEST_F(PurchaseWindow, TypedGoodsCodeFillsTheRowAndAnUnknownOneIsDropped)
{
    TfrmPurchase w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    w.cbcmbStore->setCurrentIndex(0);
    w.cdsDetail.Append();
    w.cdsDetail.FieldByName("CInvCode").SetAsString("H15-P1");
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "h15 夹克");
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), 50);
    EXPECT_FALSE(w.cdsDetail.FieldByName("ColorName").AsString().empty());
    EXPECT_GT(w.cdsDetail.FieldByName("ColorID").AsInteger(), 0);

    boxes.answers.push_back(mbNo);   // do not add the unknown code now
    // Refused by the silent abort, which the grid's editor swallows: the cell keeps its code.
    EXPECT_THROW(w.cdsDetail.FieldByName("CInvCode").SetAsString("H15-NO-SUCH"), EAbort);
    EXPECT_EQ(boxes.Texts().back(), "“货品资料”中无此货号，需要现在添加此货号吗？");
    EXPECT_EQ(w.cdsDetail.FieldByName("CInvCode").AsString(), "H15-P1");
    w.cdsDetail.Post();
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    w.acCancelExecute();
}

TEST_F(PurchaseWindow, SteppingWalksTheRecentBillsNewestFirst)
{
    TfrmPurchase w;
    ASSERT_GE(w.IdList.RecordCount(), 2);
    w.IdList.First();
    const int64_t newest = w.IdList.FieldByName("id").AsInteger();
    w.IdList.Next();
    const int64_t second = w.IdList.FieldByName("id").AsInteger();
    w.IdList.First();
    w.acPreExecute();   // already at the newest: nothing
    EXPECT_EQ(w.CurrentId(), 0);
    w.acNextExecute();
    EXPECT_EQ(w.CurrentId(), second);
    w.acPreExecute();
    EXPECT_EQ(w.CurrentId(), newest);
    EXPECT_EQ(w.EditState, 1);
}

struct ImportCase {
    const char* what;
    double num;
    double money;
    double cellAfter;     // the first size's cell of the existing row
    double moneyAfter;
};

class ImportLineTest : public PurchaseWindow, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportLineTest, MergesIntoTheRowOfItsCodeAndColour)
{
    const ImportCase& c = GetParam();
    const Goods& g = MadeGoods();
    TfrmPurchase w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    w.cbcmbStore->setCurrentIndex(0);
    w.ScanBarcode("H15P1-A");   // one piece of size 1 at the goods' price 50
    TImportLine line;
    line.CInvCode = "h15-p1";   // matched without regard to case
    line.ColorId = g.color;
    line.SizeId = g.size1;
    line.Num = c.num;
    line.Money = c.money;
    w.AddLine(line);
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1) << c.what;
    w.cdsDetail.First();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(g.size1)).AsFloat(), c.cellAfter) << c.what;
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), c.moneyAfter) << c.what;
    EXPECT_DOUBLE_EQ(w.FooterTotal("iMoney"), c.moneyAfter) << c.what;
    w.acCancelExecute();
}

INSTANTIATE_TEST_SUITE_P(Lines, ImportLineTest,
                         ::testing::Values(ImportCase{"quantity added, money follows", 2, -1, 3, 150},
                                           ImportCase{"Num 0 changes no cell", 0, -1, 1, 50},
                                           ImportCase{"given money wins over price x quantity", 2, 99, 3, 99}));

TEST_F(PurchaseWindow, ImportedLineOfANewColourAppendsARow)
{
    const Goods& g = MadeGoods();
    TfrmPurchase w;
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    w.cbcmbStore->setCurrentIndex(0);
    TImportLine line;
    line.CInvCode = "H15-P1";
    line.ColorId = g.color;
    line.SizeId = g.size2;
    line.Num = 4;
    line.IPrice = 30;
    w.AddLine(line);
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), g.color);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), 30);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), 120);
    w.acCancelExecute();
}

// ---------------------------------------------------------------- driven as the clerk drives it

// Keys as a keyboard-wedge scanner or a typist sends them: each to the widget that has the focus then.
void Type(const QString& text)
{
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void Enter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // What the key set going (the editor's commit, then the line's checks) runs as the event loop would run it.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Closes the next modal window of class T once it shows (the clerk's 关闭); true when one showed.
template <class T>
std::shared_ptr<bool> CloseWhenShown()
{
    auto shown = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, shown, tries] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            *shown = true;
            dialog->reject();
        }
        if (*shown || ++*tries > 500) timer->deleteLater();
    });
    timer->start(10);
    return shown;
}

class PurchaseClerk : public PurchaseWindow {
protected:
    // A new receipt in a shown, active window, supplier and store picked.
    void NewReceipt(TfrmPurchase& w)
    {
        w.resize(900, 600);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.acAdd->trigger();
        ASSERT_EQ(w.EditState, 0);
        w.dbcmbVendor->setCurrentIndex(0);
        w.cbcmbStore->setCurrentIndex(0);
        ASSERT_EQ(QApplication::focusWidget(), w.edtBarcode) << "a new bill starts in the scan box";
    }
    void Scan(const char* barcode)
    {
        Type(barcode);
        Enter();
    }
    // Types into a cell of the lines as the clerk does: the cell chosen, the text typed, Enter.
    void TypeIntoCell(TfrmPurchase& w, int row, const std::string& field, const QString& text)
    {
        QTableView* view = w.DBGridEh1->View();
        QApplication::setActiveWindow(&w);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row, w.DBGridEh1->ColumnOfField(field)));
        Type(text);
        Enter();
    }
};

TEST_F(PurchaseClerk, EveryScanGoesToTheScanBox)
{
    const Goods& g = MadeGoods();
    TfrmPurchase w;
    NewReceipt(w);
    for (const char* barcode : {"H15P1-A", "H15P1-A", "H15P1-B", "H15P1-A"}) {
        Scan(barcode);
        EXPECT_EQ(QApplication::focusWidget(), w.edtBarcode) << "after " << barcode;
        EXPECT_TRUE(w.edtBarcode->text().isEmpty());
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 1);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(g.size1)).AsFloat(), 3);
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(g.size2)).AsFloat(), 1);

    // A refused scan stays selected, so the next one replaces it.
    Scan("NO-SUCH-CODE");
    EXPECT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(QApplication::focusWidget(), w.edtBarcode);
    EXPECT_EQ(w.edtBarcode->selectedText(), "NO-SUCH-CODE");
    Scan("H15P1-B");
    EXPECT_EQ(w.cdsDetail.FieldByName("S_" + std::to_string(g.size2)).AsFloat(), 2);
    w.acCancelExecute();
}

TEST_F(PurchaseClerk, TypedEditsStayAfterTheGoodsEditorWasOpenedFromTheGrid)
{
    const Goods& g = MadeGoods();
    TfrmPurchase w;
    NewReceipt(w);
    Scan("H15P1-A");
    // An unknown code typed over the line's code: yes, add it; the goods editor is closed without saving.
    boxes.answers.push_back(mbYes);
    const auto editorOpened = CloseWhenShown<TfrmInventoryEdit>();
    TypeIntoCell(w, 0, "CInvCode", "H15-NEW9");
    EXPECT_TRUE(*editorOpened);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("CInvCode").AsString(), "H15-P1") << "the unknown code is dropped";

    // Every later typed edit is taken, and saved.
    const std::string size2 = "S_" + std::to_string(g.size2);
    TypeIntoCell(w, 0, size2, "4");
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName(size2).AsFloat(), 4);
    TypeIntoCell(w, 0, "iPrice", "45");
    w.cdsDetail.First();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), 45);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), 45 * 5);
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << boxes.Texts().back();
    const auto packets = TWebHelper::GetByIdArray("DALURL_Purchase_GetById", w.CurrentId());
    TDataSet lines;
    lines.SetData(packets.at(1));
    ASSERT_EQ(lines.RecordCount(), 1);
    lines.First();
    EXPECT_DOUBLE_EQ(lines.FieldByName("iNum").AsFloat(), 5);
    EXPECT_DOUBLE_EQ(lines.FieldByName("iMoney").AsFloat(), 225);
}

TEST_F(PurchaseClerk, AddALineOnTheLastRowStartsANewLineInItsCode)
{
    TfrmPurchase w;
    NewReceipt(w);
    Scan("H15P1-A");
    QTableView* view = w.DBGridEh1->View();
    view->setCurrentIndex(view->model()->index(0, w.DBGridEh1->ColumnOfField("iMoney")));
    w.PopupMenu()->acAddLine->trigger();
    EXPECT_EQ(w.cdsDetail.State(), DataSetState::Insert);
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->currentIndex().column(), w.DBGridEh1->ColumnOfField("CInvCode"));
    Type("H15-P1");
    Enter();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_EQ(w.cdsDetail.FieldByName("CInvCode").AsString(), "H15-P1");
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "h15 夹克");
    w.cdsDetail.Cancel();

    // Enter at the end of the last line does the same.
    int last = w.DBGridEh1->ColumnCount() - 1;
    while (last > 0 && view->isColumnHidden(last)) --last;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, last));
    Enter();
    EXPECT_EQ(w.cdsDetail.State(), DataSetState::Insert);
    EXPECT_EQ(view->currentIndex().row(), 1);
    w.acCancelExecute();
}

TEST_F(PurchaseClerk, CloseTakesTheWindowsFrameWithIt)
{
    QMdiArea area;
    SetMdiArea(&area);
    RegisterStockWindows();
    ASSERT_TRUE(OpenWindow("TfrmPurchase"));
    ASSERT_EQ(area.subWindowList().size(), 1);
    auto* w = qobject_cast<TfrmPurchase*>(area.subWindowList().front()->widget());
    ASSERT_NE(w, nullptr);
    w->acExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area.subWindowList().isEmpty()) << "an empty frame was left behind";
    SetMdiArea(nullptr);
}

}  // namespace
