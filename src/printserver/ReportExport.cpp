/*
 * Lays a prepared report's texts out as a spreadsheet or as RTF. TextsOf collects each page's
 * non-blank texts and barcode data in reading order. The spreadsheet groups the lefts of all pages
 * into shared columns, groups each page's tops into rows, and stacks the pages' rows one after
 * another. The RTF writes every text as a frame at its own place in a page-sized section. Write
 * failures raise EReportError naming the file.
 */
#include "printserver/ReportExport.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

#include "printserver/ReportError.h"

namespace {

// Texts whose tops or lefts lie closer than this (mm) share a row or a column.
constexpr double kSameLine = 1.0;

// Points into the page's Items, so it stays valid only while that page is alive and unchanged.
struct TPlacedText {
    const TPreparedItem* Item;
    QString Text;
};

// What an item shows as text: its text, or the data of a barcode; nothing for lines, frames and pictures.
QString TextOf(const TPreparedItem& item)
{
    if (item.Kind == ObjectKind::Text) return item.Text;
    if (item.Kind == ObjectKind::Barcode && item.Barcode) return item.Barcode->Data;
    return {};
}

std::vector<TPlacedText> TextsOf(const TPreparedPage& page)
{
    std::vector<TPlacedText> texts;
    for (const TPreparedItem& item : page.Items) {
        QString text = TextOf(item);
        // Empty or blank texts are dropped, so they take no cell and no frame.
        if (!text.trimmed().isEmpty()) texts.push_back({&item, std::move(text)});
    }
    // Tops at least kSameLine apart decide the order. Closer tops count as one row and go left to
    // right, and stable_sort keeps the page's order for equal lefts.
    std::stable_sort(texts.begin(), texts.end(), [](const TPlacedText& a, const TPlacedText& b) {
        if (std::abs(a.Item->Rect.top() - b.Item->Rect.top()) >= kSameLine) return a.Item->Rect.top() < b.Item->Rect.top();
        return a.Item->Rect.left() < b.Item->Rect.left();
    });
    return texts;
}

// The starts of the lines (rows or columns) that positions fall on: a position opens a new line when it
// lies kSameLine or more past the start of the last one.
std::vector<double> LineStarts(std::vector<double> positions)
{
    // Sorting first lets each line start at its lowest position. For example, 10.0, 10.6, 11.2 and
    // 30 give the starts 10.0, 11.2 and 30, because 10.6 lies within 1 mm of 10.0.
    std::sort(positions.begin(), positions.end());
    std::vector<double> starts;
    for (double p : positions)
        if (starts.empty() || p - starts.back() >= kSameLine) starts.push_back(p);
    return starts;
}

int LineOf(const std::vector<double>& starts, double position)
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), position + kSameLine / 2);
    return std::max(0, static_cast<int>(after - starts.begin()) - 1);
}

// Plain numbers go in as numbers so that the sheet can sum them; codes with leading zeros stay texts.
bool AsNumber(const QString& text, double& number)
{
    // Accepts an optional minus, an integer part without leading zeros and an optional fraction.
    // "12.50" and "-3" pass, while "007", "1e5" and "+4" do not. Texts longer than 15 characters
    // stay text, within the decimal digits a double keeps.
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch() || t.size() > 15) return false;
    bool ok = false;
    number = t.toDouble(&ok);
    return ok;
}

void AppendRtfText(std::string& out, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '\n') out += "\\line ";
        else if (c == '\r') continue;
        else if (c == '\t') out += "\\tab ";
        else if (c == '\\' || c == '{' || c == '}') (out += '\\') += static_cast<char>(c);
        else if (c < 0x80) out += static_cast<char>(c);
        else out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";   // surrogates go one by one
    }
}

// There are 1440 twips and 25.4 mm to the inch, so 10 mm gives 566.9, rounded to 567.
long Twips(double mm) { return std::lround(mm * 1440.0 / 25.4); }

void WriteFile(const QString& fileName, const std::string& bytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) || !f.flush())
        throw EReportError("无法写入文件 " + fileName.toStdString());
}

}  // namespace

void TReportExport::ExportXlsx(const TPreparedReport& report, const QString& fileName)
{
    // Columns come from the lefts of all pages together, so a column keeps its place on every
    // page; rows are found per page below.
    std::vector<std::vector<TPlacedText>> pages;
    std::vector<double> lefts;
    for (const TPreparedPage& page : report.Pages) {
        pages.push_back(TextsOf(page));
        for (const TPlacedText& t : pages.back()) lefts.push_back(t.Item->Rect.left());
    }
    const std::vector<double> columns = LineStarts(lefts);

    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book) throw EReportError("无法写入文件 " + fileName.toStdString());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // Indexed by bold plus twice italic: 0 is plain (null, the default format), 1 bold, 2 italic
    // and 3 both.
    lxw_format* styles[4] = {nullptr, workbook_add_format(book), workbook_add_format(book), workbook_add_format(book)};
    format_set_bold(styles[1]);
    format_set_italic(styles[2]);
    format_set_bold(styles[3]);
    format_set_italic(styles[3]);
    // Each column as wide as the distance to the next one (about two millimetres a character).
    for (size_t c = 0; c + 1 < columns.size(); ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::max(4.0, (columns[c + 1] - columns[c]) / 2.0), nullptr);

    // The row where the current page begins; a page of 5 rows puts the next page at row 5, with no
    // blank row between.
    int firstRow = 0;
    for (const std::vector<TPlacedText>& texts : pages) {
        std::vector<double> tops;
        for (const TPlacedText& t : texts) tops.push_back(t.Item->Rect.top());
        const std::vector<double> rows = LineStarts(tops);
        // Keyed by (row, column). Each cell holds its joined text and its first item, whose font
        // styles the cell.
        std::map<std::pair<int, int>, std::pair<QString, const TPreparedItem*>> cells;
        for (const TPlacedText& t : texts) {
            auto& cell = cells[{firstRow + LineOf(rows, t.Item->Rect.top()), LineOf(columns, t.Item->Rect.left())}];
            // Texts landing in one cell are joined with a space in reading order; "Qty" and "12"
            // give "Qty 12", which then stays text.
            cell.first = cell.first.isEmpty() ? t.Text : cell.first + " " + t.Text;
            if (!cell.second) cell.second = t.Item;
        }
        for (const auto& [at, cell] : cells) {
            const TReportFont& font = cell.second->Font;
            lxw_format* style = styles[(font.Bold ? 1 : 0) + (font.Italic ? 2 : 0)];
            const auto row = static_cast<lxw_row_t>(at.first);
            const auto col = static_cast<lxw_col_t>(at.second);
            double number = 0;
            if (AsNumber(cell.first, number)) worksheet_write_number(sheet, row, col, number, style);
            else worksheet_write_string(sheet, row, col, cell.first.toUtf8().constData(), style);
        }
        firstRow += static_cast<int>(rows.size());
    }
    // workbook_close writes the file, so write errors show up only here.
    if (workbook_close(book) != LXW_NO_ERROR) throw EReportError("无法写入文件 " + fileName.toStdString());
}

std::string TReportExport::RtfText(const TPreparedReport& report)
{
    // The font table holds one font, f0, which every frame uses: the first item's family, or
    // SimSun when there are no pages or the first page has no items.
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 ";
    const std::string family = report.Pages.empty() || report.Pages.front().Items.empty()
                                   ? std::string("SimSun") : report.Pages.front().Items.front().Font.Family;
    AppendRtfText(out, QString::fromStdString(family));
    out += ";}}\r\n";
    for (size_t p = 0; p < report.Pages.size(); ++p) {
        const TPreparedPage& page = report.Pages[p];
        // Each page a section of its own size without margins; each text a frame at its place on the page.
        out += p == 0 ? "\\sectd" : "\\sect\\sectd";
        out += "\\pgwsxn" + std::to_string(Twips(page.Width)) + "\\pghsxn" + std::to_string(Twips(page.Height)) +
               "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\r\n";
        for (const TPlacedText& t : TextsOf(page)) {
            const TPreparedItem& item = *t.Item;
            // \pvpg and \phpg measure the frame from the page's edges, and a negative \absh makes
            // the height exact rather than a minimum.
            out += "\\pard\\pvpg\\phpg\\posx" + std::to_string(Twips(item.Rect.left())) + "\\posy" +
                   std::to_string(Twips(item.Rect.top())) + "\\absw" + std::to_string(Twips(item.Rect.width())) +
                   "\\absh-" + std::to_string(Twips(item.Rect.height()));
            out += item.Align == HAlign::Center ? "\\qc" : item.Align == HAlign::Right ? "\\qr" : "\\ql";
            // RTF sizes fonts in half points, so 10.5 pt gives \fs21.
            out += "\\plain\\f0\\fs" + std::to_string(std::lround(item.Font.Size * 2));
            if (item.Font.Bold) out += "\\b";
            if (item.Font.Italic) out += "\\i";
            if (item.Font.Underline) out += "\\ul";
            out += ' ';
            AppendRtfText(out, t.Text);
            out += "\\par\r\n";
        }
    }
    out += "}\r\n";
    return out;
}

void TReportExport::ExportRtf(const TPreparedReport& report, const QString& fileName)
{
    WriteFile(fileName, RtfText(report));
}
