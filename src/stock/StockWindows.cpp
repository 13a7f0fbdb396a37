#include "stock/StockWindows.h"

#include <QPointer>

#include "masterdata/ActionGuard.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "stock/frmCheckStoreDiffer.h"
#include "stock/frmPurchase.h"
#include "stock/frmStockDocs.h"

namespace {
QPointer<TfrmPurchase> frmPurchase;
QPointer<TfrmPurBack> frmPurBack;
QPointer<TfrmAdjust> frmAdjust;
QPointer<TfrmCheckInv> frmCheckInv;
QPointer<TfrmCheckStore> frmCheckStore;

// A bill window by its class name: opened once, and showing one bill for the reports.
template <typename TForm>
void RegisterBill(const char* className, QPointer<TForm>& slot)
{
    RegisterWindow(className, [&slot] { RunGuarded([&slot] { ShowMdiChild<TForm>(slot); }); });
    RegisterBillWindow(className, [&slot](int id, bool browse) {
        TForm* form = ShowMdiChild<TForm>(slot);
        form->LoadBill(id);
        if (browse) form->SetEditState(1);
    });
}
}  // namespace

void RegisterStockWindows()
{
    RegisterBill("TfrmPurchase", frmPurchase);
    RegisterBill("TfrmPurBack", frmPurBack);
    RegisterBill("TfrmAdjust", frmAdjust);
    RegisterBill("TfrmCheckInv", frmCheckInv);
    RegisterBill("TfrmCheckStore", frmCheckStore);
    RegisterWindow("TfrmCheckStoreDiffer", [] { RunGuarded([] { ShowCheckStoreDiffer(); }); });
}
