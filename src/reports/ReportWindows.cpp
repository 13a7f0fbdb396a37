#include "ReportWindows.h"

#include "DumoApplication.h"
#include "WindowRegistry.h"
#include "frmReport.h"
#include "frmVoucher.h"

void RegisterReportWindows()
{
    for (const TReportSpec& spec : ReportSpecs()) {
        const std::string name = spec.ClassName;
        RegisterWindow(name, [name] { RunGuarded([name] { ShowReport(name); }); });
    }
    for (const char* name : {"TfrmPay", "TfrmCash"})
        RegisterWindow(name, [name] { RunGuarded([name] { ShowVoucher(name); }); });
}
