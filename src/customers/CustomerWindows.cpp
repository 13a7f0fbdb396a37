/*
 * Registers an opener under each customer window's class name. Each opener runs in RunGuarded,
 * checks the current user's right, and only then shows the form through ShowMdiChild with its
 * QPointer slot. The four bill forms share RegisterCustomerBill and the slots below; the receipt
 * and account windows use slots from their own headers.
 */
#include "customers/CustomerWindows.h"

#include "customers/frmCusAccount.h"
#include "customers/frmCustomerDocs.h"
#include "customers/frmRecieve.h"
#include "customers/frmRecieveList.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "core/Rights.h"

namespace {

QPointer<TfrmCkcInit> frmCkcInit;
QPointer<TfrmCusSell> frmCusSell;
QPointer<TfrmCusPurBack> frmCusPurBack;
QPointer<TfrmCusPurOrder> frmCusPurOrder;

// A customer document by its class name, behind the right that opens it.
template <typename TForm>
void RegisterCustomerBill(const char* className, int right, QPointer<TForm>& slot) {
    // slot is captured by reference, which holds because every slot passed is an object at
    // namespace scope.
    RegisterWindow(className, [right, &slot] {
        RunGuarded([right, &slot] {
            if (CurrentUser.CheckRight(right)) ShowMdiChild<TForm>(slot);
        });
    });
}

}  // namespace

void RegisterCustomerWindows() {
    RegisterCustomerBill("TfrmCkcInit", rights::CustomerOpeningStock, frmCkcInit);
    RegisterCustomerBill("TfrmCusSell", rights::CustomerSale, frmCusSell);
    RegisterCustomerBill("TfrmCusPurBack", rights::CustomerPurchaseReturn, frmCusPurBack);
    RegisterCustomerBill("TfrmCusPurOrder", rights::CustomerPurchaseOrder, frmCusPurOrder);
    RegisterWindow("TfrmRecieve", [] {
        RunGuarded([] {
            if (CurrentUser.CheckRight(rights::Receipt)) ShowMdiChild<TfrmRecieve>(frmRecieve);
        });
    });
    RegisterWindow("TfrmCusAccount", [] {
        RunGuarded([] {
            if (CurrentUser.CheckRight(rights::CustomerAccount)) ShowMdiChild<TfrmCusAccount>(frmCusAccount);
        });
    });
}
