/*
 * Registers the stock bill windows and the count-comparison window under their class names, each
 * opened through RunGuarded.
 */
#include "stock/StockWindows.h"

#include <QPointer>

#include "masterdata/ActionGuard.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "stock/frmCheckStoreDiffer.h"
#include "stock/frmPurchase.h"
#include "stock/frmStockDocs.h"

namespace {
// These slots are at namespace scope because RegisterBill's lambdas capture them by reference and
// must outlive the registration. A QPointer turns null once its window is deleted.
QPointer<TfrmPurchase> frmPurchase;
QPointer<TfrmPurBack> frmPurBack;
QPointer<TfrmAdjust> frmAdjust;
QPointer<TfrmCheckInv> frmCheckInv;
QPointer<TfrmCheckStore> frmCheckStore;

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
