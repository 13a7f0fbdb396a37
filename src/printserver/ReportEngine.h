#pragma once
// Turns a template and the job's tables into pages. Variables are plain text: a reference puts the
// variable's text in place and nothing in it is ever evaluated.
#include "printserver/PreparedReport.h"
#include "printserver/ReportData.h"
#include "printserver/ReportTemplate.h"

class TReportEngine {
public:
    // EReportError naming the reference or object when a template cannot be filled in.
    static TPreparedReport Prepare(const TReportTemplate& report, const TReportData& data, const std::string& name = {});
};
