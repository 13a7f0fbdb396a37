#include "SalesWindows.h"

#include "MdiForms.h"
#include "DumoApplication.h"
#include "WindowRegistry.h"
#include "frmRcSell.h"

void RegisterSalesWindows() {
    RegisterWindow("TfrmRcSell", [] { RunGuarded([] { ShowMdiChild<TfrmRcSell>(frmRcSell); }); });
}
