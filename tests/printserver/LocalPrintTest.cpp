// The print object as callers see it: factory, registration, statuses and messages, tables and
// variables, the template callback, preview and printing.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "printserver/LocalPrint.h"
#include "printserver/PrintRegistry.h"
#include "PrintTestSupport.h"
#include "printserver/ReportOutput.h"
#include "printserver/ReportPreview.h"
#include "tests/support/TestProgramFolder.h"

namespace {

class LocalPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own object and its own output file, so no table, variable or PDF
        // carries over between tests. The counter gives names like direct-1.pdf, then
        // direct-2.pdf.
        print_ = NewLocalPrint();
        ASSERT_NE(print_, nullptr);
        pdf_ = TempPath("direct-" + std::to_string(++counter_) + ".pdf");
        // Direct printing goes to a PDF file instead of a printer, so tests can count the pages.
        // The lambda reads pdf_ when it runs, not when it is set, so a test that assigns pdf_
        // later sends the next print to the new file.
        TReportOutput::DirectPrinterSetup = [this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(pdf_));
        };
    }
    void TearDown() override {
        if (print_) print_->Release();
        // The hook captures this, so it must be cleared before the fixture is destroyed, or a
        // later print would call into a dead fixture.
        TReportOutput::DirectPrinterSetup = nullptr;
    }
    // Gives tests direct access to Tables() and Variables() for inspection. This relies on the
    // factory handing out a TLocalPrint behind the interface.
    TLocalPrint& Object() { return *static_cast<TLocalPrint*>(print_); }
    // Registers a bill with the given number of lines: the head as table M and the lines as table
    // M1, each with its field aliases. A failure stops the test and prints the object's error
    // text.
    void AddBill(int lines) {
        const TBill bill = MakeBill(lines);
        ASSERT_EQ(print_->AddData(bill.Head, "M", "", "", bill.HeadAliases), PRINT_S_OK) << print_->ErrorText();
        ASSERT_EQ(print_->AddData(bill.Lines, "M1", "", "", bill.LineAliases), PRINT_S_OK) << print_->ErrorText();
    }
    // The tables and variables of a sale ticket.
    void AddTicket() {
        // Variables are passed as one string of name=value lines separated by CRLF.
        ASSERT_EQ(print_->AddVariables("大写金额=壹元壹角\r\n会员卡号=V1\r\n会员积分=3\r\n储值余额=0.00\r\n收款合计=1.10\r\n"
                                       "实收现金=2.00\r\n找零=0.90"),
                  PRINT_S_OK);
        // The ticket head is a single record registered as table M. The alias string maps each
        // field name to the name the template uses.
        ASSERT_EQ(print_->AddData(MakePacket({{"CStoName", FieldType::String}, {"cstophone", FieldType::String},
                                              {"cStoAddress", FieldType::String}, {"CCode", FieldType::String},
                                              {"DDate", FieldType::Date}, {"CUserName", FieldType::String},
                                              {"IMoney", FieldType::Currency}},
                                             {{Value("一号店"), Value("1"), Value("深圳"), Value("XS1"),
                                               Value::FromDateTime(EncodeDate(2026, 1, 1)), Value("王"),
                                               Value(Currency::FromUnits(11000))}}),
                                  "M", "", "",
                                  "CStoName=仓库商场,cstophone=仓库电话,cStoAddress=仓库地址,CCode=单号,DDate=日期,CUserName=操作员,"
                                  "IMoney=金额"),
                  PRINT_S_OK);
        // Registered as table M2; only isprice gets an alias, so the other fields keep their own
        // names.
        ASSERT_EQ(print_->AddData(MakePacket({{"cinvcode", FieldType::String}, {"sizename", FieldType::String},
                                              {"colorname", FieldType::String}, {"inum", FieldType::Integer},
                                              {"iprice", FieldType::Float}, {"idiscount", FieldType::Float},
                                              {"imoney", FieldType::Float}, {"isprice", FieldType::Float}},
                                             {{Value("K1"), Value("M"), Value("白"), Value(1), Value(1.1), Value(1.0), Value(1.1),
                                               Value(1.1)}}),
                                  "M2", "", "", "isprice=实收单价"),
                  PRINT_S_OK);
        // Registered as table M3.
        ASSERT_EQ(print_->AddData(MakePacket({{"PayName", FieldType::String}, {"PayNo", FieldType::String},
                                              {"PayMoney", FieldType::Currency}},
                                             {{Value("现金"), Value(""), Value(Currency::FromUnits(11000))}}),
                                  "M3", "", "", "PayName=支付方式,PayNo=卡号,PayMoney=金额"),
                  PRINT_S_OK);
    }
    // Loads the 58 ticket template into the store and hands the store to the object as its
    // template callback.
    void OpenStore() {
        store_.Data = SourceTemplate("sale-ticket-58.xml");
        ASSERT_EQ(print_->Open(&store_), PRINT_S_OK);
    }

    ILocalPrint* print_ = nullptr;
    TTestTemplateStore store_;
    std::string pdf_;
    // This counter is shared by every fixture instance, which keeps output file names distinct
    // across the whole run.
    static inline int counter_ = 0;
};

TEST_F(LocalPrintTest, FactoryHandsOutIndependentObjectsAndKnowsWhenTheyAreGone) {
    void* p = nullptr;
    // An unknown class id is refused, and the out pointer is left null.
    EXPECT_EQ(DumoPrint_GetClassObject("{00000000-0000-0000-0000-000000000000}", IID_ILocalPrint, &p), PRINT_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    // A known class asked for an interface it does not offer gets a different code from an unknown
    // class.
    EXPECT_EQ(DumoPrint_GetClassObject(CLSID_LocalPrint, IID_IFrxTemplateRW2, &p), PRINT_E_NOINTERFACE);
    EXPECT_EQ(DumoPrint_GetClassObject(CLSID_LocalPrint, IID_ILocalPrint, nullptr), PRINT_E_POINTER);

    ILocalPrint* other = NewLocalPrint();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, print_);
    // Data added to one object must not appear in another, since the other's table count stays 0.
    EXPECT_EQ(print_->AddData(MakeBill(1).Head, "M", "", "", ""), PRINT_S_OK);
    EXPECT_EQ(static_cast<TLocalPrint*>(other)->Tables().size(), 0u);
    // While any object is alive, the library reports that it cannot unload. After both releases it
    // reports PRINT_S_OK.
    EXPECT_EQ(DumoPrint_CanUnloadNow(), 1);
    other->Release();
    print_->Release();
    print_ = nullptr;
    EXPECT_EQ(DumoPrint_CanUnloadNow(), PRINT_S_OK);
}

TEST_F(LocalPrintTest, CreationByClassIdGoesThroughTheRegistryFile) {
    const std::string reg = TempPath("dumoprint.reg");
    ILocalPrint* created = nullptr;
    std::string error;
    // Before registration the registry file holds no entry, so creation fails and the error text
    // says so.
    EXPECT_EQ(CreateLocalPrintObject(reg, &created, error), PRINT_E_CLASSNOTREG);
    EXPECT_EQ(created, nullptr);
    EXPECT_NE(error.find("没有注册类"), std::string::npos) << error;

    // Registration writes the library path, ProgID and threading model under CLSID_LocalPrint.
    // Find then reads those values back.
    ASSERT_EQ(DumoPrint_RegisterServer(reg.c_str()), PRINT_S_OK);
    TPrintClassEntry entry;
    ASSERT_TRUE(TPrintRegistry(reg).Find(CLSID_LocalPrint, entry));
    EXPECT_EQ(std::filesystem::path(entry.Path).filename(), "libDumoPrint.so");
    EXPECT_EQ(entry.ProgID, "DumoPrint.LocalPrint");
    EXPECT_EQ(entry.ThreadingModel, "Apartment");

    ASSERT_EQ(CreateLocalPrintObject(reg, &created, error), PRINT_S_OK) << error;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->AddVariables("单号=1"), PRINT_S_OK);
    created->Release();

    // A path that no longer holds the library: the message names it.
    TPrintRegistry(reg).Register(CLSID_LocalPrint, {"/nonexistent/libDumoPrint.so", PROGID_LocalPrint, "Apartment", ""});
    EXPECT_EQ(CreateLocalPrintObject(reg, &created, error), PRINT_E_CLASSNOTREG);
    EXPECT_NE(error.find("/nonexistent/libDumoPrint.so"), std::string::npos) << error;

    // After unregistering, the id is unknown again.
    ASSERT_EQ(DumoPrint_UnregisterServer(reg.c_str()), PRINT_S_OK);
    EXPECT_EQ(CreateLocalPrintObject(reg, &created, error), PRINT_E_CLASSNOTREG);
}

TEST_F(LocalPrintTest, AddDataRegistersTablesAndRefusesWhatIsNoPacket) {
    const TBill bill = MakeBill(2);
    // A string that is not a packet is refused, and no table is added.
    EXPECT_EQ(print_->AddData("this is no packet", "M", "", "", ""), PRINT_E_UNEXPECTED);
    EXPECT_NE(print_->ErrorText().find("数据包无法读取"), std::string::npos) << print_->ErrorText();
    EXPECT_TRUE(Object().Tables().empty());

    EXPECT_EQ(print_->AddData(bill.Head, "M", "", "", bill.HeadAliases), PRINT_S_OK);
    // A successful call clears the earlier error text.
    EXPECT_TRUE(print_->ErrorText().empty());
    // Names do not have to be unique: both tables stay, in order. The second holds the two bill
    // lines.
    EXPECT_EQ(print_->AddData(bill.Lines, "M", "", "", ""), PRINT_S_OK);   // a second table of the same name
    ASSERT_EQ(Object().Tables().size(), 2u);
    EXPECT_EQ(Object().Tables()[1].DataSet->RecordCount(), 2);
    EXPECT_EQ(Object().Tables()[0].FieldAliases, bill.HeadAliases);
}

TEST_F(LocalPrintTest, MasterDetailLinks) {
    const TBill bill = MakeBill(2);
    ASSERT_EQ(print_->AddData(bill.Head, "M", "dsM", "", ""), PRINT_S_OK);
    // The head is registered with source dsM. A later table links to it when its source matches,
    // ignoring case as DSM shows. "a;b" then splits into master field a and index field b. An
    // empty source or blank fields give no link (-1). A single field without ";" links the table
    // but leaves both field lists empty.
    struct Case { std::string source, fields; TPrintResult result; int master; std::string masterFields, indexFields; } cases[] = {
        {"", "a;b", PRINT_S_OK, -1, "", ""},
        {"dsM", " ", PRINT_S_OK, -1, "", ""},
        {"DSM", "a;b", PRINT_S_OK, 0, "a", "b"},
        {"dsM", "a", PRINT_S_OK, 0, "", ""},
        {"dsSelf", "a;b", PRINT_E_UNEXPECTED, -1, "", ""},   // names only itself: refused, but registered
    };
    for (const auto& c : cases) {
        // Each call adds exactly one table, even when it returns an error.
        const size_t before = Object().Tables().size();
        EXPECT_EQ(print_->AddData(bill.Lines, "M1", c.source, c.fields, ""), c.result) << c.source << c.fields;
        ASSERT_EQ(Object().Tables().size(), before + 1);
        const auto& t = Object().Tables().back();
        EXPECT_EQ(t.Master, c.master) << c.source << c.fields;
        EXPECT_EQ(t.MasterFields, c.masterFields);
        EXPECT_EQ(t.IndexFields, c.indexFields);
    }
}

TEST_F(LocalPrintTest, AddVariablesReplacesTheLines) {
    // Both CRLF and plain LF separate lines.
    EXPECT_EQ(print_->AddVariables("a=1\r\nb=2\nc=3"), PRINT_S_OK);
    EXPECT_EQ(Object().Variables(), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
    // A second call replaces the earlier lines instead of adding to them.
    EXPECT_EQ(print_->AddVariables("d=4"), PRINT_S_OK);
    EXPECT_EQ(Object().Variables(), std::vector<std::string>{"d=4"});
}

TEST_F(LocalPrintTest, ReportsNeedAnOpenedCallbackThatOffersTheInterface) {
    AddTicket();
    // Without a callback from Open, design, preview and printing all fail, and the message
    // mentions Open.
    for (TPrintResult r : {print_->Design(), print_->Priview(), print_->Print(true)}) {
        EXPECT_EQ(r, PRINT_E_UNEXPECTED);
        EXPECT_NE(print_->ErrorText().find("Open"), std::string::npos) << print_->ErrorText();
    }
    OpenStore();
    TTestTemplateStore wrong;
    wrong.OfferInterface = false;
    // A store that does not offer the template interface is refused.
    EXPECT_EQ(print_->Open(&wrong), PRINT_E_NOINTERFACE);
    // The earlier callback stays: printing still reads its template.
    EXPECT_EQ(print_->Print(true), PRINT_S_OK) << print_->ErrorText();
    EXPECT_EQ(PdfPageCount(pdf_), 1);
    // Opening with null removes the callback, so printing fails again.
    EXPECT_EQ(print_->Open(nullptr), PRINT_S_OK);
    EXPECT_EQ(print_->Print(true), PRINT_E_UNEXPECTED);
}

TEST_F(LocalPrintTest, ACallbackFailureCarriesItsOwnCode) {
    AddBill(1);
    OpenStore();
    // The store now answers reads with PRINT_E_FAIL. Print returns that same code instead of a
    // generic one, and writes no file.
    store_.ReadCode = PRINT_E_FAIL;
    EXPECT_EQ(print_->Print(true), PRINT_E_FAIL);
    EXPECT_NE(print_->ErrorText().find("读取报表模板失败"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pdf_));
    EXPECT_EQ(print_->Priview(), PRINT_E_FAIL);
}

TEST_F(LocalPrintTest, PrintDirectMakesTheCopiesTheVariablesAsk) {
    AddBill(25);
    store_.Data = SourceTemplate("stock-adjust.xml");
    ASSERT_EQ(print_->Open(&store_), PRINT_S_OK);
    // With 25 lines the template must run to at least two pages.
    ASSERT_EQ(print_->Print(true), PRINT_S_OK) << print_->ErrorText();
    const int pages = PdfPageCount(pdf_);
    EXPECT_GE(pages, 2);
    // A fresh file name keeps the copies from being counted together with the first print.
    pdf_ = TempPath("copies.pdf");
    // COPIES=2 replaces all earlier variables and doubles the page count.
    ASSERT_EQ(print_->AddVariables("COPIES=2"), PRINT_S_OK);
    ASSERT_EQ(print_->Print(true), PRINT_S_OK) << print_->ErrorText();
    EXPECT_EQ(PdfPageCount(pdf_), 2 * pages);
}

TEST_F(LocalPrintTest, AFailedPreparationPrintsNothingAndSaysWhy) {
    AddBill(3);
    store_.Data = SourceTemplate("purchase.xml");   // needs variables this job does not give
    ASSERT_EQ(print_->Open(&store_), PRINT_S_OK);
    // The purchase template needs a variable this job never sets. Preparation fails, the message
    // names it, and no file is written.
    EXPECT_EQ(print_->Print(true), PRINT_E_UNEXPECTED);
    EXPECT_NE(print_->ErrorText().find("单号"), std::string::npos) << print_->ErrorText();
    EXPECT_FALSE(std::filesystem::exists(pdf_));

    // A template whose version is not accepted fails with a message about the version.
    store_.Data = "<DumoReport version=\"9\"/>";
    EXPECT_EQ(print_->Print(true), PRINT_E_UNEXPECTED);
    EXPECT_NE(print_->ErrorText().find("版本"), std::string::npos) << print_->ErrorText();
}

TEST_F(LocalPrintTest, PreviewShowsThePreparedPagesModally) {
    AddBill(40);
    store_.Data = SourceTemplate("stock-adjust.xml");
    store_.Name = "损溢单A";
    ASSERT_EQ(print_->Open(&store_), PRINT_S_OK);
    int pages = 0;
    QString title;
    // WhenModal runs this callback on the modal window once it is shown. Preview only returns
    // after accept or close.
    WhenModal([&](QWidget* w) {
        auto* preview = qobject_cast<TReportPreview*>(w);
        ASSERT_NE(preview, nullptr);
        pages = preview->PageCount();
        title = preview->windowTitle();
        preview->SetPage(pages - 1);
        EXPECT_EQ(preview->PageIndex(), pages - 1);
        // A page past the end is clamped to the last page.
        preview->SetPage(99);
        EXPECT_EQ(preview->PageIndex(), pages - 1);
        preview->SetZoom(1.5);
        EXPECT_DOUBLE_EQ(preview->Zoom(), 1.5);
        // A zoom of 100 is clamped to 8.0.
        preview->SetZoom(100);
        EXPECT_DOUBLE_EQ(preview->Zoom(), 8.0);
        const QString pdf = QString::fromStdString(TempPath("from-preview.pdf"));
        // The exported PDF must have exactly as many pages as the preview shows.
        EXPECT_TRUE(preview->ExportPdf(pdf));
        EXPECT_EQ(PdfPageCount(pdf.toStdString()), pages);
        for (const char* name : {"from-preview.xlsx", "from-preview.rtf"}) {
            const QString file = QString::fromStdString(TempPath(name));
            EXPECT_TRUE(file.endsWith(".rtf") ? preview->ExportRtf(file) : preview->ExportXlsx(file)) << name;
            EXPECT_GT(QFileInfo(file).size(), 0) << name;
        }
        // Closes the modal preview, so Priview can return.
        preview->accept();
    });
    EXPECT_EQ(print_->Priview(), PRINT_S_OK) << print_->ErrorText();
    // With 40 lines the template must run to at least three pages. The window title carries the
    // store's name.
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(title.contains("损溢单A"));

    // An empty template gives an empty preview, not an error.
    store_.Data.clear();
    WhenModal([&](QWidget* w) {
        pages = qobject_cast<TReportPreview*>(w)->PageCount();
        w->close();
    });
    EXPECT_EQ(print_->Priview(), PRINT_S_OK) << print_->ErrorText();
    // An empty template still shows a single blank page.
    EXPECT_EQ(pages, 1);
}

TEST_F(LocalPrintTest, PrintWithTheDialogPrintsNothingWhenCancelled) {
    AddBill(2);
    store_.Data = SourceTemplate("stock-adjust.xml");
    ASSERT_EQ(print_->Open(&store_), PRINT_S_OK);
    bool dialogShown = false;
    // Print(false) must show the print dialog. Rejecting it ends the job without error and without
    // output.
    WhenModal([&](QWidget* w) {
        dialogShown = qobject_cast<QPrintDialog*>(w) != nullptr;
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(print_->Print(false), PRINT_S_OK) << print_->ErrorText();
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(std::filesystem::exists(pdf_));
}

}  // namespace

int main(int argc, char** argv) {
    TTestProgramFolder folder;
    // Widgets, the preview and QPrinter all need an application object, so one is created before
    // any test runs.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
