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
    // A modal window of its own each time; the order is chosen in it.
    RegisterWindow("TfrmAllot", [] {
        RunGuarded([] {
            TfrmAllot allot;
            detail::ExecModal(&allot);
        });
    });
}
