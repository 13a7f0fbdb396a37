#pragma once
// A barcode registered for a goods code through the service, so that the goods counts as in use.
#include <string>

#include "core/DataSet.h"
#include "dal/DalKind.h"

inline void RegisterGoodsBarcode(const std::string& barcode, const std::string& code)
{
    TDataSet row;
    row.AddFieldDef("ibarcodeid", FieldType::Integer);
    row.AddFieldDef("CBarcode", FieldType::String, 50);
    row.AddFieldDef("CInvCode", FieldType::String, 50);
    row.CreateDataSet();
    row.AppendRecord({Value(0), Value(barcode), Value(code)});
    dalkind::InsertOrUpdate("IBarcode", row.Data());
}
