#include "MasterDataWindows.h"

#include <QPointer>

#include "ActionGuard.h"
#include "MdiForms.h"
#include "UserInfo.h"
#include "ShowPhoto.h"
#include "WindowRegistry.h"
#include "frmBrand.h"
#include "frmColor.h"
#include "frmIBarcode2.h"
#include "frmInventoryC.h"
#include "frmPhoto.h"

namespace {
QPointer<TfrmColor> frmColor;
QPointer<TfrmBrand> frmBrand;
QPointer<TfrmInventoryC> frmInventoryC;
QPointer<TfrmIBarcode2> frmIBarcode2;

template <class TForm>
void Register(const char* className, int right, QPointer<TForm>& slot)
{
    RegisterWindow(className, [right, &slot] {
        if (!CurrentUser.CheckRight(right)) return;
        RunGuarded([&slot] { ShowMdiChild<TForm>(slot); });
    });
}
}  // namespace

void RegisterMasterDataWindows()
{
    Register("TfrmColor", 99, frmColor);
    Register("TfrmBrand", 97, frmBrand);
    Register("TfrmInventoryC", 93, frmInventoryC);
    Register("TfrmIBarcode2", 94, frmIBarcode2);
    SetShowPhoto(ShowDisplayPhoto);
}
