#include "customers/CustomerWindows.h"

#include "customers/frmCusAccount.h"
#include "customers/frmCustomerDocs.h"
#include "customers/frmRecieve.h"
#include "customers/frmRecieveList.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"

namespace {

QPointer<TfrmCkcInit> frmCkcInit;
QPointer<TfrmCusSell> frmCusSell;
QPointer<TfrmCusPurBack> frmCusPurBack;
QPointer<TfrmCusPurOrder> frmCusPurOrder;

// A customer document by its class name, behind the right that opens it.
template <typename TForm>
void RegisterCustomerBill(const char* className, int right, QPointer<TForm>& slot) {
    RegisterWindow(className, [right, &slot] {
        RunGuarded([right, &slot] {
            if (CurrentUser.CheckRight(right)) ShowMdiChild<TForm>(slot);
        });
    });
}

}  // namespace

void RegisterCustomerWindows() {
    RegisterCustomerBill("TfrmCkcInit", 150, frmCkcInit);
    RegisterCustomerBill("TfrmCusSell", 153, frmCusSell);
    RegisterCustomerBill("TfrmCusPurBack", 152, frmCusPurBack);
    RegisterCustomerBill("TfrmCusPurOrder", 151, frmCusPurOrder);
    RegisterWindow("TfrmRecieve", [] {
        RunGuarded([] {
            if (CurrentUser.CheckRight(60)) ShowMdiChild<TfrmRecieve>(frmRecieve);
        });
    });
    RegisterWindow("TfrmCusAccount", [] {
        RunGuarded([] {
            if (CurrentUser.CheckRight(62)) ShowMdiChild<TfrmCusAccount>(frmCusAccount);
        });
    });
}
