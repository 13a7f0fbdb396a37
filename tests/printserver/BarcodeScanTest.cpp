// Printed labels read back by a barcode reader (zbar): the starter label template, set to each symbology the
// templates offer, is laid out and painted as a printer would get it, and every label must scan as exactly
// the code it was asked to print.
#include <gtest/gtest.h>
#include <zbar.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <random>

#include "PrintTestSupport.h"
#include "printserver/DumoReport.h"
#include "printserver/ReportError.h"
#include "printserver/ReportPainter.h"
#include "tests/support/TestProgramFolder.h"

namespace {

struct Scan {
    std::string type, data;
};

// Every symbol the reader finds on the page.
std::vector<Scan> ScanPage(const TPreparedPage& page) {
    const double pxPerMm = 600 / 25.4;
    QImage image(int(page.Width * pxPerMm + 0.5), int(page.Height * pxPerMm + 0.5), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TReportPainter::PaintPage(painter, page, pxPerMm);
    }
    std::vector<unsigned char> grey(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.width(), grey.begin() + ptrdiff_t(y) * image.width());
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    // Codes beginning with 0 are to come back as the EAN-13 given, not as UPC or ISBN forms; add-ons apart.
    for (zbar::zbar_symbol_type_t t : {zbar::ZBAR_UPCA, zbar::ZBAR_UPCE, zbar::ZBAR_ISBN10, zbar::ZBAR_ISBN13,
                                       zbar::ZBAR_EAN2, zbar::ZBAR_EAN5})
        scanner.set_config(t, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::Image frame(unsigned(image.width()), unsigned(image.height()), "Y800", grey.data(), grey.size());
    scanner.scan(frame);
    std::vector<Scan> out;
    for (auto s = frame.symbol_begin(); s != frame.symbol_end(); ++s) out.push_back({s->get_type_name(), s->get_data()});
    return out;
}

std::string RandomDigits(std::mt19937& random, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('0' + random() % 10);
    return s;
}

// The check digit of the GS1 codes: weights 3 and 1 from the right.
char CheckDigit(const std::string& digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - sum % 10) % 10);
}

struct Label {
    std::string code;     // asked for
    std::string scanned;  // what the label must scan as
    std::string type;     // zbar's name of the symbology
};

// The label run of the print window for these codes, with the template's barcode set to `type`.
TPreparedReport PrintLabels(const std::string& type, const std::vector<std::string>& codes) {
    TRows rows;
    for (const std::string& c : codes)
        rows.push_back({Value(c), Value("K1001"), Value("衬衫"), Value("白"), Value("M"), Value("199")});
    auto labels = MakeTable({{"条码", FieldType::String}, {"款号", FieldType::String}, {"名称", FieldType::String},
                             {"颜色", FieldType::String}, {"尺码", FieldType::String}, {"价格", FieldType::String}},
                            rows);
    std::string xml = SourceTemplate("barcode-label.xml");
    const std::string from = "type=\"Code128\"";
    xml.replace(xml.find(from), from.size(), "type=\"" + type + "\"");
    TDumoReport driver(nullptr);
    driver.SetDataSets({{"M", labels.get(), ""}});
    driver.LoadTemplate(xml);
    driver.SetVariables({"款号=K1001", "名称=衬衫", "吊牌价=199"});
    return driver.PrepareReport();
}

void ExpectLabelsScan(const std::string& type, const std::vector<Label>& labels) {
    std::vector<std::string> codes;
    for (const Label& l : labels) codes.push_back(l.code);
    const TPreparedReport r = PrintLabels(type, codes);
    ASSERT_EQ(r.Pages.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(type + " \"" + labels[i].code + "\"");
        const std::vector<Scan> found = ScanPage(r.Pages[i]);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].type, labels[i].type);
        EXPECT_EQ(found[0].data, labels[i].scanned);
    }
}

TEST(BarcodeScanTest, EanLabelsScanAsTheirCode) {
    std::mt19937 random(20260308);
    auto digits = [&](size_t n) { return RandomDigits(random, n); };
    std::vector<Label> labels = {
        {"54359284", "54359284", "EAN-8"},            // an EAN-8 given with its check digit stays an EAN-8
        {"6901234567892", "6901234567892", "EAN-13"},
        {"0000000000000", "0000000000000", "EAN-13"},
        {"00000000", "00000000", "EAN-8"},
        {"690123456789", "6901234567892", "EAN-13"},  // without the check digit: it is added
        {"5435928", "54359284", "EAN-8"},
    };
    // Codes of each length, leading zeros included.
    for (int i = 0; i < 12; ++i) {
        std::string twelve = digits(12), seven = digits(7);
        if (i % 4 == 0) twelve[0] = '0', seven[0] = '0';
        labels.push_back({twelve + CheckDigit(twelve), twelve + CheckDigit(twelve), "EAN-13"});
        labels.push_back({seven + CheckDigit(seven), seven + CheckDigit(seven), "EAN-8"});
        labels.push_back({twelve, twelve + CheckDigit(twelve), "EAN-13"});
        labels.push_back({seven, seven + CheckDigit(seven), "EAN-8"});
    }
    ExpectLabelsScan("EAN13", labels);
}

TEST(BarcodeScanTest, EanRefusesWhatWouldScanAsAnotherCode) {
    // A wrong check digit, letters, and lengths that would be padded or read as an add-on: no label at all.
    for (const std::string bad : {"54359285", "6901234567891", "69012345678A", "1", "12345", "123456", "123456789",
                                  "12345678901", "12345678901234", "690123456789 "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PrintLabels("EAN13", {bad}), EReportError);
    }
}

TEST(BarcodeScanTest, Code128LabelsScanAsTheirCode) {
    // Goods, colour and size codes as the label window joins them, and every printable ASCII character.
    std::vector<Label> labels = {{"K1001??0102", "K1001??0102", "CODE-128"}, {"K1002RED03", "K1002RED03", "CODE-128"},
                                 {"0123456789", "0123456789", "CODE-128"},   {"a", "a", "CODE-128"}};
    std::string ascii;
    for (char c = ' '; c <= '~'; ++c) ascii += c;
    for (size_t at = 0; at < ascii.size(); at += 10) {   // ten letters fill the label's box
        const std::string piece = ascii.substr(at, 10);
        labels.push_back({piece, piece, "CODE-128"});
    }
    ExpectLabelsScan("Code128", labels);
}

TEST(BarcodeScanTest, QrLabelsScanAsTheirText) {
    std::vector<Label> labels;
    for (const std::string text : {"XS2026-0001", "单号XS2026-0001", "白色", "黄色连衣裙 L", "¥199", "café", "Ωmega",
                                   "K1001??0102", "http://example.com/?a=1&b=2"})
        labels.push_back({text, text, "QR-Code"});
    ExpectLabelsScan("QR", labels);
}

// ---- labels as a thermal label printer prints them

// The page as a 203 dpi printer gets it: painted at its dots and every dot either black or white.
QImage PrintAt203Dpi(const TPreparedPage& page) {
    const double dotsPerMm = 203 / 25.4;
    QImage image(int(page.Width * dotsPerMm + 0.5), int(page.Height * dotsPerMm + 0.5), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TReportPainter::PaintPage(painter, page, dotsPerMm);
    }
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) line[x] = line[x] < 128 ? 0 : 255;
    }
    return image;
}

// What zbarimg (zbar-tools) reads from the image: "CODE-128:K1001" for each symbol it finds.
std::vector<std::string> ReadWithZbarimg(const QImage& image) {
    const std::string file = TempPath("label-203dpi.png");
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    QProcess p;
    p.start("zbarimg", {"-q", "-Supca.disable", "-Supce.disable", "-Sisbn10.disable", "-Sisbn13.disable",
                        "-Sean2.disable", "-Sean5.disable", QString::fromStdString(file)});
    EXPECT_TRUE(p.waitForFinished(30000));
    std::vector<std::string> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) out.push_back(line.toStdString());
    return out;
}

// The modules of a Code 128 symbol of the text in its fewest symbols: code set B for any character, C for a
// pair of digits, a symbol to change from one to the other; the start, check and stop symbols add 11 + 11 + 13.
int Code128Modules(const std::string& text) {
    const int never = 1 << 20;
    const size_t n = text.size();
    // Fewest symbols for the first i characters, ending in set B or C; the start symbol chooses the first set.
    std::vector<int> b(n + 1, never), c(n + 1, never);
    b[0] = c[0] = 0;
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    for (size_t i = 0; i <= n; ++i) {
        if (i > 0) {
            const int inB = std::min(b[i], c[i] + 1), inC = std::min(c[i], b[i] + 1);
            b[i] = inB;
            c[i] = inC;
        }
        if (i < n) b[i + 1] = std::min(b[i + 1], b[i] + 1);
        if (i + 1 < n && digit(i) && digit(i + 1)) c[i + 2] = std::min(c[i + 2], c[i] + 1);
    }
    return 11 * std::min(b[n], c[n]) + 35;
}

struct PrintedLabel {
    bool refused = false;
    std::string message;            // the refusal
    std::vector<std::string> read;  // what zbarimg read from the label
};

PrintedLabel PrintAndRead(const std::string& type, const std::string& code) {
    PrintedLabel label;
    try {
        const TPreparedReport r = PrintLabels(type, {code});
        EXPECT_EQ(r.Pages.size(), 1u);
        if (!r.Pages.empty()) label.read = ReadWithZbarimg(PrintAt203Dpi(r.Pages[0]));
    } catch (const EReportError& e) {
        label.refused = true;
        label.message = e.what();
    }
    return label;
}

// Codes of every length on the starter label printed at 203 dpi: each label that prints is read back by zbarimg as
// its code; a Code 128 is refused exactly when its narrowest bar in the label's 37 mm box would fall below two
// dots of the printer, and the refusal says so.
TEST(BarcodeScanTest, Code128LabelsAt203DpiScanOrAreRefused) {
    std::mt19937 random(20260062);
    std::vector<std::string> codes;
    const std::string letters = "ABCDEFGHJKLMNPQRSTUVWXYZ-";
    for (size_t n = 1; n <= 40; ++n) {
        std::string text, digits, mixed = "K";
        for (size_t i = 0; i < n; ++i) {
            text += letters[random() % letters.size()];
            digits += char('0' + random() % 10);
        }
        mixed += digits.substr(0, n > 1 ? n - 1 : 0);   // a goods code: a letter, then digits
        codes.insert(codes.end(), {text, digits, mixed.substr(0, n)});
    }
    int printed = 0, refused = 0;
    for (const std::string& code : codes) {
        SCOPED_TRACE("\"" + code + "\"");
        const PrintedLabel label = PrintAndRead("Code128", code);
        const double bar = 37.0 / Code128Modules(code);
        EXPECT_EQ(label.refused, bar < 2 * 25.4 / 203) << bar << " mm: " << label.message;
        if (label.refused) {
            ++refused;
            EXPECT_NE(label.message.find("条码太长"), std::string::npos) << label.message;
            EXPECT_NE(label.message.find(code), std::string::npos) << label.message;
            continue;
        }
        ++printed;
        EXPECT_EQ(label.read, std::vector<std::string>{"CODE-128:" + code});
    }
    EXPECT_GT(printed, 30);
    EXPECT_GT(refused, 30);
}

TEST(BarcodeScanTest, EanAndQrLabelsAt203DpiScan) {
    std::mt19937 random(20260063);
    auto digits = [&](size_t n) { return RandomDigits(random, n); };
    for (int i = 0; i < 10; ++i) {
        const std::string twelve = digits(12), seven = digits(7);
        for (const auto& [code, read] : {std::pair{twelve + CheckDigit(twelve), "EAN-13:" + twelve + CheckDigit(twelve)},
                                         {twelve, "EAN-13:" + twelve + CheckDigit(twelve)},
                                         {seven + CheckDigit(seven), "EAN-8:" + seven + CheckDigit(seven)},
                                         {seven, "EAN-8:" + seven + CheckDigit(seven)}}) {
            SCOPED_TRACE(code);
            const PrintedLabel label = PrintAndRead("EAN13", code);
            ASSERT_FALSE(label.refused) << label.message;
            EXPECT_EQ(label.read, std::vector<std::string>{read});
        }
    }
    // Texts of growing length in the label's 11 mm square: each prints and scans, or is refused as too small.
    std::string text;
    int printed = 0, refused = 0;
    for (const std::string piece : {"单号XS2026-0001", "黄色连衣裙 L", "http://example.com/?a=1&b=2", "¥199 café Ωmega"}) {
        for (int round = 0; round < 6; ++round) {
            text += piece;
            SCOPED_TRACE(text);
            const PrintedLabel label = PrintAndRead("QR", text);
            if (label.refused) {
                ++refused;
                EXPECT_NE(label.message.find("条码印出来扫不出"), std::string::npos) << label.message;
                continue;
            }
            ++printed;
            EXPECT_EQ(label.read, std::vector<std::string>{"QR-Code:" + text});
        }
    }
    EXPECT_GT(printed, 3);
    EXPECT_GT(refused, 3);
}

}  // namespace

int main(int argc, char** argv) {
    TTestProgramFolder folder;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
