#pragma once
// What the month-end closing window works out before it asks the service: the period a closing covers (from
// the month after the last closed one to the end of the chosen month), the question put to the user, and
// whether the service's closed month afterwards is the one asked for.
#include <string>

#include "core/DateTime.h"

struct TClosingPeriod {
    TDateTime Begin = 0, End = 0;
    std::string BeginText;   // the begin date, or "初始建账日" for the set-up day
};

// EDumoError "指定日期已结账，不能重复结账！" when the chosen month is closed already (months compare as
// "yyyy.MM" texts), the not-ended message when the chosen month's last day has not passed by today, and the
// inverted-period message when the begin comes after the end.
TClosingPeriod ClosingPeriod(const std::string& lastClosedMonth, TDateTime closingDate, TDateTime today);
std::string ClosingQuestion(const TClosingPeriod& period);
// The picker's first value: the last day of the month before today's.
TDateTime DefaultClosingDate(TDateTime today);
// The month a closing up to endDate makes the last closed one.
std::string ClosedMonthOf(TDateTime endDate);
