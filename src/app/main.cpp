#include "shell/Startup.h"
#include "sales/SalesWindows.h"
#include "stock/StockWindows.h"
#include "masterdata/MasterDataWindows.h"

int main(int argc, char** argv)
{
    RegisterSalesWindows();
    RegisterStockWindows();
    RegisterMasterDataWindows();
    return RunDumoNet(argc, argv);
}
