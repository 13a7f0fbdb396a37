#include "SalesWindows.h"

#include "MdiForms.h"
#include "SaleAbort.h"
#include "WindowRegistry.h"
#include "frmRcSell.h"

void RegisterSalesWindows() {
    RegisterWindow("TfrmRcSell", [] { RunSaleAction([] { ShowMdiChild<TfrmRcSell>(frmRcSell); }); });
}
