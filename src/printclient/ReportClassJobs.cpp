/*
 * Keeps a map from report class to a function that fills a print job without a bill. The map is
 * seeded with the barcode label window. DesignWithoutBill uses it to open the designer on a report
 * with the tables and variables that class receives.
 */
#include "printclient/ReportClassJobs.h"

#include <map>

#include "core/Errors.h"
#include "printclient/DalFrxReport.h"
#include "printclient/frmBarcodePrint.h"

namespace {

// The map is built on first use, so registration works whatever order static objects are
// initialized in.
std::map<std::string, TPrintJobFiller>& Fillers() {
    // The labels print from this folder's own window.
    static std::map<std::string, TPrintJobFiller> fillers = {
        {TfrmBarcodePrint::kReportClass, [](TDalFrxReport& job) { TfrmBarcodePrint().FillPrintJob(job); }}};
    return fillers;
}

}  // namespace

void RegisterPrintJobFiller(const std::string& reportClass, TPrintJobFiller filler) {
    // Registering a class a second time replaces its earlier filler.
    Fillers()[reportClass] = std::move(filler);
}

bool HasPrintJobFiller(const std::string& reportClass) { return Fillers().count(reportClass) > 0; }

void DesignWithoutBill(int reportId, const std::string& reportClass) {
    const auto filler = Fillers().find(reportClass);
    if (filler == Fillers().end()) throw EDumoError("没有打印“" + reportClass + "”的窗口，无法设计此报表！");
    auto job = TDalFrxReport::Create(reportId);
    job->KeepVariableNamesOnly();
    filler->second(*job);
    // The negated id is the same sign the print menu's design items carry.
    job->Run(-reportId);
}
