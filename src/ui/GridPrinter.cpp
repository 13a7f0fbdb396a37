#include "ui/GridPrinter.h"

#include <QHeaderView>
#include <cmath>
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
#include "ui/ReadablePrint.h"

namespace {

std::string SimpleValue(const char* key)
{
    std::string value;
    if (DalSimpleValue) DalSimpleValue->GetValue(key, value);
    return value;
}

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
    for (QTextCursor at = doc.find(key); !at.isNull(); at = doc.find(key, at)) at.insertText(value);
}

}  // namespace

std::unique_ptr<QTextDocument> TGridPrinter::GridText(bool before, bool report) const
{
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
        const std::string path = file.front() == '/' ? file : ProgramFolder() + file;
        if (!FileExists(path)) return doc;
        try {
            paragraphs = ReadRtf(ReadFileBytes(path));
        } catch (const EDumoError& e) {
            if (report) MsgErr("打印格式文件“" + path + "”无法读取，打印时不带这段文字：\r" + e.what());
            return doc;
        }
    }
    AppendParagraphs(*doc, paragraphs);
    Substitute(*doc, QStringLiteral("[title]"), Title);
    Substitute(*doc, QStringLiteral("[header]"), Header);
    Substitute(*doc, QStringLiteral("[memo]"), Memo);
    return doc;
}

QString TGridPrinter::Substituted(const QString& text) const
{
    QString s = text;
    s.replace(QStringLiteral("[title]"), Title);
    s.replace(QStringLiteral("[header]"), Header);
    s.replace(QStringLiteral("[memo]"), Memo);
    return s;
}

int TGridPrinter::Paint(QPagedPaintDevice& device, TDumoGrid& grid, std::u32string* printedText) const
{
    std::u32string ownText;
    std::u32string& printed = printedText ? *printedText : ownText;
    QPainter p(&device);
    QFont font(FontName, FontSize);
    p.setFont(font);
    const QRect page(0, 0, device.width(), device.height());
    // Chinese glyphs come from a fallback font that may stand taller than the named one: rows are as high as
    // the tallest of them, so no text is cut at the bottom of a row.
    const QFontMetrics metrics = p.fontMetrics();
    const int textH = std::max(metrics.height(), metrics.boundingRect(QStringLiteral("国Ag")).height());
    const int bandH = textH + std::max(4, metrics.height() / 3);
    const int lineH = std::max(bandH, RowHeight * device.logicalDpiY() / 96);   // a row of the grid
    const QRect headerBand(page.left(), page.top(), page.width(), bandH);
    const QRect footerBand(page.left(), page.bottom() - bandH, page.width(), bandH);

    std::vector<int> cols;
    int total = 0;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        if (grid.ColumnVisible(c)) {
            cols.push_back(c);
            total += std::max(1, grid.ColumnWidth(c));
        }
    // Fit to the page width in proportion to the column widths.
    std::vector<int> widths;
    for (int c : cols) widths.push_back(total ? std::max(1, grid.ColumnWidth(c)) * page.width() / total : 0);

    TDataSetModel& model = *grid.Model();
    int pages = 1;
    int y = headerBand.bottom() + bandH / 2;
    auto newPage = [&] {
        DrawPageTexts(p, PageHeader, headerBand, true, printed);
        DrawPageTexts(p, PageFooter, footerBand, false, printed);
    };
    // Rows go on the next page where they no longer fit above the footer.
    auto makeRoom = [&](int height) {
        if (y + height <= footerBand.top()) return;
        device.newPage();
        ++pages;
        newPage();
        y = headerBand.bottom() + bandH / 2;
    };
    auto drawCell = [&](const QRect& cell, const QString& text, Qt::Alignment align) {
        p.drawRect(cell);
        p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | align, text);
        printed += text.toStdU32String();
    };
    // A row of several text lines (the size titles: one label of each series a line) grows by whole lines.
    auto drawRow = [&](auto textOf, bool bold, int lines = 1) {
        const int rowH = lineH + (lines - 1) * textH;
        makeRoom(rowH);
        QFont f = font;
        f.setBold(bold);
        p.setFont(f);
        int x = page.left();
        for (size_t i = 0; i < cols.size(); ++i) {
            drawCell(QRect(x, y, widths[i], rowH), textOf(cols[i]), Qt::AlignLeft);
            x += widths[i];
        }
        y += rowH;
        p.setFont(font);
    };
    newPage();
    auto drawText = [&](QTextDocument& doc) {
        if (doc.isEmpty()) return;
        doc.documentLayout()->setPaintDevice(&device);
        doc.setTextWidth(page.width());
        const int height = static_cast<int>(std::ceil(doc.size().height()));
        if (y + height > footerBand.top() && y > headerBand.bottom() + bandH / 2) {
            device.newPage();
            ++pages;
            newPage();
            y = headerBand.bottom() + bandH / 2;
        }
        p.save();
        p.translate(page.left(), y);
        doc.drawContents(&p);
        printed += doc.toPlainText().toStdU32String();
        p.restore();
        y += height;
    };
    drawText(*GridText(true, false));
    // The column titles. A grouped title ("本期货款|销售") prints its group once over the neighbouring columns of that
    // group, in one cell across them, and its own lines below; a title without a group fills the height of both.
    struct Title {
        QString group, lines;
        int count;
    };
    std::vector<Title> titles;
    bool grouped = false;
    for (int c : cols) {
        const std::string text = model.TitleOf(c).toStdString();
        const bool sizeColumn = IsSizeField(grid.FieldNameOf(c));
        const std::vector<std::string> lines = ColumnTitleLines(text, sizeColumn);
        Title t{QString::fromStdString(ColumnTitleGroup(text, sizeColumn)), QString(), static_cast<int>(lines.size())};
        for (const std::string& line : lines) t.lines += (t.lines.isEmpty() ? "" : "\n") + QString::fromStdString(line);
        grouped = grouped || !t.group.isEmpty();
        titles.push_back(std::move(t));
    }
    int linesBelow = 1;
    for (const Title& t : titles) linesBelow = std::max(linesBelow, grouped && t.group.isEmpty() ? t.count - 1 : t.count);
    const int groupH = grouped ? lineH : 0;
    const int belowH = lineH + (linesBelow - 1) * textH;
    makeRoom(groupH + belowH);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    int x = page.left();
    for (size_t i = 0; i < titles.size();) {
        if (titles[i].group.isEmpty()) {
            drawCell(QRect(x, y, widths[i], groupH + belowH), titles[i].lines, Qt::AlignLeft);
            x += widths[i++];
            continue;
        }
        int span = 0;
        for (size_t j = i; j < titles.size() && titles[j].group == titles[i].group; ++j) span += widths[j];
        drawCell(QRect(x, y, span, groupH), titles[i].group, Qt::AlignHCenter);
        for (const QString group = titles[i].group; i < titles.size() && titles[i].group == group; ++i) {
            drawCell(QRect(x, y + groupH, widths[i], belowH), titles[i].lines, Qt::AlignLeft);
            x += widths[i];
        }
    }
    y += groupH + belowH;
    p.setFont(font);
    for (int r = 0; r < model.rowCount(); ++r) drawRow([&](int c) { return model.DisplayText(r, c); }, false);
    for (int f = 0; f < grid.FooterRowCount(); ++f) drawRow([&](int c) { return grid.FooterText(c, f); }, true);
    drawText(*GridText(false, false));
    return pages;
}

int TGridPrinter::Print(QPrinter& printer, TDumoGrid& grid) const
{
    TReadablePrint job(printer);
    std::u32string printed;
    const int pages = Paint(job.Device(), grid, &printed);
    job.Finish(printed);
    return pages;
}

void TGridPrinter::Preview(TDumoGrid& grid) const
{
    QPrinter printer(QPrinter::HighResolution);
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
    printer.PageHeader.Left = QString::fromStdString(SimpleValue("TopLeft"));
    printer.PageHeader.Center = QString::fromStdString(SimpleValue("TopCenter"));
    printer.PageHeader.Right = QString::fromStdString(SimpleValue("TopRight"));
    if (!printer.PageHeader.Left.isEmpty() || !printer.PageHeader.Center.isEmpty() || !printer.PageHeader.Right.isEmpty())
        printer.PageHeader.Line = true;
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
