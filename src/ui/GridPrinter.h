#pragma once
// Printing a grid as the user sees it: a text block before the grid with [title], [header] and [memo]
// filled in, the page header and footer texts of the shop, and the visible columns fitted to the page width.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PrintedText.h"

class QPagedPaintDevice;
class QPrinter;
class QTextDocument;
class TDumoGrid;

struct TPageTexts {
    QString Left, Center, Right;
    bool Line = false;
};

class TGridPrinter {
public:
    QString BeforeGridText = QStringLiteral("[title]\n[header]");   // lines; substitutions below
    QString AfterGridText = QStringLiteral("[memo]");
    // RTF files of the report folder (relative to the program folder) holding the texts above and below the
    // grid in place of the two plain texts; a missing file prints without its text.
    std::string BeforeGridFile, AfterGridFile;
    TPageTexts PageHeader, PageFooter;
    QString FontName = QStringLiteral("宋体");
    int FontSize = 9;
    int RowHeight = 0;   // of a row in screen pixels (96 to the inch); 0 takes the height of the font
    // Texts substituted in the before and after texts.
    QString Title, Header, Memo;

    // Pages painted on device; the number of pages. printed, when given, receives every character painted, and
    // laidOut every text of the grid's cells with the room its cell leaves it and its width, in the device's pixels.
    // Every column is as wide as the widest text it prints; a grid wider than the page prints in parts, and says so.
    int Paint(QPagedPaintDevice& device, TDumoGrid& grid, std::u32string* printed = nullptr,
              std::vector<TPrintedText>* laidOut = nullptr) const;
    // Pages painted on a printer (the preview's or the one the print dialog set up); a PDF file it writes reads
    // as printed, with the text map of the report engine's PDF files.
    int Print(QPrinter& printer, TDumoGrid& grid) const;
    void Preview(TDumoGrid& grid) const;
    // Told what every print laid out in the grid's cells (a look from outside, as a test takes).
    static inline std::function<void(const std::vector<TPrintedText>&)> LaidOut;
    QString Substituted(const QString& text) const;
    // The text above (before) or below the grid as it prints, with the substitutions made. A file that is no
    // readable RTF gives no text; with report the user is told why.
    std::unique_ptr<QTextDocument> GridText(bool before, bool report) const;
};

// The shop's page header and footer (simple values TopLeft, TopCenter, TopRight, BtCenter, BtRight), the
// texts, fit to page width, then the preview.
void PreviewGridPrint(TGridPrinter& printer, TDumoGrid& grid, const std::string& title, const std::string& header,
                      const std::string& footerCenter, const std::string& memo);
// The page texts of PreviewGridPrint without showing anything.
void PrepareGridPrint(TGridPrinter& printer, const std::string& title, const std::string& header,
                      const std::string& footerCenter, const std::string& memo);
