#include "orders/OrderWindows.h"

#include "orders/frmAllot.h"
#include "orders/frmOrders.h"
#include "stock/StockWindows.h"
#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"

namespace {
QPointer<TfrmPurOrder> frmPurOrder;
QPointer<TfrmSellOrder> frmSellOrder;
}  // namespace

void RegisterOrderWindows()
{
    RegisterBill("TfrmPurOrder", frmPurOrder);
    RegisterBill("TfrmSellOrder", frmSellOrder);
    // The purchase orders' open picker lends its choice to the windows that compare an order with its receipts:
    // a picker of its own for each call, its current order's number on OK.
    RegisterCodePicker("TfrmPurOrderList", [](std::string& code) {
        TfrmStockBillList picker(PurOrderListKind(), QApplication::activeWindow());
        int id = 0;
        std::string chosen;
        if (detail::ExecModal(&picker) != QDialog::Accepted || !picker.GetSelected(id, chosen)) return false;
        code = chosen;
        return true;
    });
    // A modal window of its own each time; the order is chosen in it.
    RegisterWindow("TfrmAllot", [] {
        RunGuarded([] {
            TfrmAllot allot;
            detail::ExecModal(&allot);
        });
    });
}
