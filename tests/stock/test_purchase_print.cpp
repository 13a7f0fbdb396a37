// The purchase receipt's print drop-down, its report and grid prints, the open action and the order-number
// picker, driven through the window's own actions against a real service.
#include <QAction>
#include <QTest>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "StockDocsFixture.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "printserver/ILocalPrint.h"
#include "PrintTestSupport.h"
#include "printclient/DalReportMenu.h"
#include "stock/frmPurchase.h"
#include "stock/frmPurchaseList.h"
#include "stock/frmStockDocs.h"
#include "stock/frmSelOrder.h"
#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"

namespace {

// Each test gets the stock documents fixture's setup and then printing installed in the program
// folder; the base setup has to run first.
class PurchasePrint : public StockDocsTest {
protected:
    void SetUp() override
    {
        StockDocsTest::SetUp();
        InstallPrintingInProgramFolder();
    }
    // A saved receipt of two scans into 二号店, browsing.
    void SavedReceipt(TfrmPurchase& w)
    {
        // A new bill is started, and the first vendor and the store 二号店 are picked before
        // scanning. Both scans are of one barcode, so they make one line of quantity 2, which the
        // open test checks.
        w.acAdd->trigger();
        w.dbcmbVendor->setCurrentIndex(0);
        Choose(w.cbcmbStore, "二号店");
        w.ScanBarcode("D000001011");
        w.ScanBarcode("D000001011");
        w.acSave->trigger();
        // EditState 1 is browsing. A failed ASSERT here returns only from this helper, not from
        // the calling test.
        ASSERT_EQ(w.EditState, 1);
    }
    // The grid print's preview painted into a PDF file; beforePaint runs as the preview opens.
    void GridPrintToPdf(TfrmPurchase& w, const std::string& pdf, const std::function<void()>& beforePaint = {})
    {
        // The bool that GridPreviewToPdf returns is not passed on, so callers judge the print by
        // the text of the PDF.
        GridPreviewToPdf([&] { w.acPrint->trigger(); }, pdf, beforePaint);
    }
    // Flattens a menu into strings: a separator becomes "-" and an item with a submenu gets ">"
    // appended. For example: {"默认格式打印", "-", report, "设计报表格式>"}.
    std::vector<std::string> Texts(const QMenu* menu)
    {
        std::vector<std::string> out;
        for (const QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->menu() ? ">" : ""));
        return out;
    }
    // Returns the first action whose text equals the UTF-8 text exactly, or nullptr when none
    // matches.
    QAction* Item(const QMenu* menu, const char* text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        return nullptr;
    }
};

TEST_F(PurchasePrint, TheDropDownHoldsTheGridPrintAndEveryReportOfTheClassWithItsDesignItem)
{
    TfrmPurchase w;
    // Both scalar queries take the report of this class, which is unambiguous only because the
    // next assertion shows there is exactly one.
    const std::string report = Service().Scalar("select Name from report where ReportClass = '采购入库单报表'").AsString();
    const int reportId = static_cast<int>(
        Service().Scalar("select ReportId from report where ReportClass = '采购入库单报表'").AsInteger());
    ASSERT_EQ(Service().Number("select count(*) from report where ReportClass = '采购入库单报表'"), 1);
    ASSERT_EQ(w.btnPrint->menu(), w.PrintMenu);
    EXPECT_EQ(Texts(w.PrintMenu), (std::vector<std::string>{"默认格式打印", "-", report, "设计报表格式>"}));
    QAction* design = Item(w.PrintMenu, "设计报表格式");
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(Texts(design->menu()), std::vector<std::string>{"[设计] " + report});
    // The print item is tagged with the report id, and its design item with the negated id.
    EXPECT_EQ(TDalReportMenu::Tag(Item(w.PrintMenu, report.c_str())), reportId);
    EXPECT_EQ(TDalReportMenu::Tag(design->menu()->actions().front()), -reportId);

    // The report needs a bill that is stored and not being edited.
    QAction* item = Item(w.PrintMenu, report.c_str());
    // Triggered with no bill open, this gives the first box. Triggered again after acEdit, while
    // the saved bill is being edited, it gives the second box.
    item->trigger();
    SavedReceipt(w);
    w.acEdit->trigger();
    item->trigger();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].Text, "无打开单据，无法打印！");
    EXPECT_EQ(boxes.boxes[1].Text, "单据未保存，请保存后再打印！");
    // Cancels the edit so the window is left browsing.
    w.acCancel->trigger();
}

TEST_F(PurchasePrint, TheReportPreviewsTheSavedBillWithItsVariables)
{
    TfrmPurchase w;
    SavedReceipt(w);
    // The vendor is read from the combo so that the report's "供应商：" line can be matched against
    // what the window shows.
    const std::string vendor = w.dbcmbVendor->currentText().toStdString();
    const std::string pdf = TempPath("purchase-report.pdf");
    const std::string report = Service().Scalar("select Name from report where ReportClass = '采购入库单报表'").AsString();
    // When no preview came, the first message box (if any) explains why.
    ASSERT_TRUE(PreviewToPdf([&] { Item(w.PrintMenu, report.c_str())->trigger(); }, pdf)) << (boxes.boxes.empty() ? std::string("no preview") : boxes.boxes.front().Text);
    const std::string text = PdfText(pdf);
    for (const std::string& expected : {"供应商：" + vendor, std::string("收货仓库：二号店"), std::string("制单：管理员"),
                                        "金额：" + w.adsMain.FieldByName("iMoney").AsString()})
        EXPECT_NE(text.find(FoldedText(expected)), std::string::npos) << expected << " missing from:\n" << text;
}

TEST_F(PurchasePrint, TheGridPrintShowsTheBillsHeaderLineAndOnlyTheSumsFooter)
{
    TfrmPurchase w;
    w.acAdd->trigger();
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.cbcmbStore, "二号店");
    w.ScanBarcode("D000001011");
    // A bill still being edited is refused with a box, and the preview never opens.
    w.acPrint->trigger();   // while editing: told, nothing printed
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "数据未存盘,请存盘后再打印!");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);

    const std::string pdf = TempPath("purchase-grid.pdf");
    int footerRowsWhilePrinting = 0;
    // The footer row count is sampled while the preview is open. One row means that only the sums
    // row is printed.
    GridPrintToPdf(w, pdf, [&] { footerRowsWhilePrinting = w.DBGridEh1->FooterRowCount(); });
    EXPECT_EQ(footerRowsWhilePrinting, 1);
    // Afterwards the footer goes back to two rows, with row 0 labelled "库  存" again.
    EXPECT_EQ(w.DBGridEh1->FooterRowCount(), 2);   // the stock row is back
    EXPECT_EQ(w.DBGridEh1->FooterText(0, 1), "库  存");
    const std::string text = PdfText(pdf);
    for (const std::string& expected : {std::string("采 购 入 库 单"), "供应商：" + w.dbcmbVendor->currentText().toStdString(),
                                        std::string("收货仓：二号店")})
        EXPECT_NE(text.find(FoldedText(expected)), std::string::npos) << expected << " missing from:\n" << text;
}

// The gain/loss bill prints its grid with the stock row under the sums, as the window shows it.
TEST_F(PurchasePrint, TheGainLossGridPrintKeepsTheStockRow)
{
    TfrmCheckInv w;
    w.acAdd->trigger();
    Choose(w.dbcmbStore, "二号店");
    w.ScanBarcode("D000001011");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);
    const std::string pdf = TempPath("gain-loss-grid.pdf");
    int footerRowsWhilePrinting = 0;
    // Unlike the grid print helper, this asserts that the preview really produced the PDF.
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrint->trigger(); }, pdf,
                                 [&] { footerRowsWhilePrinting = w.DBGridEh1->FooterRowCount(); }));
    // The gain/loss bill prints with both footer rows, so its stock row is kept.
    EXPECT_EQ(footerRowsWhilePrinting, 2);
    // The row still shows the scanned line's stock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.DBGridEh1->FooterText(0, 1) == "D000001"; }, 5000))
        << w.DBGridEh1->FooterText(0, 1).toStdString();
    const std::string text = PdfText(pdf);
    for (const std::string& expected : {std::string("盘盈盘亏库存调整单"), std::string("盘点仓：二号店")})
        EXPECT_NE(text.find(FoldedText(expected)), std::string::npos) << expected << " missing from:\n" << text;
    // Deletes the saved gain/loss bill.
    w.acDeleteExecute();
}

// A size column is titled with the size's labels in every series, as the screen shows them: one a line in the
// grid print, "S/36/28" in the export's one title row; never just the last series' number.
TEST_F(PurchasePrint, SizeColumnsAreTitledWithTheSizesLabelsInTheGridPrintAndTheExport)
{
    TfrmPurchase w;
    SavedReceipt(w);
    std::vector<std::string> sizeNames;
    // Visible columns whose field name starts with "S_" are the size columns; rfind(prefix, 0) ==
    // 0 is a prefix test. The digits after "S_" are the size id passed to GetNameById.
    for (int c = 0; c < w.DBGridEh1->ColumnCount(); ++c)
        if (w.DBGridEh1->ColumnVisible(c) && w.DBGridEh1->FieldNameOf(c).rfind("S_", 0) == 0) {
            std::string name;
            DalSize->GetNameById(std::stoi(w.DBGridEh1->FieldNameOf(c).substr(2)), name);
            sizeNames.push_back(name);
        }
    // Six sizes are expected. A size name joins its series labels with "|", while the export
    // titles join them with "/".
    ASSERT_EQ(sizeNames.size(), 6u);
    EXPECT_EQ(sizeNames.back(), "XXXL|46|33");

    std::vector<std::string> exportTitles;
    for (const TSheetorColumn& column : GridExportColumns(*w.DBGridEh1))
        if (column.FieldName.rfind("S_", 0) == 0) exportTitles.push_back(column.Title);
    EXPECT_EQ(exportTitles, (std::vector<std::string>{"S/36/28", "M/38/29", "L/40/30", "XL/42/31", "XXL/44/32",
                                                      "XXXL/46/33"}));

    const std::string pdf = TempPath("purchase-sizes.pdf");
    GridPrintToPdf(w, pdf);
    const std::string text = PdfText(pdf);
    // In the grid print each label sits on its own line, so every label is searched for on its
    // own.
    for (const char* label : {"XXXL", "XXL", "44", "46", "33"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " missing from:\n" << text;
}

TEST_F(PurchasePrint, OpenLoadsThePickedBillAndACancelledPickChangesNothing)
{
    TfrmPurchase first;
    SavedReceipt(first);
    // The id and number of a bill saved by another window, which this window must find through the
    // picker.
    const int id = first.CurrentId();
    const std::string code = first.adsMain.FieldByName("cCode").AsString();

    TfrmPurchase w;
    // A freshly opened window holds no bill.
    ASSERT_EQ(w.CurrentId(), 0);
    // The handler rejects the picker, so the open leaves the window empty.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    w.acOpen->trigger();
    EXPECT_EQ(w.CurrentId(), 0);

    // 查询 with the bill number, then the picked row is opened, browsing.
    WhenModal([&](QWidget* modal) {
        auto* picker = qobject_cast<TfrmPurchaseList*>(modal);
        ASSERT_NE(picker, nullptr);
        picker->edtCCode->setText(QString::fromStdString(code));
        picker->btnQueryClick();
        picker->accept();
    });
    w.acOpen->trigger();
    EXPECT_EQ(w.CurrentId(), id);
    EXPECT_EQ(w.EditState, 1);
    EXPECT_EQ(w.adsMain.FieldByName("cCode").AsString(), code);
    w.cdsDetail.First();
    // The two scans of SavedReceipt come back as a single line of quantity 2.
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 2);

    // An empty list accepted picks nothing.
    WhenModal([&](QWidget* modal) {
        auto* picker = qobject_cast<TfrmPurchaseList*>(modal);
        picker->edtCCode->setText("NO-SUCH-BILL");
        picker->btnQueryClick();
        picker->accept();
    });
    w.acOpen->trigger();
    EXPECT_EQ(w.CurrentId(), id);
}

TEST_F(PurchasePrint, TheOrderPickerWritesOnlyTheChosenOrdersNumberWhileEditing)
{
    // The lowest vendor id is used, and both orders are dated tomorrow with iFlag 0 so that the
    // order picker can list them.
    const Value vendor = Service().Scalar("select min(VendorId) from vendor");
    for (const char* code : {"CD-H30-1", "CD-H30-2"})
        Service().Sql().Execute("insert into PurOrder (cCode, dDate, VendorId, iNum, iMoney, iFlag) values (@c, @d, @v, 5, 500, 0)",
                                {{"c", code}, {"d", Value::FromDateTime(Today() + 1)}, {"v", vendor}});
    TfrmPurchase w;
    // The order button is enabled only while a bill is being edited.
    EXPECT_FALSE(w.btnOpenOrder->isEnabled());
    w.acAdd->trigger();
    ASSERT_TRUE(w.btnOpenOrder->isEnabled());
    w.dbcmbVendor->setCurrentIndex(0);
    const std::string vendorBefore = w.dbcmbVendor->currentText().toStdString();

    WhenModal([](QWidget* modal) {
        auto* picker = qobject_cast<TfrmSelOrder*>(modal);
        ASSERT_NE(picker, nullptr);
        // Locate moves the picker's current row to the second order before OK is clicked.
        ASSERT_TRUE(picker->adsMain.Locate("CCode", Value("CD-H30-2")));
        picker->btnOKClick();
    });
    w.btnOpenOrder->click();
    EXPECT_EQ(w.dbedtOrderCode->text().toStdString(), "CD-H30-2");
    // Only the order number is copied into the bill, so the vendor stays as it was picked before.
    EXPECT_EQ(w.dbcmbVendor->currentText().toStdString(), vendorBefore);   // nothing else of the order is taken

    // Rejecting the picker keeps the number written earlier.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    w.btnOpenOrder->click();
    EXPECT_EQ(w.dbedtOrderCode->text().toStdString(), "CD-H30-2");

    Choose(w.cbcmbStore, "二号店");
    w.ScanBarcode("D000001011");
    w.acSave->trigger();
    // The order number reaches the stored row in OrderCCode.
    EXPECT_EQ(Service().Scalar("select OrderCCode from purchase where PurchaseID = @i", {{"i", w.CurrentId()}}).AsString(),
              "CD-H30-2");
    // After the save the window is browsing, so the order button is disabled again.
    EXPECT_FALSE(w.btnOpenOrder->isEnabled());
}

}  // namespace
