/*
 * Drives one report: SetDataSets and SetVariables turn a print object's tables and name=value
 * lines into report data and template variables, and LoadTemplate replaces the template from XML.
 * Design, Preview and Print hand that state to the designer, the preview or the printer output.
 * Preview and Print prepare afresh through the engine each time, so everything set before them
 * takes effect. A save made in the designer returns through DoSaveReport to the saver given at
 * construction.
 */
#include "printserver/DumoReport.h"

#include <charconv>

#include "printserver/ReportDesigner.h"
#include "printserver/ReportEngine.h"
#include "printserver/ReportOutput.h"
#include "printserver/ReportPreview.h"
#include "core/TextUtil.h"

// Splits at CR LF, LF or CR, taking CR LF as one break. For example, "a\r\nb\rc\n" gives "a", "b",
// "c", and "a\n\nb" gives "a", "", "b". A trailing break adds no empty line, because the loop ends
// at the end of the text.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find_first_of("\r\n", p);
        if (e == std::string::npos) {
            lines.push_back(text.substr(p));
            break;
        }
        lines.push_back(text.substr(p, e - p));
        p = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

TDumoReport::TDumoReport(ISaveReportTemplate* ASaver) : FSaver(ASaver) {}

void TDumoReport::SetDataSets(const std::vector<TDumoDataSetEntry>& ADataSets) {
    // All sets are added before any link is made, so a master may stand later in the list than its
    // detail. LinkMaster uses list positions, so position i in ADataSets must be position i here.
    // A Master of -1 or out of range leaves the set unlinked.
    FReportDataSets.Clear();
    for (const TDumoDataSetEntry& e : ADataSets) FReportDataSets.AddDataSet(e.Name, e.DataSet, e.Aliases);
    for (size_t i = 0; i < ADataSets.size(); ++i)
        if (ADataSets[i].Master >= 0 && ADataSets[i].Master < int(ADataSets.size()))
            FReportDataSets.LinkMaster(int(i), ADataSets[i].Master, ADataSets[i].MasterFields, ADataSets[i].IndexFields);
}

void TDumoReport::SetVariables(const std::vector<std::string>& ALines) {
    FReport.Variables.clear();
    // The first line whose name matches, case ignored, gives the value. With "A=1" and "a=2", both
    // lines are still pushed, and both get "1".
    auto valueOf = [&](const std::string& name) {
        for (const std::string& line : ALines) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && EqualsNoCase(line.substr(0, eq), name)) return line.substr(eq + 1);
        }
        return std::string();
    };
    for (const std::string& line : ALines) {
        const size_t eq = line.find('=');
        // Lines with no '=' or an empty name, such as "=5", are skipped.
        if (eq == std::string::npos || eq == 0) continue;
        const std::string name = line.substr(0, eq);
        const std::string value = valueOf(name);
        // The value is kept as text; the engine never evaluates it.
        FReport.Variables.push_back({name, value});
        // This test is case-sensitive, although the value lookup above is not.
        if (name == "COPIES") {
            int copies = 0;
            std::string_view v = TrimBlanks(value);
            // from_chars takes no leading '+', so it is stripped first. The whole trimmed text
            // must be a number: " +3 " sets 3 copies, while "3x" or "" leaves Copies unchanged.
            if (!v.empty() && v.front() == '+') v.remove_prefix(1);
            auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), copies);
            if (ec == std::errc() && ptr == v.data() + v.size() && !v.empty()) FReport.Copies = copies;
        }
    }
}

// The whole template is replaced, its variables included, so SetVariables must come after this
// call.
void TDumoReport::LoadTemplate(const std::string& AStream) { FReport = TReportTemplate::FromXml(AStream); }

void TDumoReport::SetFileName(const std::string& AName) { FFileName = AName; }

TPreparedReport TDumoReport::PrepareReport() const { return TReportEngine::Prepare(FReport, FReportDataSets, FFileName); }

void TDumoReport::Design(QWidget* parent) {
    TReportDesigner designer(FReport, FReportDataSets, FFileName, parent);
    // Captures this; this is sound only because exec() is modal and returns before this driver is
    // destroyed.
    designer.OnSave = [this](const TReportTemplate& t) { return DoSaveReport(t); };
    designer.exec();
}

void TDumoReport::Preview(QWidget* parent) {
    TPreparedReport prepared = PrepareReport();
    TReportPreview preview(std::move(prepared), parent);
    preview.exec();
}

bool TDumoReport::Print(bool ADirect, QWidget* parent) {
    TPreparedReport prepared = PrepareReport();
    // Without a default printer a direct print (the till's ticket after payment) is not lost: it shows, to be
    // printed on a printer chosen there or saved as a PDF, as every other print can be.
    if (ADirect && !TReportOutput::HasDirectPrinter()) {
        TReportPreview preview(std::move(prepared), parent);
        preview.SetNotice(QStringLiteral("没有默认打印机，无法直接打印：可点“打印”选择打印机，或“导出PDF”保存。"));
        preview.exec();
        // The job went to the preview instead of the printer, so the caller is told it was not
        // printed directly.
        return false;
    }
    return TReportOutput::Print(prepared, ADirect, parent);
}

bool TDumoReport::DoSaveReport(const TReportTemplate& AReport) {
    // Drivers built for preview or print get a null saver, so only the designer's driver can save.
    if (!FSaver) return false;
    return FSaver->SaveReportTemplate(AReport.ToXml());
}
