// The wholesale sale and the sales return printed through their report of the drop-down, previewed and saved
// to a PDF file, against a dumoserver in this process: the bill's head, its lines and the amount in words
// come out on paper.
#include <QAction>
#include <QMenu>
#include <cstdio>
#include <cstdlib>

#include "PrintTestSupport.h"
#include "TillFixture.h"
#include "core/SizeColumn.h"
#include "domain/AmountWords.h"
#include "core/IniFile.h"
#include "gateway/SimpleValue.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "sales/frmRecieveSell.h"
#include "gateway/TextConfig.h"
#include "printserver/ReportOutput.h"
#include <QPrinter>
#include "ui/DumoGrid.h"

namespace {

class SalesPrint : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
    }
    // A saved bill of two D000001 black S for 客户1 from 一号店.
    void SavedBill(TfrmRcSell& w) {
        NewSale(w);
        ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
        ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("S")), "2"));
        w.acSave->trigger();
        ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    }
    // The report of the bill's class, as the drop-down offers it, previewed and saved as a PDF; its text.
    std::string Printed(TfrmRcSell& w, const char* reportClass, const std::string& pdf) {
        const std::string report =
            Service().Scalar("select Name from report where ReportClass = @c", {{"c", reportClass}}).AsString();
        QAction* item = nullptr;
        for (QAction* a : w.PrintMenu->actions())
            if (a->text().toStdString() == report) item = a;
        if (!item) return "no item " + report + " in the print menu";
        if (!PreviewToPdf([&] { item->trigger(); }, pdf)) return boxes.boxes.empty() ? std::string("no preview") : boxes.boxes.back().Text;
        return PdfText(pdf);
    }
    // What the PDF's text holds of the bill. Digits beside letters and some ideographs do not come back from the
    // PDF's font as they were written, so the bill number and the customer are not looked for.
    void ExpectPrinted(TfrmRcSell& w, const std::string& text, const char* title) {
        const std::string name = Service().Scalar("select cInvName from inventory where cInvCode = 'D000001'").AsString();
        char money[32];
        std::snprintf(money, sizeof money, "%.2f", w.adsMain.FieldByName("iMoney").AsFloat());
        const std::string words = MoneyToChineseWords(w.adsMain.FieldByName("iMoney").AsString());
        for (const std::string& expected :
             {std::string(title), std::string("仓库：一号店"), name, std::string("黑色"), std::string(money),
              std::string("制单：管理员"), "金额大写：" + words.substr(0, words.find("角"))})
            EXPECT_NE(text.find(FoldedText(expected)), std::string::npos) << expected << " missing from:\n" << text;
    }
};

TEST_F(SalesPrint, TheWholesaleSalePrintsItsHeadLinesAndAmountInWords) {
    TfrmSell w;
    SavedBill(w);
    ASSERT_GT(w.adsMain.FieldByName("iMoney").AsFloat(), 0);
    ExpectPrinted(w, Printed(w, "销售单报表", TempPath("wholesale.pdf")), "销售单");
}

TEST_F(SalesPrint, TheReturnPrintsItsHeadLinesAndAmountInWords) {
    TfrmSellBack w;
    SavedBill(w);
    ASSERT_GT(w.adsMain.FieldByName("iMoney").AsFloat(), 0);
    ExpectPrinted(w, Printed(w, "销售退货单报表", TempPath("sales-return.pdf")), "销售退货单");
}

// "默认格式打印" is the customer's copy of a wholesale sale: the cost columns of the grid stay out of it, and the
// grid shows them again once the preview is closed.
TEST_F(SalesPrint, TheWholesaleGridPrintCarriesNoCost) {
    TfrmSell w;
    SavedBill(w);
    const std::vector<std::string> cost = {"iCPrice", "iCMoney"};
    for (const std::string& field : cost) {
        const int c = w.DBGridEh1->ColumnOfField(field);
        ASSERT_GE(c, 0) << field;
        ASSERT_TRUE(w.DBGridEh1->ColumnVisible(c)) << field << " is not shown: nothing to leave out";
    }
    const std::string pdf = TempPath("wholesale-grid.pdf");
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrint->trigger(); }, pdf)) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find(FoldedText("金额")), std::string::npos) << text;
    for (const char* caption : {"成本价", "成本金额"}) EXPECT_EQ(text.find(FoldedText(caption)), std::string::npos) << caption << " in:\n" << text;
    for (const std::string& field : cost) EXPECT_TRUE(w.DBGridEh1->ColumnVisible(w.DBGridEh1->ColumnOfField(field))) << field;
}

// "收款后自动打印小票" ticked in the payment window prints the default ticket once the sale is paid, as many
// copies as its "份数" says; unticked, paying prints nothing.
TEST_F(SalesPrint, TicketsPrintOncePaidWhenThePaymentWindowSaysSo) {
    int printed = 0;
    TReportOutput::DirectPrinterSetup = [&printed](QPrinter& p) {   // the till's printer: a file per ticket
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(TempPath("ticket-" + std::to_string(++printed) + ".pdf")));
    };
    struct Restore {
        ~Restore() {
            TReportOutput::DirectPrinterSetup = nullptr;
            TTextConfig::SetStr("AfterRecieveAutoPrint", "");
            TTextConfig::SetStr("SPrintCopies", "");
        }
    } restore;
    struct Case {
        const char* autoPrint;
        const char* copies;
        int tickets;
    };
    for (const Case& c : {Case{"0", "3", 0}, Case{"1", "2", 2}, Case{"1", "", 1}}) {
        TTextConfig::SetStr("AfterRecieveAutoPrint", c.autoPrint);
        TTextConfig::SetStr("SPrintCopies", c.copies);
        printed = 0;
        TfrmRcSell w;
        SavedBill(w);
        dialogs.push_back([](QDialog& d) {
            auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
            pay.btnOKClick();
            return pay.result();
        });
        w.acRecieve->trigger();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().back();
        EXPECT_EQ(printed, c.tickets) << "ticked " << c.autoPrint << ", copies " << c.copies;
    }
}

// The wholesale grid print ("默认格式打印") takes the shop's type size, row height and font; values that are no
// number fall back to 9 points and rows as high as the type.
TEST_F(SalesPrint, TheWholesaleGridPrintTakesTheShopsFontSizeRowHeightAndFont) {
    TfrmSell w;
    SavedBill(w);
    auto print = [&](const char* size, const char* height, const char* font, const std::string& pdf) {
        SetSimpleValue("FontSize", size);
        SetSimpleValue("LineHeight", height);
        SetSimpleValue("FontName", font);
        EXPECT_TRUE(GridPreviewToPdf([&] { w.acPrint->trigger(); }, pdf)) << size << " " << height;
        return PdfPageCount(pdf);
    };
    const int plain = print("9", "0", "宋体", TempPath("wholesale-grid.pdf"));
    ASSERT_GE(plain, 1);
    struct Case {
        const char *size, *height;
        bool more;
    } cases[] = {{"abc", "abc", false}, {"9", "900", true}, {"300", "0", true}};
    for (const Case& c : cases)
        EXPECT_EQ(print(c.size, c.height, "宋体", TempPath("wholesale-grid-case.pdf")) > plain, c.more)
            << c.size << " " << c.height;
    const std::string pdf = TempPath("wholesale-grid-serif.pdf");
    print("9", "0", "DejaVu Serif", pdf);
    const std::string fonts = pdf + ".fonts";
    ASSERT_EQ(std::system(("pdffonts '" + pdf + "' > '" + fonts + "'").c_str()), 0);
    EXPECT_NE(ReadFileBytes(fonts).find("DejaVuSerif"), std::string::npos) << ReadFileBytes(fonts);
    EXPECT_EQ(ReadFileBytes(TempPath("wholesale-grid.pdf")).find("DejaVuSerif"), std::string::npos);
    print("9", "20", "宋体", TempPath("wholesale-grid-as-seeded.pdf"));   // as the other tests find them
}

// The return's grid print signs its page footer with the operator and leaves room for who handled it.
TEST_F(SalesPrint, TheReturnGridPrintNamesItsOperatorInThePageFooter) {
    TfrmSellBack w;
    SavedBill(w);
    const std::string pdf = TempPath("sales-return-grid.pdf");
    ASSERT_TRUE(GridPreviewToPdf([&] { w.acPrint->trigger(); }, pdf));
    const std::string text = PdfText(pdf);
    for (const std::string& expected : {std::string("销 售 退 货 单"), "制单人：" + w.HeaderText("cUserName"), std::string("经手人：")})
        EXPECT_NE(text.find(FoldedText(expected)), std::string::npos) << expected << " missing from:\n" << text;
}

}  // namespace
