// The wholesale sale and the sales return printed through their report of the drop-down, previewed and saved
// to a PDF file, against a dumoserver in this process: the bill's head, its lines and the amount in words
// come out on paper.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <functional>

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
#include "printserver/ReportPreview.h"
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include "ui/DumoGrid.h"
#include "core/TextUtil.h"
#include "printclient/DalReportMenu.h"
#include "sales/frmVipCardId.h"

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
    // The payment window, when it comes, takes the amount due in cash as it proposes.
    void PayAsDue() {
        dialogs.push_back([](QDialog& d) {
            auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
            pay.btnOKClick();
            return pay.result();
        });
    }
    // A saved bill of three D000001 black S for 客户1 from 一号店, with what `more` types into its line.
    void SavedThree(TfrmRcSell& w, const std::function<void()>& more = {}) {
        NewSale(w);
        ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
        ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("S")), "3"));
        if (more) more();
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

// The design item of a report in the print menu's "设计报表格式": what the print job hands over, as the designer
// opened on it shows it.
TCapturedJob DesignedJob(QMenu* menu, const std::string& report) {
    TCapturedJob job;
    for (QAction* a : menu->actions())
        if (a->menu())
            for (QAction* design : a->menu()->actions())
                if (design->text().toStdString() == "[设计] " + report) {
                    EXPECT_TRUE(DesignerCapture([&] { design->trigger(); }, job)) << report;
                    return job;
                }
    ADD_FAILURE() << "no design item for " << report;
    return job;
}

std::string Joined(const TPreparedReport& report) {
    std::string all;
    for (const auto& page : PageTexts(report))
        for (const std::string& text : page) all += text + "\n";
    return all;
}

// Every unit price a document prints is the price charged: times the quantity beside it, it gives the amount
// beside it (to the fen the figures round to), whatever discount made the amount. The tag price stands under its
// own name.
void ExpectChargedPrices(const TPreparedReport& report, int lines, const std::string& what) {
    const std::vector<TPriceRow> rows = PriceRows(report);
    EXPECT_EQ(static_cast<int>(rows.size()), lines) << what << ":\n" << Joined(report);
    for (const TPriceRow& r : rows)
        EXPECT_EQ(std::llround(r.Quantity * r.Price * 100), std::llround(r.Amount * 100))
            << what << ": " << r.Quantity << " x " << r.Price << " printed beside " << r.Amount << "\n" << Joined(report);
    EXPECT_NE(Joined(report).find("吊牌价"), std::string::npos) << what << ":\n" << Joined(report);
}

// A wholesale sale at the customer's discount, its return, and a till sale with a member's discount: the bill, the
// return and both tickets print the price charged as the unit price.
TEST_F(SalesPrint, EveryPrintedUnitPriceIsThePriceCharged) {
    const auto reportNamed = [](const char* reportClass, bool ticket, const char* like) {
        return Service().Scalar("select Name from report where ReportClass = @c and IsTicket = @t and Name like @n",
                                {{"c", reportClass}, {"t", ticket}, {"n", like}}).AsString();
    };
    TfrmSell sale;
    TfrmSellBack back;
    const std::pair<TfrmRcSell*, const char*> bills[] = {{&sale, "销售单报表"}, {&back, "销售退货单报表"}};
    for (const auto& [w, reportClass] : bills) {
        SavedThree(*w);
        ASSERT_LT(w->cdsDetail.FieldByName("iDiscount").AsFloat(), 1) << "the customer buys at a discount";
        TCapturedJob bill = DesignedJob(w->PrintMenu, reportNamed(reportClass, false, "%"));
        ExpectChargedPrices(bill.Prepare(bill.Template), 1, reportClass);
    }

    TfrmRcSell till;
    NewSale(till);
    Scan(till, "D000006011");
    Scan(till, "D000006011");
    Scan(till, "D000007011");
    dialogs.push_back([](QDialog& d) {   // the member's discount on every line
        dynamic_cast<TfrmVipCardId&>(d).edtVipCardId->setText("V0000005");
        return int(QDialog::Accepted);
    });
    till.acVIPCardID->trigger();
    till.acSave->trigger();
    ASSERT_EQ(till.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    ASSERT_LT(till.cdsDetail.FieldByName("iDiscount").AsFloat(), 1) << "the member buys at a discount";
    for (const char* roll : {"%58%", "%80%"}) {
        TCapturedJob ticket = DesignedJob(till.PrintMenu, reportNamed("销售单报表", true, roll));
        // One row per size of each line: D000006 in one size, D000007 in one.
        ExpectChargedPrices(ticket.Prepare(ticket.Template), 2, roll);
    }
}

// Paid with part of another member's stored value, a bank card and cash with change: the ticket lists each tender
// with its card, the cash handed over and the change; the sale having no card of its own (its lines have one), the
// ticket names the stored-value card of its receipt.
TEST_F(SalesPrint, TicketsListEachTenderTheChangeAndTheBuyersCard) {
    TopUp("V0000007", 500);
    TfrmRcSell w;
    NewSale(w);
    Scan(w, "D000006011");
    Scan(w, "D000007011");
    dialogs.push_back([](QDialog& d) {
        dynamic_cast<TfrmVipCardId&>(d).edtVipCardId->setText("V0000001");
        return int(QDialog::Accepted);
    });
    w.acVIPCardID->trigger();
    w.acSave->trigger();
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    double cash = 0;
    dialogs.push_back([&cash](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_TRUE(pay.SetFieldText("CardId", "V0000007"));
        EXPECT_TRUE(pay.SetFieldText("ICardMoney", "100"));
        EXPECT_TRUE(pay.SetFieldText("IBankMoney", "20"));
        pay.cmbBank->setCurrentIndex(pay.cmbBank->findText("工商银行"));   // a card payment names its bank
        cash = pay.adsRecieve.FieldByName("ICashMoney").AsFloat();
        EXPECT_TRUE(pay.SetFieldText("IRealMoney", QString::number(cash + 13.5, 'f', 2)));
        pay.btnOKClick();
        return pay.result();
    });
    w.acRecieve->trigger();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().back();
    ASSERT_GT(cash, 0);
    char handed[32], cashText[32], balance[32];
    std::snprintf(handed, sizeof handed, "%.2f", cash + 13.5);
    std::snprintf(balance, sizeof balance, "%.2f",
                  Service().Number("select sum(imoney) from vipmoney where vipmainid = @v", {{"v", VipId("V0000007")}}));
    std::snprintf(cashText, sizeof cashText, "%.2f", cash);
    for (const char* roll : {"%58%", "%80%"}) {
        const std::string name =
            Service().Scalar("select Name from report where IsTicket = 1 and Name like @n", {{"n", roll}}).AsString();
        TCapturedJob ticket = DesignedJob(w.PrintMenu, name);
        const std::string text = Joined(ticket.Prepare(ticket.Template));
        for (const std::string& expected :
             {std::string("工商银行 \n20.00"), std::string("储值卡 V0000007\n100.00"), "现金 \n" + std::string(cashText),
              "实收现金 " + std::string(handed), std::string("找零 13.50"), std::string("会员卡号：V0000007"),
              "储值余额：" + std::string(balance)})
            EXPECT_NE(text.find(expected), std::string::npos) << roll << ": " << expected << " missing from:\n" << text;
        EXPECT_EQ(text.find("会员卡号：V0000001"), std::string::npos) << roll << ":\n" << text;
    }
    // And on paper, from the till's printer.
    const std::string pdf = TempPath("paid-ticket.pdf");
    TReportOutput::DirectPrinterSetup = [&pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
    };
    struct Restore {
        ~Restore() { TReportOutput::DirectPrinterSetup = nullptr; }
    } restore;
    ASSERT_TRUE(w.PrintDefaultTicket());
    const std::string paper = PdfText(pdf);
    for (const std::string& expected : {std::string("20.00"), std::string("100.00"), std::string(handed), std::string("13.50")})
        EXPECT_NE(paper.find(expected), std::string::npos) << expected << " missing from:\n" << paper;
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
        PayAsDue();
        w.acRecieve->trigger();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().back();
        EXPECT_EQ(printed, c.tickets) << "ticked " << c.autoPrint << ", copies " << c.copies;
    }
}

// "默认格式打印" of a wholesale sale and of a return at the customer's discount, with a sale price typed that the
// amount does not come from: the unit price printed is the price charged, the tag price stands under its own name,
// and the sale price of the store's price type is not printed as a price the customer paid.
TEST_F(SalesPrint, GridPrintsShowThePriceChargedAsTheUnitPrice) {
    TfrmSell sale;
    TfrmSellBack back;
    for (TfrmRcSell* w : {static_cast<TfrmRcSell*>(&sale), static_cast<TfrmRcSell*>(&back)}) {
        SavedThree(*w, [w] {   // and a second line of other goods, whose price charged the print shows on its own row
            ASSERT_TRUE(w->SetCellText(0, "iSPrice", "12.34"));
            ASSERT_TRUE(w->SetCellText(1, "cInvCode", "D000002"));
            ASSERT_TRUE(w->SetCellText(1, SizeColumnName(SizeId("M")), "1"));
            ASSERT_TRUE(w->SetCellText(1, "iSPrice", "23.45"));
        });
        std::vector<std::string> charged;
        for (w->cdsDetail.First(); !w->cdsDetail.Eof(); w->cdsDetail.Next()) {
            const double money = w->cdsDetail.FieldByName("iMoney").AsFloat(), num = w->cdsDetail.FieldByName("iNum").AsFloat();
            ASSERT_NE(money, num * w->cdsDetail.FieldByName("iSPrice").AsFloat()) << "the amount came from the sale price";
            charged.push_back(FormatDisplayDouble(money / num));
        }
        ASSERT_EQ(charged.size(), 2u);
        ASSERT_NE(charged[0], charged[1]);
        const std::string pdf = TempPath("grid-charged-price.pdf");
        ASSERT_TRUE(GridPreviewToPdf([&] { w->acPrint->trigger(); }, pdf)) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        const std::string text = PdfText(pdf);
        for (const char* title : {"吊牌价", "单价", "折扣"})
            EXPECT_NE(text.find(FoldedText(title)), std::string::npos) << title << " missing from:\n" << text;
        EXPECT_EQ(text.find(FoldedText("售价")), std::string::npos) << text;
        for (const std::string& price : charged)
            EXPECT_NE(text.find(" " + price + " "), std::string::npos) << price << " missing from:\n" << text;
        for (const char* typed : {"12.34", "23.45"}) EXPECT_EQ(text.find(typed), std::string::npos) << text;
        // On screen the columns are as they were.
        EXPECT_EQ(w->DBGridEh1->Model()->headerData(w->DBGridEh1->ColumnOfField("iSPrice"), Qt::Horizontal).toString(), "售价");
        EXPECT_EQ(w->DBGridEh1->Model()->DisplayText(0, w->DBGridEh1->ColumnOfField("iSPrice")), "12.34");
    }
}

// A till with a ticket template but no printer: the ticket after payment is not lost with an error no one can
// act on; it shows in the preview, which says why and offers printing on a printer chosen there or a PDF.
TEST_F(SalesPrint, WithoutAPrinterThePaidTicketShowsToBePrintedOrSaved) {
    const char* cups = std::getenv("CUPS_SERVER");
    const std::string previousCups = cups ? cups : "";
    setenv("CUPS_SERVER", TempPath("no-cups-here.sock").c_str(), 1);   // no print server, so no default printer
    struct Restore {
        bool hadCups;
        std::string cups;
        ~Restore() {
            if (hadCups) setenv("CUPS_SERVER", cups.c_str(), 1);
            else unsetenv("CUPS_SERVER");
            TTextConfig::SetStr("AfterRecieveAutoPrint", "");
        }
    } restore{cups != nullptr, previousCups};
    TReportOutput::DirectPrinterSetup = nullptr;
    ASSERT_FALSE(TReportOutput::HasDirectPrinter());
    TTextConfig::SetStr("AfterRecieveAutoPrint", "1");
    TfrmRcSell w;
    SavedBill(w);
    PayAsDue();
    const std::string pdf = TempPath("ticket-without-printer.pdf");
    QString notice;
    bool previewed = false;
    const QPointer<QTimer> watch = WhenModal([&](QWidget* modal) {
        if (auto* preview = qobject_cast<TReportPreview*>(modal)) {
            previewed = true;
            notice = preview->Notice();
            preview->ExportPdf(QString::fromStdString(pdf));
            if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) preview->grab().save(QString(dir) + "/ticket-without-printer.png");
        }
        modal->close();
    });
    w.acRecieve->trigger();
    delete watch.data();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().back();
    ASSERT_TRUE(previewed);
    EXPECT_TRUE(notice.contains("没有默认打印机")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("导出PDF")) << notice.toStdString();
    char money[32];
    std::snprintf(money, sizeof money, "%.2f", w.adsMain.FieldByName("iMoney").AsFloat());
    EXPECT_NE(PdfText(pdf).find(money), std::string::npos) << PdfText(pdf);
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
