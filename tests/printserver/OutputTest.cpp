// Output of prepared reports: PDF files and painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <filesystem>

#include "printserver/DumoReport.h"
#include "PrintTestSupport.h"
#include "core/RtfText.h"
#include "workbook/WorkbookReader.h"
#include "printserver/ReportError.h"
#include "ui/PdfTextMap.h"
#include "printserver/ReportExport.h"
#include "printserver/ReportOutput.h"
#include "printserver/ReportPainter.h"
#include "tests/support/TestProgramFolder.h"

namespace {

TPreparedReport PrepareBill(int lines, const std::string& file = "stock-adjust.xml") {
    const TBill bill = MakeBill(lines);
    auto head = std::make_unique<TDataSet>();
    head->SetData(TDataPacket(bill.Head));
    auto rows = std::make_unique<TDataSet>();
    rows->SetData(TDataPacket(bill.Lines));
    TDumoReport driver(nullptr);
    driver.SetDataSets({{"M", head.get(), bill.HeadAliases}, {"M1", rows.get(), bill.LineAliases}});
    driver.LoadTemplate(SourceTemplate(file));
    driver.SetFileName("损溢单");
    return driver.PrepareReport();
}

// Share of dark pixels inside a rectangle given in millimetres.
double Ink(const QImage& image, double pxPerMm, const QRectF& mm) {
    const QRect r = QRectF(mm.x() * pxPerMm, mm.y() * pxPerMm, mm.width() * pxPerMm, mm.height() * pxPerMm).toRect();
    int dark = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    return all ? double(dark) / all : 0;
}

TEST(OutputTest, ATwoPageBillExportsToATwoPagePdf) {
    TPreparedReport report;
    int lines = 10;
    for (; lines < 60; ++lines) {   // the smallest bill that needs a second page
        report = PrepareBill(lines);
        if (report.Pages.size() == 2) break;
    }
    ASSERT_EQ(report.Pages.size(), 2u);
    const std::string pdf = TempPath("bill.pdf");
    TReportOutput::ExportPdf(report, QString::fromStdString(pdf));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(PdfPageCount(pdf), 2);
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (!pdfinfo.isEmpty()) {
        QProcess p;
        p.start(pdfinfo, {QString::fromStdString(pdf)});
        ASSERT_TRUE(p.waitForFinished(10000));
        const QString info = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
        EXPECT_TRUE(info.contains("683 x 397 pts")) << info.toStdString();   // 241 x 140 mm
    }
}

// Saves and prints the characters, 30 to a line, in each of the report fonts as PDF files and reads their text
// back (pdftotext): every character must come out as printed.
void ExpectPdfTextAsPrinted(const QString& all) {
    struct Face {
        const char* family;
        bool bold;
    };
    for (const Face face : {Face{"Noto Sans CJK SC", false}, Face{"Noto Serif CJK SC", false}, Face{"Noto Sans CJK SC", true}}) {
        SCOPED_TRACE(std::string(face.family) + (face.bold ? " bold" : ""));
        TPreparedReport report;
        report.Name = "字表";
        TPreparedPage page;
        for (int at = 0; at < all.size(); at += 30) {
            if (page.Items.size() == 45) {
                report.Pages.push_back(page);
                page.Items.clear();
            }
            TPreparedItem line;
            line.Rect = QRectF(10, 10 + 6 * double(page.Items.size()), 190, 6);
            line.Text = all.mid(at, 30);
            line.Font.Family = face.family;
            line.Font.Bold = face.bold;
            line.Font.Size = 12;
            page.Items.push_back(line);
        }
        report.Pages.push_back(page);
        // Saved, and printed to a PDF printer.
        const std::string pdf = TempPath("characters.pdf"), printed = TempPath("characters-printed.pdf");
        TReportOutput::ExportPdf(report, QString::fromStdString(pdf));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printed));
        TReportOutput::PrintTo(report, printer);
        for (const std::string& file : {pdf, printed}) {
            EXPECT_EQ(CharactersReadOtherwise(all, PdfTextWithoutBlanks(file)), "") << file;
            EXPECT_EQ(PdfPageCount(file), int(report.Pages.size()));
            EXPECT_EQ(RepairPdfTextMaps(file), 0);   // set right once, for good
        }
    }
}

// Every character of GB2312's first level, in the report fonts, comes out of the saved PDF's text as
// printed: the CJK fonts draw radicals with the glyphs of 159 of them (八 and ⼋, 长 and ⻓, 胶 and 㬵).
TEST(OutputTest, PdfTextReadsAsTheCharactersPrinted) {
    const QString all = Gb2312Characters(16, 55);
    ASSERT_EQ(all.size(), 3755);
    ExpectPdfTextAsPrinted(all);
}

// Every symbol of GB2312 (rows 1 to 9: punctuation, numbers, full-width forms, kana, Greek, Cyrillic, pinyin,
// box drawing) comes out as printed: the fonts draw ～ ／ ｀ 〈 〉 with the glyphs of look-alikes of lower code.
TEST(OutputTest, PdfTextOfEverySymbolReadsAsPrinted) {
    const QString all = Gb2312Characters(1, 9);
    ASSERT_EQ(all.size(), 681);   // 682 symbols, the ideographic space left out
    ExpectPdfTextAsPrinted(all);
}

TEST(OutputTest, AnUnwritableFileIsAnError) {
    EXPECT_THROW(TReportOutput::ExportPdf(PrepareBill(1), "/nonexistent-folder/x.pdf"), EReportError);
}

// Two pages of a bill: a bold title, a line of texts whose tops and lefts differ by a fraction of a millimetre,
// a number, a code with a leading zero, a barcode and a rule.
TPreparedReport TwoPageBill() {
    auto text = [](double x, double y, const char* s, bool bold = false) {
        TPreparedItem item;
        item.Rect = QRectF(x, y, 30, 6);
        item.Text = QString::fromUtf8(s);
        item.Font.Bold = bold;
        item.Font.Size = bold ? 16 : 9;
        return item;
    };
    TPreparedReport report;
    report.Name = "采购入库单";
    TPreparedPage first;
    first.Items = {text(80, 10, "采 购 入 库 单", true), text(10, 30.2, "款号"), text(50.4, 30.6, "数量"),
                   text(10, 40, "0102"), text(50, 40.3, "12"), text(90, 40, "{a\\b}")};
    TPreparedItem rule;
    rule.Kind = ObjectKind::Line;
    rule.Rect = QRectF(10, 36, 150, 0);
    first.Items.push_back(rule);
    TPreparedItem code = text(10, 50, "");
    code.Kind = ObjectKind::Barcode;
    auto symbol = std::make_shared<TBarcodeShape>();
    symbol->Data = "6901234567892";
    code.Barcode = symbol;
    first.Items.push_back(code);
    TPreparedPage second;
    second.Items = {text(10, 10, "合计"), text(50, 10, "12")};
    report.Pages = {first, second};
    return report;
}

TEST(OutputTest, SpreadsheetCellsFollowThePlacesOfTheTexts) {
    const std::string file = TempPath("bill.xlsx");
    TReportExport::ExportXlsx(TwoPageBill(), QString::fromStdString(file));
    TWorkbookReader book(file);
    ASSERT_EQ(book.SheetNames().size(), 1u);
    const TSheetCells cells = book.ReadSheet(book.SheetNames().front());
    EXPECT_EQ(cells.FirstRow, 0);
    EXPECT_EQ(cells.FirstColumn, 0);
    // Columns start at 10, 50 and 80 (90 too, for the last text); rows: the title, the titles of the line,
    // the line, the barcode, then the second page below the first.
    const std::vector<std::vector<std::string>> expected = {
        {"", "", "采 购 入 库 单", ""},
        {"款号", "数量", "", ""},
        {"0102", "12", "", "{a\\b}"},
        {"6901234567892", "", "", ""},
        {"合计", "12", "", ""},
    };
    EXPECT_EQ(cells.Rows, expected);
    EXPECT_THROW(TReportExport::ExportXlsx(TwoPageBill(), "/nonexistent-folder/x.xlsx"), EReportError);
}

TEST(OutputTest, RtfFramesHoldTheTextsWithTheirLook) {
    const std::string rtf = TReportExport::RtfText(TwoPageBill());
    const std::vector<TRtfParagraph> paragraphs = ReadRtf(rtf);
    std::vector<std::string> texts;
    for (const TRtfParagraph& p : paragraphs) texts.push_back(p.PlainText());
    EXPECT_EQ(texts, (std::vector<std::string>{"采 购 入 库 单", "款号", "数量", "0102", "12", "{a\\b}",
                                               "6901234567892", "合计", "12"}));
    ASSERT_FALSE(paragraphs.empty());
    EXPECT_EQ(paragraphs[0].Runs, (std::vector<TRtfRun>{{"采 购 入 库 单", true, false, false, 32}}));
    EXPECT_NE(rtf.find("\\posx4535\\posy567"), std::string::npos) << "the title's frame at 80 x 10 mm";
    EXPECT_EQ(std::count(rtf.begin(), rtf.end(), '\n'), 13) << "a line per frame and per page";
    const std::string file = TempPath("bill.rtf");
    TReportExport::ExportRtf(TwoPageBill(), QString::fromStdString(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_THROW(TReportExport::ExportRtf(TwoPageBill(), "/nonexistent-folder/x.rtf"), EReportError);
}

TEST(OutputTest, PaintsTextsFramesAndBarcodesWhereTheModelPlacesThem) {
    auto labels = MakeTable({{"条码", FieldType::String}, {"款号", FieldType::String}, {"名称", FieldType::String},
                             {"颜色", FieldType::String}, {"尺码", FieldType::String}, {"价格", FieldType::String}},
                            {{Value("K1001??0102"), Value("K1001"), Value("衬衫"), Value("白"), Value("M"), Value("199")}});
    TDumoReport driver(nullptr);
    driver.SetDataSets({{"M", labels.get(), ""}});
    driver.LoadTemplate(SourceTemplate("barcode-label.xml"));
    const TPreparedReport report = driver.PrepareReport();
    ASSERT_EQ(report.Pages.size(), 1u);
    const TPreparedPage& page = report.Pages[0];
    const double pxPerMm = 12;
    QImage image(int(page.Width * pxPerMm), int(page.Height * pxPerMm), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        TReportPainter::PaintPage(p, page, pxPerMm);
    }
    for (const TPreparedItem& item : page.Items) {
        if (item.Kind == ObjectKind::Barcode) {
            const QRectF bars(item.Rect.x(), item.Rect.y(), item.Rect.width(), item.Rect.height() * 0.5);
            EXPECT_GT(Ink(image, pxPerMm, bars), 0.3);
        } else if (!item.Text.isEmpty()) {
            EXPECT_GT(Ink(image, pxPerMm, item.Rect), 0.01) << item.Text.toStdString();
        }
    }
    // Nothing outside the items: the right margin stays white.
    EXPECT_EQ(Ink(image, pxPerMm, QRectF(page.Width - 1.2, 0, 1, page.Height - 0.5)), 0);
}

}  // namespace

int main(int argc, char** argv) {
    TTestProgramFolder folder;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
