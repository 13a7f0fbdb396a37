/*
 * Works out which size columns of a bill hold no quantity, merges size-cell quantities into a
 * bill's rows, builds the sizes-down rows of the vertical export, and writes the colour quick
 * entry's lines. A bill row is identified by its goods code, compared without regard to case,
 * together with its colour id. RowKey renders that pair as a text key, and Locate searches by the
 * same two fields. MergeDatCell and MergeDatRows both end in AddToCurrentRow when the row exists
 * and in AppendDatRow when it does not. MergeDatRows indexes the bill's rows once before its first
 * cell and keeps that index current as it appends.
 */
#include "domain/SizeGridRows.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "core/SizeNames.h"
#include "dal/DalGlobals.h"
#include "dal/FuncDb.h"
#include "core/SizeColumn.h"
#include "core/TextUtil.h"

double RoundQuantity(double quantity)
{
    // std::nearbyint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5
    // gives 4.
    return std::nearbyint(quantity);
}

// Cells are read with CellAt by row number, so the cursor never moves. A name the data set has no
// field for gets index -1, skips the loop and is reported empty. Cells of 0.4 and -0.3 both round
// to 0 and count as empty; a cell of 0.6 rounds to 1 and holds the column.
std::vector<std::string> EmptySizeColumns(TDataSet& dataSet, const std::vector<std::string>& sizeFields)
{
    std::vector<std::string> empty;
    for (const std::string& name : sizeFields) {
        const TField* f = dataSet.FindField(name);
        const int field = f ? f->Index() : -1;
        bool held = false;
        // The scan of a column stops at its first held cell.
        for (int row = 0; field >= 0 && row < dataSet.RecordCount() && !held; ++row)
            held = RoundQuantity(dataSet.CellAt(row, field).AsFloat()) != 0;
        if (!held) empty.push_back(name);
    }
    return empty;
}

namespace {

// A field the file lacks reads as "" here and as 0 below, so a missing column never stops the
// merge.
std::string TextOf(TField* field) { return field ? field->AsString() : std::string(); }
double FloatOf(TField* field) { return field ? field->AsFloat() : 0.0; }

// The current row's size cell takes the quantity: zero, empty and negative cells take the file's quantity;
// only held quantities grow.
void AddToCurrentRow(TDataSet& dataSet, TField* cell, double quantity)
{
    // The row is edited and posted even when the bill has no cell for the size. Examples: a held 0
    // plus 3 gives 3; a held -2 plus 3 gives 3, because the negative is replaced; a held 2 plus 3
    // gives 5.
    dataSet.Edit();
    if (cell) {
        const double held = cell->AsFloat();
        cell->SetAsFloat(held <= 1e-7 ? quantity : held + quantity);
    }
    dataSet.Post();
}

void AppendDatRow(TDataSet& dataSet, TField* cell, const std::string& code, int colorId, double quantity,
                  double costPrice, double salePrice, double discount, const std::string& position,
                  const std::string& vipCardId)
{
    // The code is set before the colour name so that the bill's own first-colour fill runs first
    // and the file's colour name can overwrite it. Prices and discount are written only above
    // 1e-6, so a 0 keeps whatever the bill puts there.
    dataSet.Append();
    dataSet.FieldByName("cinvcode").SetAsString(code);
    // The bill fills a new code's line with the goods' first colour: the line takes the file's colour by its
    // name too, as a scanned line does, or it would show, save and print the first colour's name.
    if (TField* name = dataSet.FindField("ColorName"); name && DalColor) {
        std::string colorName;
        DalColor->GetNameById(colorId, colorName);
        // An id with no name leaves the name the bill filled in.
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

// The unit separator keeps the two parts apart: "a1" with colour 2 gives "a1\x1f2", while "a" with
// colour 12 gives "a\x1f12". Lower-casing the code matches Locate's case-insensitive search.
std::string RowKey(const std::string& code, int64_t colorId) { return LowerAscii(code) + '\x1f' + std::to_string(colorId); }

std::string CurrentRowKey(TDataSet& dataSet)
{
    return RowKey(dataSet.FieldByName("cinvcode").AsString(), dataSet.FieldByName("colorid").AsInteger());
}

}  // namespace

void MergeDatCell(TDataSet& dataSet, const std::string& code, int colorId, int sizeId, double quantity,
                  double /*price*/, double costPrice, double salePrice, double discount, const std::string& position,
                  const std::string& vipCardId)
{
    TControlsDisabled guard(dataSet);
    // The pointer is null when the bill has no column for this size id; both branches below accept
    // a null cell.
    TField* cell = dataSet.FindField(SizeColumnName(sizeId));
    if (dataSet.Locate("cinvcode;colorid", {Value(code), Value(colorId)}, {.CaseInsensitive = true}))
        AddToCurrentRow(dataSet, cell, quantity);
    else
        AppendDatRow(dataSet, cell, code, colorId, quantity, costPrice, salePrice, discount, position, vipCardId);
}

// cells and billCells run in parallel with the size list, entry i being size i in the file and in
// the bill; either pointer may be null.
int MergeDatRows(TDataSet& bill, TDataSet& file, const TStringList& sizes, const std::function<void()>& afterCell)
{
    TField* code = file.FindField("cInvCode");
    if (!code || !file.Active()) return 0;
    TField* color = file.FindField("ColorID");
    TField* discount = file.FindField("iDiscount");
    TField* position = file.FindField("cInvPosition");
    TField* card = file.FindField("VIPCardID");
    std::vector<TField*> cells, billCells;
    for (int i = 0; i < sizes.Count(); ++i) {
        cells.push_back(file.FindField(SizeColumnName(sizes.Objects(i))));
        billCells.push_back(bill.FindField(SizeColumnName(sizes.Objects(i))));
    }

    TControlsDisabled guard(bill);
    // Ends any pending edit on the bill before its rows are numbered and indexed.
    bill.CheckBrowseMode();
    // The bill's rows by code (without regard to case) and colour, found once: every cell goes straight to its
    // row instead of searching the lines, so a file of many lines merges in time along its length.
    std::unordered_map<std::string, int> rows;
    // With duplicate keys emplace keeps the first row, as Locate would also find it.
    for (bill.First(); !bill.Eof(); bill.Next()) rows.emplace(CurrentRowKey(bill), bill.RecNo());
    const auto findRow = [&](const std::string& key, const std::string& rowCode, int colorId) {
        const auto at = rows.find(key);
        if (at == rows.end()) return false;
        // A remembered record number can lie past the end or point at another row once the bill's
        // handlers have inserted or deleted rows. The key check catches that case.
        if (at->second <= bill.RecordCount()) {
            bill.SetRecNo(at->second);
            if (CurrentRowKey(bill) == key) return true;
        }
        // The bill's handlers moved its rows: the slow road finds it all the same.
        return bill.Locate("cinvcode;colorid", {Value(rowCode), Value(colorId)}, {.CaseInsensitive = true});
    };

    int merged = 0;
    for (file.First(); !file.Eof(); file.Next()) {
        const std::string rowCode = code->AsString();
        // Without a ColorID field every file row counts as colour 0.
        const int colorId = color ? static_cast<int>(color->AsInteger()) : 0;
        const std::string key = RowKey(rowCode, colorId);
        for (size_t i = 0; i < cells.size(); ++i) {
            const double quantity = FloatOf(cells[i]);
            // Only an exact 0 is skipped, without rounding, so a cell of 0.4 is merged.
            if (quantity == 0) continue;
            // The file's prices do not reach the bill: its rows keep the prices the bill gives them.
            if (findRow(key, rowCode, colorId)) {
                AddToCurrentRow(bill, billCells[i], quantity);
            } else {
                // Cost and sale prices go in as 0, which AppendDatRow leaves unwritten. Only the
                // file's discount, position and card number reach the new row.
                AppendDatRow(bill, billCells[i], rowCode, colorId, quantity, 0, 0, FloatOf(discount), TextOf(position),
                             TextOf(card));
                // Later cells of the same file row, and later file rows with the same key, go
                // straight to the new row.
                rows[key] = bill.RecNo();
            }
            // Counts cells, not rows: a file row with three non-zero sizes adds 3.
            ++merged;
            if (afterCell) afterCell();
        }
    }
    return merged;
}

void CreateVerticalSizeDataSet(TDataSet& dataSet)
{
    // Closing and clearing the definitions first replaces whatever structure the data set had
    // before.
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
    // For example, goods barcode "6901", colour barcode "01" and size barcode "M" give "690101M".
    if (rule == "0") {
        std::string goods, color, size;
        DalInventory->GetBarcodeByCode(code, goods);
        if (goods.empty()) goods = code;   // goods without a barcode of their own are known by their code
        DalColor->GetBarcodeById(colorId, color);
        DalSize->GetBarcodeById(sizeId, size);
        barcode = goods + color + size;
    } else if (rule == "2") {
        // Looks up the barcode registered for the exact code, colour and size; any other rule
        // returns "".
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
    // A size field's id is read from its name after the first two characters, so "S_12" gives size
    // 12.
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
            // The quantity is rounded before the test: 0.4 gives no row, while 2.6 gives a row
            // with quantity 3.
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

// OnChange is taken out with std::exchange, and Held's destructor puts it back when the function
// returns or throws.
void WriteColorLines(TDataSet& lines, const std::string& code, const std::vector<TColorLine>& colors)
{
    TField& codeField = lines.FieldByName("cinvcode");
    struct Held {
        TField& field;
        std::function<void(TField&)> saved;
        ~Held() { field.OnChange = std::move(saved); }
    } held{codeField, std::exchange(codeField.OnChange, nullptr)};
    for (const TColorLine& color : colors) {
        // A line already in insert state takes the first colour. After each Post the data set
        // leaves insert state, so every later colour appends a fresh line.
        if (lines.State() != DataSetState::Insert) lines.Append();
        try {
            codeField.SetAsString(code);
            lines.FieldByName("ColorName").SetAsString(color.ColorName);
            for (const auto& [field, text] : color.Cells) lines.FieldByName(field).SetAsString(text);
            lines.Post();
        } catch (...) {
            // The failed line is cancelled before the error propagates; lines posted before it
            // remain.
            if (lines.State() == DataSetState::Insert) lines.Cancel();
            throw;
        }
    }
}
