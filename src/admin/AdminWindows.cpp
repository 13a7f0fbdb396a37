/*
 * Registers the administration windows in the window registry under their class names, and each
 * opener runs inside RunGuarded. Modal forms are built when the opener is called and destroyed
 * once ExecModal returns. The report, field-attribute and lost-code windows open through
 * ShowMdiChild with their global form variable.
 */
#include "admin/AdminWindows.h"

#include <QPointer>

#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"
#include "admin/frmFieldPermisson.h"
#include "admin/frmMaintenance.h"
#include "settings/frmMySet.h"
#include "settings/frmOption.h"
#include "admin/frmReport.h"
#include "admin/frmTblFieldAttrib.h"
#include "admin/frmUsers.h"

namespace {

// A modal window made for one opening and freed after it.
template <class TForm>
void RegisterModal(const char* className)
{
    // Registration stores only the lambda; nothing of TForm is built until the registry calls it.
    RegisterWindow(className, [] {
        RunGuarded([] {
            TForm form;
            detail::ExecModal(&form);
        });
    });
}

}  // namespace

void RegisterAdminWindows()
{
    // These two open through their own functions rather than a form class.
    RegisterWindow("ShowUsersWindow", [] { RunGuarded(ShowUsersWindow); });
    RegisterWindow("ShowChangePasswordWindow", [] { RunGuarded(ShowChangePasswordWindow); });
    RegisterModal<TfrmOption>("TfrmOption");
    RegisterModal<TfrmMySet>("TfrmMySet");
    RegisterModal<TfrmFieldPermisson>("TfrmFieldPermisson");
    RegisterModal<TfrmAbout>("TfrmAbout");
    RegisterModal<TfrmServerSet>("TfrmServerSet");
    RegisterModal<TfrmUpdateToNet>("TfrmUpdateToNet");
    RegisterWindow("TfrmReport", [] { RunGuarded([] { ShowMdiChild<admin::TfrmReport>(admin::frmReport); }); });
    RegisterWindow("TfrmTblFieldAttrib",
                   [] { RunGuarded([] { ShowMdiChild<TfrmTblFieldAttrib>(frmTblFieldAttrib); }); });
    RegisterWindow("TfrmCheckLostInvCode",
                   [] { RunGuarded([] { ShowMdiChild<TfrmCheckLostInvCode>(frmCheckLostInvCode); }); });
}
