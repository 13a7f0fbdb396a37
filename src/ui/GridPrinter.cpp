/*
 * Paints a grid onto a paged device as it looks on screen. A plan first measures every visible
 * column's title, values and footers in the device's units. LayOutGridPrint then splits the
 * columns into parts no wider than the page, and Paint draws each part under the page bands,
 * between the texts before and after the grid. Paint's lambdas share one running y position, and
 * both makeRoom and drawText move to a fresh page through nextPage, which also redraws the header
 * and footer bands. Every painted character is appended to one string for the readable print job.
 * Preview picks the orientation needing fewer parts, and PreviewGridPrint reads the RTF files once
 * with reporting before the preview repaints without it.
 */
#include "ui/GridPrinter.h"

#include <QHeaderView>
#include <cmath>
#include <unordered_map>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/RtfText.h"
#include "core/SizeNames.h"
#include "core/SizeColumn.h"
#include "ui/Messages.h"

#include "dal/DalGlobals.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridPrintColumns.h"
#include "ui/ReadablePrint.h"

namespace {

// With no DalSimpleValue source set this returns an empty string, so the page text it feeds prints
// blank.
std::string SimpleValue(const char* key)
{
    std::string value;
    if (DalSimpleValue) DalSimpleValue->GetValue(key, value);
    return value;
}

// All three texts share one band rect and are placed only by their alignments. The rule goes on
// the band's bottom edge for the header (lineBelow) and on its top edge for the footer, so in both
// cases it sits between the band and the grid.
void DrawPageTexts(QPainter& p, const TPageTexts& texts, const QRect& band, bool lineBelow, std::u32string& printed)
{
    p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, texts.Left);
    p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, texts.Center);
    p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, texts.Right);
    printed += (texts.Left + texts.Center + texts.Right).toStdU32String();
    if (!texts.Line) return;
    int y = lineBelow ? band.bottom() : band.top();
    p.drawLine(band.left(), y, band.right(), y);
}

// Left breaks out to the shared fallback, so a value not listed here also prints left-aligned.
Qt::Alignment AlignmentOf(TRtfAlign align)
{
    switch (align) {
    case TRtfAlign::Center: return Qt::AlignHCenter;
    case TRtfAlign::Right: return Qt::AlignRight;
    case TRtfAlign::Justify: return Qt::AlignJustify;
    case TRtfAlign::Left: break;
    }
    return Qt::AlignLeft;
}

// Blocks are opened only between paragraphs, so the first paragraph reuses the document's initial
// empty block. A run's size is given in half-points, so 21 gives 10.5 pt, and 0 keeps the default
// font size. Newlines become line separators, which break the line without starting a new block
// with its own alignment.
void AppendParagraphs(QTextDocument& doc, const std::vector<TRtfParagraph>& paragraphs)
{
    QTextCursor cursor(&doc);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) cursor.insertBlock();
        QTextBlockFormat block;
        block.setAlignment(AlignmentOf(paragraphs[i].Align));
        cursor.setBlockFormat(block);
        for (const TRtfRun& run : paragraphs[i].Runs) {
            QTextCharFormat format;
            format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.Italic);
            format.setFontUnderline(run.Underline);
            if (run.HalfPoints > 0) format.setFontPointSize(run.HalfPoints / 2.0);
            cursor.insertText(QString::fromStdString(run.Text).replace('\n', QChar::LineSeparator), format);
        }
    }
}

void Substitute(QTextDocument& doc, const QString& key, const QString& value)
{
    // Each search starts from the cursor left after the insertion, that is after the inserted
    // value, so a value containing its own key is not replaced again and the loop ends.
    for (QTextCursor at = doc.find(key); !at.isNull(); at = doc.find(key, at)) at.insertText(value);
}

// The width of a text's widest line.
int WidestLine(const QFontMetrics& m, const QString& text)
{
    // Each newline-separated line is measured on its own, because lines print one under another:
    // "ab\nabcdef" takes the width of "abcdef".
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, m.horizontalAdvance(line));
    return widest;
}

// What a grid print lays out before it paints: the columns shown, their titles, and the width every column needs
// for the widest text it prints (its title, its values, its footers) on the device.
struct TGridPrintPlan {
    // A grouped title ("本期货款|销售") prints its group once over the neighbouring columns of that group, in one cell
    // across them, and its own lines below; a title without a group fills the height of both.
    struct TTitle {
        // lines holds the title's own lines joined by newlines, and count is how many there are,
        // which sets the height of the title row.
        QString group, lines;
        int count = 1;
        int groupIndex = -1;   // neighbours under one group share an index
    };
    // These are the grid's indexes of the visible columns, in order. Titles and Needs are indexed
    // by position in this list, and the print parts refer to those positions, not to grid columns.
    std::vector<int> Columns;
    std::vector<TTitle> Titles;
    // This is indexed by groupIndex: the bold group title's width plus a gap on each side plus one
    // for the cell line.
    std::vector<int> GroupWidths;
    std::vector<TGridColumnNeed> Needs;
    size_t Keys = 0;   // the frozen columns that name a row
    // True when any title has a group, which adds a group row to the title of every part.
    bool Grouped = false;
    int Gap = 2;       // between a text and the lines of its cell

    // Build this with the same font and device that will be painted on, since every width is
    // measured in that device's units.
    TGridPrintPlan(TDumoGrid& grid, const QFont& font, QPaintDevice& device)
    {
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics metrics(font, &device), boldMetrics(bold, &device);
        // The gap is a sixth of the tallest text height, at least 2; a text height of 42 device
        // pixels gives 7.
        Gap = std::max(2, std::max(metrics.height(), metrics.boundingRect(QStringLiteral("国Ag")).height()) / 6);
        TDataSetModel& model = *grid.Model();
        for (int c = 0; c < grid.ColumnCount(); ++c)
            if (grid.ColumnVisible(c)) Columns.push_back(c);
        std::vector<int> units;   // of the columns: a title group's, or a figure's with the sizes after it
        int unit = -1;
        for (int c : Columns) {
            const std::string text = model.TitleOf(c).toStdString();
            const bool sizeColumn = IsSizeField(grid.FieldNameOf(c));
            const std::vector<std::string> lines = ColumnTitleLines(text, sizeColumn);
            TTitle t{QString::fromStdString(ColumnTitleGroup(text, sizeColumn)), QString(), static_cast<int>(lines.size())};
            for (const std::string& line : lines) t.lines += (t.lines.isEmpty() ? "" : "\n") + QString::fromStdString(line);
            // A group's columns form one unit and get one GroupWidths entry, started whenever the
            // group differs from the previous column's.
            if (!t.group.isEmpty()) {
                if (Titles.empty() || Titles.back().group != t.group) {
                    GroupWidths.push_back(boldMetrics.horizontalAdvance(t.group) + 2 * Gap + 1);
                    ++unit;
                }
                t.groupIndex = static_cast<int>(GroupWidths.size()) - 1;
            } else if (!sizeColumn || Titles.empty()) {
                ++unit;
            }
            units.push_back(unit);
            Grouped = Grouped || !t.group.isEmpty();
            Titles.push_back(std::move(t));
        }
        for (size_t i = 0; i < Columns.size(); ++i) {
            int widest = WidestLine(boldMetrics, Titles[i].lines);
            // The cache is per column, so identical display texts in many rows are measured only
            // once.
            std::unordered_map<QString, int> measured;
            for (int r = 0; r < model.rowCount(); ++r) {
                const QString text = model.DisplayText(r, Columns[i]);
                auto known = measured.find(text);
                if (known == measured.end()) known = measured.emplace(text, WidestLine(metrics, text)).first;
                widest = std::max(widest, known->second);
            }
            for (int f = 0; f < grid.FooterRowCount(); ++f)
                widest = std::max(widest, WidestLine(boldMetrics, grid.FooterText(Columns[i], f)));
            // The need is the widest text plus a gap on each side plus one for the border: widest
            // 100 with gap 7 gives 115.
            Needs.push_back({widest + 2 * Gap + 1, Titles[i].groupIndex, units[i]});
        }
        // The frozen columns name a row; in a grid without them, the columns before its first figure do.
        const auto figure = [&model](int column) {
            const TField* f = model.FieldOf(column);
            return f && (IsIntegerType(f->DataType()) || IsFloatType(f->DataType()));
        };
        // Keys counts leading visible columns. With frozen columns, those whose grid index is
        // below the frozen count are keys, and hidden ones are already absent from Columns.
        // Without frozen columns, the keys are the columns before the first integer or float
        // field.
        const int frozen = grid.FrozenColumns();
        while (Keys < Columns.size() && (frozen > 0 ? Columns[Keys] < frozen : !figure(Columns[Keys]))) ++Keys;
    }
};

}  // namespace

std::unique_ptr<QTextDocument> TGridPrinter::GridText(bool before, bool report) const
{
    // A fresh document is built on every call, with margin 0 so its text starts at the same left
    // edge as the grid.
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(QFont(FontName, FontSize));
    doc->setDocumentMargin(0);
    const std::string& file = before ? BeforeGridFile : AfterGridFile;
    std::vector<TRtfParagraph> paragraphs;
    if (file.empty()) {
        // The plain text: lines centred above the grid, left below it.
        for (const QString& line : (before ? BeforeGridText : AfterGridText).split('\n'))
            paragraphs.push_back({before ? TRtfAlign::Center : TRtfAlign::Left, {TRtfRun{line.toStdString()}}});
    } else {
        // A path starting with '/' is used as it stands; any other path is taken relative to
        // ProgramFolder.
        const std::string path = file.front() == '/' ? file : ProgramFolder() + file;
        // A missing file silently gives the empty document; only a read failure can be reported.
        if (!FileExists(path)) return doc;
        try {
            paragraphs = ReadRtf(ReadFileBytes(path));
        } catch (const EDumoError& e) {
            if (report) MsgErr("打印格式文件“" + path + "”无法读取，打印时不带这段文字：\r" + e.what());
            return doc;
        }
    }
    AppendParagraphs(*doc, paragraphs);
    // Substitutions run on the built document, so keys inside RTF files are replaced too, in the
    // format of the run that holds them.
    Substitute(*doc, QStringLiteral("[title]"), Title);
    Substitute(*doc, QStringLiteral("[header]"), Header);
    Substitute(*doc, QStringLiteral("[memo]"), Memo);
    return doc;
}

QString TGridPrinter::Substituted(const QString& text) const
{
    // The replacements run in sequence over the whole string, so a Title containing "[header]" or
    // "[memo]" gets that key replaced in turn.
    QString s = text;
    s.replace(QStringLiteral("[title]"), Title);
    s.replace(QStringLiteral("[header]"), Header);
    s.replace(QStringLiteral("[memo]"), Memo);
    return s;
}

int TGridPrinter::Paint(QPagedPaintDevice& device, TDumoGrid& grid, std::u32string* printedText,
                        std::vector<TPrintedText>* laidOut) const
{
    std::u32string ownText;
    // Without a caller's string the characters go into a local one, so the drawing code can append
    // unconditionally.
    std::u32string& printed = printedText ? *printedText : ownText;
    QPainter p(&device);
    QFont font(FontName, FontSize);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(font);
    const QRect page(0, 0, device.width(), device.height());
    // Chinese glyphs come from a fallback font that may stand taller than the named one: rows are as high as
    // the tallest of them, so no text is cut at the bottom of a row.
    const QFontMetrics metrics = p.fontMetrics();
    const int textH = std::max(metrics.height(), metrics.boundingRect(QStringLiteral("国Ag")).height());
    const int bandH = textH + std::max(4, metrics.height() / 3);
    // RowHeight is converted from 96-dpi pixels to the device: 24 on a 600-dpi device gives 150. A
    // result below bandH, including RowHeight 0, yields bandH.
    const int lineH = std::max(bandH, RowHeight * device.logicalDpiY() / 96);   // a row of the grid
    const QRect headerBand(page.left(), page.top(), page.width(), bandH);
    // The footer band takes the last bandH pixels of the page, and content must end above its top.
    const QRect footerBand(page.left(), page.bottom() - bandH, page.width(), bandH);
    TDataSetModel& model = *grid.Model();

    const TGridPrintPlan plan(grid, font, device);
    const std::vector<int>& cols = plan.Columns;
    const std::vector<TGridPrintPlan::TTitle>& titles = plan.Titles;
    const bool grouped = plan.Grouped;
    const int gap = plan.Gap;
    // Parts are laid out against the full device width. Their column numbers are plan positions,
    // so drawing reaches the model through cols[].
    const std::vector<TGridPrintPart> parts = LayOutGridPrint(plan.Needs, plan.GroupWidths, plan.Keys, page.width());

    int pages = 1;
    // Content starts half a band below the header band, leaving a gap under the header rule.
    int y = headerBand.bottom() + bandH / 2;
    // This only draws the bands. It runs once for the first page and again through nextPage after
    // device.newPage(), so their characters join printed once per page.
    auto newPage = [&] {
        DrawPageTexts(p, PageHeader, headerBand, true, printed);
        DrawPageTexts(p, PageFooter, footerBand, false, printed);
    };
    auto nextPage = [&] {
        device.newPage();
        ++pages;
        newPage();
        y = headerBand.bottom() + bandH / 2;
    };
    // Rows go on the next page where they no longer fit above the footer.
    auto makeRoom = [&](int height) {
        // This is checked before each title block or row is drawn, so neither is split across
        // pages.
        if (y + height > footerBand.top()) nextPage();
    };
    // A text wider than its cell (a column is kept to part of the page) wraps in it.
    const auto linesOf = [&](const QFontMetrics& m, const QString& text, int room) {
        // Text that fits takes one line per newline. Wider text is laid out in a box of room width
        // and practically unbounded height, rounded up to whole line spacings: 130 high at 40
        // spacing gives 4 lines.
        if (WidestLine(m, text) <= room) return static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
        const QRect laid = m.boundingRect(QRect(0, 0, room, 1 << 24), Qt::TextWrapAnywhere, text);
        return std::max(1, (laid.height() + m.lineSpacing() - 1) / m.lineSpacing());
    };
    // The border is drawn on the full cell and the text inset by gap on both sides. Wrapping is
    // turned on only when the widest line exceeds the inner width, and laidOut then records the
    // wrapped block's width.
    auto drawCell = [&](const QRect& cell, const QString& text, Qt::Alignment align) {
        p.drawRect(cell);
        const QRect inner = cell.adjusted(gap, 0, -gap, 0);
        const QFontMetrics m = p.fontMetrics();
        int flags = Qt::AlignVCenter | align;
        int width = WidestLine(m, text);
        if (width > inner.width()) {
            flags |= Qt::TextWrapAnywhere;
            width = m.boundingRect(inner, flags, text).width();
        }
        p.drawText(inner, flags, text);
        printed += text.toStdU32String();
        if (laidOut) laidOut->push_back({text.toStdString(), double(inner.width()), double(width)});
    };
    newPage();
    // An empty document draws nothing and leaves y as it is. A block that does not fit moves to a
    // new page, unless y is already at the top of the page, where moving would gain nothing.
    auto drawText = [&](QTextDocument& doc) {
        if (doc.isEmpty()) return;
        // The layout is bound to the device, so fonts are measured as printed, and the text width
        // set to the page governs its wrapping.
        doc.documentLayout()->setPaintDevice(&device);
        doc.setTextWidth(page.width());
        const int height = static_cast<int>(std::ceil(doc.size().height()));
        if (y + height > footerBand.top() && y > headerBand.bottom() + bandH / 2) nextPage();
        p.save();
        p.translate(page.left(), y);
        doc.drawContents(&p);
        printed += doc.toPlainText().toStdU32String();
        p.restore();
        y += height;
    };
    // With report off, repainting shows no messages.
    drawText(*GridText(true, false));
    for (size_t part = 0; part < parts.size(); ++part) {
        const std::vector<size_t>& shown = parts[part].Columns;
        const std::vector<int>& widths = parts[part].Widths;
        // Every part after the first starts on a new page, with the page bands redrawn.
        if (part > 0) nextPage();
        // A grid wider than the paper says so on each of its parts.
        if (parts.size() > 1) {
            const QString note = QStringLiteral("表格宽于纸张，分 %1 部分打印：第 %2 部分").arg(parts.size()).arg(part + 1);
            makeRoom(lineH);
            p.drawText(QRect(page.left(), y, page.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, note);
            printed += note.toStdU32String();
            y += lineH;
        }
        // An ungrouped title in a grouped print also spans the group row, so it needs one line
        // fewer below it. A 3-line title of that kind needs 2 lines, making belowH equal to lineH
        // + textH.
        int linesBelow = 1;
        for (size_t i : shown)
            linesBelow = std::max(linesBelow, grouped && titles[i].group.isEmpty() ? titles[i].count - 1 : titles[i].count);
        const int groupH = grouped ? lineH : 0;
        const int belowH = lineH + (linesBelow - 1) * textH;
        makeRoom(groupH + belowH);
        p.setFont(bold);
        int x = page.left();
        // Both branches advance k. An ungrouped title fills both rows' height. A run of adjacent
        // columns sharing a group gets one spanning group cell, with its own title cells beneath.
        for (size_t k = 0; k < shown.size();) {
            const TGridPrintPlan::TTitle& t = titles[shown[k]];
            if (t.group.isEmpty()) {
                drawCell(QRect(x, y, widths[k], groupH + belowH), t.lines, Qt::AlignLeft);
                x += widths[k++];
                continue;
            }
            int span = 0;
            // Only the consecutive columns of this part are summed, so a group split across parts
            // gets its title again in each part.
            for (size_t j = k; j < shown.size() && titles[shown[j]].groupIndex == t.groupIndex; ++j) span += widths[j];
            drawCell(QRect(x, y, span, groupH), t.group, Qt::AlignHCenter);
            for (; k < shown.size() && titles[shown[k]].groupIndex == t.groupIndex; ++k) {
                drawCell(QRect(x, y + groupH, widths[k], belowH), titles[shown[k]].lines, Qt::AlignLeft);
                x += widths[k];
            }
        }
        y += groupH + belowH;
        // A row grows by whole lines for the tallest of its cells.
        auto drawRow = [&](auto textOf, bool strong) {
            p.setFont(strong ? bold : font);
            const QFontMetrics m = p.fontMetrics();
            int lines = 1;
            for (size_t k = 0; k < shown.size(); ++k)
                lines = std::max(lines, linesOf(m, textOf(cols[shown[k]]), widths[k] - 2 * gap));
            const int rowH = lineH + (lines - 1) * textH;
            makeRoom(rowH);
            int left = page.left();
            for (size_t k = 0; k < shown.size(); ++k) {
                drawCell(QRect(left, y, widths[k], rowH), textOf(cols[shown[k]]), Qt::AlignLeft);
                left += widths[k];
            }
            y += rowH;
        };
        // Each part repeats all data rows and then all footer rows for its own columns.
        for (int r = 0; r < model.rowCount(); ++r) drawRow([&](int c) { return model.DisplayText(r, c); }, false);
        for (int f = 0; f < grid.FooterRowCount(); ++f) drawRow([&](int c) { return grid.FooterText(c, f); }, true);
        p.setFont(font);
    }
    drawText(*GridText(false, false));
    return pages;
}

int TGridPrinter::Print(QPrinter& printer, TDumoGrid& grid) const
{
    TReadablePrint job(printer);
    std::u32string printed;
    std::vector<TPrintedText> laidOut;
    // Painting goes to the job's device, and the job is finished with every character printed; the
    // static LaidOut hook, when set, receives the cells' texts.
    const int pages = Paint(job.Device(), grid, &printed, &laidOut);
    job.Finish(printed);
    if (LaidOut) LaidOut(laidOut);
    return pages;
}

void TGridPrinter::Preview(TDumoGrid& grid) const
{
    QPrinter printer(QPrinter::HighResolution);
    // A grid too wide for an upright page is offered on a page on its side where that takes fewer parts.
    const TGridPrintPlan plan(grid, QFont(FontName, FontSize), printer);
    const auto parts = [&](QPageLayout::Orientation orientation) {
        QPageLayout layout = printer.pageLayout();
        layout.setOrientation(orientation);
        // This is the printable width for the orientation, at the printer's resolution.
        const int width = layout.paintRectPixels(printer.resolution()).width();
        return LayOutGridPrint(plan.Needs, plan.GroupWidths, plan.Keys, width).size();
    };
    if (parts(QPageLayout::Landscape) < parts(QPageLayout::Portrait)) printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, &grid);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &grid](QPrinter* target) { RunGuarded([&] { Print(*target, grid); }); });
    dialog.exec();
}

void PrepareGridPrint(TGridPrinter& printer, const std::string& title, const std::string& header,
                      const std::string& footerCenter, const std::string& memo)
{
    printer.Title = QString::fromStdString(title);
    printer.Header = QString::fromStdString(header);
    printer.Memo = QString::fromStdString(memo);
    // The header rule is switched on when any of the three header texts is non-empty.
    printer.PageHeader.Left = QString::fromStdString(SimpleValue("TopLeft"));
    printer.PageHeader.Center = QString::fromStdString(SimpleValue("TopCenter"));
    printer.PageHeader.Right = QString::fromStdString(SimpleValue("TopRight"));
    if (!printer.PageHeader.Left.isEmpty() || !printer.PageHeader.Center.isEmpty() || !printer.PageHeader.Right.isEmpty())
        printer.PageHeader.Line = true;
    // A non-empty footerCenter from the caller overrides the shop's BtCenter.
    printer.PageFooter.Center =
        QString::fromStdString(footerCenter.empty() ? SimpleValue("BtCenter") : footerCenter);
    printer.PageFooter.Right = QString::fromStdString(SimpleValue("BtRight"));
    printer.PageFooter.Line = !printer.PageFooter.Center.isEmpty() || !printer.PageFooter.Right.isEmpty();
}

void PreviewGridPrint(TGridPrinter& printer, TDumoGrid& grid, const std::string& title, const std::string& header,
                      const std::string& footerCenter, const std::string& memo)
{
    PrepareGridPrint(printer, title, header, footerCenter, memo);
    printer.GridText(true, true);    // a file that cannot be read is told once, not at every page painted
    printer.GridText(false, true);
    printer.Preview(grid);
}
