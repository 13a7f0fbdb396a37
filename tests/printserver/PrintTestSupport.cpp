/*
 * Helpers for the print-server tests. They build data sets and bills, read PDFs back through
 * pdftotext and a page-count regex, list GB2312 characters through iconv, drive modal windows by
 * polling with a timer, capture designer jobs, and pick texts and price rows out of prepared
 * reports. PreviewToPdf, PrintFromPreview, GridPreviewToPdf and DesignerCapture all keep the same
 * order: start a WhenModal watch, run the call that opens the window, then end the watch with
 * EndWatch, so its action cannot run after the locals it captures by reference are gone. TempPath
 * puts every file in one folder per process, which is emptied once on first use.
 */
#include "PrintTestSupport.h"

#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>
#include <QTimer>

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "core/AppPaths.h"
#include "core/DelimitedText.h"
#include "core/TextUtil.h"
#include "printserver/ReportDesigner.h"
#include "printserver/ReportEngine.h"
#include "printserver/ReportPreview.h"

// String fields get size 100 and other types 0. Rows are appended in the given order, and
// MergeChangeLog is called once after the last one.
std::unique_ptr<TDataSet> MakeTable(const TColumns& columns, const TRows& rows) {
    auto ds = std::make_unique<TDataSet>();
    for (const auto& [name, type] : columns) ds->AddFieldDef(name, type, type == FieldType::String ? 100 : 0);
    ds->CreateDataSet();
    for (const auto& row : rows) ds->AppendRecord(row);
    ds->MergeChangeLog();
    return ds;
}

// The XML of MakeTable's data, in the form TBill keeps in Head and Lines.
std::string MakePacket(const TColumns& columns, const TRows& rows) { return MakeTable(columns, rows)->Data().Xml(); }

TBill MakeBill(int lines) {
    TBill bill;
    bill.Head = MakePacket({{"CCode", FieldType::String}, {"DDate", FieldType::DateTime}, {"CUserName", FieldType::String},
                            {"CMemo", FieldType::String}},
                           {{Value("XS2026-0001"), Value::FromDateTime(EncodeDate(2026, 3, 8)), Value("王店长"), Value("备注")}});
    TRows rows;
    for (int i = 1; i <= lines; ++i) {
        std::string code = "K", name = "货品";
        code += std::to_string(1000 + i);
        name += std::to_string(i);
        rows.push_back({Value(code), Value(name), Value("黑色"),
                        Value(int64_t(i)), Value(Currency::FromUnits(11000)), Value(Currency::FromUnits(11000LL * i))});
    }
    bill.Lines = MakePacket({{"CInvCode", FieldType::String}, {"CInvName", FieldType::String}, {"ColorName", FieldType::String},
                             {"INum", FieldType::Integer}, {"IPrice", FieldType::Currency}, {"IMoney", FieldType::Currency}},
                            rows);
    return bill;
}

// NFKC folds compatibility forms, such as full-width Ａ to A, so text read back from a PDF compares
// against plain forms.
std::string FoldedText(const std::string& text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_KC).toStdString();
}

std::string PdfText(const std::string& pdf)
{
    const std::string txt = pdf + ".txt";
    // The text is written next to the PDF as <pdf>.txt. A non-zero exit status from the command
    // gives an empty string.
    if (std::system(("pdftotext -raw -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()) != 0) return {};
    return FoldedText(ReadFileBytes(txt));
}

// pdftotext writes to standard output ("-"). Every whitespace character is then removed, so the
// breaks between printed lines don't count. A run not finished within 60 s gives an empty string.
QString PdfTextWithoutBlanks(const std::string& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-raw", "-enc", "UTF-8", QString::fromStdString(pdf), "-"});
    if (!p.waitForFinished(60000)) return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.remove(QRegularExpression("\\s"));
    return text;
}

// GB2312 row r, cell c is the byte pair 0xA0+r, 0xA0+c; for example, row 16, cell 1 is the pair B0
// A1. The output keeps row order, then cell order.
QString Gb2312Characters(int firstRow, int lastRow)
{
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    if (cd == iconv_t(-1)) throw std::runtime_error("no GB2312 table");
    std::string utf8;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int cell = 1; cell <= 94; ++cell) {
            char in[2] = {char(0xA0 + row), char(0xA0 + cell)}, out[8];
            char* inp = in;
            char* outp = out;
            size_t inLeft = 2, outLeft = sizeof out;
            // On failure the converter's state is reset by the all-null call before moving on, so
            // one empty place does not spoil the next conversion.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                continue;   // a place the table leaves empty
            }
            utf8.append(out, size_t(outp - out));
        }
    iconv_close(cd);
    QString all = QString::fromStdString(utf8);
    // The ideographic space U+3000 is removed, which is why rows 1 to 9 give 681 characters rather
    // than 682.
    all.remove(QChar(0x3000));
    return all;
}

// An empty result means the two texts match. Comparison is by code point through UTF-32. A length
// difference reports both counts and the text read; otherwise each differing position is listed as
// printed(U+code)→read(U+code).
std::string CharactersReadOtherwise(const QString& printed, const QString& read)
{
    const std::u32string a = printed.toStdU32String(), b = read.toStdU32String();
    if (a.size() != b.size())
        return std::to_string(a.size()) + " characters printed, " + std::to_string(b.size()) + " read: " +
               read.toStdString();
    QString wrong;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            wrong += QString::fromUcs4(&a[i], 1) + QString::asprintf("(U+%04X)→", unsigned(a[i])) +
                     QString::fromUcs4(&b[i], 1) + QString::asprintf("(U+%04X) ", unsigned(b[i]));
    return wrong.toStdString();
}

int PdfPageCount(const std::string& path) {
    // Qt writes page objects uncompressed; every page has "/Type /Page" (the page tree "/Type /Pages").
    const std::string pdf = ReadFileBytes(path);
    // The lookahead (?![s]) keeps the page tree's "/Pages" from matching, so a two-page file
    // counts 2, not 3.
    static const std::regex page("/Type\\s*/Page(?![s])");
    return int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

std::string TempPath(const std::string& name) {
    // The folder lives under the system temp folder and is named with the process id. It is
    // removed and recreated on the first call only, so later files with the same name overwrite
    // earlier ones within a run.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("dumoprint-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }();
    return (dir / name).string();
}

std::string SourceTemplate(const std::string& fileName) {
    // Templates are read from the source tree given by the DUMO_SOURCE_DIR macro, not from the
    // build output.
    return ReadFileBytes(std::string(DUMO_SOURCE_DIR) + "/src/printserver/templates/" + fileName);
}

// IFrxTemplateRW2 is handed out only while OfferInterface is set, and IDumoUnknown always. Each
// pointer handed out takes a reference through AddRef. Any other id leaves *object null and
// returns PRINT_E_NOINTERFACE.
TPrintResult TTestTemplateStore::QueryInterface(const char* iid, void** object) {
    *object = nullptr;
    if (std::strcmp(iid, IID_IFrxTemplateRW2) == 0 && OfferInterface) {
        *object = static_cast<IFrxTemplateRW2*>(this);
        AddRef();
        return PRINT_S_OK;
    }
    if (std::strcmp(iid, IID_IDumoUnknown) == 0) {
        *object = static_cast<IDumoUnknown*>(this);
        AddRef();
        return PRINT_S_OK;
    }
    return PRINT_E_NOINTERFACE;
}

TPrintResult TTestTemplateStore::WriteTemplate(const std::string& AData, bool& AResult) {
    // Writes counts every call, failing ones included. A failing WriteCode returns before Written
    // and AResult are touched.
    ++Writes;
    if (!PrintSucceeded(WriteCode)) return WriteCode;
    Written = AData;
    AResult = WriteAnswer;
    return PRINT_S_OK;
}

TPrintResult TTestTemplateStore::ReadTemplate(std::string& AName, std::string& AData) {
    // A failing ReadCode returns with AName and AData left as they were.
    if (!PrintSucceeded(ReadCode)) return ReadCode;
    AName = Name;
    AData = Data;
    return PRINT_S_OK;
}

ILocalPrint* NewLocalPrint() {
    void* p = nullptr;
    // Gives null when the class object cannot be had.
    if (!PrintSucceeded(DumoPrint_GetClassObject(CLSID_LocalPrint, IID_ILocalPrint, &p))) return nullptr;
    return static_cast<ILocalPrint*>(p);
}

// The timer polls every 10 ms on the event loop, which keeps running inside a modal window. On the
// first poll that finds a modal widget, it stops itself and schedules its own deletion before the
// action runs, so the action fires at most once. The QPointer it returns turns null once the timer
// is deleted.
QPointer<QTimer> WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
    return timer;
}

namespace {
// A print that shows no modal window (printed straight to the printer, or refused) leaves the watch behind; it is
// ended with the print, before the locals its action writes to go out of scope.
void EndWatch(const QPointer<QTimer>& watch) {
    // If the timer already fired and was deleted, the pointer is null and delete does nothing.
    // Otherwise the unfired timer goes, taking its action with it.
    delete watch.data();
}
}  // namespace

void InstallPrintingInProgramFolder() {
    // Registration failure throws. The Report folder next to the test executable is then copied
    // into the program folder, and files already there are kept.
    if (DumoPrint_RegisterServer((ProgramFolder() + kPrintRegistryFile).c_str()) != PRINT_S_OK)
        throw std::runtime_error("the print library could not be registered");
    const auto built = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Report";
    std::filesystem::copy(built, ProgramFolder() + "Report",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}


// Returns true only when the modal window was a TReportPreview, which then exports the file. Any
// modal window is closed either way.
bool PreviewToPdf(const std::function<void()>& print, const std::string& pdf) {
    bool previewed = false;
    const QPointer<QTimer> watch = WhenModal([&](QWidget* modal) {
        auto* preview = qobject_cast<TReportPreview*>(modal);
        previewed = preview != nullptr;
        if (preview) preview->ExportPdf(QString::fromStdString(pdf));
        modal->close();
    });
    print();
    EndWatch(watch);
    return previewed;
}
bool PrintFromPreview(const std::function<void()>& print, std::string& printer) {
    bool previewed = false;
    const QPointer<QTimer> watch = WhenModal([&](QWidget* modal) {
        previewed = qobject_cast<TReportPreview*>(modal) || qobject_cast<QPrintPreviewDialog*>(modal);
        if (previewed) {
            // This second watch is armed before the Print action is triggered, because triggering
            // opens the print dialog modally and the watch must already be polling. It records the
            // chosen printer's name and accepts the dialog; any other dialog is closed. If no
            // dialog appears, printer is left unchanged.
            const QPointer<QTimer> ask = WhenModal([&](QWidget* dialog) {
                if (auto* chosen = qobject_cast<QPrintDialog*>(dialog)) {
                    printer = chosen->printer()->printerName().toStdString();
                    chosen->accept();
                } else {
                    dialog->close();
                }
            });
            // Only the first action whose text is 打印 or Print is triggered.
            for (QAction* a : modal->findChildren<QAction*>())
                if (a->text() == QStringLiteral("打印") || a->text() == QStringLiteral("Print")) {
                    a->trigger();
                    break;
                }
            EndWatch(ask);
        }
        // The preview may already have closed after printing, hence the visibility check.
        if (modal->isVisible()) modal->close();
    });
    print();
    EndWatch(watch);
    return previewed;
}

// Only a QPrintPreviewDialog counts here. Emitting its paintRequested with a high-resolution PDF
// printer makes the preview's own painting write the file, and beforePaint runs just before that.
bool GridPreviewToPdf(const std::function<void()>& print, const std::string& pdf,
                      const std::function<void()>& beforePaint) {
    bool previewed = false;
    const QPointer<QTimer> watch = WhenModal([&](QWidget* modal) {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
            previewed = true;
            if (beforePaint) beforePaint();
            QPrinter file(QPrinter::HighResolution);
            file.setOutputFormat(QPrinter::PdfFormat);
            file.setOutputFileName(QString::fromStdString(pdf));
            emit preview->paintRequested(&file);
        }
        modal->close();
    });
    print();
    EndWatch(watch);
    return previewed;
}

namespace {
std::string AliasText(const std::vector<std::pair<std::string, std::string>>& aliases) {
    std::vector<std::string> items;
    // Each pair gives "field=caption", or the field alone when the caption is empty, joined with
    // commas: {{"A","甲"},{"B",""}} gives A=甲,B.
    for (const auto& [field, caption] : aliases) items.push_back(caption.empty() ? field : field + "=" + caption);
    return JoinDelimitedText(items, ',');
}
}  // namespace

// Each table gets a new TDataSet filled through CopyFrom, so the copy owns its data sets;
// variables and template are copied as values.
TCapturedJob TCapturedJob::Copy() const {
    TCapturedJob c;
    for (const TTable& t : Tables) {
        auto ds = std::make_unique<TDataSet>();
        ds->CopyFrom(*t.DataSet, false);
        c.Tables.push_back({t.Name, std::move(ds), t.Aliases});
    }
    c.Variables = Variables;
    c.Template = Template;
    return c;
}

TDataSet* TCapturedJob::Find(const std::string& table) {
    // Returns the first table whose name matches ignoring case, or null when none does.
    for (TTable& t : Tables)
        if (EqualsNoCase(t.Name, table)) return t.DataSet.get();
    return nullptr;
}

TReportData TCapturedJob::Data() {
    TReportData data;
    for (TTable& t : Tables) data.AddDataSet(t.Name, t.DataSet.get(), t.Aliases);
    return data;
}

// The captured variables replace the template's own before the engine prepares it with all the
// captured tables.
TPreparedReport TCapturedJob::Prepare(const TReportTemplate& report) {
    TReportTemplate filled = report;
    filled.Variables = Variables;
    return TReportEngine::Prepare(filled, Data());
}

bool DesignerCapture(const std::function<void()>& design, TCapturedJob& job) {
    bool designed = false;
    const QPointer<QTimer> watch = WhenModal([&](QWidget* modal) {
        if (auto* designer = qobject_cast<TReportDesigner*>(modal)) {
            designed = true;
            job = TCapturedJob();
            for (const TReportDataSet& t : designer->Data().Tables()) {
                auto ds = std::make_unique<TDataSet>();
                // A table without an active data set still gets an empty one, so the table list
                // keeps every name and its aliases.
                if (t.DataSet && t.DataSet->Active()) ds->CopyFrom(*t.DataSet, false);
                job.Tables.push_back({t.Name, std::move(ds), AliasText(t.Aliases)});
            }
            job.Variables = designer->Report().Variables;
            job.Template = designer->Report();
        }
        modal->close();
    });
    design();
    EndWatch(watch);
    return designed;
}

// Gives one list per page, with an empty list for a page without texts. Items with empty text are
// skipped.
std::vector<std::vector<std::string>> PageTexts(const TPreparedReport& report) {
    std::vector<std::vector<std::string>> pages;
    for (const TPreparedPage& page : report.Pages) {
        pages.emplace_back();
        for (const TPreparedItem& item : page.Items)
            if (!item.Text.isEmpty()) pages.back().push_back(item.Text.toStdString());
    }
    return pages;
}

namespace {
bool IsFigure(const QString& text, double& value) {
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}
}  // namespace

std::vector<std::string> TextsCut(const std::vector<TPrintedText>& texts) {
    std::vector<std::string> cut;
    for (const TPrintedText& t : texts)
        if (t.Width > t.Room + 1e-9) {
            char figures[64];
            std::snprintf(figures, sizeof figures, " %.2f wide in %.2f", t.Width, t.Room);
            cut.push_back("«" + t.Text + "»" + figures);
        }
    return cut;
}

// On each page it finds the first 数量 and 单价 headers, and the first 金额 seen after both. Pages
// lacking any of the three are skipped. Each numeric item whose middle lies within the 单价 header's
// span is a price; its quantity and amount come from items on the same line under the other two
// headers. A row is kept only when all three are found.
std::vector<TPriceRow> PriceRows(const TPreparedReport& report) {
    std::vector<TPriceRow> rows;
    for (const TPreparedPage& page : report.Pages) {
        const TPreparedItem *qty = nullptr, *price = nullptr, *amount = nullptr;
        for (const TPreparedItem& item : page.Items) {
            const QString t = item.Text.trimmed();
            if (t == "数量" && !qty) qty = &item;
            if (t == "单价" && !price) price = &item;
            if (t == "金额" && !amount && qty && price) amount = &item;
        }
        if (!qty || !price || !amount) continue;
        // The figure of a column on the row of another item: the one whose middle lies under the column's header.
        const auto under = [&page](const TPreparedItem& header, const TPreparedItem& row, double& value) {
            for (const TPreparedItem& item : page.Items) {
                // Items count as being on the row's line when their tops differ by at most 0.5 mm,
                // so tops of 40 and 40.3 fall on one line.
                if (&item == &row || std::abs(item.Rect.top() - row.Rect.top()) > 0.5) continue;
                const double middle = item.Rect.center().x();
                if (middle >= header.Rect.left() && middle <= header.Rect.right() && IsFigure(item.Text, value)) return true;
            }
            return false;
        };
        for (const TPreparedItem& item : page.Items) {
            TPriceRow row;
            const double middle = item.Rect.center().x();
            if (&item == price || middle < price->Rect.left() || middle > price->Rect.right()) continue;
            if (!IsFigure(item.Text, row.Price)) continue;
            if (under(*qty, item, row.Quantity) && under(*amount, item, row.Amount)) rows.push_back(row);
        }
    }
    return rows;
}
