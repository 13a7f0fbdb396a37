#pragma once
// Turns a template and the job's tables into pages. Variables are plain text: a reference puts the
// variable's text in place and nothing in it is ever evaluated.
#include "printserver/PreparedReport.h"
#include "printserver/ReportData.h"
#include "printserver/ReportTemplate.h"

#include <string>
#include <string_view>

// The numbers the engine counts itself. Templates name them [页码], [总页数] and [行号], as the designer
// offers them; [Page], [TotalPages], [Line] and [Line#] of templates written before mean the same.
enum class SystemVariable { None, Page, TotalPages, Line };
SystemVariable FindSystemVariable(std::string_view name);   // blanks around the name and case do not count
const char* SystemVariableName(SystemVariable v);           // the name the designer shows
// The text with every reference to one of them under the name the designer shows; the text unchanged
// when a "[" in it is not closed.
std::string WithShownSystemNames(const std::string& text);

class TReportEngine {
public:
    // EReportError naming the reference or object when a template cannot be filled in.
    static TPreparedReport Prepare(const TReportTemplate& report, const TReportData& data, const std::string& name = {});
};
