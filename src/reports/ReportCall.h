#pragma once
// The call of one report tab: its request table (typed parameters, then "cmdname") sent to the procedure
// route, or to the SQL route for a server script; every "dsN" of the reply in turn.
#include <vector>

#include "core/DataPacket.h"
#include "reports/ReportDef.h"

std::vector<TDataPacket> CallReport(const TReportDef& reportDef, const TReportTab& tab, const TCriteriaValues& values);
