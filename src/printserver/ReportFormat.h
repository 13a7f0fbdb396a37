#pragma once
// Display text of a field value in a report object: numbers with a pattern such as "0.00" or "#,##0.00"
// (literal text around the pattern is kept), dates and times with the date pattern letters.
#include <string>
#include <string_view>

#include "core/Value.h"

std::string FormatReportValue(const Value& value, const std::string& format);
// Numbers are rounded half away from zero on the decimal figure as written (2.675 gives 2.68 however the double
// holds it, 10.125 gives 10.13 at any size), as the amount in words rounds.
std::string FormatNumber(double value, const std::string& format);
// The same for a figure given as text: an optional "-", digits, optionally "." and digits.
std::string FormatDecimalText(std::string_view figure, const std::string& format);
