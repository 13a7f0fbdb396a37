#include "customers/CustomerWindows.h"

#include "customers/frmCusAccount.h"
#include "customers/frmRecieve.h"
#include "customers/frmRecieveList.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"

void RegisterCustomerWindows() {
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
