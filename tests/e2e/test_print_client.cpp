// The printing client against a real dumoserver and the real DumoPrint: templates listed by class and fetched,
// print menus, field aliases, sale tickets and bills printed (to PDF) through the client, the designer's save
// going to the server, template files, and the report routes' rules for template writes.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPrinter>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <unistd.h>

#include "core/AppPaths.h"
#include "domain/SalePrintData.h"
#include "printclient/DalFrxReport.h"
#include "dal/DalGlobals.h"
#include "printclient/DalMyIniFile.h"
#include "printclient/DalReportMenu.h"
#include "core/DataSet.h"
#include "printclient/DbTemplate.h"
#include "FreshDatabase.h"
#include "printserver/LocalPrint.h"
#include "PrintTestSupport.h"
#include "core/IniFile.h"
#include "printserver/ReportDesigner.h"
#include "printserver/ReportMessage.h"
#include "printserver/ReportOutput.h"
#include "printserver/ReportTemplate.h"
#include "gateway/WebHelper.h"
#include "server/auth/Passwords.h"
#include "server/demo/Demo.h"
#include "server/procs/reports.h"
#include "test_dal_server.h"
#include "tests/support/TestProgramFolder.h"

namespace {

using dale2e::S;

// Extracts the PDF's text by running pdftotext into a sibling .txt file and reading that file
// back. It returns an empty string when the command fails, so the text checks then fail instead of
// the test crashing.
std::string PdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return ReadFileBytes(txt);
}

// Starter reports on the server and DumoPrint registered in a program folder of the test's own.
class PrintEnvironment : public ::testing::Environment {
public:
    // Runs once before every test: the starter reports are seeded on the server first, then
    // DumoPrint is registered inside a program folder that belongs to this run.
    void SetUp() override {
        procs::SeedStarterReports(S().Sql());
        // Appending an empty element gives the path a trailing separator, so the registry file
        // name can be concatenated straight onto it.
        folder_ = std::filesystem::path(TempPath("program")) / "";
        std::filesystem::create_directories(folder_);
        SetProgramFolder(folder_.string());
        ASSERT_EQ(DumoPrint_RegisterServer((folder_.string() + kPrintRegistryFile).c_str()), PRINT_S_OK);
    }
    std::filesystem::path folder_;
};
// The environment is registered during static start-up, so it is in place before main runs the
// tests; gtest owns the object.
auto* const kPrintEnvironment = static_cast<PrintEnvironment*>(::testing::AddGlobalTestEnvironment(new PrintEnvironment));

// Looks up a report's id by its name; the names used in these tests are unique in the report
// table.
int ReportIdByName(const std::string& name) {
    return static_cast<int>(S().Scalar("SELECT ReportId FROM report WHERE Name = @n", {{"n", Value(name)}}).AsInteger());
}

std::string StoredTemplate(int id) {
    return S().Scalar("SELECT template FROM report WHERE ReportId = @id", {{"id", Value(id)}}).AsBytes();
}

// Separate from StoredTemplate because only the null check shows that a template was cleared
// rather than stored empty.
bool TemplateIsNull(int id) {
    return S().Scalar("SELECT template FROM report WHERE ReportId = @id", {{"id", Value(id)}}).IsNull();
}

// A report row of our own, with a template, through the same routes as the template-management window.
int NewReport(const std::string& name, const std::string& bytes) {
    // The columns match what the report route takes. With ReportId 0 the route inserts a new row
    // and returns its id, which the callers require to be positive.
    TDataSet row;
    row.AddFieldDef("ReportId", FieldType::Integer);
    row.AddFieldDef("ReportCId", FieldType::Integer);
    row.AddFieldDef("Name", FieldType::String, 100);
    row.AddFieldDef("ReportClass", FieldType::String, 50);
    row.AddFieldDef("template", FieldType::Blob);
    row.AddFieldDef("IsTicket", FieldType::Boolean);
    row.AddFieldDef("IsDefaultTicket", FieldType::Boolean);
    row.AddFieldDef("IFlag", FieldType::Integer);
    row.CreateDataSet();
    row.AppendRecord({0, 0, Value(name), Value("损溢单报表"), Value(Bytes{bytes}), false, false, 0});
    return TWebHelper::PostData("DALURL_Report_InsertOrUpdate", row.Data());
}

// Every direct print of a test lands in a PDF file instead of a printer.
class PrintClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh PDF name from the counter, so one test's output never hides a
        // missing print in another. Direct printing is sent into that file; errors are collected
        // rather than shown; every save question is answered No, so no modal dialog blocks the
        // run.
        pdf_ = TempPath("print-" + std::to_string(++counter_) + ".pdf");
        TReportOutput::DirectPrinterSetup = [this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(pdf_));
        };
        errors_.clear();
        TReportMessage::ShowError = [this](QWidget*, const QString& text) { errors_.push_back(text.toStdString()); };
        TReportMessage::AskSave = [](QWidget*, const QString&) { return QMessageBox::No; };
    }
    void TearDown() override {
        // The printer hook is cleared so later code does not write into this test's file. The
        // live-object count has to be zero after each test, which is why the tests keep their jobs
        // inside an inner block that ends before the checks.
        TReportOutput::DirectPrinterSetup = nullptr;
        EXPECT_EQ(TLocalPrint::LiveObjects(), 0) << "a print job kept its print object alive";
    }

    std::string pdf_;
    std::vector<std::string> errors_;
    // Shared across all tests in the process, so the PDF names never repeat within a run.
    static inline int counter_ = 0;
};

TEST_F(PrintClientTest, ListsTemplatesByClassWithoutTheirBytesAndFindsTheDefaultTicket) {
    std::string classes;
    // The classes come back as one comma-separated string, in the order the service returns them.
    TDalFrxReport::GetReportClasses(classes);
    EXPECT_EQ(classes, "采购入库单报表,销售单报表,调拨单报表,损溢单报表,采购退货单报表,销售退货单报表,收款单,客户订补货单,打印条码");

    TDataPacket packet;
    // The rows are listed without their templates; the FindField check below proves that the
    // column is absent.
    TDalFrxReport::GetReportsOfClass("销售单报表", packet);
    TDataSet rows;
    rows.SetData(packet);
    std::vector<std::string> names;
    for (rows.First(); !rows.Eof(); rows.Next()) names.push_back(rows.FieldByName("Name").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"销售单", "销售小票（58mm）", "销售小票（80mm）"}));
    EXPECT_EQ(rows.FindField("template"), nullptr) << "lists leave the template out";

    const int ticket58 = ReportIdByName("销售小票（58mm）");
    EXPECT_EQ(TDalFrxReport::GetDefaultTicketId(), ticket58);
    EXPECT_TRUE(TDalFrxReport::IsTicketReport(ticket58));
    EXPECT_FALSE(TDalFrxReport::IsTicketReport(ReportIdByName("销售单")));
    // An id that has no row is simply not a ticket; the call raises no error.
    EXPECT_FALSE(TDalFrxReport::IsTicketReport(987654));
}

TEST_F(PrintClientTest, PrintMenuHoldsReportsAndTheirDesignItems) {
    QMenu menu;
    TDalReportMenu builder("销售单报表", 0);
    // Passing true adds the default-format item. The tags checked below are -1 for that item, the
    // report id for each report, -2 for the design submenu, and minus the report id for each
    // design item.
    builder.Build(&menu, true);
    std::vector<int> clicked, defaults;
    builder.AssignHandlers(
        &menu, [&](QAction* a) { clicked.push_back(TDalReportMenu::Tag(a)); },
        [&](QAction* a) { defaults.push_back(TDalReportMenu::Tag(a)); });

    const int bill = ReportIdByName("销售单"), t58 = ReportIdByName("销售小票（58mm）"), t80 = ReportIdByName("销售小票（80mm）");
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 5);
    const std::vector<std::pair<QString, int>> top = {
        {"默认格式打印", -1}, {"销售单", bill}, {"销售小票（58mm）", t58}, {"销售小票（80mm）", t80}, {"设计报表格式", -2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i]->text(), top[size_t(i)].first);
        EXPECT_EQ(TDalReportMenu::Tag(items[i]), top[size_t(i)].second);
    }
    ASSERT_NE(items[4]->menu(), nullptr);
    const QList<QAction*> designs = items[4]->menu()->actions();
    ASSERT_EQ(designs.size(), 3);
    EXPECT_EQ(designs[1]->text(), "[设计] 销售小票（58mm）");
    EXPECT_EQ(TDalReportMenu::Tag(designs[1]), -t58);

    // Design items and report items go to the first handler, the default item goes to the second,
    // and the submenu's own action reaches neither handler.
    designs[1]->trigger();
    items[2]->trigger();
    items[4]->trigger();   // the submenu itself does nothing
    items[0]->trigger();
    EXPECT_EQ(clicked, (std::vector<int>{-t58, t58}));
    EXPECT_EQ(defaults, std::vector<int>{-1});

    // A class without reports: no report items and no design submenu, the default item all the same.
    for (bool withDefault : {false, true}) {
        QMenu empty;
        // For a class with no reports, Build adds only the optional default item.
        TDalReportMenu("无此分类", 0).Build(&empty, withDefault);
        ASSERT_EQ(empty.actions().size(), withDefault ? 1 : 0);
        if (withDefault) {
            EXPECT_EQ(TDalReportMenu::Tag(empty.actions()[0]), -1);
        }
    }
}

TEST_F(PrintClientTest, FieldAliasesComeFromTheCaptionTableAndTheSizes) {
    TStringList table;
    // A line placed in the list beforehand is gone afterwards: GetCaptionTable replaces the list's
    // contents, so index 0 is the first caption.
    table.Add("left over");
    TDalMyIniFile().GetCaptionTable(table);
    ASSERT_EQ(table.Count(), 67);
    EXPECT_EQ(table.Strings(0), "CCode=单号");
    // Both spellings of the discount field have entries of their own.
    EXPECT_EQ(table.Strings(12), "IDiscount=折扣");
    EXPECT_EQ(table.Strings(18), "IDisCount=折扣");
    EXPECT_EQ(table.Strings(66), "cStoMemo=仓库备注");
    EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "Pelsor.ini")) << "the ini file is never written";

    TDalSize sizes;
    sizes.SizeTableData.AddFieldDef("SizeId", FieldType::Integer);
    sizes.SizeTableData.AddFieldDef("Name", FieldType::String, 20);
    sizes.SizeTableData.CreateDataSet();
    sizes.SizeTableData.AppendRecord({12, Value("S")});
    sizes.SizeTableData.AppendRecord({15, Value("M")});
    // The global size table is swapped for a local two-size table and put back at the end of the
    // test.
    TDalSize* saved = DalSize;
    DalSize = &sizes;
    struct Case {
        std::vector<std::string> fields;
        bool withSizes;
        std::string aliases;
    };
    // Fields that have no caption get no alias. Sizes are added as S_<SizeId>=尺码<n>, numbered in
    // table order. With no known field the size part still begins with a comma. Matching ignores
    // case (idiscount), but IDISCOUNT2 has no entry.
    const std::vector<Case> cases = {
        {{"cinvcode", "iNum", "Foo"}, false, "cinvcode=款号,iNum=数量合计"},
        {{"cinvcode", "iNum", "Foo"}, true, "cinvcode=款号,iNum=数量合计,S_12=尺码1,S_15=尺码2"},
        {{"Foo", "Bar"}, false, ""},
        {{"Foo"}, true, ",S_12=尺码1,S_15=尺码2"},
        {{"idiscount", "IDISCOUNT2", "cStoAddress"}, false, "idiscount=折扣,cStoAddress=仓库地址"},
    };
    for (const Case& c : cases) {
        TDataSet ds;
        for (const auto& f : c.fields) ds.AddFieldDef(f, FieldType::String, 10);
        ds.CreateDataSet();
        std::string text;
        TDalFrxReport::GetFieldAliases(ds, c.withSizes, text);
        EXPECT_EQ(text, c.aliases);
    }
    DalSize = saved;
}

TEST_F(PrintClientTest, SaleTicketPrintsThroughTheClientWithTheServersTemplate) {
    // The default ticket, the 58mm one according to the listing test.
    const int id = TDalFrxReport::GetDefaultTicketId();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(TDalFrxReport::IsTicketReport(id));
    auto head = MakeTable({{"CStoName", FieldType::String}, {"cstophone", FieldType::String}, {"cStoAddress", FieldType::String},
                           {"CCode", FieldType::String}, {"DDate", FieldType::Date}, {"CUserName", FieldType::String},
                           {"IMoney", FieldType::Float}},
                          {{Value("南京路旗舰店"), Value("021-1234"), Value("上海南京路1号"), Value("XS26031"),
                            Value::FromDateTime(EncodeDate(2026, 3, 8)), Value("王店长"), Value(207.0)}});
    auto lines = MakeTable({{"cinvcode", FieldType::String}, {"sizename", FieldType::String}, {"colorname", FieldType::String},
                            {"inum", FieldType::Integer}, {"iprice", FieldType::Float}, {"idiscount", FieldType::Float},
                            {"imoney", FieldType::Float}},
                           {{Value("K7001"), Value("M"), Value("白"), Value(2), Value(59.5), Value(1.0), Value(119.0)},
                            {Value("K7002"), Value("L"), Value("黑"), Value(1), Value(110.0), Value(0.8), Value(88.0)}});
    std::string headAliases;
    TDalFrxReport::GetFieldAliases(*head, false, headAliases);
    {
        auto job = TDalFrxReport::Create(id);
        EXPECT_EQ(job->TemplateName(), "销售小票（58mm）");
        // The template the job holds is byte for byte the seeded starter report, so it was fetched
        // from the server.
        EXPECT_EQ(job->Template(), std::string(procs::StarterReports()[1].bytes));
        // The variables are name=value pairs separated by CRLF.
        job->AddVariables("大写金额=贰佰零柒元整\r\n会员卡号=V0000001\r\n会员积分=207\r\n储值余额=150.00\r\n"
                          "实收现金=100.00\r\n找零=13.00");
        job->AddData(head->Data(), "M", "", "", headAliases);
        job->AddData(WithChargedPrices(*lines), "M2", "", "", "ISPrice=实收单价");
        // The two tenders appear on the ticket as 120.00 and 87.00, which the text checks below
        // look for.
        job->AddData(TenderTable({{"储值卡", "V0000007", Currency::FromUnits(1200000)}, {"现金", "", Currency::FromUnits(870000)}}),
                     "M3", "", "", kTenderTableAliases);
        job->OpenTemplate(job.Get());
        // Passing true prints directly, and the fixture's hook sends that print into pdf_.
        job->Print(true);
    }
    ASSERT_TRUE(std::filesystem::exists(pdf_));
    EXPECT_EQ(PdfPageCount(pdf_), 1);
    const std::string text = PdfText(pdf_);
    // Latin letters followed by digits do not come back whole from the PDF's text; these do.
    // The line's discount and the member's stored value left stand on the ticket beside the amounts.
    for (const char* expected : {"南京路旗舰店", "上海南京路1号", "119.00", "88.00", "207.00", "贰佰零柒元整", "折扣 0.8",
                                 "储值余额：150.00", "120.00", "87.00", "找零 13.00"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from:\n" << text;
}

TEST_F(PrintClientTest, BillOverSeveralPagesPrintsAndAPreparationErrorRaisesWithDumoPrintsText) {
    const int id = ReportIdByName("销售单");
    // Sixty lines of 3 pieces at 50.0 each, charged 150.0 per line, add up to 60 × 150 = 9000.00.
    // That total must appear in the text, and the bill must run over at least two pages.
    auto head = MakeTable({{"CStoName", FieldType::String}, {"CCode", FieldType::String}, {"DDate", FieldType::Date},
                           {"CUserName", FieldType::String}, {"CMemo", FieldType::String}, {"CCusName", FieldType::String}},
                          {{Value("一号店"), Value("XS26032"), Value::FromDateTime(EncodeDate(2026, 3, 9)), Value("李"),
                            Value("加急"), Value("华东贸易公司")}});
    TRows rows;
    for (int i = 1; i <= 60; ++i) {
        // The style codes run from K8001 to K8060.
        std::string code(1, 'K');
        code += std::to_string(8000 + i);
        rows.push_back({Value(code), Value("衬衫"), Value("蓝"), Value(2), Value(1),
                        Value(3), Value(50.0), Value(1.0), Value(150.0)});
    }
    auto lines = MakeTable({{"cinvcode", FieldType::String}, {"cinvname", FieldType::String}, {"ColorName", FieldType::String},
                            {"S_12", FieldType::Integer}, {"S_15", FieldType::Integer}, {"iNum", FieldType::Integer},
                            {"iPrice", FieldType::Float}, {"iDiscount", FieldType::Float}, {"iMoney", FieldType::Float}},
                           rows);
    TDataSet priced;
    priced.SetData(WithChargedPrices(*lines));
    std::string headAliases, lineAliases;
    TDalFrxReport::GetFieldAliases(*head, false, headAliases);
    TDalFrxReport::GetFieldAliases(priced, false, lineAliases);
    {
        auto job = TDalFrxReport::Create(id);
        job->AddVariables("大写金额=玖仟元整");
        job->AddData(head->Data(), "M", "", "", headAliases);
        job->AddData(priced.Data(), "M1", "", "", lineAliases);
        job->OpenTemplate(job.Get());
        job->Print(true);
    }
    EXPECT_GE(PdfPageCount(pdf_), 2);
    const std::string text = PdfText(pdf_);
    for (const char* expected : {"华东贸易公司", "加急", "9000.00"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    // Without the lines' aliases the template's fields are unknown: the print fails with DumoPrint's text.
    auto job = TDalFrxReport::Create(id);
    job->AddData(head->Data(), "M", "", "", headAliases);
    // An empty alias string for M1, so the names the template uses cannot be resolved.
    job->AddData(priced.Data(), "M1", "", "", "");
    job->OpenTemplate(job.Get());
    try {
        job->Print(true);
        FAIL() << "printed with unknown fields";
    } catch (const EDumoError& e) {
        // DumoPrint's error names the dataset it could not resolve.
        EXPECT_NE(std::string(e.what()).find("M1"), std::string::npos) << e.what();
    }
}

TEST_F(PrintClientTest, BarcodeLabelsPrintOneLabelPerPage) {
    // The label template is flagged as a ticket and prints one page per data row, so the three
    // sizes give three pages.
    const int id = ReportIdByName("条码标签");
    ASSERT_TRUE(TDalFrxReport::IsTicketReport(id));
    TRows labels;
    for (const char* size : {"S", "M", "L"}) {
        // The barcodes are K70010S, K70010M and K70010L.
        std::string barcode = "K70010";
        barcode += size;
        labels.push_back({Value(barcode), Value("K7001"), Value("牛仔裤"), Value("蓝"), Value(size), Value("199")});
    }
    auto table = MakeTable({{"条码", FieldType::String}, {"款号", FieldType::String}, {"名称", FieldType::String},
                            {"颜色", FieldType::String}, {"尺码", FieldType::String}, {"价格", FieldType::String}},
                           labels);
    {
        auto job = TDalFrxReport::Create(id);
        job->AddVariables("款号=K7001\r\n名称=牛仔裤\r\n吊牌价=199");
        job->AddData(table->Data(), "M", "", "", "");
        job->OpenTemplate(job.Get());
        job->Print(true);
    }
    EXPECT_EQ(PdfPageCount(pdf_), 3);
    const std::string text = PdfText(pdf_);
    for (const char* expected : {"仔裤", "¥199", "尺码：S"}) EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(PrintClientTest, DesignerSaveGoesToTheServerAndAFailedUploadKeepsTheDesignerOpen) {
    // A report row of the test's own, so the seeded starter rows are never changed.
    const int id = NewReport("设计测试", std::string(procs::StarterReports()[7].bytes));
    ASSERT_GT(id, 0);
    std::string saved;
    {
        auto job = TDalFrxReport::Create(id);
        auto head = MakeTable({{"CCode", FieldType::String}}, {{Value("XS1")}});
        job->AddData(head->Data(), "M", "", "", "CCode=单号");
        job->OpenTemplate(job.Get());
        // The callback runs once the designer opens modally inside Design(); its checks run while
        // Design() is still waiting.
        WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<TReportDesigner*>(w);
            ASSERT_NE(d, nullptr);
            d->AddObject(ObjectKind::Line);
            EXPECT_TRUE(d->Save());
            // The row is read while the designer is still open, which proves that Save uploads at
            // once.
            saved = StoredTemplate(id);
            // A second save after the report is gone is refused by the server: the designer says so and stays.
            S().Exec("DELETE FROM report WHERE ReportId = @id", {{"id", Value(id)}});
            d->AddObject(ObjectKind::Line);
            EXPECT_FALSE(d->Save());
            EXPECT_TRUE(d->isVisible());
            // Rejecting the designer ends the modal loop, so Design() returns.
            d->reject();
        });
        job->Design();
        EXPECT_EQ(job->Template().empty(), false);
    }
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(saved, std::string(procs::StarterReports()[7].bytes));
    size_t objects = 0;
    // The objects are counted over all bands: the stored template has exactly one more than the
    // starter, the line from the first save. The second save's line never reached the server.
    for (const auto& band : TReportTemplate::FromXml(saved).Bands) objects += band.Objects.size();
    size_t before = 0;
    for (const auto& band : TReportTemplate::FromXml(std::string(procs::StarterReports()[7].bytes)).Bands)
        before += band.Objects.size();
    EXPECT_EQ(objects, before + 1);
    // Exactly one error was shown, the one from the refused second save.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(S().Scalar("SELECT COUNT(*) FROM report WHERE ReportId = @id", {{"id", Value(id)}}).AsInteger(), 0)
        << "the refused upload made a row";
}

TEST_F(PrintClientTest, ASecondJobGetsTheTemplateTheFirstSaved) {
    const int id = NewReport("两次打印", std::string(procs::StarterReports()[7].bytes));
    std::string written;
    {
        auto job = TDalFrxReport::Create(id);
        job->OpenTemplate(job.Get());
        WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<TReportDesigner*>(w);
            d->AddObject(ObjectKind::Line);
            EXPECT_TRUE(d->Save());
            d->reject();
        });
        job->Design();
        written = job->Template();
    }
    // A new job fetches the saved template from the server, and it matches what the first job
    // kept.
    auto second = TDalFrxReport::Create(id);
    EXPECT_EQ(second->Template(), written);
    EXPECT_EQ(StoredTemplate(id), written);
}

TEST_F(PrintClientTest, TemplateFilesExportImportAndClear) {
    // The last starter report is used.
    const std::string bytes = std::string(procs::StarterReports().back().bytes);
    const int id = NewReport("文件测试", bytes);
    const std::string file = TempPath("label.rpt");
    TDalFrxReport::ExportTemplateToFile(id, file);
    EXPECT_EQ(ReadFileBytes(file), bytes);

    const std::string other = TempPath("other.rpt");
    { std::ofstream(other, std::ios::binary) << std::string("<DumoReport version=\"1\">\0x</DumoReport>", 36); }
    TDalFrxReport::ImportTemplateFromFile(id, other);
    EXPECT_EQ(StoredTemplate(id), ReadFileBytes(other)) << "bytes, a zero byte included, are stored whole";

    // Clearing stores NULL. Exporting a NULL template, or a report that does not exist, writes an
    // empty file rather than raising an error.
    TDalFrxReport::ClearTemplate(id);
    EXPECT_TRUE(TemplateIsNull(id));
    TDalFrxReport::ExportTemplateToFile(id, file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    TDalFrxReport::ExportTemplateToFile(987654, file);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    // Importing from a file that does not exist raises an error.
    EXPECT_THROW(TDalFrxReport::ImportTemplateFromFile(id, TempPath("missing.rpt")), EDumoError);
}

TEST_F(PrintClientTest, TemplateWritesOnlyThroughUpdateTemplateAndOnlyForExistingRows) {
    const std::string bytes = std::string(procs::StarterReports()[8].bytes);
    const int id = NewReport("模板保护", bytes);
    ASSERT_EQ(StoredTemplate(id), bytes) << "a new row keeps the template it was posted with";

    // Re-posting the row with a stale template renames it and leaves the template alone.
    TDataSet row;
    // The row is fetched with its template and then cleared on the server, so the copy held here
    // is stale.
    row.SetData(TWebHelper::GetById("DALURL_Report_GetTemplateById", id));
    TDalFrxReport::ClearTemplate(id);
    row.Edit();
    row.FieldByName("Name").SetAsString("模板保护2");
    row.Post();
    // Posting back an existing row returns its id. It changes the name but leaves the cleared
    // template NULL, so this route writes templates only for new rows.
    EXPECT_EQ(TWebHelper::PostData("DALURL_Report_InsertOrUpdate", row.Data()), id);
    EXPECT_EQ(S().Scalar("SELECT Name FROM report WHERE ReportId = @id", {{"id", Value(id)}}).AsString(), "模板保护2");
    EXPECT_TRUE(TemplateIsNull(id));

    // An upload for a report without a row is refused with the service's text, and no row appears.
    const int64_t count = S().Scalar("SELECT COUNT(*) FROM report").AsInteger();
    const std::string file = TempPath("orphan.rpt");
    { std::ofstream(file, std::ios::binary) << bytes; }
    // Both 0 and an unknown id are refused with the same text.
    for (int missing : {0, 987654}) {
        try {
            TDalFrxReport::ImportTemplateFromFile(missing, file);
            FAIL() << "upload for report " << missing << " accepted";
        } catch (const EDumoError& e) {
            EXPECT_STREQ(e.what(), "要保存模板的报表不存在，可能已被删除！");
        }
    }
    EXPECT_EQ(S().Scalar("SELECT COUNT(*) FROM report").AsInteger(), count);

    EXPECT_TRUE(TWebHelper::DeleteById("DALURL_Report_DeleteById", id));
    EXPECT_EQ(S().Scalar("SELECT COUNT(*) FROM report").AsInteger(), count - 1);
}

// A template prints at every till: managing the rows and writing a template (designer, import, clear) are the
// template right's (5). The print menus' design items tell a user without it so before any designer opens.
TEST_F(PrintClientTest, ManagingReportRowsAndWritingTemplatesNeedRightFive) {
    const int id = NewReport("权限测试", std::string(procs::StarterReports()[8].bytes));
    // Clearing the character at index 4 removes right 5 and keeps every other right.
    std::string rights = auth::AllRights();
    rights[4] = '0';
    // The operator is inserted straight into the database, with a hashed password, and then logs
    // in through the back-end route to get a token of its own.
    S().Insert("INSERT INTO operator (cUserName, cPassword, bSuper, cRight, cType, cClass, cWhCode) "
               "VALUES (@n, @p, 0, @r, '内勤人员', '', '')",
               {{"n", Value("打印员")}, {"p", Value(auth::HashPassword("print-pass-1"))}, {"r", Value(rights)}},
               "OperatorID");
    TNetRequest login;
    login.AddParam("UserName", "打印员");
    login.AddParam("Password", "print-pass-1");
    login.AddParam("UserAccount", svc::ServiceSettings().account);
    login.Execute("DALURL_Login_BackEnd");
    // The admin's session is saved here and put back after the refused calls.
    const TUserInfo admin = CurrentUser;
    CurrentUser.Token = login.GetValue("id_token");
    // The client-side rights are set too, so the menu's right check sees that right 5 is missing.
    CurrentUser.SetRights(rights);

    TDataSet row;
    row.SetData(TWebHelper::GetById("DALURL_Report_GetTemplateById", id));
    row.Edit();
    row.FieldByName("Name").SetAsString("改名");
    row.Post();
    // Counts as refused only when an EDumoError carries the no-right text; success or any other
    // error counts as false.
    const auto refused = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const EDumoError& e) {
            return std::string(e.what()) == svc::kNoRightText;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { TWebHelper::PostData("DALURL_Report_InsertOrUpdate", row.Data()); }));
    EXPECT_TRUE(refused([&] { TWebHelper::DeleteById("DALURL_Report_DeleteById", id); }));
    EXPECT_TRUE(refused([&] { TDalFrxReport::ClearTemplate(id); }));
    std::vector<std::string> told;
    // Reached through a static, so the handler lambda needs no capture.
    static std::vector<std::string>* toldTo = nullptr;
    toldTo = &told;
    SetUserMessageHandlers([](const std::string& text) { toldTo->push_back(text); }, nullptr);
    bool designerOpened = false;
    QTimer designer;   // closes a designer that should not have opened
    designer.setInterval(10);
    QObject::connect(&designer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            designerOpened = true;
            w->close();
        }
    });
    designer.start();
    // A negative tag is a design item, as the menu test shows, so this asks to open the designer.
    TDalFrxReport::Create(id)->Run(-id);
    designer.stop();
    SetUserMessageHandlers(nullptr, nullptr);
    CurrentUser = admin;

    EXPECT_FALSE(designerOpened);
    EXPECT_EQ(told, std::vector<std::string>{kNoRightMessage});
    // Neither the refused rename nor any template write reached the row.
    EXPECT_EQ(S().Scalar("SELECT Name FROM report WHERE ReportId = @id", {{"id", Value(id)}}).AsString(), "权限测试");
    EXPECT_EQ(StoredTemplate(id), std::string(procs::StarterReports()[8].bytes));
}

TEST_F(PrintClientTest, WithoutRegistrationTheJobFailsBeforeAnyServerCall) {
    const std::string program = ProgramFolder();
    // An empty folder with no registry file in it.
    const std::string empty = TempPath("unregistered") + "/";
    std::filesystem::create_directories(empty);
    SetProgramFolder(empty);
    try {
        TDalFrxReport::Create(1);
        FAIL() << "a job without DumoPrint";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "没有注册类（DumoPrint.LocalPrint）");
    }
    SetProgramFolder(program);
}

TEST_F(PrintClientTest, CallbackFailsInsteadOfThrowingOnceItsJobIsGone) {
    std::string stream = "abc";
    // A callback with a template stream but no saver.
    auto* callback = new TDbTemplate("名称", nullptr, &stream);
    std::string name, data;
    EXPECT_EQ(callback->ReadTemplate(name, data), PRINT_S_OK);
    EXPECT_EQ(name, "名称");
    EXPECT_EQ(data, "abc");
    // Reading leaves the stream as it was.
    EXPECT_EQ(stream, "abc");
    bool stored = true;
    // Without a saver the write fails and reports that nothing was stored.
    EXPECT_FALSE(PrintSucceeded(callback->WriteTemplate("xyz", stored))) << "no saver";
    EXPECT_FALSE(stored);
    // After Detach every read fails and clears its output.
    callback->Detach();
    EXPECT_FALSE(PrintSucceeded(callback->ReadTemplate(name, data)));
    EXPECT_TRUE(data.empty());
    callback->Release();
}

TEST(DemoReports, TheDemoDataInstallsEveryStarterTemplate) {
    // The backend is PostgreSQL when DUMO_TEST_PG is set, and SQLite otherwise.
    testdb::FreshDatabase fresh(std::getenv("DUMO_TEST_PG") ? "postgresql" : "sqlite");
    demo::Seed(fresh.database(), "small", "demo-pass-1");
    auto c = fresh.Connect();
    auto rs = c->Query("SELECT ReportClass, IsTicket, IsDefaultTicket, template FROM report ORDER BY ReportId");
    // The demo rows are matched one to one with the starter list, in ReportId order.
    ASSERT_EQ(rs.rows.size(), procs::StarterReports().size());
    std::set<std::string> classes;
    int defaults = 0;
    for (size_t i = 0; i < rs.rows.size(); ++i) {
        const procs::StarterReport& s = procs::StarterReports()[i];
        classes.insert(rs.rows[i][0].AsString());
        EXPECT_EQ(rs.rows[i][1].AsBoolean(), s.isTicket) << s.file;
        // Only one installed report may be the default ticket.
        defaults += rs.rows[i][2].AsBoolean();
        EXPECT_EQ(rs.rows[i][3].AsBytes(), std::string(s.bytes)) << s.file;
        EXPECT_NO_THROW(TReportTemplate::FromXml(rs.rows[i][3].AsBytes())) << s.file;
    }
    EXPECT_EQ(defaults, 1);
    std::string all;
    TDalFrxReport::GetReportClasses(all);
    // Each class that was installed must appear in the client's class list.
    for (const std::string& c9 : classes) EXPECT_NE(all.find(c9), std::string::npos) << c9;
    EXPECT_EQ(classes.size(), 8u);  // no window prints a gain/loss bill, so none is shipped
}

}  // namespace

int main(int argc, char** argv) {
    // The test program folder is set up before the Qt application and before any test runs.
    TTestProgramFolder folder;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The parent of this run's program folder is removed after all tests, which also removes the
    // PDFs and files the tests made there.
    std::filesystem::remove_all(std::filesystem::path(TempPath("program")).parent_path());
    return result;
}
