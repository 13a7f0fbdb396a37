#include "ui/GridPrinter.h"

#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>

#include "dal/DalGlobals.h"
#include "ui/DumoGrid.h"

namespace {

std::string SimpleValue(const char* key)
{
    std::string value;
    if (DalSimpleValue) DalSimpleValue->GetValue(key, value);
    return value;
}

void DrawPageTexts(QPainter& p, const TPageTexts& texts, const QRect& band, bool lineBelow)
{
    p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, texts.Left);
    p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, texts.Center);
    p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, texts.Right);
    if (!texts.Line) return;
    int y = lineBelow ? band.bottom() : band.top();
    p.drawLine(band.left(), y, band.right(), y);
}

}  // namespace

QString TGridPrinter::Substituted(const QString& text) const
{
    QString s = text;
    s.replace(QStringLiteral("[title]"), Title);
    s.replace(QStringLiteral("[header]"), Header);
    s.replace(QStringLiteral("[memo]"), Memo);
    return s;
}

int TGridPrinter::Paint(QPagedPaintDevice& device, TDumoGrid& grid) const
{
    QPainter p(&device);
    QFont font(FontName, FontSize);
    p.setFont(font);
    const QRect page(0, 0, device.width(), device.height());
    const int lineH = p.fontMetrics().height() + 4;
    const QRect headerBand(page.left(), page.top(), page.width(), lineH);
    const QRect footerBand(page.left(), page.bottom() - lineH, page.width(), lineH);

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
    int y = headerBand.bottom() + lineH / 2;
    auto newPage = [&] {
        DrawPageTexts(p, PageHeader, headerBand, true);
        DrawPageTexts(p, PageFooter, footerBand, false);
    };
    auto drawRow = [&](auto textOf, bool bold) {
        if (y + lineH > footerBand.top()) {
            device.newPage();
            ++pages;
            newPage();
            y = headerBand.bottom() + lineH / 2;
        }
        QFont f = font;
        f.setBold(bold);
        p.setFont(f);
        int x = page.left();
        for (size_t i = 0; i < cols.size(); ++i) {
            QRect cell(x, y, widths[i], lineH);
            p.drawRect(cell);
            p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, textOf(cols[i]));
            x += widths[i];
        }
        y += lineH;
        p.setFont(font);
    };
    newPage();
    for (const QString& line : Substituted(BeforeGridText).split('\n')) {
        p.drawText(QRect(page.left(), y, page.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineH;
    }
    drawRow([&](int c) { return model.TitleOf(c).section('|', -1); }, true);
    for (int r = 0; r < model.rowCount(); ++r) drawRow([&](int c) { return model.DisplayText(r, c); }, false);
    for (int f = 0; f < grid.FooterRowCount(); ++f) drawRow([&](int c) { return grid.FooterText(c, f); }, true);
    for (const QString& line : Substituted(AfterGridText).split('\n')) {
        if (y + lineH > footerBand.top()) break;
        p.drawText(QRect(page.left(), y, page.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH;
    }
    return pages;
}

void TGridPrinter::Preview(TDumoGrid& grid) const
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, &grid);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &grid](QPrinter* target) { Paint(*target, grid); });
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
    printer.FontName = QStringLiteral("宋体");
    printer.FontSize = 9;
}

void PreviewGridPrint(TGridPrinter& printer, TDumoGrid& grid, const std::string& title, const std::string& header,
                      const std::string& footerCenter, const std::string& memo)
{
    PrepareGridPrint(printer, title, header, footerCenter, memo);
    printer.Preview(grid);
}
