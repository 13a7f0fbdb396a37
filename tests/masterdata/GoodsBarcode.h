#pragma once
// A barcode registered for a goods code through the service, so that the goods counts as in use. A barcode
// names a colour and a size of its goods: it is given the first colour and the first size the caches hold.
#include <string>

#include "core/DataSet.h"
#include "dal/DalColor.h"
#include "dal/DalGlobals.h"
#include "dal/DalKind.h"
#include "dal/DalSize.h"

inline void RegisterGoodsBarcode(const std::string& barcode, const std::string& code)
{
    TDataSet row;
    row.AddFieldDef("ibarcodeid", FieldType::Integer);
    row.AddFieldDef("CBarcode", FieldType::String, 50);
    row.AddFieldDef("CInvCode", FieldType::String, 50);
    row.AddFieldDef("ColorId", FieldType::Integer);
    row.AddFieldDef("SizeId", FieldType::Integer);
    row.CreateDataSet();
    row.AppendRecord({Value(0), Value(barcode), Value(code), Value(dalkind::IntOfRow(DalColor->ColorData, 0, "ColorId")),
                      Value(std::stoi(DalSize->IdNameList.Names(0)))});
    dalkind::InsertOrUpdate("IBarcode", row.Data());
}
