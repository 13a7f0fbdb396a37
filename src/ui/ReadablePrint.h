#pragma once
// A print whose PDF reads as printed, whichever way it leaves the program. The toolkit's PDF writer gives a CJK
// glyph the lowest code point its font maps to it, so 日 reads as the radical ⽇ and 黑色 as ⿊⾊; a printer of the
// system's queues (CUPS) gets its pages as such a PDF, and the queue's filters carry that text into the file or the
// job they make. Here the pages are written to a PDF file first, its text maps are set right for the characters
// printed, and the file is handed to the queue with the job's settings, as the toolkit hands over its own. A
// printer writing a PDF file gets its file set right the same way; a preview is painted as it is.
#include <QPrinter>
#include <memory>
#include <string>

class QTemporaryFile;

class TReadablePrint {
public:
    explicit TReadablePrint(QPrinter& printer);
    ~TReadablePrint();
    TReadablePrint(const TReadablePrint&) = delete;
    TReadablePrint& operator=(const TReadablePrint&) = delete;

    // Where the pages are painted: the printer itself, or a PDF file set up as the printer's pages.
    QPrinter& Device() { return file_ ? *file_ : printer_; }
    // The pages painted, printed: the file's text set right for every character painted, and a queue's file handed
    // to the queue. EDumoError, with the queue's words, when the queue refuses the job.
    void Finish(const std::u32string& printed);

private:
    QPrinter& printer_;
    std::unique_ptr<QTemporaryFile> spool_;
    std::unique_ptr<QPrinter> file_;
};
