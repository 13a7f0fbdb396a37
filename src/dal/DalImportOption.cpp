/*
 * Reads the import formats from ImportOption: the list of names for a picker, and every setting of
 * one format copied into a TImportFormat. ImportChars cuts character ranges out of UTF-8 text and
 * is also used here to limit a format name to 100 characters.
 */
#include "dal/DalImportOption.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "core/Errors.h"

std::string ImportChars(std::string_view text, int first, int last) {
    // A first position below 1 counts as 1. When last is below first, the result is empty.
    if (first < 1) first = 1;
    std::string out;
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so n counts only lead bytes. For
        // example, "a中b" with first 2 and last 2: 'a' makes n 1, the three bytes of 中 all have n 2
        // and are kept, and 'b' makes n 3 and stops the loop, giving "中".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;   // a character starts here
        if (n > last) break;
        if (n >= first) out += text[i];
    }
    return out;
}

void TDalImportOption::GetFormatList(TStrings& items) {
    TStringsUpdate update(items);
    items.Clear();
    TDataSet ds;
    ds.SetData(DalSelectSql("select Id,ItemName from ImportOption order by Id"));
    if (!ds.Active()) return;
    for (int r = 0, n = ds.RecordCount(); r < n; ++r)
        items.AddObject(ds.CellAt(r, 1).AsString(), static_cast<int>(ds.CellAt(r, 0).AsInteger()));
}

void TDalImportOption::GetFormat(const std::string& id, TImportFormat& format) {
    TDataSet ds;
    ds.SetData(DalSelectSql("select * from ImportOption where Id=@p1", {{"@p1", id}}));
    // No row for the id raises an error instead of leaving the format partly filled.
    if (!ds.Active() || ds.IsEmpty()) throw EDumoError("记录未找到！");
    ds.First();
    // Empty positions arrive as nulls and read as 0.
    const auto num = [&ds](const char* name) { return static_cast<int>(ds.FieldByName(name).AsInteger()); };
    format.ItemName = ImportChars(ds.FieldByName("ItemName").AsString(), 1, 100);
    format.InvcodeType = num("InvcodeType");
    format.PosInvcode = num("PosInvcode");
    format.PosInvcodeStar = num("PosInvcodeStar");
    format.PosInvcodeEnd = num("PosInvcodeEnd");
    format.NameType = num("NameType");
    format.PosName = num("PosName");
    format.PosNameStar = num("PosNameStar");
    format.PosNameEnd = num("PosNameEnd");
    format.ColorType = num("ColorType");
    format.PosColor = num("PosColor");
    format.ColorValue = num("ColorValue");
    format.PosColorStar = num("PosColorStar");
    format.PosColorEnd = num("PosColorEnd");
    format.SizeType = num("SizeType");
    format.PosSize = num("PosSize");
    format.PosSizeStar = num("PosSizeStar");
    format.PosSizeEnd = num("PosSizeEnd");
    format.SizeValue = num("SizeValue");
    format.PosNumStar = num("PosNumStar");
    format.PosNumEnd = num("PosNumEnd");
    format.PriceType = num("PriceType");
    format.PosOPrice = num("PosOPrice");
    format.PosCPrice = num("PosCPrice");
    format.PosSPrice = num("PosSPrice");
    format.PosMoney = num("PosMoney");
    format.PosVipCardId = num("PosVipCardId");
    format.DiscountType = num("DiscountType");
    format.PosDiscount = num("PosDiscount");
    // DiscountValue is the only setting read as a float, and the two Insert flags are read as
    // booleans.
    format.DiscountValue = ds.FieldByName("DiscountValue").AsFloat();
    format.IsInsertInvcode = ds.FieldByName("IsInsertInvcode").AsBoolean();
    format.IsInsertColor = ds.FieldByName("IsInsertColor").AsBoolean();
    format.IBarcodeType = num("IBarcodeType");
    format.PosIBarcode = num("PosIBarcode");
}
