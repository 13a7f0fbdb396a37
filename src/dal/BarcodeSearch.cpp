/*
 * Answers single-value lookups between ids, codes, barcodes, prices and names. Each lookup is one
 * SQL text with an @p1 parameter, held in a public member and run through DalSelectSql. A reply
 * with no row gives empty text, which the numeric getters turn into 0. BarcodeSearcher starts
 * null.
 */
#include "dal/BarcodeSearch.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "core/TextUtil.h"

TBarcodeSearch* BarcodeSearcher = nullptr;

namespace {

// First field of the first row as text; "" when the reply has no row.
std::string First(const std::string& sql, const std::string& arg) {
    TDataSet ds;
    ds.SetData(DalSelectSql(sql, {{"@p1", arg}}));
    // Only the first column of the first row is used, even when several rows match.
    if (!ds.Active() || ds.IsEmpty() || ds.FieldCount() == 0) return {};
    ds.First();
    return ds.Fields(0).AsString();
}

}  // namespace

TBarcodeSearch::TBarcodeSearch()
    : ColorBarcodeSql("select barcode from color where colorid=@p1"),
      SizeBarcodeSql("select SizeBarcode from BarcodeSize where SizeID=@p1"),
      GoodsBarcodeSql("select cInvBarcode from Inventory where cinvcode=@p1"),
      GoodsPriceSql("select iInvOPrice from inventory where cinvcode=@p1"),
      ColorIdSql("select ColorID from Color where Barcode=@p1"),
      SizeIdSql("select SizeID from BarcodeSize where SizeBarcode=@p1"),
      GoodsCodeSql("select cInvCode from Inventory where cInvBarcode=@p1"),
      SizeNameSql("select Name from SizeTable where SizeId=@p1") {}

int TBarcodeSearch::GetColorIdByBarcode(const std::string& barcode) {
    double v = 0;
    // Empty or non-numeric text gives 0, and a fractional value is truncated toward zero by the
    // cast.
    return ParseDouble(First(ColorIdSql, barcode), v) ? static_cast<int>(v) : 0;
}

void TBarcodeSearch::GetColorBarcode(int colorId, std::string& barcode) {
    barcode = First(ColorBarcodeSql, std::to_string(colorId));
}

void TBarcodeSearch::GetGoodsBarcode(const std::string& cInvCode, std::string& barcode) {
    barcode = First(GoodsBarcodeSql, cInvCode);
    if (barcode.empty()) barcode = "??";
}

double TBarcodeSearch::GetGoodsPrice(const std::string& cInvCode) {
    double v = 0;
    // A missing goods row or a non-numeric price gives 0.
    return ParseDouble(First(GoodsPriceSql, cInvCode), v) ? v : 0;
}

void TBarcodeSearch::GetSizeBarcode(int sizeId, std::string& barcode) {
    barcode = First(SizeBarcodeSql, std::to_string(sizeId));
}

void TBarcodeSearch::GetSizeName(int sizeId, std::string& name) { name = First(SizeNameSql, std::to_string(sizeId)); }
