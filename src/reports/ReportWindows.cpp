/*
 * Registers an opener under each report and voucher window's class name; every opener runs its
 * show call inside RunGuarded.
 */
#include "reports/ReportWindows.h"

#include "ui/DumoApplication.h"
#include "ui/WindowRegistry.h"
#include "reports/frmReport.h"
#include "reports/frmDataTrasfer.h"
#include "reports/frmSellChart.h"
#include "reports/frmVoucher.h"

void RegisterReportWindows()
{
    for (const TReportDef& reportDef : ReportDefs()) {
        const std::string name = reportDef.ClassName;
        // name is captured by copy, so each opener keeps its own class name after the loop ends.
        RegisterWindow(name, [name] { RunGuarded([name] { ShowReport(name); }); });
    }
    for (const char* name : {"TfrmPay", "TfrmCash"})
        RegisterWindow(name, [name] { RunGuarded([name] { ShowVoucher(name); }); });
    RegisterWindow("TfrmDataTrasfer", [] { RunGuarded([] { ShowMonthClosing(); }); });
    RegisterWindow("TfrmSellReportForDay", [] { RunGuarded([] { ShowSellChart(); }); });
}
