/*
 * Registers four member windows under their class names, each opener wrapped in RunGuarded, and
 * gives the main window the birthday reminder to run when it is activated.
 */
#include "members/MemberWindows.h"

#include "members/MemberReports.h"
#include "members/frmVip.h"
#include "ui/WindowRegistry.h"
#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"

void RegisterMemberWindows() {
    // TfrmVip and TfrmVIPReport open through ShowMdiChild with their global pointers; the other
    // two windows go through their own Show functions.
    RegisterWindow("TfrmVip", [] { RunGuarded([] { ShowMdiChild<TfrmVip>(frmVip); }); });
    RegisterWindow("TfrmRemindBirthDay", [] { RunGuarded([] { ShowRemindBirthday(); }); });
    RegisterWindow("TfrmVIPReport", [] { RunGuarded([] { ShowMdiChild<TfrmVIPReport>(frmVIPReport); }); });
    RegisterWindow("TfrmVipImprestReport", [] { RunGuarded([] { ShowVipImprestReport(); }); });
    SetActivationReminder(RemindBirthdaysOnActivation);
}
