#pragma once
// Display text of a field value in a report object: numbers with a pattern such as "0.00" or "#,##0.00"
// (literal text around the pattern is kept), dates and times with the date pattern letters.
#include <string>

#include "core/Value.h"

std::string FormatReportValue(const Value& value, const std::string& format);
std::string FormatNumber(double value, const std::string& format);
