/*
 * Builds a packet of new goods barcode rows: it defines the five fields, creates the set, appends
 * one record per line, merges the change log and returns the data.
 */
#include "BarcodePacket.h"

#include "core/DataSet.h"

namespace testkit {

TDataPacket NewBarcodesPacket(const std::vector<BarcodeLine>& lines) {
    TDataSet ds;
    ds.AddFieldDef("ibarcodeid", FieldType::Integer);
    ds.AddFieldDef("CBarcode", FieldType::String, 50);
    ds.AddFieldDef("CInvCode", FieldType::String, 50);
    ds.AddFieldDef("ColorId", FieldType::Integer);
    ds.AddFieldDef("SizeId", FieldType::Integer);
    ds.CreateDataSet();
    for (const BarcodeLine& l : lines)
        ds.AppendRecord({Value(), Value(l.barcode), Value(l.goods), Value(l.color), Value(l.size)});
    ds.MergeChangeLog();
    return ds.Data();
}

}  // namespace testkit
