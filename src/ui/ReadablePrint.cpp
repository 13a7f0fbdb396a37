#include "ui/ReadablePrint.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QDir>
#include <QPaintEngine>
#include <QPrintEngine>
#include <QStringList>
#include <QTemporaryFile>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "ui/PdfTextMap.h"

namespace {

// The queues' library, as the toolkit's own printing loads it: its job options and its one call that prints a file.
struct TCupsOption {
    char* name;
    char* value;
};
struct TCups {
    int (*PrintFile)(const char* printer, const char* file, const char* title, int count, TCupsOption* options) = nullptr;
    const char* (*LastErrorString)() = nullptr;
};

const TCups& Cups() {
    static const TCups cups = [] {
        TCups c;
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library) return c;
        c.PrintFile = reinterpret_cast<decltype(c.PrintFile)>(dlsym(library, "cupsPrintFile"));
        c.LastErrorString = reinterpret_cast<decltype(c.LastErrorString)>(dlsym(library, "cupsLastErrorString"));
        if (!c.LastErrorString) c.PrintFile = nullptr;
        return c;
    }();
    return cups;
}

// The job options the print dialog set for the queue (pages, pages per sheet, banners ...), as name and value in
// turn; the toolkit keeps them under this key of its queue engine.
const QPrintEngine::PrintEnginePropertyKey kQueueOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The options of the job as the toolkit gives them with its own file: the paper, the copies, the sides, the
// orientation and the dialog's options.
std::vector<std::pair<QByteArray, QByteArray>> JobOptions(QPrinter& printer) {
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toLocal8Bit());
    const int copies = printer.copyCount();
    if (copies > 1) options.emplace_back("copies", QByteArray::number(copies));
    if (copies > 1 && printer.collateCopies()) options.emplace_back("Collate", "True");
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (!portrait) options.emplace_back("landscape", "");
    const QStringList chosen =
        printer.printEngine() ? printer.printEngine()->property(kQueueOptions).toStringList() : QStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    return options;
}

}  // namespace

TReadablePrint::TReadablePrint(QPrinter& printer) : printer_(printer) {
    // A preview paints on an engine of its own; only a print reaches a file or a queue.
    const QPaintEngine* engine = printer.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Pdf) return;
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty() || !Cups().PrintFile) return;
    spool_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/dumo-print-XXXXXX.pdf"));
    if (!spool_->open()) {   // no room for the file: the printer gets its pages as the toolkit sends them
        spool_.reset();
        return;
    }
    spool_->close();
    file_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    file_->setOutputFormat(QPrinter::PdfFormat);
    file_->setOutputFileName(spool_->fileName());
    file_->setResolution(printer.resolution());
    file_->setPageLayout(printer.pageLayout());
    file_->setFullPage(printer.fullPage());
    file_->setDocName(printer.docName());
    file_->setCreator(printer.creator());
    file_->setColorMode(printer.colorMode());
}

TReadablePrint::~TReadablePrint() = default;

void TReadablePrint::Finish(const std::u32string& printed) {
    if (!file_) {
        const QPaintEngine* engine = printer_.paintEngine();
        if (engine && engine->type() == QPaintEngine::Pdf && printer_.outputFormat() == QPrinter::PdfFormat &&
            !printer_.outputFileName().isEmpty())
            RepairPdfTextMaps(printer_.outputFileName().toStdString(), PrintedCharacterLookup(printed));
        return;
    }
    const std::string spooled = spool_->fileName().toStdString();
    RepairPdfTextMaps(spooled, PrintedCharacterLookup(printed));
    std::vector<std::pair<QByteArray, QByteArray>> options = JobOptions(printer_);
    std::vector<TCupsOption> list;
    for (auto& [name, value] : options) list.push_back({name.data(), value.data()});
    // The queue's own name, without the instance of its settings.
    const QByteArray queue = printer_.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray title = printer_.docName().toLocal8Bit();
    if (Cups().PrintFile(queue.constData(), spooled.c_str(), title.constData(), static_cast<int>(list.size()),
                         list.empty() ? nullptr : list.data()) == 0) {
        const char* why = Cups().LastErrorString();
        throw EDumoError("打印失败：打印机 " + printer_.printerName().toStdString() + " 没有接受打印任务（" +
                         std::string(why ? why : "") + "）");
    }
}
