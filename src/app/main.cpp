#include "Startup.h"
#if __has_include("SalesWindows.h")
#include "SalesWindows.h"
#endif
#if __has_include("StockWindows.h")
#include "StockWindows.h"
#endif
#if __has_include("MasterDataWindows.h")
#include "MasterDataWindows.h"
#endif

int main(int argc, char** argv)
{
#if __has_include("SalesWindows.h")
    RegisterSalesWindows();
#endif
#if __has_include("StockWindows.h")
    RegisterStockWindows();
#endif
#if __has_include("MasterDataWindows.h")
    RegisterMasterDataWindows();
#endif
    return RunDumoNet(argc, argv);
}
