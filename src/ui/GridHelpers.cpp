/*
 * Sets up TDumoGrid columns and footers and guards dataset edits for the windows. Column setup
 * takes field attributes, lists of field names or a dictionary packet and changes visibility,
 * titles, colours, read-only flags, pick and key lists and widths, inside a
 * BeginColumnsUpdate/EndColumnsUpdate pair where several columns change. Footer sums go through
 * SumFooter, which skips non-numeric and unsummed columns. The size-matrix grids also get a static
 * second row filled from stock or size packets, matched to columns by size id. Post, delete and
 * append run through GuardedDataSetCall, which turns a database error into an information box and
 * a false result.
 */
#include "ui/GridHelpers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cmath>

#include "dal/DalGlobals.h"
#include "dal/DalOnHand.h"
#include "dal/DalTblList.h"
#include "dal/DataHelper.h"
#include "core/DateTime.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "ui/FileDialog.h"
#include "ui/Messages.h"
#include "core/TextUtil.h"
#include "ui/UiUtils.h"
#include "core/ShopOptions.h"
#include "core/SizeColumn.h"

namespace {

// Marks one footer cell as a sum only for a numeric field that IsUnsummedColumn lets through; any
// other cell keeps the kind it had.
void SumFooter(TDumoGrid& grid, int column, int row)
{
    TField* f = grid.Model()->FieldOf(column);
    if (!f || !IsNumericSumField(f->DataType())) return;
    if (IsUnsummedColumn(*f, grid.Model()->TitleOf(column))) return;
    grid.Footer(column, row).Kind = TFooterKind::Sum;
}

bool GuardedDataSetCall(const std::function<void()>& action, const char* message)
{
    // Only EDatabaseError is caught; any other exception passes to the caller.
    try {
        action();
        return true;
    } catch (const EDatabaseError& e) {
        MsgInfo(std::string(message) + "\r错误原因:" + e.what());
        return false;
    }
}

}  // namespace

bool IsUnsummedColumn(const TField& field, const QString& title)
{
    // The name is lower-cased so "UnitPrice" and "unitprice" match alike; the title checks below
    // use the title text as it stands.
    const std::string name = LowerAscii(field.FieldName());
    if (name.find("price") != std::string::npos || name.find("discount") != std::string::npos) return true;
    const bool wholeNumber = field.DataType() == FieldType::SmallInt || field.DataType() == FieldType::Integer ||
                             field.DataType() == FieldType::Word || field.DataType() == FieldType::LargeInt;
    // A whole-number field ending in "id", such as "colorid", counts as an identifier; a field
    // named just "id" has only two letters, fails the size check and may still be summed.
    if (wholeNumber && name.size() > 2 && name.compare(name.size() - 2, 2, "id") == 0) return true;
    // For a title "A|B" only the last level "B" is checked; a title without '|' is checked whole.
    const QString lowest = title.section('|', -1).trimmed();
    return lowest.endsWith(QStringLiteral("价")) || lowest.endsWith(QStringLiteral("价格")) ||
           lowest.contains(QStringLiteral("折扣")) || lowest.endsWith(QStringLiteral("率"));
}

bool IsNumericSumField(FieldType type)
{
    switch (type) {
    // LargeInt is not listed, so a large-integer column never gets a footer sum.
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::Word: case FieldType::Float:
    case FieldType::Currency: case FieldType::BCD:
        return true;
    default:
        return false;
    }
}

void ApplyFieldAttribs(TDumoGrid& grid, const TFieldArr& attribs, bool keepWidths, bool autoFit)
{
    // Sorting is switched on with local sort, which also gives every column a title button.
    EnableGridSorting(grid, true);
    grid.BeginColumnsUpdate();
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        // Each column starts hidden, so a field that attribs does not describe stays hidden.
        grid.SetColumnVisible(c, false);
        grid.Column(c).TitleButton = true;
        const TFieldAttrib* a = FindFieldAttrib(attribs, grid.FieldNameOf(c));
        if (!a) continue;
        grid.SetColumnVisible(c, a->Visible);
        grid.ColumnInfo(c).Title = QString::fromStdString(a->Caption);
        if (a->HasButton) {
            grid.Column(c).HasButton = true;
            grid.Column(c).ButtonWidth = 18;
            grid.Column(c).DropDownRows = 20;
        }
        // With keepWidths the widths already set are left untouched.
        if (!keepWidths) grid.SetColumnWidth(c, a->Width);
        if (a->Colored) grid.ColumnInfo(c).Color = kInfoColor;
    }
    grid.EndColumnsUpdate();
    grid.SetAutoFit(autoFit);
}

void EnableGridSorting(TDumoGrid& grid, bool sortLocal)
{
    grid.AutoSortMarking = true;
    grid.MultiSortMarking = true;
    grid.SortLocal = sortLocal;
    EnableTitleButtons(grid);
}

void EnableTitleButtons(TDumoGrid& grid)
{
    grid.BeginColumnsUpdate();
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.Column(c).TitleButton = true;
    grid.EndColumnsUpdate();
}

void SetupGridFooter(TDumoGrid& grid, const std::vector<std::string>& excludeFields)
{
    EnableGridSorting(grid, true);
    // A grid without columns still gets sorting but no footer.
    if (grid.ColumnCount() == 0) return;
    grid.BeginColumnsUpdate();
    if (grid.FooterRowCount() < 1) grid.SetFooterRowCount(1);
    // Column 0 is skipped because it carries the label text set below.
    for (int c = 1; c < grid.ColumnCount(); ++c)
        if (!IsNameInList(grid.FieldNameOf(c), excludeFields)) SumFooter(grid, c, 0);
    grid.SetFooterText(0, 0, QStringLiteral("合计"));
    grid.EndColumnsUpdate();
}

void SortByMarkedColumns(TDumoGrid& grid, TDataSet& dataSet) { grid.SortDataSet(dataSet); }

void SetStripedRows(TDumoGrid& grid, const QColor& evenRowColor) { grid.SetEvenRowColor(evenRowColor); }

void SetColumnsReadOnly(TDumoGrid& grid, const std::vector<std::string>& fieldNames, bool readOnly)
{
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (!IsNameInList(grid.FieldNameOf(c), fieldNames)) continue;
        grid.ColumnInfo(c).ReadOnly = readOnly;
        // Writable again keeps the colour, as the windows expect.
        if (readOnly) grid.ColumnInfo(c).Color = kInfoColor;
    }
}

void SetColumnPickList(TDumoGrid& grid, const std::string& fieldName, const std::vector<std::string>& items,
                       bool withKeys)
{
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (!EqualsNoCase(grid.FieldNameOf(c), fieldName)) continue;
        TColumnInfo& info = grid.ColumnInfo(c);
        // The pick list is replaced. With withKeys the keys are 1-based positions, so items
        // {"a","b"} add keys "1","2" in the same order.
        info.PickList.clear();
        for (const auto& item : items) info.PickList << QString::fromStdString(item);
        if (withKeys)
            for (size_t i = 1; i <= items.size(); ++i) info.KeyList << QString::number(i);
    }
}

void SetColumnKeys(TDumoGrid& grid, const std::string& fieldName, const QStringList& keys, const QStringList& names)
{
    // A field without a column leaves both lists as they were.
    const int column = grid.ColumnOfField(fieldName);
    if (column < 0) return;
    TColumnInfo& info = grid.ColumnInfo(column);
    info.KeyList = keys;
    info.PickList = names;
}

void NameColumnValues(TDumoGrid& grid, TDataSet& dataSet, const std::string& fieldName,
                      const std::function<QString(const Value&)>& name)
{
    const TField* field = dataSet.FindField(fieldName);
    if (!field) return;
    QStringList keys, names;
    // Keys are collected over all records in order of first appearance. Null values are skipped
    // and a value already seen, compared as its string, is named once: values 3, 5, 3 give keys
    // "3","5" and two calls of name.
    for (int row = 0; row < dataSet.RecordCount(); ++row) {
        const Value v = dataSet.CellAt(row, field->Index());
        if (v.IsNull() || keys.contains(QString::fromStdString(v.AsString()))) continue;
        keys << QString::fromStdString(v.AsString());
        names << name(v);
    }
    SetColumnKeys(grid, fieldName, keys, names);
}

void WidenColumnsToValues(TDumoGrid& grid, const std::vector<std::string>& fields)
{
    const QTableView& view = *grid.View();
    const QHeaderView* header = view.horizontalHeader();
    const QFontMetrics values(view.font());
    const QFontMetrics titles(header->font());
    // Room for the header margin on both sides plus 4 pixels.
    const int titleMargin = 2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    constexpr int kCellPadding = 12;
    constexpr int kRowsMeasured = 500;   // a long list is measured on what its first screens show
    const int rows = std::min(grid.Model()->rowCount(), kRowsMeasured);
    grid.BeginColumnsUpdate();
    for (const std::string& field : fields) {
        const int c = grid.ColumnOfField(field);
        if (c < 0 || !grid.ColumnVisible(c)) continue;
        int need = 0;
        // Each line of a multi-line title is measured separately and the widest counts.
        for (const QString& line : grid.Model()->headerData(c, Qt::Horizontal).toString().split('\n'))
            need = std::max(need, titles.horizontalAdvance(line) + titleMargin);
        for (int r = 0; r < rows; ++r)
            need = std::max(need, values.horizontalAdvance(grid.Model()->index(r, c).data().toString()) + kCellPadding);
        // Columns are only widened here, never narrowed.
        if (grid.ColumnWidth(c) < need) grid.SetColumnWidth(c, need);
    }
    grid.EndColumnsUpdate();
}

void ShowValuesWhole(TDumoGrid& grid)
{
    TDataSet* ds = grid.DataSet();
    if (!ds || !ds->Active()) return;
    const TDataSetModel& model = *grid.Model();
    const QFontMetrics metrics(grid.View()->font());
    constexpr int kCellPadding = 12;
    // While the model holds a pending row no records are measured, so a date column gets only its
    // format width and a number column is left as it is.
    const int rows = model.PendingRow() >= 0 ? 0 : ds->RecordCount();
    grid.BeginColumnsUpdate();
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const TField* f = model.FieldOf(c);
        // A column with an OnGetText handler or a key list shows text other than the formatted
        // value, so measuring its values would not fit what is shown.
        if (!f || !grid.ColumnVisible(c) || f->OnGetText || !grid.ColumnInfo(c).KeyList.isEmpty()) continue;
        const bool date = IsDateTimeType(f->DataType());
        const bool number = IsFloatType(f->DataType()) || IsIntegerType(f->DataType());
        if (!date && !number) continue;
        int need = 0;
        auto measure = [&](const Value& v) { need = std::max(need, metrics.horizontalAdvance(model.ValueText(c, v))); };
        // the format's width: a date of two-digit month, day and hour
        if (date) measure(Value::FromDateTime(EncodeDate(2000, 12, 28) + EncodeTime(23, 59, 59)));
        // The longest text is that of the smallest or the largest value, when the decimals are fixed; a number
        // shown with the decimals it has is measured on every row that has any.
        const bool fixed = date || IsIntegerType(f->DataType()) || !f->DisplayFormat.empty();
        // low and high hold the rows of the smallest and largest values; -1 means no non-null
        // value has been seen yet.
        int low = -1, high = -1;
        double lowest = 0, highest = 0;
        for (int r = 0; r < rows; ++r) {
            const Value v = ds->CellAt(r, c);
            if (v.IsNull()) continue;
            // Dates compare by their numeric date-time value.
            const double x = date ? v.AsDateTime() : v.AsFloat();
            if (low < 0 || x < lowest) low = r, lowest = x;
            if (high < 0 || x > highest) high = r, highest = x;
            // Without fixed decimals a value with a fraction, say 12.375, is measured itself,
            // because it can be longer than either extreme; whole values are left to the extremes.
            if (!fixed && x != std::floor(x)) measure(v);
        }
        if (low >= 0) measure(ds->CellAt(low, c));
        if (high >= 0) measure(ds->CellAt(high, c));
        // need is 0 only when nothing was measured; the padding is added before comparing with the
        // current width.
        if (need > 0 && grid.ColumnWidth(c) < need + kCellPadding) grid.SetColumnWidth(c, need + kCellPadding);
    }
    grid.EndColumnsUpdate();
}

bool PostDataSet(TDataSet& dataSet)
{
    if (!dataSet.Active()) return false;
    // Posting is tried only in Edit or Insert state; any other state answers false without a box.
    if (dataSet.State() != DataSetState::Edit && dataSet.State() != DataSetState::Insert) return false;
    return GuardedDataSetCall([&] { dataSet.Post(); }, kPostErrorMessage);
}

bool DeleteCurrentRecord(TDataSet& dataSet)
{
    if (!dataSet.Active() || dataSet.IsEmpty()) return false;
    // Nothing is deleted unless the user answers OK.
    if (MessageDlg(kDeleteQuestion, TMsgDlgType::Confirmation, mbOK | mbCancel) != mbOK) return false;
    return GuardedDataSetCall([&] { dataSet.Delete(); }, kDeleteErrorMessage);
}

bool AppendNewRecord(TDataSet& dataSet)
{
    if (!dataSet.Active()) return false;
    return GuardedDataSetCall([&] { dataSet.Append(); }, kAppendErrorMessage);
}

void ExportDataSetToDat(TDataSet& dataSet, const std::string& name)
{
    // An empty name opens the dialog with no proposed file.
    std::string fileName =
        name.empty() ? std::string() : ProposedFileName(QString::fromStdString(name), ".DAT").toStdString();
    // A cancelled dialog returns here without a message.
    if (!SaveDatFileDialog(fileName)) return;
    {
        // The guard is scoped to the save alone, so it ends before the message box appears.
        TControlsDisabled guard(dataSet);
        dataSet.SaveToFile(fileName);
    }
    MsgInfo("导出数据成功！");
}

namespace {

// Sort marking with local sorting and a yellow footer of at least the given rows; false for a grid
// without columns. A true answer leaves the columns in update.
bool BeginMatrixFooter(TDumoGrid& grid, int rows)
{
    grid.AutoSortMarking = true;
    grid.MultiSortMarking = true;
    grid.SortLocal = true;
    grid.SetFooterColor(Qt::yellow);
    // The sort flags and footer colour are set even on a grid without columns; only the update and
    // the footer rows depend on there being columns.
    if (grid.ColumnCount() == 0) return false;
    grid.BeginColumnsUpdate();
    if (grid.FooterRowCount() < rows) grid.SetFooterRowCount(rows);
    return true;
}

}  // namespace

void SetupSizeGridFooter(TDumoGrid& grid)
{
    // The column update begun by BeginMatrixFooter is closed at the end of this function.
    if (!BeginMatrixFooter(grid, 1)) return;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        // Size columns lose their title button while the other columns keep theirs.
        grid.Column(c).TitleButton = !IsSizeField(grid.FieldNameOf(c));
        SumFooter(grid, c, 0);
    }
    // The label goes under column 0 when that column is visible or the grid has a single column;
    // otherwise it goes under column 1.
    grid.SetFooterText(grid.ColumnVisible(0) || grid.ColumnCount() < 2 ? 0 : 1, 0, QStringLiteral("合计"));
    grid.EndColumnsUpdate();
}

void SetupBillGridFooter(TDumoGrid& grid, const std::vector<std::string>& excludeFields)
{
    if (!BeginMatrixFooter(grid, 2)) return;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        grid.Column(c).TitleButton = true;
        // Row 1 becomes bold static text in every column, for the stock or packet texts filled in
        // later.
        grid.Footer(c, 1).Bold = true;
        grid.Footer(c, 1).Kind = TFooterKind::Static;
        if (!IsNameInList(grid.FieldNameOf(c), excludeFields)) SumFooter(grid, c, 0);
    }
    // Column 0 of both rows is overwritten after the loop, so any sum SumFooter set there is
    // replaced by the label.
    grid.Footer(0, 0) = {TFooterKind::Static, QStringLiteral("合  计"), true, Qt::AlignCenter};
    grid.Footer(0, 1) = {TFooterKind::Static, QStringLiteral("库  存"), true, Qt::AlignCenter};
    grid.EndColumnsUpdate();
}

void ShowPacketInFooter(TDumoGrid& grid, const TDataPacket& packet, int footerRow)
{
    // A field the grid has no column for throws EDumoError with the field named.
    auto columnOf = [&grid](const std::string& field) {
        int c = grid.ColumnOfField(field);
        if (c < 0) throw EDumoError("字段 " + field + " 不在索引中！");
        return c;
    };
    grid.BeginColumnsUpdate();
    // Every cell of the row is first cleared to empty static text, so sizes absent from the packet
    // show nothing.
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.Footer(c, footerRow) = {TFooterKind::Static, {}, false};
    TDataSet rows;
    rows.SetData(packet);
    TDataSet* ds = grid.DataSet();
    if (rows.Active()) {
        grid.Footer(columnOf("INum"), footerRow).Text = QString::number(rows.Sum("INum"));
        TField& sizeId = rows.FieldByName("SizeId");
        TField& inum = rows.FieldByName("INum");
        for (rows.First(); !rows.Eof(); rows.Next()) {
            // Each packet row's SizeId gives a size column name; FieldByName on the grid's dataset
            // resolves it to the field whose column is filled.
            TField& cell = ds->FieldByName(SizeColumnName(sizeId.AsString()));
            grid.Footer(columnOf(cell.FieldName()), footerRow).Text = QString::fromStdString(inum.AsString());
        }
    }
    // The goods texts come from the grid dataset's current record, only when it has one.
    if (ds && ds->Active() && !ds->IsEmpty())
        for (const char* field : {"CInvCode", "CInvName", "ColorName"})
            grid.Footer(columnOf(field), footerRow).Text = QString::fromStdString(ds->FieldByName(field).AsString());
    grid.EndColumnsUpdate();
}

void ShowLineStockInFooter(TDumoGrid& grid, const std::string& invCode, double total, const TDataPacket& stock)
{
    TDataSet* ds = grid.DataSet();
    grid.BeginColumnsUpdate();
    if (grid.FooterRowCount() < 2) grid.SetFooterRowCount(2);
    // Columns 0 to 2 are left for the code, name and colour name below; of the rest, only a
    // visible INUM column shows the total.
    for (int c = 3; c < grid.ColumnCount(); ++c) {
        TFooterItem& item = grid.Footer(c, 1);
        item.Kind = TFooterKind::Static;
        item.Text.clear();
        if (EqualsNoCase(grid.FieldNameOf(c), "INUM") && grid.ColumnVisible(c))
            item.Text = QString::fromStdString(FormatDisplayDouble(total));
    }
    TDataSet rows;
    rows.SetData(stock);
    if (rows.Active() && ds) {
        TField& sizeId = rows.FieldByName("sizeid");
        TField& inum = rows.FieldByName("inum");
        for (rows.First(); !rows.Eof(); rows.Next()) {
            // The stock row's size id is turned into the grid dataset's field name, then the
            // matching column is searched from column 3 on.
            const std::string& field = ds->FieldByName(SizeColumnName(sizeId.AsString())).FieldName();
            for (int c = 3; c < grid.ColumnCount(); ++c) {
                if (grid.FieldNameOf(c) != field) continue;
                // A hidden size column keeps its cleared text; the search stops at the first
                // column with that field name.
                if (grid.ColumnVisible(c)) grid.Footer(c, 1).Text = QString::fromStdString(inum.AsString());
                break;
            }
        }
    }
    auto setText = [&grid](int column, const std::string& text) {
        // A column past the grid's end is skipped.
        if (column >= grid.ColumnCount()) return;
        grid.Footer(column, 1).Kind = TFooterKind::Static;
        grid.Footer(column, 1).Text = QString::fromStdString(text);
    };
    setText(0, invCode);
    if (ds && ds->Active() && !ds->IsEmpty()) {
        TField* name = ds->FindField("cinvname");
        setText(1, name ? name->AsString() : std::string());
        std::string colorName;
        TField* color = ds->FindField("colorid");
        // Without a colorid field or a colour lookup the colour name stays empty.
        if (color && DalColor) DalColor->GetNameById(static_cast<int>(color->AsInteger()), colorName);
        // Under the colour's name where the grid shows one (the till hides the colour's id before it).
        const int nameColumn = grid.ColumnOfField("ColorName");
        // When no visible ColorName column exists the name goes under column 2.
        setText(nameColumn >= 0 && grid.ColumnVisible(nameColumn) ? nameColumn : 2, colorName);
    }
    grid.EndColumnsUpdate();
}

void ShowStockInFooter(TDumoGrid& grid, const std::string& invCode, int colorId, int storeId)
{
    double total = 0;
    TDataPacket stock;
    // GetLineStock fills both the total and the per-size stock packet.
    TDalOnHand::GetLineStock(invCode, colorId, storeId, total, stock);
    ShowLineStockInFooter(grid, invCode, total, stock);
}

void SetupGoodsCodeColumn(TDumoGrid& grid, int column, std::function<void(TDumoGrid&, int)> onButtonClick)
{
    TGridColumn& c = grid.Column(column);
    c.HasButton = true;
    c.ButtonWidth = 18;
    c.OnButtonClick = std::move(onButtonClick);
    // The button is set in every case; the pick list needs both the shop option and DalInventory.
    if (!TDataHelper::IsOptionOn(TShopOption::CodeColumnDropsDown) || !DalInventory) return;
    TStringList codes;
    DalInventory->GetCodeList(codes);
    QStringList items;
    for (int i = 0; i < codes.Count(); ++i) items << QString::fromStdString(codes.Strings(i));
    grid.ColumnInfo(column).PickList = items;
    c.AutoDropDown = true;
    c.DropDownRows = 30;
}

void MarkDictColumns(TDumoGrid& grid, const TDataPacket& dictPacket)
{
    TDataSet dict;
    dict.SetData(dictPacket);
    if (!dict.Active()) return;
    for (dict.First(); !dict.Eof(); dict.Next()) {
        // Only dictionary rows with both faColor and faVisible true mark their column; names the
        // grid lacks are skipped.
        if (!dict.FieldByName("faColor").AsBoolean() || !dict.FieldByName("faVisible").AsBoolean()) continue;
        int c = grid.ColumnOfField(dict.FieldByName("faFieldName").AsString());
        if (c < 0) continue;
        grid.ColumnInfo(c).ReadOnly = true;
        grid.ColumnInfo(c).Color = kInfoColor;
    }
}

void MarkDictReadOnlyColumns(TDumoGrid& grid, const std::string& dictName)
{
    TDataPacket dict;
    TDalTblList::GetFieldAttributes(dictName, dict);
    MarkDictColumns(grid, dict);
}

bool ValidateBillDate(TDateTime date)
{
    // The check's messages are shown in an information box.
    return TDataHelper::ValidateBillDate(date, [](const std::string& text) { MsgInfo(text); });
}

void AttachBillDateCheck(TDataSet& header)
{
    TDataHelper::AttachBillDateCheck(header, [](const std::string& text) { MsgInfo(text); });
}

void HighlightTaggedColumns(TDataSet& dataSet, TDumoGrid& grid)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        // Fields with Tag 0 are passed over; a tagged field without a grid column changes nothing.
        if (dataSet.Fields(i).Tag == 0) continue;
        const int c = grid.ColumnOfField(dataSet.Fields(i).FieldName());
        if (c >= 0) grid.ColumnInfo(c).Color = kInfoColor;
    }
}
