#pragma once
// Printing and PDF export of prepared reports.
#include <QString>
#include <functional>

#include "printserver/PreparedReport.h"

class QPrinter;
class QWidget;

class TReportOutput {
public:
    // EReportError when the file cannot be written.
    static void ExportPdf(const TPreparedReport& report, const QString& fileName);
    // Direct: the default printer, no dialog (EReportError when there is none). Otherwise the print dialog
    // first; false when the user cancels it. Copies: the report's, or what the dialog sets.
    static bool Print(const TPreparedReport& report, bool direct, QWidget* parent = nullptr);
    // Whether a direct print has a printer to go to (the default printer, or the one a test set up).
    static bool HasDirectPrinter();
    // Paints every page (each copy) on a printer that is set up already.
    static void PrintTo(const TPreparedReport& report, QPrinter& printer);

    // Replaces the default printer of direct printing (tests point it at a PDF file).
    static std::function<void(QPrinter&)> DirectPrinterSetup;
};
