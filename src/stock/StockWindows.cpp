#include "StockWindows.h"

#include <QPointer>

#include "ActionGuard.h"
#include "MdiForms.h"
#include "WindowRegistry.h"
#include "frmPurchase.h"

namespace {
QPointer<TfrmPurchase> frmPurchase;
}

void RegisterStockWindows()
{
    RegisterWindow("TfrmPurchase", [] { RunGuarded([] { ShowMdiChild<TfrmPurchase>(frmPurchase); }); });
}
