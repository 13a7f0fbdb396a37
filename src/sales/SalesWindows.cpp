#include "sales/SalesWindows.h"

#include "ui/MdiForms.h"
#include "ui/DumoApplication.h"
#include "ui/WindowRegistry.h"
#include "sales/frmRcSell.h"
#include "sales/frmSelSellOrder.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"

namespace {

// The window by its name, and by the reports with a bill loaded (browsing unless only loaded).
template <class TWindow>
void RegisterSaleWindow(const char* name, QPointer<TWindow>& slot) {
    RegisterWindow(name, [&slot] { RunGuarded([&slot] { ShowMdiChild<TWindow>(slot); }); });
    RegisterBillWindow(name, [&slot](int id, bool browse) {
        TWindow* form = ShowMdiChild<TWindow>(slot);
        form->LoadBill(id);
        if (browse) form->SetEditState(1);
    });
}

}  // namespace

void RegisterSalesWindows() {
    RegisterSaleWindow<TfrmRcSell>("TfrmRcSell", frmRcSell);
    RegisterSaleWindow<TfrmSell>("TfrmSell", frmSell);
    RegisterSaleWindow<TfrmSellBack>("TfrmSellBack", frmSellBack);
    // The sales order picker, for the windows that compare orders with sales.
    RegisterCodePicker("TfrmSelSellOrder", PickSellOrder);
}
