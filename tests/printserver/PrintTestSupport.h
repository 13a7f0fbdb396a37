#pragma once
// Shared fixtures of the print server tests: tables built in code, a template store that plays the
// caller's callback, and PDF page counting.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/DataSet.h"
#include "core/IniFile.h"
#include "core/PrintedText.h"
#include "printserver/ILocalPrint.h"
#include "printserver/PreparedReport.h"
#include "printserver/ReportData.h"
#include "printserver/ReportTemplate.h"

using TColumns = std::vector<std::pair<std::string, FieldType>>;
using TRows = std::vector<std::vector<Value>>;

std::unique_ptr<TDataSet> MakeTable(const TColumns& columns, const TRows& rows);
std::string MakePacket(const TColumns& columns, const TRows& rows);

// A sale-like bill: head "M" (one row) and n lines "M1" with amounts 1.10, 2.20, ... and the caption
// text for both.
struct TBill {
    std::string Head, Lines;
    std::string HeadAliases = "CCode=单号,DDate=日期,CUserName=操作员,CMemo=备注";
    std::string LineAliases = "CInvCode=款号,CInvName=货品名称,ColorName=颜色名称,INum=数量合计,IPrice=价格,IMoney=金额";
};
TBill MakeBill(int lines);

int PdfPageCount(const std::string& path);
// Compatibility forms folded: the CJK font maps some ideographs of a PDF's text to their radicals.
std::string FoldedText(const std::string& text);
std::string PdfText(const std::string& pdf);   // the PDF's text, folded ("" when it cannot be read)
// The PDF's text as pdftotext reads it, nothing folded, without white space.
QString PdfTextWithoutBlanks(const std::string& pdf);
// GB2312's characters of the rows given (1 to 94), decoded by the C library's own GB2312 table, the ideographic
// space left out: rows 1 to 9 hold the symbols, 16 to 55 the first level of ideographs.
QString Gb2312Characters(int firstRow, int lastRow);
// The characters that read otherwise than printed, as "～(U+FF5E)→〜(U+301C)"; empty when all read as printed.
std::string CharactersReadOtherwise(const QString& printed, const QString& read);
std::string TempPath(const std::string& name);   // in a fresh per-process folder
std::string SourceTemplate(const std::string& fileName);   // a starter template's bytes

// The caller's template store: answers ReadTemplate with Name/Data and records writes.
class TTestTemplateStore : public IFrxTemplateRW2 {
public:
    std::string Name = "测试报表";
    std::string Data;
    TPrintResult ReadCode = PRINT_S_OK;
    TPrintResult WriteCode = PRINT_S_OK;
    bool WriteAnswer = true;
    int Writes = 0;
    std::string Written;
    bool OfferInterface = true;

    TPrintResult QueryInterface(const char* iid, void** object) override;
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }   // lives on the test's stack
    TPrintResult WriteTemplate(const std::string& AData, bool& AResult) override;
    TPrintResult ReadTemplate(std::string& AName, std::string& AData) override;
    uint32_t refs = 1;
};

class QWidget;
// Runs action on the next modal window once it shows (for windows opened inside a blocking call). The watch
// returned ends itself once it has acted; a caller whose call may show no modal window deletes it afterwards.
QPointer<QTimer> WhenModal(std::function<void(QWidget*)> action);

// Creates a LocalPrint object through the library's factory.
ILocalPrint* NewLocalPrint();

// Makes the program folder (a scratch one in tests) print as an installed program does: the library
// registered there and the grid print's header and footer files beside it, copied from the build.
void InstallPrintingInProgramFolder();
// Runs print, which opens a report preview as a modal window: the preview is saved as the PDF pdf and closed.
// Answers whether a preview came.
bool PreviewToPdf(const std::function<void()>& print, const std::string& pdf);
// Runs print, which opens a preview as a modal window (the report preview or the grid print's): its 打印 is pressed
// and the print dialog that asks for the printer is confirmed with the printer it offers, whose name printer
// receives. Answers whether a preview came.
bool PrintFromPreview(const std::function<void()>& print, std::string& printer);
// Runs print, which opens the grid print's preview as a modal window: beforePaint runs as it opens, then the
// preview is painted into the PDF pdf and closed. Answers whether a preview came.
bool GridPreviewToPdf(const std::function<void()>& print, const std::string& pdf,
                      const std::function<void()>& beforePaint = {});

// What a print job handed the report, copied out of the designer it opened: its tables (rows and aliases) and
// its variables, and the template the designer was opened on.
struct TCapturedJob {
    struct TTable {
        std::string Name;
        std::unique_ptr<TDataSet> DataSet;
        std::string Aliases;   // the comma-delimited FieldName=Caption text
    };
    std::vector<TTable> Tables;
    std::vector<TReportVariable> Variables;
    TReportTemplate Template;
    TCapturedJob() = default;
    TCapturedJob(TCapturedJob&&) = default;
    TCapturedJob& operator=(TCapturedJob&&) = default;
    TCapturedJob Copy() const;
    TDataSet* Find(const std::string& table);   // nullptr when the job has no table of that name
    TReportData Data();                         // the tables as the report sees them
    // The report prepared from the job, the template's variables replaced by the job's (as the driver does).
    TPreparedReport Prepare(const TReportTemplate& report);
};
// Runs design, which opens the report designer as a modal window: what the job handed over is captured and the
// designer closed. Answers whether a designer came.
bool DesignerCapture(const std::function<void()>& design, TCapturedJob& job);
// The texts of the prepared report's items, page by page in the order they were laid out.
std::vector<std::vector<std::string>> PageTexts(const TPreparedReport& report);
// The texts of a print that do not hold in their boxes, each as "«text» 10.21 wide in 9.00": none when every text
// holds in its box.
std::vector<std::string> TextsCut(const std::vector<TPrintedText>& texts);
// Rows of a prepared report's columns under the headers "数量", "单价" and "金额": every row whose 单价 is a figure,
// and what is wrong with it (its quantity times its unit price, to the fen of each, is not its amount).
struct TPriceRow {
    double Quantity = 0, Price = 0, Amount = 0;
};
std::vector<TPriceRow> PriceRows(const TPreparedReport& report);
