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
