#include "dal/ImportSizeSetDal.h"

#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "core/Errors.h"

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
    throw EDumoError("系统中未录入尺码 ( " + sizeName + " ) ，请先到“尺码”资料中录入好尺码，然后再导入！");
}
