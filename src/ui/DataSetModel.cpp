/*
 * Shows a dataset's fields as columns and its records as rows, plus one extra row for a record
 * being inserted and not yet posted. PendingRow, StoredRow and InEditBuffer turn model rows into
 * dataset records, so a cell is read either from the stored data or from the live field buffer.
 * Dataset notices arrive through the observer calls, each of which chooses between a full reset
 * and a lighter refresh. Writes are routed by row identity through SetRecordData, which moves to
 * the record, edits, sets the field and posts.
 */
#include "ui/DataSetModel.h"

#include <algorithm>
#include <cmath>

#include "core/DataSetRowText.h"
#include "dal/FuncDb.h"
#include "core/TextUtil.h"

namespace {

// Decimals of a "0.00"-like format; -1 when the format is no such number format.
int FormatDecimals(const std::string& format)
{
    size_t dot = format.find('.');
    // Only '#', ',', '0' and '.' may appear: "#,##0.00" gives 8 - 5 - 1 = 2 decimals, "0" gives 0,
    // and "0.00%" gives -1.
    if (format.empty() || format.find_first_not_of("#,0.") != std::string::npos) return -1;
    return dot == std::string::npos ? 0 : static_cast<int>(format.size() - dot - 1);
}

}  // namespace

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel()
{
    // Unregisters, so the dataset no longer calls back into this model once it is destroyed.
    if (dataSet_) dataSet_->RemoveObserver(this);
}

void TDataSetModel::SetDataSet(TDataSet* dataSet)
{
    // The old dataset is released before the new one is watched, and a full reset follows even
    // when the same dataset is set again.
    if (dataSet_) dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddObserver(this);
    Rebuild();
}

std::vector<std::string> TDataSetModel::FieldNames() const
{
    std::vector<std::string> names;
    if (dataSet_ && dataSet_->Active())
        for (int i = 0; i < dataSet_->FieldCount(); ++i) names.push_back(dataSet_->Fields(i).FieldName());
    return names;
}

void TDataSetModel::Rebuild()
{
    beginResetModel();
    int count = dataSet_ && dataSet_->Active() ? dataSet_->FieldCount() : 0;
    // Column settings survive a rebuild as long as the field count stays the same, even if the
    // fields themselves changed; a different count resets every column to its defaults.
    if (count != fieldCount_) columns_.assign(static_cast<size_t>(count), {});
    fieldCount_ = count;
    names_ = FieldNames();
    // rows_ holds the row count the view was last told about; Refresh and RecordChanged compare it
    // with the live count.
    rows_ = rowCount();
    endResetModel();
    emit dataSetReset();
}

// Same fields: the view keeps its columns, current cell and scroll position.
void TDataSetModel::Refresh()
{
    // Different field names, or the same names in another order, need a full reset. Otherwise a
    // changed row count is reported as a layout change, and an equal count as a change to every
    // cell.
    if (FieldNames() != names_) {
        Rebuild();
        return;
    }
    int rows = rowCount();
    if (rows != rows_) {
        emit layoutAboutToBeChanged();
        rows_ = rows;
        emit layoutChanged();
    } else if (rows > 0 && fieldCount_ > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, fieldCount_ - 1));
    }
    emit rowsRefreshed();
}

int TDataSetModel::PendingRow() const
{
    if (!dataSet_ || !dataSet_->Active() || dataSet_->State() != DataSetState::Insert) return -1;
    // The new record appears where RecNo points, clamped to the stored records. With 5 records and
    // RecNo 3 it is row 2, and stored rows 2 to 4 appear as model rows 3 to 5.
    return std::clamp(dataSet_->RecNo() - 1, 0, dataSet_->RecordCount());
}

int TDataSetModel::StoredRow(int row) const
{
    int pending = PendingRow();
    if (pending < 0 || row < pending) return row;
    return row == pending ? -1 : row - 1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !dataSet_ || !dataSet_->Active()) return 0;
    return dataSet_->RecordCount() + (PendingRow() >= 0 ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fieldCount_; }

TField* TDataSetModel::FieldOf(int column) const
{
    if (!dataSet_ || column < 0 || column >= fieldCount_) return nullptr;
    return &dataSet_->Fields(column);
}

int TDataSetModel::ColumnOfField(std::string_view fieldName) const
{
    // dataSet_ is not checked here: fieldCount_ is 0 whenever no dataset is set, because every
    // change of dataSet_ is followed by a rebuild.
    for (int i = 0; i < fieldCount_; ++i)
        if (EqualsNoCase(dataSet_->Fields(i).FieldName(), fieldName)) return i;
    return -1;
}

// at() throws std::out_of_range for a column outside the fields instead of reading past the
// vector.
TColumnInfo& TDataSetModel::Column(int column) { return columns_.at(static_cast<size_t>(column)); }
const TColumnInfo& TDataSetModel::Column(int column) const { return columns_.at(static_cast<size_t>(column)); }

bool TDataSetModel::InEditBuffer(int row) const
{
    int stored = StoredRow(row);
    // A stored row shows the buffer only while that same record is in Edit; RecNo counts from 1,
    // hence stored + 1.
    return stored < 0 || (dataSet_->State() == DataSetState::Edit && dataSet_->RecNo() == stored + 1);
}

Value TDataSetModel::CellValue(int row, int column) const
{
    // Reading the field rather than the stored cell shows what the user has typed before it is
    // posted.
    if (InEditBuffer(row)) return dataSet_->Fields(column).AsValue();
    return dataSet_->CellAt(StoredRow(row), column);
}

QString TDataSetModel::DisplayText(int row, int column) const
{
    TField* f = FieldOf(column);
    if (!f) return {};
    const TColumnInfo& c = Column(column);
    // The field's text hook, on the row painted: the row being entered or edited is the current one already.
    if (c.KeyList.isEmpty() && f->OnGetText) {
        if (InEditBuffer(row)) return QString::fromStdString(f->DisplayText());
        return QString::fromStdString(DisplayTextAt(*dataSet_, StoredRow(row), column));
    }
    return ValueText(column, CellValue(row, column));
}

QString TDataSetModel::ValueText(int column, const Value& v) const
{
    TField* f = FieldOf(column);
    if (!f || v.IsNull()) return {};
    const TColumnInfo& c = Column(column);
    if (!c.KeyList.isEmpty()) {
        // A stored value missing from the keys, or a key whose index lies beyond the pick texts,
        // shows as empty text.
        int at = c.KeyList.indexOf(QString::fromStdString(v.AsString()));
        return at >= 0 && at < c.PickList.size() ? c.PickList[at] : QString();
    }
    if (IsFloatType(f->DataType())) {
        // With DisplayFormat "0.0", 3.14159 shows as "3.1". A format that is not plain digits
        // falls back to the general number text.
        int decimals = FormatDecimals(f->DisplayFormat);
        if (decimals >= 0) return QString::number(v.AsFloat(), 'f', decimals);
        return QString::fromStdString(FormatDisplayDouble(v.AsFloat()));
    }
    if (IsDateTimeType(f->DataType())) {
        TDateTime dt = v.AsDateTime();
        if (!f->DisplayFormat.empty()) return QString::fromStdString(FormatDateTime(f->DisplayFormat, dt));
        return QString::fromStdString(f->DataType() == FieldType::Date ? DateToStr(dt) : DateTimeToStr(dt));
    }
    // Boolean cells show no text; the check box supplied through CheckStateRole shows their value.
    if (f->DataType() == FieldType::Boolean) return {};
    return QString::fromStdString(v.AsString());
}

QString TDataSetModel::TitleOf(int column) const
{
    TField* f = FieldOf(column);
    if (!f) return {};
    QString title = Column(column).Title;
    // The column's own title comes first, then the field's display label, then its field name.
    if (title.isEmpty())
        title = QString::fromStdString(f->DisplayLabel.empty() ? f->FieldName() : f->DisplayLabel);
    return title;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !dataSet_ || !dataSet_->Active()) return {};
    int row = index.row(), column = index.column();
    TField* f = FieldOf(column);
    // A row past the current count returns nothing, so no read goes outside the dataset.
    if (!f || row >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(row, column);
    case Qt::EditRole: {
        Value v = CellValue(row, column);
        // The editor starts from the raw value's text, not from the formatted or pick text, so a
        // key column is edited by its stored key.
        return v.IsNull() ? QString() : QString::fromStdString(v.AsString());
    }
    case Qt::CheckStateRole:
        if (f->DataType() != FieldType::Boolean) return {};
        return CellValue(row, column).AsBoolean() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        // a key column shows the names of its keys, a column with a text hook the hook's texts: not numbers
        if (!Column(column).KeyList.isEmpty() || f->OnGetText) return {};
        if (IsFloatType(f->DataType()) || IsIntegerType(f->DataType()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole: {
        // Background order: the per-cell callback first, then the column colour, then the stripe.
        if (CellColor) {
            QColor c = CellColor(row, column);
            if (c.isValid()) return c;
        }
        if (Column(column).Color.isValid()) return Column(column).Color;
        // Model row 1 is visible row 2, so (1 + 1) % 2 == 0 stripes it, while row 0 stays plain.
        if (EvenRowColor.isValid() && (row + 1) % 2 == 0) return EvenRowColor;
        return {};
    }
    case Qt::ForegroundRole: {
        if (!CellTextColor) return {};
        const QColor c = CellTextColor(row, column);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

TRowId TDataSetModel::RowIdOf(int row) const
{
    if (!dataSet_ || !dataSet_->Active() || row < 0 || row >= rowCount()) return 0;
    const int stored = StoredRow(row);
    // The pending row has no stored position, so its identity comes from NewRowId for the new
    // record.
    return stored < 0 ? NewRowId(*dataSet_) : RowIdAt(*dataSet_, stored);
}

int TDataSetModel::RowOfId(TRowId id) const
{
    if (!dataSet_ || !dataSet_->Active()) return -1;
    const int recNo = RecNoOfRowId(*dataSet_, id);
    // A negative record number marks the pending record, which stands at PendingRow; 0 means the
    // record is gone.
    if (recNo < 0) return PendingRow();
    if (recNo == 0) return -1;
    const int pending = PendingRow();
    // Stored records at or after the pending position move down one row: with the pending row at
    // 2, RecNo 3 (stored index 2) becomes model row 3.
    return pending >= 0 && recNo - 1 >= pending ? recNo : recNo - 1;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    return SetRecordData(RowIdOf(index.row()), index.column(), value, role);
}

bool TDataSetModel::SetRecordData(TRowId id, int column, const QVariant& value, int role)
{
    TField* f = FieldOf(column);
    const int row = RowOfId(id);
    // The cell's flags decide whether it can be written, so a read-only dataset, column or field
    // refuses the write here.
    if (!f || row < 0 || !(flags(index(row, column)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
    if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
    TDataSet& ds = *dataSet_;
    // The new record being entered takes its values and is posted when the user leaves it.
    const bool pending = RecNoOfRowId(ds, id) < 0;
    if (!pending) {
        // A new record entered elsewhere is posted first: it may be placed before this one.
        if (ds.State() == DataSetState::Insert) ds.Post();
        // Posting can reorder the records, so the id is looked up again before its record is made
        // current.
        const int recNo = RecNoOfRowId(ds, id);
        if (recNo <= 0) return false;
        ds.SetRecNo(recNo);
    }
    // Only an edit started here is cancelled on failure; a record already in Edit, or the pending
    // insert, is left as it was.
    bool started = !pending && ds.State() == DataSetState::Browse;
    if (started) ds.Edit();
    try {
        if (role == Qt::CheckStateRole) {
            f->SetAsBoolean(value.toInt() == Qt::Checked);
        } else {
            QString text = value.toString();
            // An empty text clears a non-string field to null instead of being parsed; a string
            // field stores the empty text.
            if (text.isEmpty() && !IsStringType(f->DataType()))
                f->Clear();
            else
                f->SetAsString(text.toStdString());
        }
        if (!pending) ds.Post();
    } catch (...) {
        if (started) ds.Cancel();
        // The exception is passed on after the cancel, so the caller learns why the value was
        // refused.
        throw;
    }
    return true;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;   // the table's root is no cell
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    TField* f = FieldOf(index.column());
    if (!f) return fl;
    bool writable = !dataSet_->ReadOnly && !Column(index.column()).ReadOnly && !FieldReadOnly(*dataSet_, index.column());
    if (!writable) return fl;
    // A writable boolean cell becomes a check box and never gets a text editor.
    return fl | (f->DataType() == FieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Row headers count rows from 1.
    if (orientation == Qt::Vertical) return section + 1;
    // A grouped title shows its levels one above the other.
    return TitleOf(section).replace('|', '\n');
}

void TDataSetModel::DataSetChanged(TDataSet&) { Refresh(); }

void TDataSetModel::RecordChanged(TDataSet&, int recNo)
{
    // A single-record notice is acted on only when recNo is at least 1, the row count matches what
    // the view knows, and no insert is pending; any other notice refreshes the whole table.
    if (recNo < 1 || rowCount() != rows_ || PendingRow() >= 0) {
        Refresh();
        return;
    }
    // std::max keeps the last column index at 0 when there are no fields.
    emit dataChanged(index(recNo - 1, 0), index(recNo - 1, std::max(0, fieldCount_ - 1)));
    emit rowsRefreshed();
}

void TDataSetModel::Scrolled(TDataSet& ds) { emit currentRowChanged(ds.RecNo() - 1); }

void TDataSetModel::DataSetDestroyed(TDataSet&)
{
    // The pointer is cleared first, so nothing run by the signal's receivers touches the dying
    // dataset.
    dataSet_ = nullptr;
    emit dataSetDestroyed();
    if (fieldCount_ != 0 || rows_ != 0) Rebuild();   // no owner detached: the view still hears of it
}

#include "moc_DataSetModel.cpp"
