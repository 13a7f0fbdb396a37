/*
 * Registers the master-data windows under their class names. Each MDI list has one QPointer slot
 * in this file, and its opener checks a user right first; the barcode rules and the customer task
 * report open without one. Modal dialogs are created, run and destroyed on each call. Every opener
 * runs inside RunGuarded, and the photo viewer hook is set last.
 */
#include "masterdata/MasterDataWindows.h"

#include <QPointer>

#include "masterdata/ActionGuard.h"
#include "ui/MdiForms.h"
#include "gateway/UserInfo.h"
#include "billgrid/ShowPhoto.h"
#include "ui/WindowRegistry.h"
#include "masterdata/frmBrand.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmIBarcode2.h"
#include "masterdata/frmInventoryC.h"
#include "masterdata/frmPhoto.h"
#include "masterdata/frmBank.h"
#include "masterdata/frmCustomer.h"
#include "masterdata/frmCustomerTaskReport.h"
#include "masterdata/frmEmploy.h"
#include "masterdata/frmInventory.h"
#include "masterdata/frmSizeSet.h"
#include "masterdata/frmBarCode.h"
#include "masterdata/frmPriceList.h"
#include "masterdata/frmSetPriceMode.h"
#include "masterdata/frmStore.h"
#include "masterdata/frmVendor.h"
#include "core/Rights.h"

namespace {
// A QPointer clears itself when its window is destroyed, so a closed window's slot reads null.
QPointer<TfrmColor> frmColor;
QPointer<TfrmBrand> frmBrand;
QPointer<TfrmInventoryC> frmInventoryC;
QPointer<TfrmIBarcode2> frmIBarcode2;
QPointer<TfrmStore> frmStore;
QPointer<TfrmInventory> frmInventory;
QPointer<TfrmSizeSet> frmSizeSet;
QPointer<TfrmBarCode> frmBarCode;
QPointer<TfrmPriceList> frmPriceList;
QPointer<TfrmVendor> frmVendor;
QPointer<TfrmCustomer> frmCustomer;
QPointer<TfrmArea> frmArea;
QPointer<TfrmEmploy> frmEmploy;
QPointer<TfrmCustomerTaskReport> frmCustomerTaskReport;

// The dialog lives on the stack, gets a top-level window flag and is destroyed when ExecModal
// returns.
template <class TDialog>
void RegisterModal(const char* className)
{
    RegisterWindow(className, [] {
        RunGuarded([] {
            TDialog w;
            w.setWindowFlag(Qt::Window);
            detail::ExecModal(&w);
        });
    });
}

template <class TForm>
void Register(const char* className, int right, QPointer<TForm>& slot)
{
    // slot is captured by reference; it is a namespace-scope object, so it outlives the opener.
    RegisterWindow(className, [right, &slot] {
        // Without the right, the window is not opened.
        if (!CurrentUser.CheckRight(right)) return;
        RunGuarded([&slot] { ShowMdiChild<TForm>(slot); });
    });
}
}  // namespace

void RegisterMasterDataWindows()
{
    Register("TfrmColor", rights::Colours, frmColor);
    Register("TfrmBrand", rights::Brands, frmBrand);
    Register("TfrmInventoryC", rights::GoodsCategories, frmInventoryC);
    Register("TfrmIBarcode2", rights::Goods, frmIBarcode2);
    Register("TfrmStore", rights::Stores, frmStore);
    Register("TfrmInventory", rights::Goods, frmInventory);
    Register("TfrmSizeSet", rights::Sizes, frmSizeSet);
    // the barcode rules are opened without a right
    RegisterWindow("TfrmBarCode", [] { RunGuarded([] { ShowMdiChild<TfrmBarCode>(frmBarCode); }); });
    Register("TfrmPriceList", rights::PriceLists, frmPriceList);
    // their menu and navigation entries check the rights (4 and 1) before opening them
    RegisterModal<TfrmSetPriceMode>("TfrmSetPriceMode");
    RegisterModal<TfrmBugFix>("TfrmBugFix");
    Register("TfrmVendor", rights::Suppliers, frmVendor);
    Register("TfrmCustomer", rights::Customers, frmCustomer);
    Register("TfrmArea", rights::CustomerTypes, frmArea);
    Register("TfrmEmploy", rights::Salespersons, frmEmploy);
    // the customer list's "销售任务" and the payment windows' account button test no right
    RegisterWindow("TfrmCustomerTaskReport", [] { RunGuarded([] { ShowMdiChild<TfrmCustomerTaskReport>(frmCustomerTaskReport); }); });
    RegisterModal<TfrmBank>("TfrmBank");
    SetShowPhoto(ShowDisplayPhoto);
}
