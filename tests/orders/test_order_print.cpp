// The purchase order's grid print written to PDF through the print preview as the user prints it, against a
// real service.
#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>

#include "PrintTestSupport.h"
#include "tests/stock/StockDocsFixture.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "orders/frmOrders.h"
#include "printserver/ILocalPrint.h"

namespace {


class OrderPrint : public StockDocsTest {
protected:
    void SetUp() override
    {
        StockDocsTest::SetUp();
        ASSERT_EQ(DumoPrint_RegisterServer((ProgramFolder() + kPrintRegistryFile).c_str()), PRINT_S_OK);
        const auto built = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Report";
        std::filesystem::copy(built, ProgramFolder() + "Report",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    }
    // The grid print of the window written to a PDF; its text.
    std::string GridPrint(QAction* print, const std::string& name)
    {
        const std::string pdf = TempPath(name);
        bool previewed = false;
        WhenModal([&](QWidget* modal) {
            if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
                previewed = true;
                QPrinter file(QPrinter::HighResolution);
                file.setOutputFormat(QPrinter::PdfFormat);
                file.setOutputFileName(QString::fromStdString(pdf));
                emit preview->paintRequested(&file);
            }
            modal->close();
        });
        print->trigger();
        EXPECT_TRUE(previewed) << (boxes.boxes.empty() ? std::string("no preview") : boxes.boxes.back().Text);
        return PdfText(pdf);
    }
    void ExpectIn(const std::string& text, const std::vector<std::string>& expected)
    {
        for (const std::string& e : expected)
            EXPECT_NE(text.find(FoldedText(e)), std::string::npos) << e << " missing from:\n" << text;
    }
};

TEST_F(OrderPrint, PurchaseOrderGridPrintCarriesItsSupplierAndFooter)
{
    TfrmPurOrder w;
    w.acAdd->trigger();
    w.dbcmbVendor->setCurrentIndex(0);
    w.ScanBarcode("D000001011");
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1);
    const std::string text = GridPrint(w.acPrint, "purchase-order.pdf");
    ExpectIn(text, {"采 购 订 单", "供应商：" + w.dbcmbVendor->currentText().toStdString(),
                    "单号：" + w.adsMain.FieldByName("cCode").AsString(), "制单人：", "D000001"});
}

}  // namespace
