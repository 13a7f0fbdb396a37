// The label window against the in-process service and the real DumoPrint: the goods' colours as rows, labels
// printed (to PDF) with the seeded "打印条码" report, the two refusals, the clipboard list, and the goods
// editor's "打印条码" button.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "printclient/DalFrxReport.h"
#include "dal/DalGlobals.h"
#include "printclient/DalReportMenu.h"
#include "dal/DalSize.h"
#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "ui/DumoGrid.h"
#include "printserver/LocalPrint.h"
#include "tests/masterdata/LoggedInService.h"
#include "PrintTestSupport.h"
#include "printserver/ReportMessage.h"
#include "printserver/ReportOutput.h"
#include "tests/ui/support/UiTestSupport.h"
#include "gateway/WebHelper.h"
#include "printclient/frmBarcodePrint.h"
#include "masterdata/frmInventoryEdit.h"

namespace {

// Demo goods D000001: tag price 69, no goods barcode, colours 黑色 (barcode 01) and 蓝色 (04).
constexpr const char* kCode = "D000001";

// Runs the external pdftotext tool, which writes the text beside the PDF under the same name plus
// ".txt", then returns that file's bytes; when the command exits nonzero the result is an empty
// string, so every count taken from it is zero and the failing expectation prints the empty text.
std::string PdfText(const std::string& pdf)
{
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -enc UTF-8 '" + pdf + "' '" + txt + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return ReadFileBytes(txt);
}

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    // Counts matches that do not overlap, because each search resumes just past the end of the
    // previous match: "ab" in "abab" counts 2, and "aaa" in "aaaaa" counts 1.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Reads the size list again on each call and returns the id stored in the object slot at that
// position; the detail grid names its per-size quantity columns "S_" followed by this id.
int SizeId(int position)
{
    TStringList sizes;
    DalSize->GetItems(sizes);
    return sizes.Objects(position);
}

// Returns the stored label of the size at that position, with its series separated by '|' as in
// "S|36|28", not the form a label shows.
std::string SizeName(int position)
{
    TStringList sizes;
    DalSize->GetItems(sizes);
    return sizes.Strings(position);
}

// Moves every report of one class to another class (the template management window's route).
void MoveReportClass(const std::string& from, const std::string& to)
{
    TDataPacket packet;
    TDalFrxReport::GetReportsOfClass(from, packet);
    TDataSet reports;
    reports.SetData(packet);
    TDataSet row;
    row.AddFieldDef("ReportId", FieldType::Integer);
    row.AddFieldDef("ReportClass", FieldType::String, 50);
    row.CreateDataSet();
    // Posts one row per report of the old class, carrying that report's existing id with the new
    // class name; when the class has no reports an empty set is posted.
    for (reports.First(); !reports.Eof(); reports.Next())
        row.AppendRecord({reports.FieldByName("ReportId").AsValue(), Value(to)});
    TWebHelper::PostData("DALURL_Report_InsertOrUpdate", row.Data());
}

// A label report of the shop's own (printed at once, as a ticket is), removed again at the end of the test.
struct TShopLabelReport {
    // Posts a new report row with id 0 in the "打印条码" class, marked as a ticket; the id the post
    // returns is what the destructor deletes, so the report is removed even when an assertion ends
    // the test early.
    TShopLabelReport(const std::string& name, const std::string& tpl)
    {
        TDataSet row;
        row.AddFieldDef("ReportId", FieldType::Integer);
        row.AddFieldDef("Name", FieldType::String, 100);
        row.AddFieldDef("ReportClass", FieldType::String, 50);
        row.AddFieldDef("template", FieldType::Blob);
        row.AddFieldDef("IsTicket", FieldType::Boolean);
        row.CreateDataSet();
        row.AppendRecord({0, Value(name), Value("打印条码"), Value(Bytes{tpl}), true});
        Id = TWebHelper::PostData("DALURL_Report_InsertOrUpdate", row.Data());
    }
    ~TShopLabelReport() { TWebHelper::DeleteById("DALURL_Report_DeleteById", Id); }
    int Id = 0;
};

// The fixture's members are built in declaration order, so the box recorder exists before the
// window and outlives it, catching every box the window shows from setup to destruction.
class BarcodePrintWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Logs in once per suite, points the program folder at a temporary folder and registers
        // the print server there; the ASSERT only returns from this function, so a failed
        // registration fails the check but later steps do not run.
        TLoggedInService::Get();
        // Appending an empty part gives the path a trailing separator, so the registry file name
        // concatenated below lands inside the folder.
        const auto folder = std::filesystem::path(TempPath("program")) / "";
        std::filesystem::create_directories(folder);
        SetProgramFolder(folder.string());
        ASSERT_EQ(DumoPrint_RegisterServer((folder.string() + kPrintRegistryFile).c_str()), PRINT_S_OK);
    }
    void SetUp() override
    {
        // Each test gets its own PDF name from the counter, so a file printed by an earlier test
        // cannot satisfy or upset the existence checks of a later one.
        pdf_ = TempPath("labels-" + std::to_string(++counter_) + ".pdf");
        // While set, direct printing goes to that test's PDF and print errors are collected
        // instead of shown; TearDown clears both hooks.
        TReportOutput::DirectPrinterSetup = [this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(pdf_));
        };
        TReportMessage::ShowError = [this](QWidget*, const QString& text) { printErrors_.push_back(text.toStdString()); };
        w.Setup(kCode, "款式000001", "69.00");
    }
    void TearDown() override
    {
        TReportOutput::DirectPrinterSetup = nullptr;
        TReportMessage::ShowError = nullptr;
        // Every test must end with no print object alive; a print job that holds one past its run
        // fails here.
        EXPECT_EQ(TLocalPrint::LiveObjects(), 0) << "a print job kept its print object alive";
    }

    // 2 labels of the first colour in the first size, 1 of the second colour in the second size.
    void EnterCounts()
    {
        // Gives 2 copies in the first size of the first colour and 1 copy in the second size of
        // the second colour, 3 labels in all, which the footer total and BuildLabels results
        // check.
        w.cdsDetail.First();
        w.cdsDetail.Edit();
        w.cdsDetail.FieldByName("S_" + std::to_string(SizeId(0))).SetAsFloat(2);
        w.cdsDetail.Post();
        w.cdsDetail.Next();
        w.cdsDetail.Edit();
        w.cdsDetail.FieldByName("S_" + std::to_string(SizeId(1))).SetAsFloat(1);
        w.cdsDetail.Post();
    }

    // n labels of the first (or the last) colour in the size at that position.
    static void Count(TfrmBarcodePrint& labels, bool lastColour, int sizePosition, double n)
    {
        // Picks the first or last colour row; the other rows keep whatever counts they had.
        if (lastColour) labels.cdsDetail.Last();
        else labels.cdsDetail.First();
        labels.cdsDetail.Edit();
        labels.cdsDetail.FieldByName("S_" + std::to_string(SizeId(sizePosition))).SetAsFloat(n);
        labels.cdsDetail.Post();
    }

    static QAction* MenuItem(TfrmBarcodePrint& labels, int reportId)
    {
        // Finds the print menu entry tagged with the report's id; nullptr means the window did not
        // list that report.
        for (QAction* a : labels.PrintMenu->actions())
            if (TDalReportMenu::Tag(a) == reportId) return a;
        return nullptr;
    }

    std::vector<std::string> Column(const char* field)
    {
        std::vector<std::string> values;
        // Walks the label set from first to last, so its cursor is left at the end after the call.
        for (w.LabelData.First(); !w.LabelData.Eof(); w.LabelData.Next())
            values.push_back(w.LabelData.FieldByName(field).AsString());
        return values;
    }

    TBoxRecorder boxes;
    TfrmBarcodePrint w;
    std::string pdf_;
    std::vector<std::string> printErrors_;
    static inline int counter_ = 0;
};

TEST_F(BarcodePrintWindow, ShowsTheGoodsColoursAsRowsAndItsPriceFromTheServer)
{
    EXPECT_EQ(w.windowTitle(), "打印条码");
    EXPECT_EQ(w.lblCode->text(), kCode);
    EXPECT_EQ(w.lblName->text(), "款式000001");
    // The price shown is "69" although Setup was given "69.00", so it is read from the server
    // rather than copied from the caller.
    EXPECT_EQ(w.lblPrice->text(), "69");
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    w.cdsDetail.First();
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorName").AsString(), "黑色");
    w.cdsDetail.Next();
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorName").AsString(), "蓝色");
    EXPECT_FALSE(w.cdsDetail.ReadOnly);
    EnterCounts();
    w.cdsDetail.First();
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 2);
    // The footer of the quantity column sums every row: 2 + 1 gives "3".
    EXPECT_EQ(w.DBGridEh1->FooterText(w.DBGridEh1->ColumnOfField("iNum"), 0), "3");
}

TEST_F(BarcodePrintWindow, PriceIsReadAgainEachTimeTheWindowBecomesActive)
{
    auto setPrice = [](const char* price) {
        // Straight into the service's store: the service runs no client write statement.
        TLoggedInService::Get().database().Acquire()->Execute("update inventory set iInvOPrice=@p1 where cInvCode=@p2",
                                                              {{"@p1", Value(price)}, {"@p2", Value(kCode)}});
    };
    setPrice("75.5");
    struct Restore {
        std::function<void()> back;
        ~Restore() { back(); }
    } restore{[&] { setPrice("69"); }};
    // Before the window is activated, the price loaded at setup is still shown.
    EXPECT_EQ(w.lblPrice->text(), "69");
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    // Activation depends on the windowing system, so the test stops here if the window never
    // became active rather than misreading the price check.
    ASSERT_TRUE(w.isActiveWindow());
    EXPECT_EQ(w.lblPrice->text(), "75.5");
    EnterCounts();
    w.BuildLabels();
    EXPECT_EQ(Column("价格"), (std::vector<std::string>{"75.5", "75.5", "75.5"}));
}

TEST_F(BarcodePrintWindow, LabelsCarryBarcodeTextsAndThePriceShown)
{
    EnterCounts();
    // One label row per copy: the first colour's two copies come first, then the second colour's
    // one.
    ASSERT_EQ(w.BuildLabels(), 3);
    const std::string first = "??01" + std::to_string(1), second = "??04" + std::to_string(2);
    EXPECT_EQ(Column("条码"), (std::vector<std::string>{first, first, second}));
    EXPECT_EQ(Column("颜色"), (std::vector<std::string>{"黑色", "黑色", "蓝色"}));
    // the size as a user reads it, not the stored labels of every series ("S|36|28")
    EXPECT_EQ(SizeName(0), "S|36|28");
    // The stored '|' separators appear as '/' in the size column of each label.
    EXPECT_EQ(Column("尺码"), (std::vector<std::string>{"S/36/28", "S/36/28", "M/38/29"}));
    EXPECT_EQ(Column("价格"), (std::vector<std::string>{"69", "69", "69"}));
    EXPECT_EQ(Column("款号"), (std::vector<std::string>{kCode, kCode, kCode}));
}

TEST_F(BarcodePrintWindow, PrintsOneLabelPerCopyThroughTheLabelReport)
{
    EnterCounts();
    {
        // The popup is shown offscreen only within this scope; the menu stays visible afterwards
        // and is hidden before its entry is triggered.
        TPopupOffscreen popup;
        w.btnPrint->click();
    }
    EXPECT_TRUE(w.PrintMenu->isVisible());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    QAction* report = nullptr;
    for (QAction* a : w.PrintMenu->actions())
        if (a->text() == "条码标签") report = a;
    ASSERT_NE(report, nullptr);
    w.PrintMenu->hide();
    report->trigger();   // the seeded label report prints at once, without a dialog
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_TRUE(printErrors_.empty()) << printErrors_.front();
    ASSERT_TRUE(std::filesystem::exists(pdf_));
    // One PDF page per label, so the 3 copies entered give 3 pages.
    EXPECT_EQ(PdfPageCount(pdf_), 3);
    const std::string text = PdfText(pdf_);
    EXPECT_EQ(Occurrences(text, "??011"), 2) << text;   // the barcode's text under each label's bars
    EXPECT_EQ(Occurrences(text, "??042"), 1) << text;
    EXPECT_EQ(Occurrences(text, "款式000001"), 3) << text;
    EXPECT_EQ(Occurrences(text, "¥69"), 3) << text;
}

TEST_F(BarcodePrintWindow, ReportsOfTheShopGetTheGoodsAsVariablesAndTheLabelsAsDataSetM)
{
    const std::string tpl =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DumoReport version=\"1\">"
        "<Page paper=\"A4\" width=\"210\" height=\"297\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>"
        "<Variables><Variable name=\"款号\" value=\"\"/><Variable name=\"名称\" value=\"\"/>"
        "<Variable name=\"吊牌价\" value=\"\"/></Variables>"
        "<Band type=\"ReportTitle\" height=\"10\"><Text x=\"0\" y=\"0\" w=\"190\" h=\"8\">"
        "V=[款号]/[名称]/[吊牌价]</Text></Band>"
        "<Band type=\"MasterData\" height=\"8\" dataset=\"M\"><Text x=\"0\" y=\"0\" w=\"190\" h=\"7\">"
        "L=[M.条码]/[M.价格]</Text></Band></DumoReport>";
    const TShopLabelReport shop("h24 变量标签", tpl);
    const int id = shop.Id;

    TfrmBarcodePrint labels;
    labels.Setup(kCode, "款式000001", "69.00");   // the caller's tag price text goes to the variable as given
    // Two copies of the last colour in the second size, so two label rows and two "L=" lines are
    // expected in the PDF.
    Count(labels, true, 1, 2);
    ASSERT_EQ(labels.BuildLabels(), 2);
    QAction* report = MenuItem(labels, id);
    ASSERT_NE(report, nullptr);
    report->trigger();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_TRUE(printErrors_.empty()) << printErrors_.front();
    // The variables are joined with CRLF and the tag price keeps the caller's "69.00" text, unlike
    // the price label, which shows the server's value.
    EXPECT_EQ(labels.PrintVariables(), "款号=D000001\r\n名称=款式000001\r\n吊牌价=69.00");
    // The text layer of the PDF loses some runs of Latin letters and digits that the page shows, so only the
    // runs it keeps are compared: the name and the caller's tag price, and one line per label.
    const std::string text = PdfText(pdf_);
    EXPECT_EQ(Occurrences(text, "/款式000001/69.00"), 1) << text;
    EXPECT_EQ(Occurrences(text, "L=??"), 2) << text;
}

// A label whose barcode box is too narrow for its code to print readably on a thermal printer is not printed:
// the clerk is told why and how wide the box must be.
TEST_F(BarcodePrintWindow, ALabelTooNarrowForItsCodeIsRefusedWithTheReason)
{
    // A 12 mm wide Code128 box on a 40 x 30 label; the window must refuse to print this code in
    // it.
    const TShopLabelReport shop("h24 窄标签",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DumoReport version=\"1\">"
                                "<Page paper=\"Label40x30\" width=\"40\" height=\"30\" left=\"1.5\" top=\"1.5\" right=\"1.5\" bottom=\"0\"/>"
                                "<Band type=\"MasterData\" height=\"27\" dataset=\"M\" startNewPage=\"1\">"
                                "<Barcode x=\"0\" y=\"0\" w=\"12\" h=\"11\" type=\"Code128\">[M.条码]</Barcode></Band></DumoReport>");
    TfrmBarcodePrint labels;   // its print menu lists the report
    labels.Setup(kCode, "款式000001", "69.00");
    Count(labels, false, 0, 1);
    ASSERT_EQ(labels.BuildLabels(), 1);
    QAction* report = MenuItem(labels, shop.Id);
    ASSERT_NE(report, nullptr);
    report->trigger();
    // The refusal may arrive as a message box or as a print error, so both are merged and exactly
    // one message is expected in total.
    std::vector<std::string> told = boxes.Texts();
    told.insert(told.end(), printErrors_.begin(), printErrors_.end());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("条码太长，印出来扫不出：Code128 \"??011\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("请把条码框加宽到"), std::string::npos) << told[0];
    EXPECT_FALSE(std::filesystem::exists(pdf_)) << "no label printed";
}

TEST_F(BarcodePrintWindow, WithoutQuantitiesPrintingIsRefused)
{
    // No quantity has been entered, so the click shows the refusal and the print menu never opens.
    w.btnPrint->click();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().back(), "请在对应的颜色和尺码栏内填入要打印的数量！");
    EXPECT_FALSE(w.PrintMenu->isVisible());
}

TEST_F(BarcodePrintWindow, WithoutALabelReportPrintingIsRefused)
{
    // Moves every label report out of the "打印条码" class; the guard moves them back when the test
    // ends, even on an early return.
    MoveReportClass("打印条码", "h24暂存");
    struct Restore {
        ~Restore() { MoveReportClass("h24暂存", "打印条码"); }
    } restore;
    // A new window is built after the move, because the fixture's window was set up while the
    // label reports were still listed.
    TfrmBarcodePrint bare;
    bare.Setup(kCode, "款式000001", "69");
    bare.cdsDetail.First();
    bare.cdsDetail.Edit();
    bare.cdsDetail.FieldByName("S_" + std::to_string(SizeId(0))).SetAsFloat(1);
    bare.cdsDetail.Post();
    bare.btnPrint->click();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().back(), "请到“系统管理”->“报表管理”中添加一个“打印条码”类型的报表！");
}

TEST_F(BarcodePrintWindow, CopiesOneBarcodePerLabelToTheClipboard)
{
    EnterCounts();
    QApplication::clipboard()->clear();
    w.btnCopy->click();
    // One barcode per label copy, each followed by a newline, in the same order as the label rows.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "??011\n??011\n??042\n");
}

TEST_F(BarcodePrintWindow, GoodsWithoutColoursGiveAnEmptyReadOnlyGrid)
{
    TfrmBarcodePrint none;
    // A code with no colours gives no rows, a read-only grid, and the same refusal as a window
    // with no quantities.
    none.Setup("H24-NO-SUCH", "无", "0");
    EXPECT_TRUE(none.cdsDetail.IsEmpty());
    EXPECT_TRUE(none.cdsDetail.ReadOnly);
    none.btnPrint->click();
    ASSERT_FALSE(boxes.Texts().empty());
    EXPECT_EQ(boxes.Texts().back(), "请在对应的颜色和尺码栏内填入要打印的数量！");
}

TEST_F(BarcodePrintWindow, GoodsEditorOpensTheLabelsOnlyForGoodsWithColours)
{
    std::unique_ptr<TfrmInventoryEdit> fresh(TfrmInventoryEdit::CreateForCode(nullptr, "H24-NC"));
    // The editor refuses to open the label window for goods that have no colours and names the
    // code in the message.
    fresh->Button1->click();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().back(), "没有设定款号 H24-NC 包含哪些颜色，不能打印条码！\r\n 请指定颜色后再打印条码。");

    TfrmInventoryEdit editor;
    ASSERT_TRUE(editor.adsMain.Locate("cInvCode", Value(kCode)));
    editor.ShowRow();
    std::string opened;
    int rows = -1;
    // The label window opens modally; the handler records its code and row count and then closes
    // it so that the click returns.
    WhenModal([&](QWidget* modal) {
        if (auto* labels = qobject_cast<TfrmBarcodePrint*>(modal)) {
            opened = labels->lblCode->text().toStdString();
            rows = labels->cdsDetail.RecordCount();
        }
        modal->close();
    });
    editor.Button1->click();
    EXPECT_EQ(opened, kCode);
    EXPECT_EQ(rows, 2);
    // Still only the one box from the first editor, so opening the labels for goods with colours
    // showed no further message.
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

}  // namespace

