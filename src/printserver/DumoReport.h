#pragma once
// The report driver: one report for one design, preview or print request of a print object. It turns the
// object's tables and variable lines into the report's data, loads the template and routes the
// designer's save back through the saver.
#include <string>
#include <vector>

#include "printserver/PreparedReport.h"
#include "printserver/ReportData.h"
#include "printserver/ReportTemplate.h"
#include "printserver/SaveReportTemplate.h"

class QWidget;
class TDataSet;

struct TDumoDataSetEntry {
    TDumoDataSetEntry(std::string name, TDataSet* dataSet, std::string aliases, int master = -1,
                      std::string masterFields = {}, std::string indexFields = {})
        : Name(std::move(name)), DataSet(dataSet), Aliases(std::move(aliases)), Master(master),
          MasterFields(std::move(masterFields)), IndexFields(std::move(indexFields)) {}
    std::string Name;
    TDataSet* DataSet = nullptr;
    std::string Aliases;
    int Master = -1;              // index into the same list
    std::string MasterFields, IndexFields;
};

class TDumoReport {
public:
    explicit TDumoReport(ISaveReportTemplate* ASaver);

    void SetDataSets(const std::vector<TDumoDataSetEntry>& ADataSets);
    // name=value lines. Replaces every variable of the template; values stay plain text. "COPIES" (in
    // that case) with an integer value also sets the number of copies.
    void SetVariables(const std::vector<std::string>& ALines);
    void LoadTemplate(const std::string& AStream);   // EReportError when it is no template
    void SetFileName(const std::string& AName);

    void Design(QWidget* parent = nullptr);          // modal; returns when the designer closes
    void Preview(QWidget* parent = nullptr);         // prepares afresh, then the modal preview
    // Prepares, then prints; a failed preparation throws and nothing is printed. False when the user
    // cancelled the print dialog, or when a direct print found no printer and was shown in the preview instead.
    bool Print(bool ADirect, QWidget* parent = nullptr);

    // The designer's save: false without a saver; otherwise the saver's answer (its error propagates).
    bool DoSaveReport(const TReportTemplate& AReport);

    TPreparedReport PrepareReport() const;
    TReportTemplate& Report() { return FReport; }
    const TReportTemplate& Report() const { return FReport; }
    const TReportData& Data() const { return FReportDataSets; }
    const std::string& FileName() const { return FFileName; }

private:
    TReportTemplate FReport;
    ISaveReportTemplate* FSaver;
    std::string FFileName;
    TReportData FReportDataSets;
};

// Splits text at its line breaks (CR LF, LF or CR), as a string list takes text.
std::vector<std::string> SplitLines(const std::string& text);
