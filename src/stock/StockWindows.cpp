#include "stock/StockWindows.h"

#include <QPointer>

#include "masterdata/ActionGuard.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "stock/frmPurchase.h"

namespace {
QPointer<TfrmPurchase> frmPurchase;
}

void RegisterStockWindows()
{
    RegisterWindow("TfrmPurchase", [] { RunGuarded([] { ShowMdiChild<TfrmPurchase>(frmPurchase); }); });
    RegisterBillWindow("TfrmPurchase", [](int id, bool browse) {
        TfrmPurchase* form = ShowMdiChild<TfrmPurchase>(frmPurchase);
        form->LoadBill(id);
        if (browse) form->SetEditState(1);
    });
}
