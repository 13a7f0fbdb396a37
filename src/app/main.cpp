#include "Startup.h"
#if __has_include("SalesWindows.h")
#include "SalesWindows.h"
#endif

int main(int argc, char** argv)
{
#if __has_include("SalesWindows.h")
    RegisterSalesWindows();
#endif
    return RunDumoNet(argc, argv);
}
