#pragma once
// The call of one report tab: its request table (typed parameters, then "cmdname") sent to the procedure
// route, or to the SQL route for a server script; every "dsN" of the reply in turn.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "reports/ReportDef.h"

std::vector<TDataPacket> CallReport(const TReportDef& reportDef, const TReportTab& tab, const TCriteriaValues& values);

// The sales reports count audited bills only. How many sales and sales returns of the period (of the store, 0 for
// every store) are still unaudited, and the status line's words for it.
struct TUnauditedSales {
    int Sales = 0;
    int Returns = 0;
};
TUnauditedSales CountUnauditedSales(TDateTime begin, TDateTime end, int storeId);
std::string AuditedSalesNote(const TUnauditedSales& unaudited);
