#include "dal/ImportSizeSetDal.h"

#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "core/Errors.h"
#include "core/SizeNames.h"
#include "core/TextUtil.h"
#include "dal/DalSize.h"

TImportSizeSetDal::TImportSizeSetDal()
{
    mapping_.SetData(dalkind::GetAll("ImportSizeSet", false, nullptr));
}

int TImportSizeSetDal::GetSizeId(const std::string& sizeName)
{
    if (DalSize)
        if (const int id = DalSize->GetIdByName(sizeName); id > 0) return id;   // -1: unknown
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    if (mapping_.Active() && mapping_.Locate("SizeName", Value(sizeName), noCase))
        return static_cast<int>(mapping_.FieldByName("sizeid").AsInteger());
    // a sheet written from this program's own lists names a size as it is shown ("S/36/28"): taken when
    // exactly one size is shown so
    if (DalSize) {
        int found = 0;
        for (int i = 0; i < DalSize->SizeList.Count(); ++i)
            if (EqualsNoCase(SizeDisplayName(DalSize->SizeList.Strings(i)), TrimText(sizeName)))
                found = found == 0 ? DalSize->SizeList.Objects(i) : -1;
        if (found > 0) return found;
    }
    throw EDumoError("系统中未录入尺码 ( " + sizeName + " ) ，请先到“尺码”资料中录入好尺码，然后再导入！");
}
