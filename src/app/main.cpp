/*
 * Starts the program. Each module registers its windows first, in the order listed, and then
 * RunDumoNet takes over with the command-line arguments; its result becomes the process exit code.
 */
#include "shell/Startup.h"
#include "shell/frmNavigation.h"
#include "admin/AdminWindows.h"
#include "sales/SalesWindows.h"
#include "stock/StockWindows.h"
#include "orders/OrderWindows.h"
#include "masterdata/MasterDataWindows.h"
#include "reports/ReportWindows.h"
#include "members/MemberWindows.h"
#include "customers/CustomerWindows.h"

int main(int argc, char** argv)
{
    RegisterShellWindows();
    RegisterAdminWindows();
    RegisterSalesWindows();
    RegisterStockWindows();
    RegisterOrderWindows();
    RegisterMasterDataWindows();
    RegisterReportWindows();
    RegisterMemberWindows();
    RegisterCustomerWindows();
    return RunDumoNet(argc, argv);
}
