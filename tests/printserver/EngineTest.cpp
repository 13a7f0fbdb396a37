// The report engine: template files, data binding, layout over pages, sums, barcodes, formats.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <algorithm>

#include "printserver/BarcodeShape.h"
#include "printserver/DumoReport.h"
#include "PrintTestSupport.h"
#include "printserver/ReportEngine.h"
#include "printserver/ReportError.h"
#include "printserver/ReportFormat.h"
#include "printserver/ReportPainter.h"
#include "tests/support/TestProgramFolder.h"

namespace {

// Returns pointers into page.Items in the page's own order; they stay valid only as long as the
// page does.
std::vector<const TPreparedItem*> ItemsNamed(const TPreparedPage& page, const std::string& name) {
    std::vector<const TPreparedItem*> out;
    for (const auto& item : page.Items)
        if (item.Name == name) out.push_back(&item);
    return out;
}

// Collects one object's texts over all pages in page order, so a whole report can be compared at
// once: code1 over 40 rows gives 40 strings.
std::vector<QString> Texts(const TPreparedReport& r, const std::string& name) {
    std::vector<QString> out;
    for (const auto& page : r.Pages)
        for (const auto* item : ItemsNamed(page, name)) out.push_back(item->Text);
    return out;
}

// Only name, text, position and format are set; kind, size and the rest keep TReportObject's
// defaults.
TReportObject TextObject(const std::string& name, const std::string& text, double x = 0, double y = 0,
                         const std::string& format = {}) {
    TReportObject o;
    o.Name = name;
    o.Text = text;
    o.X = x;
    o.Y = y;
    o.Format = format;
    return o;
}

// Builds a band of the given type and height; an empty dataSet leaves the band unbound to any
// table.
TReportBand Band(BandType type, double height, std::vector<TReportObject> objects, const std::string& dataSet = {}) {
    TReportBand b;
    b.Type = type;
    b.Height = height;
    b.DataSet = dataSet;
    b.Objects = std::move(objects);
    return b;
}

// A bill over a small page so that page breaks come after a handful of lines.
class EngineTest : public ::testing::Test {
protected:
    // Each call replaces the bill and both tables. The driver is handed raw pointers from get(),
    // so head_ and lines_ are kept as members for as long as it prepares.
    void Load(int lines) {
        bill_ = MakeBill(lines);
        head_ = std::make_unique<TDataSet>();
        head_->SetData(TDataPacket(bill_.Head));
        lines_ = std::make_unique<TDataSet>();
        lines_->SetData(TDataPacket(bill_.Lines));
        // The head is registered as " M " with blanks; templates refer to it as M, which relies on
        // the engine trimming table names.
        driver_.SetDataSets({{" M ", head_.get(), bill_.HeadAliases}, {"M1", lines_.get(), bill_.LineAliases}});
    }
    TReportTemplate& Report() { return driver_.Report(); }
    TPreparedReport Prepare() { return driver_.PrepareReport(); }

    // Sets up a 100 x 100 mm page with 10 mm top and bottom margins, which leaves 80 mm for bands.
    // Below the title, page header and column header, each row takes 6 mm, so a page holds only a
    // handful of lines. The page footer sits at 100 - 10 - 5 = 85.
    void UseSmallBill() {
        TReportTemplate& t = Report();
        t.Page.Width = 100;
        t.Page.Height = 100;
        t.Page.TopMargin = t.Page.BottomMargin = 10;
        TReportObject pageNo = TextObject("pageno", "第 [Page] 页 / 共 [TotalPages] 页");
        t.Bands = {
            Band(BandType::ReportTitle, 10, {TextObject("code", "单号：[M.单号]"), TextObject("date", "[M.日期]", 50, 0, "yyyy-MM-dd")}),
            Band(BandType::PageHeader, 5, {TextObject("ph", "页眉")}),
            Band(BandType::Header, 5, {TextObject("colhead", "款号")}, "M1"),
            Band(BandType::MasterData, 6, {TextObject("line", "[Line]"), TextObject("code1", "[M1.款号]", 10),
                                           TextObject("money", "[M1.金额]", 40, 0, "0.00")}, "M1"),
            Band(BandType::Footer, 6, {TextObject("sum", "[SUM(M1.金额)]", 40, 0, "#,##0.00"),
                                       TextObject("qty", "[SUM(M1.数量合计)]", 20), TextObject("count", "[COUNT(M1)]", 70)}, "M1"),
            Band(BandType::ReportSummary, 6, {TextObject("words", "大写：[大写金额]")}),
            Band(BandType::PageFooter, 5, {pageNo}),
        };
        // Bands[2] is the column header over M1. Reprinting it is what puts colhead on every page
        // in BreaksPagesOverManyLinesWithoutLosingOrRepeatingOne.
        t.Bands[2].ReprintOnNewPage = true;
    }

    TBill bill_;
    std::unique_ptr<TDataSet> head_, lines_;
    // The driver has no saver, so DoSaveReport on it returns false, as
    // TheDesignersSaveGoesThroughTheSaverOnly checks.
    TDumoReport driver_{nullptr};
};

TEST_F(EngineTest, PlacesHeadLinesAndSumsOnOnePage) {
    Load(3);
    UseSmallBill();
    driver_.SetVariables({"大写金额=陆元陆角整"});
    const TPreparedReport r = Prepare();
    ASSERT_EQ(r.Pages.size(), 1u);
    // The bill number and date come from MakeBill's head row; the date object's yyyy-MM-dd format
    // keeps only the day.
    EXPECT_EQ(Texts(r, "code"), std::vector<QString>{"单号：XS2026-0001"});
    EXPECT_EQ(Texts(r, "date"), std::vector<QString>{"2026-03-08"});
    EXPECT_EQ(Texts(r, "code1"), (std::vector<QString>{"K1001", "K1002", "K1003"}));
    // Each amount is shown through the object's "0.00" format, and [Line] numbers the rows from 1.
    EXPECT_EQ(Texts(r, "money"), (std::vector<QString>{"1.10", "2.20", "3.30"}));
    EXPECT_EQ(Texts(r, "line"), (std::vector<QString>{"1", "2", "3"}));
    // The footer's sum is 1.10 + 2.20 + 3.30 = 6.60 under "#,##0.00". The bill's quantities add to
    // 6, and COUNT(M1) counts the 3 rows.
    EXPECT_EQ(Texts(r, "sum"), std::vector<QString>{"6.60"});
    EXPECT_EQ(Texts(r, "qty"), std::vector<QString>{"6"});
    EXPECT_EQ(Texts(r, "count"), std::vector<QString>{"3"});
    EXPECT_EQ(Texts(r, "words"), std::vector<QString>{"大写：陆元陆角整"});
    EXPECT_EQ(Texts(r, "pageno"), std::vector<QString>{"第 1 页 / 共 1 页"});

    // Bands follow each other down the page from the top margin; the page footer sits on the bottom margin.
    const auto& page = r.Pages[0];
    // The title starts at the top margin, 10. It is 10 high, so the page header starts at 20. The
    // page header is 5 high, so the column header starts at 25 and the first row at 30. Rows of 6
    // follow at 36 and 42, and the footer comes at 48.
    EXPECT_DOUBLE_EQ(ItemsNamed(page, "code")[0]->Rect.top(), 10);
    EXPECT_DOUBLE_EQ(ItemsNamed(page, "ph")[0]->Rect.top(), 20);
    EXPECT_DOUBLE_EQ(ItemsNamed(page, "colhead")[0]->Rect.top(), 25);
    const auto rows = ItemsNamed(page, "code1");
    EXPECT_DOUBLE_EQ(rows[0]->Rect.top(), 30);
    EXPECT_DOUBLE_EQ(rows[1]->Rect.top(), 36);
    EXPECT_DOUBLE_EQ(rows[2]->Rect.top(), 42);
    EXPECT_DOUBLE_EQ(ItemsNamed(page, "sum")[0]->Rect.top(), 48);
    EXPECT_DOUBLE_EQ(ItemsNamed(page, "pageno")[0]->Rect.top(), 85);
    // An object's X is measured from the page's left margin.
    EXPECT_DOUBLE_EQ(rows[0]->Rect.left(), Report().Page.LeftMargin + 10);
}

TEST_F(EngineTest, BreaksPagesOverManyLinesWithoutLosingOrRepeatingOne) {
    Load(40);
    UseSmallBill();
    driver_.SetVariables({"大写金额=x"});
    const TPreparedReport r = Prepare();
    // 40 rows of 6 mm cannot fit in the 80 mm left after the headers, so the bill needs more than
    // three pages.
    ASSERT_GT(r.Pages.size(), 3u);
    std::vector<QString> codes = Texts(r, "code1");
    ASSERT_EQ(codes.size(), 40u);
    // Rows come out as K1001 through K1040 in order, which shows that no row is skipped or printed
    // twice across a break.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(codes[i], QString("K%1").arg(1001 + i));
    const QString total = QString::number(r.Pages.size());
    for (size_t p = 0; p < r.Pages.size(); ++p) {
        const TPreparedPage& page = r.Pages[p];
        // Page header, the repeated column header and the numbered page footer on every page.
        ASSERT_EQ(ItemsNamed(page, "ph").size(), 1u) << p;
        EXPECT_EQ(ItemsNamed(page, "colhead").size(), 1u) << p;
        const auto footer = ItemsNamed(page, "pageno");
        ASSERT_EQ(footer.size(), 1u);
        // Page numbers start at 1. The total is the final page count, so every footer needs the
        // whole layout finished before it is filled in.
        EXPECT_EQ(footer[0]->Text, QString("第 %1 页 / 共 %2 页").arg(p + 1).arg(total));
        for (const auto& item : page.Items)
            if (item.Name != "pageno") {
                // The 1e-9 tolerance absorbs the rounding of band heights added as doubles; no
                // item may reach into the page footer.
                EXPECT_LE(item.Rect.bottom(), footer[0]->Rect.top() + 1e-9) << item.Name;
            }
    }
    // The footer prints once, after the last row, with the sum over all pages rather than one
    // page.
    EXPECT_EQ(Texts(r, "sum"), std::vector<QString>{"902.00"});   // 1.10 * (1 + ... + 40)
    // The report title appears only on the first page.
    EXPECT_EQ(Texts(r, "code").size(), 1u);
}

TEST_F(EngineTest, PageAndLineNumbersGoByTheirChineseNamesAndByTheNamesOfEarlierTemplates) {
    Load(40);
    UseSmallBill();
    driver_.SetVariables({"大写金额=x"});
    for (TReportBand& b : Report().Bands)
        for (TReportObject& o : b.Objects) {
            // Each text is split by | into the Chinese names and the earlier English ones, written
            // with blanks and in other cases; both halves must print the same numbers.
            if (o.Name == "pageno") o.Text = "第 [页码] 页 / 共 [总页数] 页|[ Page ]/[totalpages]";
            if (o.Name == "line") o.Text = "[行号]|[Line]|[LINE#]";
        }
    const TPreparedReport r = Prepare();
    ASSERT_GT(r.Pages.size(), 1u);
    const size_t total = r.Pages.size();
    for (size_t p = 0; p < total; ++p) {
        const auto footer = ItemsNamed(r.Pages[p], "pageno");
        ASSERT_EQ(footer.size(), 1u);
        EXPECT_EQ(footer[0]->Text, QString("第 %1 页 / 共 %2 页|%1/%2").arg(p + 1).arg(total));
    }
    const std::vector<QString> lines = Texts(r, "line");
    ASSERT_EQ(lines.size(), 40u);
    // Line i prints its number three times, e.g. "1|1|1", whichever name is used.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(lines[i], QString("%1|%1|%1").arg(i + 1));
}

// WithShownSystemNames rewrites the English system names to the Chinese ones, ignoring case and
// blanks. In "[[Page]", the "[[" is a literal bracket, so the text after it is left alone, and
// fields and sums are never touched. A bracket that is not closed leaves the whole text as it is.
TEST(SystemVariables, EarlierTemplatesTextsTakeTheShownNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"第 [Page] 页 / 共 [TotalPages] 页", "第 [页码] 页 / 共 [总页数] 页"},
        {"[ line# ]-[LINE]", "[行号]-[行号]"},
        {"[[Page] [M1.款号] [SUM(M1.金额)] [页码]", "[[Page] [M1.款号] [SUM(M1.金额)] [页码]"},
        {"[Page] [TotalPages", "[Page] [TotalPages"},   // not closed: left as it is
    };
    for (const auto& [before, after] : cases) EXPECT_EQ(WithShownSystemNames(before), after) << before;
}

// Each system variable's shown name is found back as that variable. A bare "页" or a
// table-qualified name is no system variable.
TEST(SystemVariables, TheDesignersNamesAreTheOnesTheEngineReads) {
    for (SystemVariable v : {SystemVariable::Page, SystemVariable::TotalPages, SystemVariable::Line})
        EXPECT_EQ(FindSystemVariable(SystemVariableName(v)), v) << SystemVariableName(v);
    EXPECT_EQ(FindSystemVariable("页"), SystemVariable::None);
    EXPECT_EQ(FindSystemVariable("M1.页码"), SystemVariable::None);
}

// Load(0) only prepares the driver; lines_ is then replaced by a three-row table. Rows A, A, B
// form two groups: the group footers sum 1.5 + 2.25 = 3.75 and 4.00, while the Footer sums every
// row to 7.75.
TEST_F(EngineTest, GroupFootersSumTheirOwnRows) {
    Load(0);
    lines_ = MakeTable({{"CInvCode", FieldType::String}, {"IMoney", FieldType::Float}},
                       {{Value("A"), Value(1.5)}, {Value("A"), Value(2.25)}, {Value("B"), Value(4.0)}});
    // Only M1 is registered here. The alias maps CInvCode to 款号, so the group condition [M1.款号]
    // reads CInvCode.
    driver_.SetDataSets({{"M1", lines_.get(), "CInvCode=款号"}});
    TReportBand gh = Band(BandType::GroupHeader, 5, {TextObject("gh", "款号 [M1.款号]")}, "M1");
    gh.Condition = "[M1.款号]";
    Report().Bands = {gh, Band(BandType::MasterData, 5, {TextObject("row", "[M1.IMoney]")}, "M1"),
                      Band(BandType::GroupFooter, 5, {TextObject("gs", "[SUM(M1.IMoney)]", 0, 0, "0.00")}, "M1"),
                      Band(BandType::Footer, 5, {TextObject("all", "[SUM(M1.IMoney)]", 0, 0, "0.00")}, "M1")};
    const TPreparedReport r = Prepare();
    EXPECT_EQ(Texts(r, "gh"), (std::vector<QString>{"款号 A", "款号 B"}));
    EXPECT_EQ(Texts(r, "gs"), (std::vector<QString>{"3.75", "4.00"}));
    EXPECT_EQ(Texts(r, "all"), std::vector<QString>{"7.75"});
}

TEST_F(EngineTest, VariablesArePlainText) {
    Load(1);
    Report().Bands = {Band(BandType::ReportTitle, 5, {TextObject("v", "<[备注]>")})};
    // A variable's value is inserted as plain text and not read again. Brackets, sums and quotes
    // in a value print exactly as given between the < and >.
    for (const std::string value : {"O'Brien", "[M.单号]", "a''b' + 'c", "'); DROP", "[SUM(M1.金额)]"}) {
        driver_.SetVariables({"备注=" + value});
        EXPECT_EQ(Texts(Prepare(), "v"), std::vector<QString>{QString::fromStdString("<" + value + ">")}) << value;
    }
}

TEST_F(EngineTest, SetVariablesFollowsTheLineRules) {
    Load(1);
    Report().Variables = {{"旧变量", "x"}};
    // The list replaces the template's variables, so 旧变量 is gone. A line without = and an empty
    // line are dropped. A repeated name keeps an entry of its own but takes the first line's
    // value. That leaves four: COPIES, 单号, 单号 and copies.
    driver_.SetVariables({"COPIES=2", "单号=XS100", "单号=XS200", "copies=7", "无等号行", ""});
    const auto& vars = Report().Variables;
    ASSERT_EQ(vars.size(), 4u);
    EXPECT_EQ(vars[0].Name, "COPIES");
    EXPECT_EQ(vars[0].Value, "2");
    EXPECT_EQ(vars[1].Value, "XS100");
    EXPECT_EQ(vars[2].Value, "XS100");   // a repeated name takes the first line's value
    EXPECT_EQ(Report().Copies, 2);       // only the upper-case name sets copies

    // Copies is reset to 1 before each line. "COPIES=x" and lower-case "copies=4" end at 1, and
    // the blanks around 5 in "COPIES= 5 " do not stop it being read.
    struct Case { std::string line; int copies; } cases[] = {{"COPIES=3", 3}, {"COPIES=x", 1}, {"copies=4", 1}, {"COPIES= 5 ", 5}};
    for (const auto& c : cases) {
        Report().Copies = 1;
        driver_.SetVariables({c.line});
        EXPECT_EQ(Report().Copies, c.copies) << c.line;
    }
}

TEST_F(EngineTest, UnknownReferencesFailPreparationWithTheirName) {
    Load(1);
    // Each of these throws EReportError, and the message names the object as "（对象 t）"; a field
    // bracket left unclosed fails the same way.
    for (const std::string text : {"[没有的变量]", "[M.没有的字段]", "[M9.单号]", "[SUM(M1.没有)]", "缺少括号 [M.单号"}) {
        Report().Bands = {Band(BandType::ReportTitle, 5, {TextObject("t", text)})};
        try {
            Prepare();
            ADD_FAILURE() << text;
        } catch (const EReportError& e) {
            EXPECT_NE(std::string(e.what()).find("（对象 t）"), std::string::npos) << e.what();
        }
    }
    // A data band bound to a table that was never registered also fails preparation.
    Report().Bands = {Band(BandType::MasterData, 5, {}, "M7")};
    EXPECT_THROW(Prepare(), EReportError);
}

TEST_F(EngineTest, FieldsResolveByAliasOrNameAndTrimmedTableName) {
    Load(1);
    // The same head field is reached by its alias, by its column name, by the table name in lower
    // case and with the field name quoted; "[[" prints a literal "[".
    Report().Bands = {Band(BandType::ReportTitle, 5, {TextObject("a", "[M.单号]|[M.CCode]|[m.\"单号\"]|[[字面]")})};
    EXPECT_EQ(Texts(Prepare(), "a"), std::vector<QString>{"XS2026-0001|XS2026-0001|XS2026-0001|[字面]"});
}

TEST_F(EngineTest, EndlessRollPaperGrowsWithItsContent) {
    Load(5);
    UseSmallBill();
    driver_.SetVariables({"大写金额=x"});
    // A page height of zero is taken as roll paper: one page whose height is the margins plus
    // every band, so there is no page break.
    Report().Page.Height = 0;
    const TPreparedReport r = Prepare();
    ASSERT_EQ(r.Pages.size(), 1u);
    // margins 10 + 10, title 10, page header 5, column header 5, 5 rows of 6, footer 6, summary 6, page footer 5
    EXPECT_DOUBLE_EQ(r.Pages[0].Height, 10 + 10 + 5 + 5 + 30 + 6 + 6 + 5 + 10);
}

TEST_F(EngineTest, LabelsStartAPagePerRowWithTheirBarcode) {
    auto labels = MakeTable({{"条码", FieldType::String}, {"款号", FieldType::String}},
                            {{Value("K1001??0102"), Value("K1001")}, {Value("K1002RED03"), Value("K1002")}, {Value("X"), Value("X")}});
    driver_.SetDataSets({{"M", labels.get(), ""}});
    driver_.LoadTemplate(SourceTemplate("barcode-label.xml"));
    driver_.SetVariables({"款号=K1001", "名称=衬衫", "吊牌价=199"});
    // The label shows a name and price column the template names; give them.
    auto full = MakeTable({{"条码", FieldType::String}, {"款号", FieldType::String}, {"名称", FieldType::String},
                           {"颜色", FieldType::String}, {"尺码", FieldType::String}, {"价格", FieldType::String}},
                          {{Value("K1001??0102"), Value("K1001"), Value("衬衫"), Value("白"), Value("M"), Value("199")},
                           {Value("K1002RED03"), Value("K1002"), Value("裤"), Value("红"), Value("L"), Value("99.5")}});
    driver_.SetDataSets({{"M", full.get(), ""}});
    // The label template starts a page per row of M. Two rows give two pages, each the template's
    // 40 x 30 mm label.
    const TPreparedReport r = Prepare();
    ASSERT_EQ(r.Pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(r.Pages[i].Width, 40);
        EXPECT_DOUBLE_EQ(r.Pages[i].Height, 30);
        const auto barcode = std::find_if(r.Pages[i].Items.begin(), r.Pages[i].Items.end(),
                                          [](const TPreparedItem& it) { return it.Kind == ObjectKind::Barcode; });
        ASSERT_NE(barcode, r.Pages[i].Items.end());
        ASSERT_TRUE(barcode->Barcode);
        // The barcode's data is the row's 条码 field exactly as given, question marks included.
        EXPECT_EQ(barcode->Barcode->Data, i == 0 ? "K1001??0102" : "K1002RED03");
        EXPECT_GT(barcode->Barcode->Bars.size(), 10u);
    }
}

TEST_F(EngineTest, PicturesComeFromABlobFieldOrTheTemplate) {
    // An 8 x 4 red PNG is encoded in memory, so the same bytes can come from a blob field and from
    // the template.
    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The PNG bytes go into a blob column through Bytes, as a database picture field would hold
    // them.
    auto logo = MakeTable({{"Logo", FieldType::Blob}}, {{Value(Bytes{png.toStdString()})}});
    driver_.SetDataSets({{"M", logo.get(), ""}});
    TReportObject fromField;
    fromField.Kind = ObjectKind::Picture;
    fromField.Name = "field";
    fromField.DataField = "M.Logo";
    TReportObject embedded = fromField;
    embedded.Name = "embedded";
    embedded.DataField.clear();
    embedded.ImageData = png.toStdString();
    TReportObject broken = embedded;
    broken.Name = "broken";
    broken.ImageData = "not an image";
    Report().Bands = {Band(BandType::ReportTitle, 20, {fromField, embedded, broken})};
    const TPreparedReport r = Prepare();
    for (const char* name : {"field", "embedded"}) {
        const auto items = ItemsNamed(r.Pages[0], name);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->Image.size(), QSize(8, 4)) << name;
        EXPECT_EQ(items[0]->Image.pixelColor(1, 1), QColor(Qt::red));
    }
    // Bytes that are not an image give a null image, which draws as nothing, and preparation does
    // not throw.
    EXPECT_TRUE(ItemsNamed(r.Pages[0], "broken")[0]->Image.isNull());   // drawn as nothing
}

// Records the XML the designer saves. answer becomes the return value, and fail makes the save
// throw so the error's path back to the caller can be checked.
class RecordingSaver : public ISaveReportTemplate {
public:
    bool SaveReportTemplate(const std::string& AStream) override {
        if (fail) throw EReportError("上传失败");
        saved = AStream;
        return answer;
    }
    std::string saved;
    bool answer = true, fail = false;
};

TEST_F(EngineTest, TheDesignersSaveGoesThroughTheSaverOnly) {
    Load(1);
    UseSmallBill();
    // With no saver nothing is written and the call returns false.
    EXPECT_FALSE(driver_.DoSaveReport(Report()));   // no saver: nothing saved
    RecordingSaver saver;
    TDumoReport withSaver(&saver);
    EXPECT_TRUE(withSaver.DoSaveReport(Report()));
    // The saver receives the template as XML that reads back equal to the template.
    EXPECT_EQ(TReportTemplate::FromXml(saver.saved), Report());
    saver.answer = false;
    EXPECT_FALSE(withSaver.DoSaveReport(Report()));
    saver.fail = true;
    // The saver's exception reaches DoSaveReport's caller unchanged.
    EXPECT_THROW(withSaver.DoSaveReport(Report()), EReportError);
}

TEST(BarcodeShapeTest, EncodesTheSymbologiesAndRefusesBadData) {
    // With captions on, Code 128 shows its data below the bars; with captions off, there are none.
    const auto code128 = EncodeBarcode(BarcodeType::Code128, "K1001??0102", true);
    EXPECT_GT(code128->Bars.size(), 20u);
    ASSERT_FALSE(code128->Captions.empty());
    EXPECT_EQ(code128->Captions[0].Text, "K1001??0102");
    EXPECT_TRUE(EncodeBarcode(BarcodeType::Code128, "K1", false)->Captions.empty());

    const auto ean = EncodeBarcode(BarcodeType::EAN13, "690123456789", true);
    QString digits;
    for (const auto& c : ean->Captions) digits += c.Text;
    // The EAN-13 caption may come in groups, so the pieces are joined and the blanks removed
    // before checking the appended check digit 2.
    EXPECT_EQ(digits.remove(' '), "6901234567892");   // the check digit added

    const auto qr = EncodeBarcode(BarcodeType::QR, "单号XS2026-0001", false);
    // A QR symbol is square.
    EXPECT_NEAR(qr->Width, qr->Height, 1e-6);
    EXPECT_GT(qr->Bars.size(), 50u);

    // EAN-13 refuses letters, and Code 128 refuses empty data.
    EXPECT_THROW(EncodeBarcode(BarcodeType::EAN13, "69012345ABCD", true), EReportError);
    EXPECT_THROW(EncodeBarcode(BarcodeType::Code128, "", true), EReportError);
}

TEST(TemplateXmlTest, WritesAndReadsEveryProperty) {
    TReportTemplate t;
    // Every page field is set to a value that differs from the defaults, so losing any of them on
    // the way through XML breaks the equality at the end.
    t.Page = {"Roll58", 58, 0, 2, 3, 4, 5, true};
    t.Copies = 3;
    t.Variables = {{"大写金额", ""}, {"单号", "x"}};
    TReportBand band;
    band.Type = BandType::GroupFooter;
    band.Name = "组尾";
    band.Height = 12.5;
    band.DataSet = "M1";
    band.Condition = "[M1.款号]";
    band.StartNewPage = true;
    band.ReprintOnNewPage = true;
    // The &, <, > and double quotes in the text must be escaped in the XML and restored on
    // reading.
    TReportObject text = TextObject("t1", "合计：[SUM(M1.金额)] & <b> \"q\"", 1.25, 2, "#,##0.00");
    text.Font = {"Noto Serif CJK SC", 12, true, true, true};
    text.Align = HAlign::Right;
    text.VAlignment = VAlign::Bottom;
    text.WordWrap = true;
    text.Frame = kFrameLeft | kFrameBottom;
    text.FrameWidth = 0.5;
    TReportObject barcode;
    barcode.Kind = ObjectKind::Barcode;
    barcode.Barcode = BarcodeType::QR;
    barcode.ShowText = false;
    barcode.Text = "[M.条码]";
    TReportObject picture;
    picture.Kind = ObjectKind::Picture;
    picture.DataField = "M.Logo";
    // The explicit length of 11 keeps the bytes after the embedded zero byte, so the round trip
    // must carry binary image data whole.
    picture.ImageData = std::string("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    TReportObject line;
    line.Kind = ObjectKind::Line;
    line.FrameWidth = 0.3;
    TReportObject rect;
    rect.Kind = ObjectKind::Rect;
    band.Objects = {text, barcode, picture, line, rect};
    t.Bands = {band, Band(BandType::PageFooter, 5, {})};

    const std::string xml = t.ToXml();
    EXPECT_NE(xml.find("<DumoReport version=\"1\""), std::string::npos);
    // Reading back the written XML must give a template equal to t in every property.
    EXPECT_EQ(TReportTemplate::FromXml(xml), t);
}

TEST(TemplateXmlTest, RefusesWhatIsNoTemplateOfThisVersion) {
    // Each of these throws: empty input, text that is not XML, another root, version 2, no
    // version, an unknown band type, an unknown object element and a negative page width.
    for (const std::string bad : {"", "not xml", "<Other version=\"1\"/>", "<DumoReport version=\"2\"/>",
                                  "<DumoReport/>", "<DumoReport version=\"1\"><Band type=\"Nope\"/></DumoReport>",
                                  "<DumoReport version=\"1\"><Band type=\"MasterData\"><Oval/></Band></DumoReport>",
                                  "<DumoReport version=\"1\"><Page width=\"-5\"/></DumoReport>"})
        EXPECT_THROW(TReportTemplate::FromXml(bad), EReportError) << bad;
}

TEST(ReportDataTest, ReadsAliasTextAndTrimsTableNames) {
    auto table = MakeTable({{"CMemo", FieldType::String}, {"IMoney", FieldType::Float}}, {{Value("x"), Value(1.0)}});
    TReportData data;
    // A quoted item may hold blanks, and commas separate items. " M " is stored trimmed as "M".
    data.AddDataSet(" M ", table.get(), "\"CMemo=备 注\",IMoney=金额");
    data.AddDataSet("M", table.get(), "CMemo=备 注");
    // FindTable ignores case and returns the first of two tables of the same name.
    ASSERT_EQ(data.FindTable("m"), 0);   // the first of two tables of one name
    EXPECT_EQ(data.Tables()[0].Name, "M");
    EXPECT_EQ(data.FindField(0, "备 注"), 0);
    EXPECT_EQ(data.FindField(0, "金额"), 1);
    // A field is found by its alias or by its column name in any case.
    EXPECT_EQ(data.FindField(0, "imoney"), 1);
    // Unquoted, the blank ends the caption and starts an extra item.
    ASSERT_EQ(data.Tables()[1].Aliases.size(), 2u);
    EXPECT_EQ(data.Tables()[1].Aliases[0], (std::pair<std::string, std::string>{"CMemo", "备"}));
    EXPECT_EQ(data.FindField(1, "备 注"), -1);
}

TEST(ReportFormatTest, FormatsNumbersAndDates) {
    // Rounding goes half away from zero, so 2.675 gives 2.68 despite its double. -0.001 gives 0.00
    // without a minus sign, "#.##" drops the leading zero, "0.0#" shows a second decimal only when
    // it is needed, and literal text around the pattern is kept.
    struct Case { double v; std::string format, expected; } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},   {-1234567.891, "#,##0.0", "-1,234,567.9"}, {2.675, "0.00", "2.68"},
        {-0.001, "0.00", "0.00"},           {0.5, "#.##", ".5"},                         {1.5, "0.0#", "1.5"},
        {1.256, "0.0#", "1.26"},            {3, "0", "3"},                                {12, "¥0.00元", "¥12.00元"},
        {100, "#,##0", "100"},              {0, "#,##0.00", "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v, c.format), c.expected) << c.v << " " << c.format;
    // Currency::FromUnits counts ten-thousandths, so 12345 units is 1.2345. "0.00" rounds it to
    // 1.23, and an empty format prints all four decimals.
    EXPECT_EQ(FormatReportValue(Value(Currency::FromUnits(12345)), "0.00"), "1.23");
    EXPECT_EQ(FormatReportValue(Value(Currency::FromUnits(12345)), ""), "1.2345");
    EXPECT_EQ(FormatReportValue(Value(int64_t(7)), "0.00"), "7.00");
    // Here nn stands for minutes and hh for the 24-hour hour: 13:04.
    EXPECT_EQ(FormatReportValue(Value::FromDateTime(EncodeDate(2026, 1, 2) + EncodeTime(13, 4, 5)), "yyyy.MM.dd hh:nn"),
              "2026.01.02 13:04");
    // A text value is not formatted even when it looks like a number.
    EXPECT_EQ(FormatReportValue(Value("12.5"), "0.00"), "12.5");   // text stays as it is
}

namespace {
// Ten-thousandths of a unit as the figure "0.00" must show: half a fen and more away from zero, worked out on
// whole numbers.
std::string FenFigure(int64_t units) {
    // Works on the absolute value, adding 50 units and dividing by 100 to round ten-thousandths to
    // fen half up. For example, 150 units (0.015) gives 200 / 100 = 2 fen, "0.02". For -49 units
    // the fen is 0, so no minus sign is written.
    const int64_t a = units < 0 ? -units : units, fen = (a + 50) / 100;
    const std::string cents = std::to_string(fen % 100);
    // The fen digits are padded to two places: 5 fen shows as "05".
    return std::string(units < 0 && fen != 0 ? "-" : "") + std::to_string(fen / 100) + "." +
           (cents.size() < 2 ? "0" : "") + cents;
}
}  // namespace

// Money of four decimals, as a double or as money, at every size up to hundreds of billions: "0.00" shows the fen
// rounded half up, as the amount in words says it; a half fen is never lost to the double's last bit or to size.
TEST(ReportFormatTest, FiguresRoundHalfAFenUpAtEverySize) {
    std::vector<int64_t> units;
    // Every amount from -3.0000 to 3.0000 is tried in steps of one unit.
    for (int64_t k = -30000; k <= 30000; ++k) units.push_back(k);
    uint64_t seed = 0x853c49e6748fea9bULL;
    for (int i = 0; i < 100000; ++i) {
        // A 64-bit linear congruential step from a fixed seed, so every run tries the same
        // amounts.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        int64_t bound = 1;
        // The top bits pick from 1 to 15 digits, so amounts go up to 10^15 units, 10^11 as money.
        for (int d = 1 + int((seed >> 60) % 15); d > 0; --d) bound *= 10;
        const int64_t u = int64_t((seed >> 3) % uint64_t(bound));
        units.push_back(u);
        // Keeps the whole fen and sets the last two unit digits to 50: 123456 becomes 123450, or
        // 12.3450, which must show 12.35.
        units.push_back(u - u % 100 + 50);   // the same amount ending in exactly half a fen
    }
    int failures = 0;
    for (const int64_t u : units) {
        // Reporting stops after eleven failures, so a broken formatter does not flood the output.
        if (failures > 10) break;
        const std::string want = FenFigure(u);
        // The double path divides by 10000, so most half fen have no exact double; both paths must
        // still agree with FenFigure.
        const std::string asDouble = FormatNumber(double(u) / 10000, "0.00");
        const std::string asMoney = FormatReportValue(Value(Currency::FromUnits(u)), "0.00");
        if (asDouble == want && asMoney == want) continue;
        ++failures;
        ADD_FAILURE() << Currency::FromUnits(u).ToString() << ": " << asDouble << " and " << asMoney << ", want " << want;
    }
}

// A total of a money column kept as doubles is the exact sum of its figures: ten rows of 0.10, a half fen and ten
// billion make 10000000001.005, which prints 10000000001.01, where the doubles' sum falls short of the half fen.
TEST(ReportFormatTest, ASumOfFiguresOfFourDecimalsIsExact) {
    // One row of 1e10, one of 0.005 and ten of 0.1: exactly 10000000001.005 in all.
    TRows rows = {{Value(1e10)}, {Value(0.005)}};
    for (int i = 0; i < 10; ++i) rows.push_back({Value(0.1)});
    auto lines = MakeTable({{"IMoney", FieldType::Float}}, rows);
    double doubles = 0;
    for (const auto& r : rows) doubles += r[0].AsFloat();
    // This guards the test: if the doubles happened to add up exactly, the sum below would prove
    // nothing.
    ASSERT_NE(doubles, 10000000001.005) << "the doubles' own sum is exact: nothing to show";
    TReportData data;
    data.AddDataSet("M1", lines.get(), "IMoney=金额");
    TReportTemplate t;
    t.Bands = {Band(BandType::ReportSummary, 10, {TextObject("Sum", "[SUM(M1.金额)]", 0, 0, "0.00")})};
    // The exact sum ends in exactly half a fen and rounds up to .01.
    EXPECT_EQ(Texts(TReportEngine::Prepare(t, data), "Sum"), std::vector<QString>{"10000000001.01"});
    // A total past what money holds goes on as doubles, without wrapping round.
    TRows huge;
    // 100 rows of 9.9e13 sum to 9.9e15, past what money holds, yet the total prints correctly
    // rather than wrapping.
    for (int i = 0; i < 100; ++i) huge.push_back({Value(9.9e13)});
    auto big = MakeTable({{"IMoney", FieldType::Float}}, huge);
    TReportData bigData;
    bigData.AddDataSet("M1", big.get(), "IMoney=金额");
    EXPECT_EQ(Texts(TReportEngine::Prepare(t, bigData), "Sum"), std::vector<QString>{"9900000000000000.00"});
    // A figure of more decimals is no money: such a column is added as doubles.
    auto thirds = MakeTable({{"INum", FieldType::Float}}, {{Value(1.0 / 3)}, {Value(1.0 / 3)}, {Value(1.0 / 3)}});
    TReportData third;
    third.AddDataSet("M1", thirds.get(), "");
    t.Bands = {Band(BandType::ReportSummary, 10, {TextObject("Sum", "[SUM(M1.INum)]", 0, 0, "0.000000")})};
    EXPECT_EQ(Texts(TReportEngine::Prepare(t, third), "Sum"), std::vector<QString>{"1.000000"});
}

TEST(MasterDetailTest, DetailRowsFollowTheMasterRow) {
    auto master = MakeTable({{"Id", FieldType::Integer}, {"Name", FieldType::String}}, {{Value(1), Value("甲")}, {Value(2), Value("乙")}});
    auto detail = MakeTable({{"MasterId", FieldType::Integer}, {"Item", FieldType::String}},
                            {{Value(2), Value("b1")}, {Value(1), Value("a1")}, {Value(2), Value("b2")}});
    TReportData data;
    data.AddDataSet("M", master.get(), "");
    data.AddDataSet("D", detail.get(), "");
    // Links detail table 1 to master table 0 through Id and MasterId. With the master on its row 0
    // (Id 1), only detail row 1 matches; on row 1 (Id 2), rows 0 and 2 match, in table order.
    data.LinkMaster(1, 0, "Id", "MasterId");
    EXPECT_EQ(data.Rows(1, {0, 0}), (std::vector<int>{1}));
    EXPECT_EQ(data.Rows(1, {1, 0}), (std::vector<int>{0, 2}));
    data.LinkMaster(1, 0, "", "");   // a master without fields filters nothing
    EXPECT_EQ(data.Rows(1, {1, 0}), (std::vector<int>{0, 1, 2}));
}

// A line of a bill as the starter templates' callers hand it over: on the bill's lines "M1" and, in one size, on the
// ticket's size rows "M2"; amounts and prices as text, as a shop keys them.
struct TStarterLine {
    // Tag, Money and Charged are money as text and are parsed with Currency::Parse; Pieces is a
    // count and Discount a plain factor.
    std::string Code, Name, Size;
    int64_t Pieces;
    std::string Tag, Money, Charged;
    double Discount;
};

// Data shaped as the callers of the starter templates send it: the head "M", the lines, the ticket's size rows, its
// tenders "M3", a label's row, and the variables of every window, for lines of a bill whose amount is total.
class TStarterData {
public:
    TStarterData(const std::vector<TStarterLine>& lines, const char* total, const char* words) {
        // The total is parsed once, and the same money value fills the head's cash, received and
        // amount fields.
        const Value money(Currency::Parse(total));
        head_ = MakeTable({{"CCode", FieldType::String}, {"DDate", FieldType::DateTime}, {"CUserName", FieldType::String},
                           {"CMemo", FieldType::String}, {"CCusName", FieldType::String}, {"CStoName", FieldType::String},
                           {"SellBackBillType", FieldType::String}, {"cstophone", FieldType::String}, {"cStoAddress", FieldType::String},
                           {"RecieveType", FieldType::String}, {"ICashMoney", FieldType::Float}, {"IBankMoney", FieldType::Float},
                           {"CBankName", FieldType::String}, {"IRecieveMoney", FieldType::Float}, {"CSummary", FieldType::String},
                           {"IMoney", FieldType::Float}, {"CheckNo", FieldType::String}, {"CardId", FieldType::String},
                           {"ICardMoney", FieldType::Float}, {"TicketNum", FieldType::String}, {"ITicketMoney", FieldType::Float},
                           {"VipCardId", FieldType::String}, {"IPileMoney", FieldType::Float}},
                          {{Value("XS2026-0001"), Value::FromDateTime(EncodeDate(2026, 3, 8)), Value("王"), Value(""), Value("客户甲"),
                            Value("一号店"), Value("退货"), Value("0755-1"), Value("深圳"), Value("现金"), money, Value(0.0),
                            Value(""), money, Value(""), money, Value(""), Value(""), Value(0.0), Value(""),
                            Value(0.0), Value(""), Value(0.0)}});
        TRows bill, ticket, labels;
        for (const TStarterLine& l : lines) {
            const Value tag(Currency::Parse(l.Tag)), amount(Currency::Parse(l.Money)), charged(Currency::Parse(l.Charged));
            bill.push_back({Value(l.Code), Value(l.Name), Value("黑色"), Value(l.Pieces), tag, Value(l.Discount), amount, charged});
            ticket.push_back({Value(l.Code), Value(l.Size), Value("黑色"), Value(l.Pieces), tag, Value(l.Discount), amount, charged});
            // A label's barcode is the code, "01" and the size: K1001 in size M gives "K100101M".
            labels.push_back({Value(l.Code + "01" + l.Size), Value(l.Code), Value(l.Name), Value("黑色"), Value(l.Size), Value(l.Tag)});
        }
        lines_ = MakeTable({{"CInvCode", FieldType::String}, {"CInvName", FieldType::String}, {"ColorName", FieldType::String},
                            {"INum", FieldType::Integer}, {"IPrice", FieldType::Currency}, {"IDiscount", FieldType::Float},
                            {"IMoney", FieldType::Currency}, {"ISPrice", FieldType::Currency}},
                           bill);
        ticket_ = MakeTable({{"cinvcode", FieldType::String}, {"sizename", FieldType::String}, {"colorname", FieldType::String},
                             {"inum", FieldType::Integer}, {"iprice", FieldType::Currency}, {"idiscount", FieldType::Float},
                             {"imoney", FieldType::Currency}, {"ISPrice", FieldType::Currency}},
                            ticket);
        labels_ = MakeTable({{"条码", FieldType::String}, {"款号", FieldType::String}, {"名称", FieldType::String},
                             {"颜色", FieldType::String}, {"尺码", FieldType::String}, {"价格", FieldType::String}},
                            labels);
        // The card takes half the total's units by integer division and cash the rest, so the two
        // tenders always add up to the total exactly: 511.50 splits into 255.75 and 255.75.
        const Currency all = Currency::Parse(total), card = Currency::FromUnits(all.Units() / 2);
        tenders_ = MakeTable({{"PayName", FieldType::String}, {"PayNo", FieldType::String}, {"PayMoney", FieldType::Currency}},
                             {{Value("储值卡"), Value("V0000001"), Value(card)}, {Value("现金"), Value(""), Value(all - card)}});
        const std::string figure(total), cash = (all - card).ToString();
        // One list serves every window's variables, and a template uses those it names; 小写金额 and
        // 收款合计 are the total as given.
        variables_ = {"大写金额=" + std::string(words), "小写金额=" + figure, "单号=XS2026-0001", "收货仓库=一号店",
                      "出货仓库=总仓", "退货仓库=一号店", "供应商=供应商甲", "操作员=王", "备注=", "会员卡号=V0000001",
                      "会员积分=18000", "储值余额=50000.00", "收款合计=" + figure, "实收现金=" + cash, "找零=0.00"};
    }

    // The driver of the file's report with the data its window hands over.
    void Feed(TDumoReport& driver, const std::string& file) const {
        // The label template reads its own row table as M. Every other template gets the head,
        // bill lines, ticket size rows and tenders with their aliases.
        if (file == "barcode-label.xml") {
            driver.SetDataSets({{"M", labels_.get(), ""}});
        } else {
            driver.SetDataSets({{"M", head_.get(), kHeadAliases},
                                {"M1", lines_.get(), kLineAliases},
                                {"M2", ticket_.get(), "ISPrice=实收单价"},
                                {"M3", tenders_.get(), "PayName=支付方式,PayNo=卡号,PayMoney=金额"}});
        }
        driver.LoadTemplate(SourceTemplate(file));
        // SetVariables writes into the loaded template's variable list, so it comes after
        // LoadTemplate.
        driver.SetVariables(variables_);
    }

    // The eleven starter template files; both starter tests feed each one in turn.
    static constexpr const char* kFiles[] = {"sale-bill.xml",   "sale-ticket-58.xml", "sale-ticket-80.xml", "sales-return.xml",
                                             "purchase.xml",    "purchase-return.xml", "transfer.xml",      "stock-adjust.xml",
                                             "receipt.xml",     "customer-order.xml",  "barcode-label.xml"};

private:
    static constexpr const char* kHeadAliases =
        "CCode=单号,DDate=日期,CUserName=操作员,CMemo=备注,CCusName=客户全称,CStoName=仓库商场,SellBackBillType=退货类型,"
        "cstophone=仓库电话,cStoAddress=仓库地址,RecieveType=收款类型,ICashMoney=现金收款,IBankMoney=银行收款,"
        "CBankName=银行名称,IRecieveMoney=收款金额,CSummary=摘要说明,IMoney=金额,CardId=储值卡号,ICardMoney=储值卡金额,"
        "TicketNum=代金卷号,ITicketMoney=代金卷金额,VipCardId=会员卡号,IPileMoney=积分折抵金额";
    static constexpr const char* kLineAliases =
        "CInvCode=款号,CInvName=货品名称,ColorName=颜色名称,INum=数量合计,IPrice=价格,IMoney=金额,IDiscount=折扣,ISPrice=实收单价";
    std::unique_ptr<TDataSet> head_, lines_, ticket_, tenders_, labels_;
    std::vector<std::string> variables_;
};

// Every starter template prepares against data shaped as its callers send it.
TEST(StarterTemplateTest, EveryTemplatePrepares) {
    std::vector<TStarterLine> lines;
    // Line i has i pieces at 1.10 and an amount of 1.1 * i (11000 * i units), so the 30 lines
    // total 1.10 * 465 = 511.50, the total passed below.
    for (int i = 1; i <= 30; ++i)
        lines.push_back({"K" + std::to_string(1000 + i), "货品" + std::to_string(i), "M", i, "1.10",
                         Currency::FromUnits(11000LL * i).ToString(), "1.10", 1.0});
    const TStarterData data(lines, "511.50", "伍佰壹拾壹圆伍角");
    for (const std::string file : TStarterData::kFiles) {
        TDumoReport driver(nullptr);
        data.Feed(driver, file);
        try {
            const TPreparedReport r = driver.PrepareReport();
            EXPECT_GE(r.Pages.size(), 1u) << file;
            EXPECT_FALSE(r.Pages[0].Items.empty()) << file;
            // The tickets are expected to fit on one page whatever the number of lines, while
            // transfer's half-sheet needs at least two pages for 30 lines.
            if (file.find("ticket") != std::string::npos) {
                EXPECT_EQ(r.Pages.size(), 1u) << file;
            }
            if (file == "transfer.xml") {
                EXPECT_GE(r.Pages.size(), 2u);   // 30 lines on half-sheet paper
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << file << ": " << e.what();
        }
    }
}

// Every text of every starter template holds in its box, by the engine's own measure of it: the figures of a coat of
// 12,800 and of a line of three pieces at 553.06 (charged 184.3533 a piece) print whole, where the 80 mm ticket's
// unit price box cut them to "2800.00" and "84.3533" while the PDF's text still held the whole figures.
TEST(StarterTemplateTest, EveryTextHoldsInItsBox) {
    // Two lines whose figures are wide: 12,800 for a coat, and 553.06 for three pieces charged
    // 184.3533 each; together they total 13353.06.
    const TStarterData data({{"D000012", "羊绒大衣", "XL", 1, "12800.00", "12800.00", "12800.00", 1.0},
                             {"D000345", "真丝衬衫", "M", 3, "259.00", "553.06", "184.3533", 0.71}},
                            "13353.06", "壹万叁仟叁佰伍拾叁圆零陆分");
    for (const std::string file : TStarterData::kFiles) {
        SCOPED_TRACE(file);
        TDumoReport driver(nullptr);
        data.Feed(driver, file);
        const TPreparedReport r = driver.PrepareReport();
        std::string all;
        for (const TPreparedPage& page : r.Pages) {
            // TextsCut returns the texts that do not fit their boxes by the painter's measure, and
            // each one becomes a failure of its own.
            for (const std::string& cut : TextsCut(TReportPainter::PrintedTexts(page))) ADD_FAILURE() << cut;
            for (const TPreparedItem& item : page.Items) all += item.Text.toStdString() + "\n";
        }
        // These two templates print no bill lines, so the line figures are not looked for in them.
        if (file == "barcode-label.xml" || file == "receipt.xml") continue;   // no bill lines
        for (const char* figure : {"12800.00", "553.06"}) EXPECT_NE(all.find(figure), std::string::npos) << figure << " in:\n" << all;
    }
}

}  // namespace

int main(int argc, char** argv) {
    TTestProgramFolder folder;
    // The tests run inside a QApplication, which Qt's fonts and painting need.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
