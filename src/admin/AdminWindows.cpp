#include "AdminWindows.h"

#include <QPointer>

#include "DumoApplication.h"
#include "MdiForms.h"
#include "WindowRegistry.h"
#include "frmFieldPermisson.h"
#include "frmMaintenance.h"
#include "frmMySet.h"
#include "frmOption.h"
#include "frmReport.h"
#include "frmTblFieldAttrib.h"
#include "frmUsers.h"

namespace {

// A modal window made for one opening and freed after it.
template <class TForm>
void RegisterModal(const char* className)
{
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
    RegisterWindow("ShowUsersWindow", [] { RunGuarded(ShowUsersWindow); });
    RegisterWindow("ShowChangePasswordWindow", [] { RunGuarded(ShowChangePasswordWindow); });
    RegisterModal<TfrmOption>("TfrmOption");
    RegisterModal<TfrmMySet>("TfrmMySet");
    RegisterModal<TfrmFieldPermisson>("TfrmFieldPermisson");
    RegisterModal<TfrmAbout>("TfrmAbout");
    RegisterModal<TfrmServerSet>("TfrmServerSet");
    RegisterModal<TfrmUpdateToNet>("TfrmUpdateToNet");
    RegisterWindow("TfrmReport", [] { RunGuarded([] { ShowMdiChild<TfrmReport>(frmReport); }); });
    RegisterWindow("TfrmTblFieldAttrib",
                   [] { RunGuarded([] { ShowMdiChild<TfrmTblFieldAttrib>(frmTblFieldAttrib); }); });
    RegisterWindow("TfrmCheckLostInvCode",
                   [] { RunGuarded([] { ShowMdiChild<TfrmCheckLostInvCode>(frmCheckLostInvCode); }); });
}
