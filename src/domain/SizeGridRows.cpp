#include "domain/SizeGridRows.h"

#include <cmath>

#include "core/SizeNames.h"
#include "dal/DalGlobals.h"
#include "dal/FuncDb.h"
#include "core/SizeColumn.h"

double RoundQuantity(double quantity)
{
    return std::nearbyint(quantity);
}

std::vector<std::string> EmptySizeColumns(TDataSet& dataSet, const std::vector<std::string>& sizeFields)
{
    std::vector<std::string> empty;
    for (const std::string& name : sizeFields) {
        const TField* f = dataSet.FindField(name);
        const int field = f ? f->Index() : -1;
        bool held = false;
        for (int row = 0; field >= 0 && row < dataSet.RecordCount() && !held; ++row)
            held = RoundQuantity(dataSet.CellAt(row, field).AsFloat()) != 0;
        if (!held) empty.push_back(name);
    }
    return empty;
}

void MergeDatCell(TDataSet& dataSet, const std::string& code, int colorId, int sizeId, double quantity,
                  double /*price*/, double costPrice, double salePrice, double discount, const std::string& position,
                  const std::string& vipCardId)
{
    TControlsDisabled guard(dataSet);
    TField* cell = dataSet.FindField(SizeColumnName(sizeId));
    if (dataSet.Locate("cinvcode;colorid", {Value(code), Value(colorId)}, {.CaseInsensitive = true})) {
        dataSet.Edit();
        if (cell) {
            // Zero, empty and negative cells take the file's quantity; only held quantities grow.
            const double held = cell->AsFloat();
            cell->SetAsFloat(held <= 1e-7 ? quantity : held + quantity);
        }
        dataSet.Post();
        return;
    }
    dataSet.Append();
    dataSet.FieldByName("cinvcode").SetAsString(code);
    // The bill fills a new code's line with the goods' first colour: the line takes the file's colour by its
    // name too, as a scanned line does, or it would show, save and print the first colour's name.
    if (TField* name = dataSet.FindField("ColorName"); name && DalColor) {
        std::string colorName;
        DalColor->GetNameById(colorId, colorName);
        if (!colorName.empty()) name->SetAsString(colorName);
    }
    dataSet.FieldByName("colorid").SetAsInteger(colorId);
    if (TField* f = dataSet.FindField("VIPCardID")) f->SetAsString(vipCardId);
    if (TField* f = dataSet.FindField("iInvCPrice"); f && costPrice > 1e-6) f->SetAsFloat(costPrice);
    if (TField* f = dataSet.FindField("iDiscount"); f && discount > 1e-6) f->SetAsFloat(discount);
    if (TField* f = dataSet.FindField("iInvSPrice"); f && salePrice > 1e-6) f->SetAsFloat(salePrice);
    if (TField* f = dataSet.FindField("cInvPosition")) f->SetAsString(position);
    if (cell) cell->SetAsFloat(quantity);
    dataSet.Post();
}

namespace {

std::string TextOf(TField* field) { return field ? field->AsString() : std::string(); }
double FloatOf(TField* field) { return field ? field->AsFloat() : 0.0; }

}  // namespace

int MergeDatRows(TDataSet& bill, TDataSet& file, const TStringList& sizes, const std::function<void()>& afterCell)
{
    TField* code = file.FindField("cInvCode");
    if (!code || !file.Active()) return 0;
    TField* color = file.FindField("ColorID");
    TField* price = file.FindField("iPrice");
    TField* discount = file.FindField("iDiscount");
    TField* position = file.FindField("cInvPosition");
    TField* card = file.FindField("VIPCardID");
    std::vector<TField*> cells;
    for (int i = 0; i < sizes.Count(); ++i)
        cells.push_back(file.FindField(SizeColumnName(sizes.Objects(i))));

    int merged = 0;
    for (file.First(); !file.Eof(); file.Next()) {
        const std::string rowCode = code->AsString();
        const int colorId = color ? static_cast<int>(color->AsInteger()) : 0;
        for (int i = 0; i < sizes.Count(); ++i) {
            const double quantity = FloatOf(cells[static_cast<size_t>(i)]);
            if (quantity == 0) continue;
            // The file's prices do not reach the bill: its rows keep the prices the bill gives them.
            MergeDatCell(bill, rowCode, colorId, sizes.Objects(i), quantity, FloatOf(price), 0, 0, FloatOf(discount),
                         TextOf(position), TextOf(card));
            ++merged;
            if (afterCell) afterCell();
        }
    }
    return merged;
}

void CreateVerticalSizeDataSet(TDataSet& dataSet)
{
    dataSet.Close();
    dataSet.FieldDefs().clear();
    for (const char* name : {"barcode", "cinvcode", "cinvname", "colorname", "sizename"})
        dataSet.AddFieldDef(name, FieldType::String, 50);
    dataSet.AddFieldDef("inum", FieldType::Float);
    dataSet.AddFieldDef("iprice", FieldType::Float);
    dataSet.CreateDataSet();
    dataSet.LogChanges = false;
}

std::string VerticalSizeBarcode(const std::string& rule, const std::string& code, int colorId, int sizeId)
{
    std::string barcode;
    if (rule == "0") {
        std::string goods, color, size;
        DalInventory->GetBarcodeByCode(code, goods);
        if (goods.empty()) goods = code;   // goods without a barcode of their own are known by their code
        DalColor->GetBarcodeById(colorId, color);
        DalSize->GetBarcodeById(sizeId, size);
        barcode = goods + color + size;
    } else if (rule == "2") {
        DalIBarcode->GetBarcode(code, colorId, sizeId, barcode);
    }
    return barcode;
}

void BuildVerticalSizeRows(const TDataPacket& data, const std::string& rule, TDataPacket& result)
{
    TDataSet bill;
    bill.SetData(data);
    TField& code = bill.FieldByName("cinvcode");
    TField& name = bill.FieldByName("cinvname");
    TField& color = bill.FieldByName("colorid");
    TField& price = bill.FieldByName("iprice");
    std::vector<std::pair<TField*, int>> sizeCells;
    for (int i = 0; i < bill.FieldCount(); ++i) {
        TField& f = bill.Fields(i);
        if (IsSizeField(f.FieldName()))
            sizeCells.emplace_back(&f, static_cast<int>(Value(f.FieldName().substr(2)).AsInteger()));
    }

    TDataSet rows;
    CreateVerticalSizeDataSet(rows);
    for (bill.First(); !bill.Eof(); bill.Next()) {
        const int colorId = static_cast<int>(color.AsInteger());
        for (const auto& [cell, sizeId] : sizeCells) {
            const double quantity = RoundQuantity(cell->AsFloat());
            if (quantity == 0) continue;
            std::string colorName, sizeName;
            DalColor->GetNameById(colorId, colorName);
            DalSize->GetNameById(sizeId, sizeName);
            sizeName = SizeDisplayName(sizeName);   // read back by the import as it is shown
            rows.AppendRecord({Value(VerticalSizeBarcode(rule, code.AsString(), colorId, sizeId)),
                               Value(code.AsString()), Value(name.AsString()), Value(colorName), Value(sizeName),
                               Value(quantity), Value(price.AsFloat())});
        }
    }
    result = rows.Data(false);
}
