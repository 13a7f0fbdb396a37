#pragma once
// A prepared report exported for further work: a spreadsheet whose cells follow the places of the texts on
// the pages, and an RTF document whose frames stand where the texts stood.
#include <QString>
#include <string>

#include "printserver/PreparedReport.h"

class TReportExport {
public:
    // EReportError when the file cannot be written.
    static void ExportXlsx(const TPreparedReport& report, const QString& fileName);
    static void ExportRtf(const TPreparedReport& report, const QString& fileName);
    // The RTF text ExportRtf writes.
    static std::string RtfText(const TPreparedReport& report);
};
