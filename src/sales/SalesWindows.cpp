#include "sales/SalesWindows.h"

#include "ui/MdiForms.h"
#include "ui/DumoApplication.h"
#include "ui/WindowRegistry.h"
#include "sales/frmRcSell.h"

void RegisterSalesWindows() {
    RegisterWindow("TfrmRcSell", [] { RunGuarded([] { ShowMdiChild<TfrmRcSell>(frmRcSell); }); });
    RegisterBillWindow("TfrmRcSell", [](int id, bool browse) {
        TfrmRcSell* form = ShowMdiChild<TfrmRcSell>(frmRcSell);
        form->LoadBill(id);
        if (browse) form->SetEditState(1);
    });
}
