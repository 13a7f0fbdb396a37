#include "shell/Startup.h"
#include "shell/frmNavigation.h"
#include "admin/AdminWindows.h"
#include "sales/SalesWindows.h"
#include "stock/StockWindows.h"
#include "masterdata/MasterDataWindows.h"
#include "reports/ReportWindows.h"

int main(int argc, char** argv)
{
    RegisterShellWindows();
    RegisterAdminWindows();
    RegisterSalesWindows();
    RegisterStockWindows();
    RegisterMasterDataWindows();
    RegisterReportWindows();
    return RunDumoNet(argc, argv);
}
