/*
 * Turns size names from imported sheets into size ids. The constructor copies the size cache's
 * rows into a naming object and loads the import mapping table. A lookup first tries the size
 * cache by name, then the mapping without regard to case, then the naming object's name match.
 * GetSizeId adds one last try, the naming object's label match, and raises an error when every try
 * fails.
 */
#include "dal/ImportSizeSetDal.h"

#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "core/Errors.h"
#include "dal/DalSize.h"

namespace {

// Copies the size table as (id, name) pairs read by row position with CellAt, without walking the
// cursor. The result is empty when the size cache is absent or closed.
std::vector<TSizeNaming::TSize> CachedSizes()
{
    std::vector<TSizeNaming::TSize> sizes;
    if (!DalSize || !DalSize->SizeTableData.Active()) return sizes;
    TDataSet& table = DalSize->SizeTableData;
    const int id = table.FieldByName(TDalSize::IdField).Index(), name = table.FieldByName(TDalSize::NameField).Index();
    for (int r = 0, n = table.RecordCount(); r < n; ++r)
        sizes.push_back({static_cast<int>(table.CellAt(r, id).AsInteger()), table.CellAt(r, name).AsString()});
    return sizes;
}

}  // namespace

TImportSizeSetDal::TImportSizeSetDal() : naming_(CachedSizes())
{
    mapping_.SetData(dalkind::GetAll("ImportSizeSet", false, nullptr));
}

int TImportSizeSetDal::NamedSizeId(const std::string& text)
{
    // The cache is asked first. Only a positive id counts, so its -1 for an unknown name falls
    // through to the mapping.
    if (DalSize)
        if (const int id = DalSize->GetIdByName(text); id > 0) return id;   // -1: unknown
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    // Mapping rows are matched on SizeName ignoring case. Locate moves the mapping's cursor to the
    // hit, which is why sizeid is then read from the current row.
    if (mapping_.Active() && mapping_.Locate("SizeName", Value(text), noCase))
        return static_cast<int>(mapping_.FieldByName("sizeid").AsInteger());
    // a sheet written from this program's own lists names a size as it is shown ("S/36/28")
    return naming_.ByName(text);
}

int TImportSizeSetDal::GetSizeId(const std::string& sizeName)
{
    // Zero here means neither the names nor the mapping matched. The label match is the last try
    // before the error.
    if (const int id = NamedSizeId(sizeName); id != 0) return id;
    if (const int id = naming_.ByOnlyLabel(sizeName); id != 0) return id;
    throw EDumoError("系统中未录入尺码 ( " + sizeName + " ) ，请先到“尺码”资料中录入好尺码，然后再导入！");
}
