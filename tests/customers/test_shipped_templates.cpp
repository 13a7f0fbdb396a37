// Every print template the service ships, run through the report engine from the print menu of the window that
// prints it, with the data that window gives it: each must come out as a document, none may stop on a field or
// a variable its window does not hand over. A template that asks for what its data lacks cannot be printed by
// any shop until someone redesigns it.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <filesystem>
#include <functional>
#include <map>
#include <type_traits>
#include <QtTest/QTest>

#include "tests/printserver/PrintTestSupport.h"
#include "tests/sales/TillFixture.h"
#include "core/SizeColumn.h"
#include "customers/CustomerWindows.h"
#include "customers/frmCustomerDocs.h"
#include "customers/frmRecieve.h"
#include "printclient/DalReportMenu.h"
#include "printclient/frmBarcodePrint.h"
#include "printserver/ReportMessage.h"
#include "printserver/ReportOutput.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "server/procs/reports.h"
#include "stock/frmPurchase.h"
#include "stock/frmStockDocs.h"
#include "ui/WindowRegistry.h"

namespace {

class ShippedTemplates : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
        RegisterCustomerWindows();
        // A receipt or a label goes straight to the printer: here into a PDF file.
        TReportOutput::DirectPrinterSetup = [this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(direct_));
        };
        TReportMessage::ShowError = [this](QWidget*, const QString& text) { engineErrors_.push_back(text.toStdString()); };
    }
    void TearDown() override {
        TReportOutput::DirectPrinterSetup = nullptr;
        TReportMessage::ShowError = nullptr;
        TillTest::TearDown();
    }

    // A bill window's new bill: every empty header choice takes its first item, one line of D000001 in S, saved.
    template <class W>
    void SavedBill(W& w, const std::function<void()>& arrange = {}) {
        w.show();
        if constexpr (std::is_base_of_v<TfrmRcSell, W>) {
            NewSale(w);
        } else {
            w.acAdd->trigger();
            for (QComboBox* combo : w.template findChildren<QComboBox*>())
                if (combo->isEnabled() && combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
        }
        if (arrange) arrange();
        ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
        ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("S")), "1"));
        w.acSave->trigger();
        ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    }

    // The menu item of the report, run: previewed into one PDF, or printed at once into another. What came out,
    // or why nothing did.
    std::string Printed(QMenu* menu, const std::string& report) {
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == report && TDalReportMenu::Tag(a) > 0) item = a;
        if (!item) return "no item in the print menu";
        const std::string preview = TempPath("preview-" + std::to_string(++counter_) + ".pdf");
        direct_ = TempPath("direct-" + std::to_string(counter_) + ".pdf");
        boxes.boxes.clear();
        engineErrors_.clear();
        const bool previewed = PreviewToPdf([&] { item->trigger(); }, preview);
        if (!engineErrors_.empty()) return engineErrors_.front();
        if (!boxes.boxes.empty()) return boxes.boxes.front().Text;
        const std::string pdf = previewed ? preview : direct_;
        if (!std::filesystem::exists(pdf) || PdfPageCount(pdf) < 1) return "no document came out";
        return {};
    }

    std::string direct_;
    std::vector<std::string> engineErrors_;
    int counter_ = 0;
};

TEST_F(ShippedTemplates, EachPrintsFromItsOwnWindow) {
    // The window of each report class, with a document to print: its print menu.
    TfrmSell sale;
    TfrmSellBack back;
    TfrmPurchase purchase;
    TfrmPurBack purBack;
    TfrmAdjust transfer;
    TfrmCheckInv gainLoss;
    TfrmCusPurOrder request;
    TfrmBarcodePrint labels;
    std::map<std::string, std::function<QMenu*()>> windows = {
        {"销售单报表", [&] { SavedBill(sale); return sale.PrintMenu; }},
        {"销售退货单报表", [&] { SavedBill(back); return back.PrintMenu; }},
        {"采购入库单报表", [&] { SavedBill(purchase); return purchase.PrintMenu; }},
        {"采购退货单报表", [&] { SavedBill(purBack); return purBack.PrintMenu; }},
        {"调拨单报表", [&] {
             SavedBill(transfer, [&] {   // from one store to another
                 transfer.dbcmbStoreOut->setCurrentIndex(0);
                 transfer.dbcmbStoreIn->setCurrentIndex(1);
             });
             return transfer.PrintMenu;
         }},
        {"损溢单报表", [&] { SavedBill(gainLoss); return gainLoss.PrintMenu; }},
        {"客户订补货单", [&] { SavedBill(request); return request.PrintMenu; }},
        {"收款单", [&]() -> QMenu* {
             EXPECT_TRUE(OpenWindow("TfrmRecieve"));
             TfrmRecieve& w = *frmRecieve;
             w.acAdd->trigger();
             w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));
             emit w.dbcmbCustomer->activated(w.dbcmbCustomer->currentIndex());
             w.dbedtCash->setFocus();
             QTest::keyClicks(w.dbedtCash, "150");
             QTest::keyClick(w.dbedtCash, Qt::Key_Tab);
             w.acSave->trigger();
             EXPECT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
             return w.PrintMenu;
         }},
        {"打印条码", [&] {
             labels.Setup("D000001", "款式000001", "69.00");
             labels.cdsDetail.First();
             labels.cdsDetail.Edit();
             labels.cdsDetail.FieldByName(SizeColumnName(SizeId("S"))).SetAsFloat(1);
             labels.cdsDetail.Post();
             return labels.PrintMenu;
         }},
    };
    std::map<std::string, QMenu*> menus;
    int run = 0;
    for (const procs::StarterReport& r : procs::StarterReports()) {
        SCOPED_TRACE(std::string(r.name) + " (" + r.file + ")");
        const auto window = windows.find(r.reportClass);
        ASSERT_NE(window, windows.end()) << "no window prints the class " << r.reportClass;
        if (!menus.count(r.reportClass)) menus[r.reportClass] = window->second();
        ASSERT_NE(menus[r.reportClass], nullptr);
        EXPECT_EQ(Printed(menus[r.reportClass], r.name), "");
        ++run;
    }
    EXPECT_EQ(run, static_cast<int>(procs::StarterReports().size()));
}

}  // namespace
