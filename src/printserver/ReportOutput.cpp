/*
 * Sends prepared reports to a PDF file or a printer through TReportPainter, in one painter session
 * per output. Each page is given its own size before it is painted. Once painting ends, the PDF's
 * text maps are repaired, or the print job is finished with the report's printed characters. Print
 * picks the printer (the default printer, the test hook or the dialog) and hands over to PrintTo.
 */
#include "printserver/ReportOutput.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "ui/PdfTextMap.h"
#include "ui/ReadablePrint.h"
#include "printserver/ReportError.h"
#include "printserver/ReportPainter.h"

std::function<void(QPrinter&)> TReportOutput::DirectPrinterSetup;

namespace {
QPageSize PageSizeOf(const TPreparedPage& page) {
    // Holds the height at 1 mm or more, so the size is never empty.
    return QPageSize(QSizeF(page.Width, std::max(1.0, page.Height)), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

// Every character the report prints: its texts and its barcodes' captions. A PDF file of it reads as these (not as
// radicals or look-alikes drawn with the same glyphs).
std::u32string PrintedCharacters(const TPreparedReport& report) {
    std::u32string printed;
    for (const TPreparedPage& page : report.Pages)
        for (const TPreparedItem& item : page.Items) {
            printed += item.Text.toStdU32String();
            if (item.Barcode)
                for (const TBarcodeShape::Caption& c : item.Barcode->Captions) printed += c.Text.toStdU32String();
        }
    return printed;
}
}  // namespace

void TReportOutput::ExportPdf(const TPreparedReport& report, const QString& fileName) {
    QPdfWriter writer(fileName);
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("DumoPrint"));
    writer.setTitle(QString::fromStdString(report.Name));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!report.Pages.empty()) writer.setPageSize(PageSizeOf(report.Pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) throw EReportError("无法写入文件 " + fileName.toStdString());
    // At 300 dpi a millimetre is about 11.81 pixels, the scale PaintPage applies.
    const double pxPerMm = writer.resolution() / 25.4;
    for (size_t i = 0; i < report.Pages.size(); ++i) {
        if (i > 0) {
            // The size is set before newPage, so the page about to open takes it.
            writer.setPageSize(PageSizeOf(report.Pages[i]));
            writer.newPage();
        }
        TReportPainter::PaintPage(painter, report.Pages[i], pxPerMm);
    }
    if (!painter.end()) throw EReportError("无法写入文件 " + fileName.toStdString());
    // Runs only after painter.end(), once the file is complete.
    RepairPdfTextMaps(fileName.toStdString(), PrintedCharacterLookup(PrintedCharacters(report)));
}

void TReportOutput::PrintTo(const TPreparedReport& report, QPrinter& printer) {
    // An empty report starts no job at all.
    if (report.Pages.empty()) return;
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setPageSize(PageSizeOf(report.Pages.front()));
    // Devices that cannot make copies themselves get every page as often as asked.
    int rounds = 1;
    if (!printer.supportsMultipleCopies()) {
        // The pages are repeated instead, and the device is told one copy so it does not repeat
        // them as well. Three copies of a two-page report paint pages 1, 2, 1, 2, 1, 2.
        rounds = std::max(1, printer.copyCount());
        printer.setCopyCount(1);
    }
    // Into a PDF file or through a queue, the text reads as printed, as an exported file's does.
    TReadablePrint job(printer);
    QPrinter& device = job.Device();
    QPainter painter;
    if (!painter.begin(&device)) throw EReportError("打印机无法开始打印：" + printer.printerName().toStdString());
    // The scale comes from job.Device(), the device actually painted on.
    const double pxPerMm = device.resolution() / 25.4;
    bool first = true;
    for (int round = 0; round < rounds; ++round)
        for (const TPreparedPage& page : report.Pages) {
            if (!first) {
                device.setPageSize(PageSizeOf(page));
                if (!device.newPage()) throw EReportError("打印失败：打印机拒绝新页");
            }
            first = false;
            TReportPainter::PaintPage(painter, page, pxPerMm);
        }
    if (!painter.end()) throw EReportError("打印失败：" + printer.printerName().toStdString());
    // Comes after painter.end(), so all pages are out before the job is finished.
    job.Finish(PrintedCharacters(report));
}

bool TReportOutput::HasDirectPrinter() { return DirectPrinterSetup || !QPrinterInfo::defaultPrinter().isNull(); }

bool TReportOutput::Print(const TPreparedReport& report, bool direct, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(report.Name));
    // The report's copy count, at least 1; the dialog may still change it.
    printer.setCopyCount(std::max(1, report.Copies));
    if (direct) {
        if (DirectPrinterSetup) {
            DirectPrinterSetup(printer);
        } else {
            const QPrinterInfo info = QPrinterInfo::defaultPrinter();
            if (info.isNull()) throw EReportError("没有默认打印机，无法打印");
            printer.setPrinterName(info.printerName());
        }
    } else {
        // The dialog opens with the first page's size already set.
        if (!report.Pages.empty()) printer.setPageSize(PageSizeOf(report.Pages.front()));
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    PrintTo(report, printer);
    return true;
}
