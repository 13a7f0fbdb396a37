/*
 * Implements an in-memory dataset whose rows live in the table data, with a view holding the row
 * numbers that pass the filter, in index order, and a cursor indexing that view. Field reads go
 * through CurrentValue: while a record is being edited they see the edit buffer, and otherwise
 * they see the stored cell. Edit or Insert fills the buffer, SetValue changes it, and Post writes
 * it back into the table, logs the change when LogChanges is on, and places the row in the view.
 * Filters, indexes and Open rebuild the view, while Locate, bookmarks and row ids map rows to view
 * positions. Observers and events hear of each change, and notices are held back while controls
 * are disabled.
 */
#include "core/DataSet.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/DataSetImpl.h"
#include "core/DataSetRowId.h"
#include "core/DataSetInPlace.h"
#include "core/DataSetRowText.h"
#include "core/PacketFormat.h"
#include "core/PacketReader.h"
#include "core/PacketWriter.h"
#include "core/TextUtil.h"

namespace {

[[noreturn]] void DbError(const std::string& message) { throw EDatabaseError(message); }

// Splits a ';'-separated list and trims blanks around each name. Empty parts are dropped, so "A;
// B;;C;" gives A, B, C, and an empty or all-blank list gives no names. The loop runs once past the
// last ';' so the final name is not lost.
std::vector<std::string> SplitFieldList(std::string_view list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view part = TrimBlanks(list.substr(start, end - start));
        if (!part.empty()) out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

// Compares case-insensitively. It is used to ask whether an index field is in the index's
// descending or case-insensitive list.
bool ListHas(const std::vector<std::string>& list, std::string_view name)
{
    for (const std::string& s : list)
        if (EqualsNoCase(s, name)) return true;
    return false;
}

// Points the fields (and RecNo) at another row than the cursor's for one scope, for OnFilterRecord and for a
// row's display text, and puts the previous probe back on every path out.
template <typename T>
struct ProbeGuard {
    T& slot;
    T saved;
    // Records the slot's value before pointing it at the row. The destructor restores it even when
    // the guarded code throws, so an event handler that raises still leaves the cursor's own row
    // in place.
    ProbeGuard(T& s, T row) : slot(s), saved(s) { slot = row; }
    ~ProbeGuard() { slot = saved; }
};

// Numbers with a "0.00" / "#,##0.##" pattern: zeros after the point are kept, #s only when needed.
std::string FormatFloatPattern(std::string_view pattern, double v)
{
    // Counts the digits after the point: each '0' is a decimal always shown and each '#' one shown
    // only if nonzero. For "#,##0.##" and 1234.5 that is minDec 0 and maxDec 2, so "%.2f" gives
    // "1234.50", the trailing zero goes, and grouping gives "1,234.5". For "0.00" and 3 the result
    // is "3.00".
    size_t dot = pattern.find('.');
    int minDec = 0, maxDec = 0;
    if (dot != std::string_view::npos) {
        for (size_t i = dot + 1; i < pattern.size(); ++i) {
            if (pattern[i] == '0') { ++minDec; ++maxDec; }
            else if (pattern[i] == '#') ++maxDec;
            else break;
        }
    }
    // When the pattern has no point, substr(0, npos) is the whole pattern, so a ',' anywhere turns
    // grouping on.
    bool thousands = pattern.substr(0, dot).find(',') != std::string_view::npos;
    char buf[512];
    // The rounding happens here, at the largest number of decimals the pattern allows. The
    // trimming below can only remove zeros; it never rounds again.
    std::snprintf(buf, sizeof buf, "%.*f", maxDec, v);
    std::string s(buf);
    size_t point = s.find('.');
    if (point != std::string::npos) {
        size_t keep = point + 1 + static_cast<size_t>(minDec);
        while (s.size() > keep && s.back() == '0') s.pop_back();
        // A value with no decimals left, such as "7." after trimming for a "0.##" pattern, loses
        // its bare point.
        if (s.back() == '.') s.pop_back();
    }
    if (thousands) {
        // A sign is not counted among the digits. For "-1234567", separators go in at index 5 and
        // then index 2, giving "-1,234,567". No separator is ever put right after the sign.
        size_t intStart = (s[0] == '-') ? 1 : 0;
        size_t intEnd = s.find('.');
        if (intEnd == std::string::npos) intEnd = s.size();
        for (ptrdiff_t i = static_cast<ptrdiff_t>(intEnd) - 3; i > static_cast<ptrdiff_t>(intStart); i -= 3)
            s.insert(static_cast<size_t>(i), 1, ',');
    }
    // A small negative number that rounds to zero, such as -0.4 under "0", prints as "-0" and is
    // shown as 0.
    if (s == "-0") s = "0";
    return s;
}

} // namespace

// ======================================================================== Impl helpers

void TDataSet::Impl::CheckActive() const
{
    if (!active) DbError("Cannot perform this operation on a closed dataset");
}

void TDataSet::Impl::CheckEditing() const
{
    if (state != DataSetState::Edit && state != DataSetState::Insert) DbError("Dataset not in edit or insert mode");
}

// Checks the index against the table's definitions and throws when it is out of range. Several
// callers use it only for that check and ignore the result.
const TFieldDef& TDataSet::Impl::Def(int field) const
{
    if (field < 0 || field >= static_cast<int>(t.defs.size())) DbError("Field index out of range");
    return t.defs[field];
}

int TDataSet::Impl::FieldOrThrow(std::string_view name) const
{
    int i = t.FieldIndex(name);
    if (i < 0) DbError("Field '" + std::string(name) + "' not found");
    return i;
}

// Rebuilds the field list for new definitions while reusing each TField object whose old
// definition has the same name, compared case-insensitively. Pointers to those fields, and the
// handlers set on them, survive a reload or a change of structure even when the field's position
// moved. The old definitions must be passed in, because each old field's index only means
// something against them.
void TDataSet::Impl::SyncFields(const std::vector<TFieldDef>& oldDefs)
{
    std::vector<std::unique_ptr<TField>> old = std::move(fields);
    fields.clear();
    for (size_t i = 0; i < t.defs.size(); ++i) {
        std::unique_ptr<TField> found;
        for (auto& f : old) {
            if (!f) continue;
            int k = f->Index();
            if (k >= 0 && k < static_cast<int>(oldDefs.size()) && EqualsNoCase(oldDefs[k].Name, t.defs[i].Name)) {
                found = std::move(f);
                break;
            }
        }
        // A name with no surviving field object gets a new TField at that position.
        if (!found) found = std::make_unique<TField>(self, static_cast<int>(i));
        SetFieldIndex(*found, static_cast<int>(i));
        fields.push_back(std::move(found));
    }
    // Objects whose names are gone get index -1 and are moved into retired rather than destroyed,
    // so pointers held elsewhere still reach a live object. For them FieldName reads as empty.
    for (auto& f : old) {
        if (!f) continue;
        SetFieldIndex(*f, -1);
        retired.push_back(std::move(f));
    }
}

// Bumps the epoch stored in the high half of every row id, so ids handed out before a reload,
// close or empty no longer resolve. It also forgets the pending insert and the ring of recently
// posted inserts, whose row numbers would now name other rows.
void TDataSet::Impl::NewRowsEpoch()
{
    ++rowsEpoch;
    pendingSerial = 0;
    postedInserts.fill({});
    postedNext = 0;
}

// Opens on the table already built: the cursor is on the first visible row, or -1 with both eof
// and bof set when nothing is visible.
void TDataSet::Impl::Open()
{
    NewRowsEpoch();
    active = true;
    state = DataSetState::Browse;
    buf.clear();
    modified = false;
    std::string problem;
    // A filter that does not parse against the new fields does not stop the open. The dataset
    // opens unfiltered, and the error is raised at the end, after AfterOpen.
    if (filterText.empty()) {
        filter.reset();
    } else {
        try {
            filter = FilterExpr::Parse(filterText, [this](std::string_view n) { return t.FieldIndex(n); });
        } catch (const EDatabaseError& e) {
            filter.reset();
            problem = e.what();
        }
    }
    // An index naming a missing field likewise opens unsorted. A filter error, when there is one,
    // is the one reported.
    try {
        ResolveSortKeys();
    } catch (const EDatabaseError& e) {
        sortKeys.clear();
        if (problem.empty()) problem = e.what();
    }
    RebuildView();
    cur = view.empty() ? -1 : 0;
    bof = true;
    eof = view.empty();
    NotifyChanged();
    Fire(self.AfterOpen);
    // Raises only after observers and AfterOpen have seen an open dataset, so the caller gets the
    // error with the dataset already active.
    if (!problem.empty()) DbError(problem);
}

// Turns the named index, or otherwise the IndexFieldNames shape, into field positions with their
// descending and case-insensitive flags.
void TDataSet::Impl::ResolveSortKeys()
{
    sortKeys.clear();
    const IndexSpec* shape = &fieldIndex;
    if (!indexName.empty()) {
        shape = nullptr;
        for (const IndexSpec& s : indexes)
            if (EqualsNoCase(s.name, indexName)) shape = &s;
        // A missing index name throws even while closed.
        if (!shape) DbError("Index '" + indexName + "' not found");
    }
    // While closed, the name has been checked and sortKeys is left empty; Open calls this again
    // once the fields exist.
    if (!active) return;
    for (const std::string& name : shape->fields) {
        int f = t.FieldIndex(name);
        if (f < 0) DbError("Field '" + name + "' not found");
        sortKeys.push_back({f, ListHas(shape->desc, name), ListHas(shape->caseIns, name)});
    }
}

// A deleted row, or a slot freed by a delete without logging, is never visible. The filter
// expression and OnFilterRecord apply only while Filtered is on, and the expression is tried
// first, so the handler sees only rows it passed.
bool TDataSet::Impl::RowVisible(uint32_t row)
{
    if (t.rows[row].status == UpdateStatus::Deleted || !t.rows[row].alive) return false;
    if (!filtered) return true;
    if (filter) {
        uint32_t slot = t.rows[row].slot;
        bool ok = filter->Matches([this, slot](int f) { return t.cols[f].Get(slot); }, self.FilterCaseInsensitive);
        if (!ok) return false;
    }
    if (self.OnFilterRecord) {
        // Field reads inside OnFilterRecord must see the row being tested, not the cursor's row,
        // so the probe is set for the call.
        ProbeGuard guard(probeRow, row);
        if (!self.OnFilterRecord(self)) return false;
    }
    return true;
}

// Compares two rows by the sort keys in order, and the first key that differs decides; a
// descending key flips the result. Rows equal on every key are not less, which lets stable_sort
// and upper_bound keep them in table order.
bool TDataSet::Impl::RowLess(uint32_t a, uint32_t b) const
{
    uint32_t sa = t.rows[a].slot, sb = t.rows[b].slot;
    for (const ResolvedKey& k : sortKeys) {
        int c = t.cols[k.field].Compare(sa, sb, k.ci);
        if (c != 0) return k.desc ? c > 0 : c < 0;
    }
    return false;
}

// Builds the view from the table order: visible rows only, stably sorted when there are sort keys,
// and empty while closed. The cursor is not touched here, so each caller sets it afterwards.
void TDataSet::Impl::RebuildView()
{
    view.clear();
    if (!active) return;
    view.reserve(t.order.size());
    for (uint32_t r : t.order)
        if (RowVisible(r)) view.push_back(r);
    if (!sortKeys.empty())
        std::stable_sort(view.begin(), view.end(), [this](uint32_t a, uint32_t b) { return RowLess(a, b); });
}

int TDataSet::Impl::ViewPos(uint32_t row) const
{
    // Most lookups are for the current row (a post after an edit): no scan then.
    if (cur >= 0 && cur < static_cast<int>(view.size()) && view[cur] == row) return cur;
    // Otherwise a linear scan. The result is -1 for a row that is filtered out, deleted or not yet
    // placed.
    auto it = std::find(view.begin(), view.end(), row);
    return it == view.end() ? -1 : static_cast<int>(it - view.begin());
}

void TDataSet::Impl::PlaceInView(uint32_t row, int preferredPos, bool newRow)
{
    // A row just added cannot be in the view yet; searching for it would make appends quadratic.
    int pos = newRow ? -1 : ViewPos(row);
    // A row posted where it stands (no sort order, still visible) stays: taking it out and putting it back
    // would shift the rest of the view on every post.
    if (pos >= 0 && sortKeys.empty() && preferredPos == pos && RowVisible(row)) {
        cur = pos;
        bof = eof = false;
        return;
    }
    if (pos >= 0) {
        view.erase(view.begin() + pos);
        // Removing the row shifts every later row up one place, so a cursor after it moves back
        // with them.
        if (cur > pos) --cur;
    }
    // A row that no longer passes the filter after the post stays out of the view. The cursor
    // keeps its index, which now names the next row, clamped to the end.
    if (!RowVisible(row)) {
        ClampCursor();
        return;
    }
    if (!sortKeys.empty()) {
        // Sorted, the row goes after every row whose keys equal its own, so a posted row lands
        // last among its equals.
        auto it = std::upper_bound(view.begin(), view.end(), row,
                                   [this](uint32_t a, uint32_t b) { return RowLess(a, b); });
        pos = static_cast<int>(it - view.begin());
    } else {
        // Unsorted, the preferred position is clamped. An append passes view.size() and so lands
        // at the end.
        pos = std::clamp(preferredPos, 0, static_cast<int>(view.size()));
    }
    view.insert(view.begin() + pos, row);
    cur = pos;
    bof = eof = false;
}

// An empty view leaves no row to stand on: the cursor becomes -1 with both flags set. Otherwise
// the cursor is pulled into range, and the bof and eof flags are left to the caller.
void TDataSet::Impl::ClampCursor()
{
    if (view.empty()) {
        cur = -1;
        bof = eof = true;
        return;
    }
    cur = std::clamp(cur, 0, static_cast<int>(view.size()) - 1);
}

uint32_t TDataSet::Impl::CurrentRow() const
{
    // A probed row, set by OnFilterRecord or DisplayTextAt, stands in for the cursor's row.
    if (probeRow != RowRec::kNone) return probeRow;
    if (cur < 0 || cur >= static_cast<int>(view.size())) return RowRec::kNone;
    return view[cur];
}

// Returns the field's value at the cursor. This is the edit buffer while editing or inserting, the
// stored cell otherwise, and null when the view is empty. A probe always reads the stored row,
// even during an edit.
Value TDataSet::Impl::CurrentValue(int field) const
{
    CheckActive();
    Def(field);
    if (probeRow == RowRec::kNone && (state == DataSetState::Edit || state == DataSetState::Insert))
        return buf[field];
    uint32_t row = CurrentRow();
    if (row == RowRec::kNone) return {};
    return t.Cell(row, field);
}

// Converts the value to the field's type and stores it in the edit buffer; it never writes the
// table. OnValidate sees the new value through the field. If the handler throws, the old value is
// put back and Modified is left as it was, so a rejected value leaves no trace. OnChange runs only
// after a value was accepted.
void TDataSet::Impl::SetCurrentValue(int field, Value v)
{
    CheckActive();
    const TFieldDef& def = Def(field);
    CheckEditing();
    if (def.ReadOnly) DbError("Field '" + def.Name + "' cannot be modified");
    Value converted = ConvertForField(def, std::move(v));
    TField& f = *fields[field];
    if (f.OnValidate) {
        Value old = std::move(buf[field]);
        buf[field] = std::move(converted);
        try {
            f.OnValidate(f);
        } catch (...) {
            buf[field] = std::move(old);
            throw;
        }
    } else {
        buf[field] = std::move(converted);
    }
    modified = true;
    if (f.OnChange) f.OnChange(f);
    NotifyRecord(cur + 1);
}

// A null key matches only a null cell, and a null cell matches no other key. Text against string
// and integer against integer are compared in place without building a Value. PartialKey compares
// only the key's length of a text cell, so "Sm" matches "Smith". Every other pairing goes through
// CompareValues.
bool TDataSet::Impl::Matches(uint32_t row, int field, const Value& key, LocateOptions options) const
{
    const Column& col = t.cols[field];
    uint32_t slot = t.rows[row].slot;
    if (key.IsNull()) return col.IsNull(slot);
    if (col.IsNull(slot)) return false;
    if (col.store() == CellStore::Text && key.kind() == Value::Kind::String) {
        std::string_view cell = col.Text(slot), k = key.AsBytes();
        if (options.PartialKey) {
            if (cell.size() < k.size()) return false;
            cell = cell.substr(0, k.size());
        }
        return options.CaseInsensitive ? EqualsNoCase(cell, k) : cell == k;
    }
    if (col.store() == CellStore::Int && key.kind() == Value::Kind::Int) return col.Int(slot) == key.AsInteger();
    Value cell = col.Get(slot);
    if (options.PartialKey && col.store() == CellStore::Text) {
        std::string c = cell.AsString(), k = key.AsString();
        return c.size() >= k.size() &&
               (options.CaseInsensitive ? EqualsNoCase(c.substr(0, k.size()), k) : c.compare(0, k.size(), k) == 0);
    }
    return CompareValues(cell, key, options.CaseInsensitive) == 0;
}

// Rebuilds the view after a filter or order change and keeps the cursor on the same row when it is
// still visible; otherwise the cursor goes to the first row. bof is set when the cursor ends on
// the first row or none.
void TDataSet::Impl::RefreshKeepingRow()
{
    uint32_t row = CurrentRow();
    RebuildView();
    int pos = row == RowRec::kNone ? -1 : ViewPos(row);
    cur = pos >= 0 ? pos : (view.empty() ? -1 : 0);
    bof = cur <= 0;
    eof = view.empty();
    NotifyChanged();
}

// Leaves editing without telling anyone, and clears the pending insert's serial with it. Callers
// that need observers told do that after this call.
void TDataSet::Impl::DiscardEdit()
{
    if (state == DataSetState::Edit || state == DataSetState::Insert) state = DataSetState::Browse;
    buf.clear();
    modified = false;
    appending = false;
    editRow = RowRec::kNone;
    pendingSerial = 0;
}

// An observer may detach others (or itself) while it is told, for example when a window closes in a handler:
// each one is looked up again before it is called, so none that left is called after it was destroyed.
template <typename Call>
void TDataSet::Impl::Tell(Call call)
{
    // The copy is iterated so that an observer that detaches others, or itself, does not disturb
    // the loop.
    const auto copy = observers;
    for (IDataSetObserver* o : copy)
        if (std::find(observers.begin(), observers.end(), o) != observers.end()) call(*o);
}

void TDataSet::Impl::NotifyChanged()
{
    // While controls are disabled, every kind of notice only marks a change as pending.
    // EnableControls later sends a single DataSetChanged in place of them all.
    if (disableCount > 0) { pendingChange = true; return; }
    Tell([this](IDataSetObserver& o) { o.DataSetChanged(self); });
}

void TDataSet::Impl::NotifyRecord(int recNo)
{
    if (disableCount > 0) { pendingChange = true; return; }
    Tell([this, recNo](IDataSetObserver& o) { o.RecordChanged(self, recNo); });
}

void TDataSet::Impl::NotifyScrolled()
{
    if (disableCount > 0) { pendingChange = true; return; }
    Tell([this](IDataSetObserver& o) { o.Scrolled(self); });
}

// Observers hear of the scroll before the AfterScroll handler runs.
void TDataSet::Impl::AfterMove()
{
    NotifyScrolled();
    Fire(self.AfterScroll);
}

// ======================================================================== TField

const std::string& TField::FieldName() const
{
    // A retired field has index -1 and reports an empty name instead of throwing.
    static const std::string none;
    const auto& defs = owner_->impl_->t.defs;
    return index_ >= 0 && index_ < static_cast<int>(defs.size()) ? defs[index_].Name : none;
}
FieldType TField::DataType() const { return owner_->impl_->Def(index_).DataType; }
int TField::Size() const { return owner_->impl_->Def(index_).Size; }
bool TField::Required() const { return owner_->impl_->Def(index_).Required; }
bool TField::IsNull() const { return AsValue().IsNull(); }
Value TField::AsValue() const { return owner_->impl_->CurrentValue(index_); }

// Date and Time fields print only their part of the date-time. Every other type uses the value's
// own text, and null gives an empty string.
std::string TField::AsString() const
{
    Value v = AsValue();
    if (v.IsNull()) return {};
    switch (DataType()) {
        case FieldType::Date: return DateToStr(v.AsDateTime());
        case FieldType::Time: return TimeToStr(v.AsDateTime());
        default: return v.AsString();
    }
}

int64_t TField::AsInteger() const { return AsValue().AsInteger(); }
double TField::AsFloat() const { return AsValue().AsFloat(); }
Currency TField::AsCurrency() const { return AsValue().AsCurrency(); }
bool TField::AsBoolean() const { return AsValue().AsBoolean(); }
TDateTime TField::AsDateTime() const { return AsValue().AsDateTime(); }

// Returns the value stored before the current edit. While editing it reads the edit row's stored
// cells rather than the buffer, and it uses the original slot kept by the change log when the row
// was already logged as modified. A record being inserted has no old value, so null is returned.
Value TField::OldValue() const
{
    const TDataSet::Impl& d = *owner_->impl_;
    d.CheckActive();
    d.Def(index_);
    // A probed row is a stored row, whatever the cursor's row is doing.
    const bool probing = d.probeRow != RowRec::kNone;
    if (!probing && d.state == DataSetState::Insert) return {};
    uint32_t row = !probing && d.state == DataSetState::Edit ? d.editRow : d.CurrentRow();
    if (row == RowRec::kNone) return {};
    const RowRec& r = d.t.rows[row];
    return d.t.cols[index_].Get(r.orig != RowRec::kNone ? r.orig : r.slot);
}

void TField::SetValue(Value v) { owner_->impl_->SetCurrentValue(index_, std::move(v)); }
void TField::SetAsString(const std::string& v) { SetValue(Value(v)); }
void TField::SetAsInteger(int64_t v) { SetValue(Value(v)); }
void TField::SetAsFloat(double v) { SetValue(Value(v)); }
void TField::SetAsCurrency(Currency v) { SetValue(Value(v)); }
void TField::SetAsBoolean(bool v) { SetValue(Value(v)); }
void TField::SetAsDateTime(TDateTime v) { SetValue(Value::FromDateTime(v)); }
void TField::Clear() { SetValue(Value()); }

// An OnGetText handler decides the text alone. Otherwise DisplayFormat formats date-time fields as
// a date pattern, and float and integer fields through FormatFloatPattern as a double. Every other
// case, including an empty format, uses AsString.
std::string TField::DisplayText() const
{
    if (OnGetText) return OnGetText(*this);
    Value v = AsValue();
    if (v.IsNull()) return {};
    if (!DisplayFormat.empty()) {
        FieldType t = DataType();
        if (IsDateTimeType(t)) return FormatDateTime(DisplayFormat, v.AsDateTime());
        if (IsFloatType(t) || IsIntegerType(t)) return FormatFloatPattern(DisplayFormat, v.AsFloat());
    }
    return AsString();
}

// ======================================================================== TDataSet: structure

TDataSet::TDataSet() : impl_(std::make_unique<Impl>(*this)) {}
// Observers (grids, key indexes) may outlive the dataset: each is told, after it was forgotten, so that
// it drops its pointer instead of using freed memory later.
TDataSet::~TDataSet()
{
    // Each observer is removed before it is told, so one that calls RemoveObserver from
    // DataSetDestroyed changes nothing, and the loop always shrinks until none are left.
    while (!impl_->observers.empty()) {
        IDataSetObserver* o = impl_->observers.front();
        impl_->observers.erase(impl_->observers.begin());
        o->DataSetDestroyed(*this);
    }
}

std::vector<TFieldDef>& TDataSet::FieldDefs() { return impl_->defs; }
const std::vector<TFieldDef>& TDataSet::FieldDefs() const { return impl_->defs; }

void TDataSet::AddFieldDef(const std::string& name, FieldType type, int size, bool required)
{
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    // BCD fields take their size as their precision.
    if (type == FieldType::BCD || type == FieldType::FMTBcd) d.Precision = size;
    impl_->defs.push_back(d);
}

// Creates an empty table from the pending definitions and opens it. Names must be packet field
// names, types must be known, and names must be unique ignoring case. All checks run before Close,
// so a bad definition leaves an open dataset as it was.
void TDataSet::CreateDataSet()
{
    Impl& d = *impl_;
    if (d.defs.empty()) DbError("Cannot create a dataset without field definitions");
    for (size_t i = 0; i < d.defs.size(); ++i) {
        if (!IsPacketFieldName(d.defs[i].Name)) DbError("Invalid field name '" + d.defs[i].Name + "'");
        if (d.defs[i].DataType == FieldType::Unknown) DbError("Field '" + d.defs[i].Name + "' is of an unknown type");
        for (size_t j = 0; j < i; ++j)
            if (EqualsNoCase(d.defs[i].Name, d.defs[j].Name)) DbError("Duplicate field name '" + d.defs[i].Name + "'");
    }
    Close();
    // The old definitions are kept so that SyncFields can match existing field objects by name.
    std::vector<TFieldDef> old = d.t.defs;
    d.t.Build(d.defs);
    d.SyncFields(old);
    d.Open();
}

// Does nothing when already closed, so BeforeClose fires only on a real close. An open edit is
// discarded, not posted.
void TDataSet::Close()
{
    Impl& d = *impl_;
    if (!d.active) return;
    d.Fire(BeforeClose);
    d.DiscardEdit();
    d.NewRowsEpoch();
    // The table is rebuilt empty with the same definitions, so the fields keep their positions for
    // a later open.
    std::vector<TFieldDef> defs = std::move(d.t.defs);
    d.t.Build(std::move(defs));
    d.active = false;
    d.state = DataSetState::Inactive;
    // Assigning a fresh vector releases the view's memory, which clear would keep.
    d.view = std::vector<uint32_t>();
    d.sortKeys.clear();
    d.cur = -1;
    d.bof = d.eof = true;
    d.NotifyChanged();
}

bool TDataSet::Active() const { return impl_->active; }

// Removes every row and the change log with them, and stays open with the same filter and order.
// No close events fire, and an open edit is discarded.
void TDataSet::EmptyDataSet()
{
    Impl& d = *impl_;
    d.CheckActive();
    d.DiscardEdit();
    d.NewRowsEpoch();
    std::vector<TFieldDef> defs = std::move(d.t.defs);
    d.t.Build(std::move(defs));
    d.view = std::vector<uint32_t>();
    d.cur = -1;
    d.bof = d.eof = true;
    d.NotifyChanged();
}

int TDataSet::FieldCount() const { return static_cast<int>(impl_->fields.size()); }

TField& TDataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount()) DbError("Field index out of range");
    return *impl_->fields[index];
}

// Returns nullptr for an unknown name instead of throwing; FieldByName is the throwing form.
TField* TDataSet::FindField(std::string_view name)
{
    int i = impl_->t.FieldIndex(name);
    return i < 0 || i >= FieldCount() ? nullptr : impl_->fields[i].get();
}

TField& TDataSet::FieldByName(std::string_view name)
{
    TField* f = FindField(name);
    if (!f) DbError("Field '" + std::string(name) + "' not found");
    return *f;
}

// ======================================================================== cursor

void TDataSet::First()
{
    Impl& d = *impl_;
    d.CheckActive();
    // Moving posts a modified edit or cancels an untouched one first, as every cursor move does.
    CheckBrowseMode();
    d.cur = d.view.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.view.empty();
    d.AfterMove();
}

void TDataSet::Last()
{
    Impl& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    // On an empty view this sets the cursor to -1 and sets both flags.
    d.cur = static_cast<int>(d.view.size()) - 1;
    d.eof = true;
    d.bof = d.view.empty();
    d.AfterMove();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Moves by up to distance rows and returns how far the cursor really moved. With 5 rows and the
// cursor at index 3, MoveBy(4) sets eof, stops at index 4 and returns 1. MoveBy(1) from index 4
// sets eof and returns 0 with no scroll notice. A move that leaves a boundary clears the flag at
// the other end.
int TDataSet::MoveBy(int distance)
{
    Impl& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    int n = static_cast<int>(d.view.size());
    if (n == 0) {
        d.bof = d.eof = true;
        return 0;
    }
    long target = static_cast<long>(d.cur) + distance;
    if (distance > 0) {
        d.eof = target > n - 1;
        if (d.eof) target = n - 1;
        if (target != d.cur) d.bof = false;
    } else if (distance < 0) {
        d.bof = target < 0;
        if (d.bof) target = 0;
        if (target != d.cur) d.eof = false;
    }
    int moved = static_cast<int>(target - d.cur);
    d.cur = static_cast<int>(target);
    if (moved != 0) d.AfterMove();
    return moved;
}

// A closed dataset reports both Eof and Bof as true, so loops over it end at once.
bool TDataSet::Eof() const { return !impl_->active || impl_->eof; }
bool TDataSet::Bof() const { return !impl_->active || impl_->bof; }
bool TDataSet::IsEmpty() const
{
    // A record being inserted into an empty view makes the dataset count as not empty.
    return !impl_->active || (impl_->view.empty() && impl_->state != DataSetState::Insert);
}
int TDataSet::RecordCount() const { return impl_->active ? static_cast<int>(impl_->view.size()) : 0; }

// Positions are one-based. An appended record, or one inserted into an empty view, counts as one
// past the last row. A record inserted before the cursor takes the cursor's number.
// DisplayTextAt's probe position wins over both.
int TDataSet::RecNo() const
{
    const Impl& d = *impl_;
    if (!d.active) return 0;
    if (d.probePos >= 0) return d.probePos + 1;
    if (d.state == DataSetState::Insert)
        return d.appending || d.cur < 0 ? static_cast<int>(d.view.size()) + 1 : d.cur + 1;
    return d.cur + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    Impl& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    // A number out of range is ignored without an error, and the current number causes no move and
    // no scroll notice.
    if (recNo < 1 || recNo > static_cast<int>(d.view.size()) || recNo == d.cur + 1) return;
    d.cur = recNo - 1;
    d.bof = d.eof = false;
    d.AfterMove();
}

TDataSet::Bookmark TDataSet::GetBookmark() const
{
    // A bookmark is the table row index plus one, so it follows the row when the order or filter
    // changes. 0 means no row.
    uint32_t row = impl_->active ? impl_->CurrentRow() : RowRec::kNone;
    return row == RowRec::kNone ? 0 : static_cast<Bookmark>(row) + 1;
}

bool TDataSet::BookmarkValid(Bookmark b) const
{
    const Impl& d = *impl_;
    // A bookmark is valid only for a live row that is not deleted and is visible now. A row hidden
    // by the filter gives false even though it still exists.
    if (!d.active || b < 1 || b > static_cast<Bookmark>(d.t.rows.size())) return false;
    const RowRec& r = d.t.rows[b - 1];
    return r.alive && r.status != UpdateStatus::Deleted && d.ViewPos(static_cast<uint32_t>(b - 1)) >= 0;
}

void TDataSet::GotoBookmark(Bookmark b)
{
    Impl& d = *impl_;
    d.CheckActive();
    CheckBrowseMode();
    if (!BookmarkValid(b)) DbError("Record not found");
    d.cur = d.ViewPos(static_cast<uint32_t>(b - 1));
    d.bof = d.eof = false;
    d.AfterMove();
}

namespace {
// The top bit of a row id's low half marks a new record rather than a stored row. Stored rows use
// row+1 there and serials never reach this bit, so the two ranges never overlap.
constexpr uint64_t kNewRowBit = 0x80000000u;
}

// Packs the epoch into the high 32 bits and row+1 into the low 32 bits: row 10 in epoch 3 gives (3
// << 32) | 11. An id therefore stays good across sorting and filtering and goes stale on a reload.
// 0 means no row.
TRowId RowIdAt(const TDataSet& ds, int row)
{
    const TDataSet::Impl& d = ds.impl();
    if (!d.active || row < 0 || row >= static_cast<int>(d.view.size())) return 0;
    return static_cast<TRowId>(d.rowsEpoch) << 32 | (static_cast<TRowId>(d.view[static_cast<size_t>(row)]) + 1);
}

// Gives the record being inserted an id before it has a row, built from its serial with the
// new-record bit set. The same id keeps resolving after Post through the ring of posted inserts.
TRowId NewRowId(const TDataSet& ds)
{
    const TDataSet::Impl& d = ds.impl();
    if (!d.active || d.state != DataSetState::Insert || d.pendingSerial == 0) return 0;
    return static_cast<TRowId>(d.rowsEpoch) << 32 | kNewRowBit | d.pendingSerial;
}

// Returns the one-based position of the row an id names. It gives -1 for the record still being
// inserted, and 0 for an id from another epoch, a row that is gone or filtered out, or a posted
// insert no longer in the ring.
int RecNoOfRowId(const TDataSet& ds, TRowId id)
{
    const TDataSet::Impl& d = ds.impl();
    if (!d.active || id == 0 || static_cast<uint32_t>(id >> 32) != d.rowsEpoch) return 0;
    const auto low = static_cast<uint32_t>(id);
    uint32_t row = RowRec::kNone;
    if (low & kNewRowBit) {
        const uint32_t serial = low & ~static_cast<uint32_t>(kNewRowBit);
        if (d.state == DataSetState::Insert && d.pendingSerial == serial) return -1;
        for (const TDataSet::Impl::PostedInsert& p : d.postedInserts)
            if (p.serial == serial) row = p.row;
        if (row == RowRec::kNone) return 0;
    } else {
        row = low - 1;
    }
    if (row >= d.t.rows.size()) return 0;
    const RowRec& r = d.t.rows[row];
    if (!r.alive || r.status == UpdateStatus::Deleted) return 0;
    const int pos = d.ViewPos(row);
    return pos < 0 ? 0 : pos + 1;
}

// ======================================================================== editing

DataSetState TDataSet::State() const { return impl_->state; }

static void StartInsert(TDataSet& ds, TDataSet::Impl& d, bool append)
{
    d.CheckActive();
    if (ds.ReadOnly) DbError("Cannot modify a read-only dataset");
    ds.CheckBrowseMode();
    // BeforeInsert fires after any open edit has been posted or cancelled and before the buffer is
    // reset, so a handler that throws stops the insert with nothing changed.
    d.Fire(ds.BeforeInsert);
    d.buf.assign(d.t.defs.size(), Value());
    d.state = DataSetState::Insert;
    // With an empty view there is no current row to insert before, so an Insert behaves like an
    // Append.
    d.appending = append || d.view.empty();
    d.editRow = RowRec::kNone;
    d.modified = false;
    // Serials run from 1 to 0x7FFFFFFF and wrap back to 1. 0 stays free to mean no pending insert,
    // and the new-record bit is never set; for example, 0x7FFFFFFF is followed by 1.
    d.insertSerial = d.insertSerial % 0x7FFFFFFFu + 1;
    d.pendingSerial = d.insertSerial;
    d.Fire(ds.OnNewRecord);
    // Defaults set in OnNewRecord do not count as changes, so a record the user never touched is
    // cancelled, not posted, by a later cursor move.
    d.modified = false;
    d.NotifyChanged();
    d.Fire(ds.AfterInsert);
}

void TDataSet::Append() { StartInsert(*this, *impl_, true); }
void TDataSet::Insert() { StartInsert(*this, *impl_, false); }

void TDataSet::Edit()
{
    Impl& d = *impl_;
    d.CheckActive();
    // Does nothing when a record is already being edited or inserted.
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert) return;
    if (ReadOnly) DbError("Cannot modify a read-only dataset");
    // Editing an empty dataset starts an insert instead.
    if (d.view.empty()) {
        Insert();
        return;
    }
    d.Fire(BeforeEdit);
    uint32_t row = d.CurrentRow();
    // The buffer is a copy of the current row's cells. The stored row stays unchanged until Post,
    // and editRow remembers which row to write back to, whatever the cursor does meanwhile.
    d.buf.resize(d.t.defs.size());
    for (size_t i = 0; i < d.t.defs.size(); ++i) d.buf[i] = d.t.Cell(row, static_cast<int>(i));
    d.editRow = row;
    d.state = DataSetState::Edit;
    d.modified = false;
    d.Fire(AfterEdit);
}

void TDataSet::Post()
{
    Impl& d = *impl_;
    // Does nothing when not editing.
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
    d.Fire(BeforePost);
    TableData& t = d.t;
    for (size_t i = 0; i < t.defs.size(); ++i) {
        const TFieldDef& def = t.defs[i];
        // An AutoInc field left null on an insert is filled below, so it does not fail the
        // Required check. Every check runs before anything is written, so a missing value throws
        // with the edit still open.
        if (def.DataType == FieldType::AutoInc && d.buf[i].IsNull() && d.state == DataSetState::Insert) continue;
        if (def.Required && d.buf[i].IsNull()) DbError("Field '" + def.Name + "' must have a value");
    }
    bool inserting = d.state == DataSetState::Insert;
    uint32_t row;
    if (inserting) {
        for (size_t i = 0; i < t.defs.size(); ++i) {
            if (t.defs[i].DataType != FieldType::AutoInc) continue;
            // A null AutoInc field takes the counter's next value. An explicit value pushes the
            // counter past itself: with next at 5, a posted 9 makes it 10.
            if (d.buf[i].IsNull()) d.buf[i] = Value(t.autoIncNext++);
            else t.autoIncNext = std::max(t.autoIncNext, d.buf[i].AsInteger() + 1);
        }
        uint32_t slot = t.NewSlot();
        for (size_t i = 0; i < t.defs.size(); ++i) t.cols[i].Set(slot, std::move(d.buf[i]));   // buf is discarded below
        row = t.AddRow(slot, LogChanges ? UpdateStatus::Inserted : UpdateStatus::Unmodified);
        // An inserted row goes into the table order just before the cursor's row, and at the end
        // when appending. The cursor row is taken before DiscardEdit, while it still means the
        // insert point.
        uint32_t before = d.appending ? RowRec::kNone : d.CurrentRow();
        auto it = before == RowRec::kNone ? t.order.end() : std::find(t.order.begin(), t.order.end(), before);
        t.order.insert(it, row);
    } else {
        row = d.editRow;
        RowRec& r = t.rows[row];
        // The first logged change of an unmodified row keeps a copy of its cells as the original
        // and stamps the change sequence. Later edits of a row already marked Modified keep that
        // first original.
        if (LogChanges && r.status == UpdateStatus::Unmodified) {
            r.orig = t.CopySlot(r.slot);
            r.status = UpdateStatus::Modified;
            r.seq = ++t.seq;
        }
        for (size_t i = 0; i < t.defs.size(); ++i) t.cols[i].Set(t.rows[row].slot, std::move(d.buf[i]));
    }
    // The preferred view position and the posted-insert entry must be taken before DiscardEdit,
    // which clears appending and pendingSerial.
    int preferred = inserting ? (d.appending ? static_cast<int>(d.view.size()) : std::max(d.cur, 0)) : d.cur;
    if (inserting) {
        // Records the serial against its new row in a ring, so a row id from NewRowId finds the
        // posted row until newer inserts overwrite the entry.
        d.postedInserts[d.postedNext] = {d.pendingSerial, row};
        d.postedNext = (d.postedNext + 1) % d.postedInserts.size();
    }
    d.DiscardEdit();
    d.PlaceInView(row, preferred, inserting);
    d.NotifyChanged();
    d.Fire(AfterPost);
}

void TDataSet::Cancel()
{
    Impl& d = *impl_;
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
    // A cancelled insert can change the view's shape (IsEmpty, RecNo), so everyone is told. A
    // cancelled edit affects only the current record.
    bool wasInsert = d.state == DataSetState::Insert;
    d.DiscardEdit();
    if (wasInsert) d.NotifyChanged();
    else d.NotifyRecord(d.cur + 1);
    d.Fire(AfterCancel);
}

void TDataSet::Delete()
{
    Impl& d = *impl_;
    d.CheckActive();
    if (ReadOnly) DbError("Cannot modify a read-only dataset");
    // Deleting a record that is still being inserted just cancels it.
    if (d.state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d.view.empty()) DbError("Cannot perform this operation on an empty dataset");
    d.Fire(BeforeDelete);
    d.DiscardEdit();
    TableData& t = d.t;
    uint32_t row = d.CurrentRow();
    RowRec& r = t.rows[row];
    // Without logging, or for a row inserted since the last merge, the row is removed outright and
    // its slots are freed; the record is marked dead so bookmarks to it fail. Otherwise it stays
    // in the table order marked Deleted, so the delta can report it.
    if (!LogChanges || r.status == UpdateStatus::Inserted) {
        t.order.erase(std::find(t.order.begin(), t.order.end(), row));
        t.FreeSlot(r.slot);
        t.FreeSlot(r.orig);
        r = RowRec{};
        r.alive = false;
    } else {
        r.status = UpdateStatus::Deleted;
        r.seq = ++t.seq;
    }
    // The cursor keeps its index, which now names the next row; deleting the last row moves it to
    // the new last.
    d.view.erase(d.view.begin() + d.cur);
    d.ClampCursor();
    d.bof = d.eof = d.view.empty();
    d.NotifyChanged();
    d.Fire(AfterDelete);
    d.AfterMove();
}

void TDataSet::AppendRecord(const std::vector<Value>& values)
{
    AppendRecord(std::vector<Value>(values));
}

// Any values past the field count are ignored. If setting a value or posting throws, the new
// record is cancelled and the error passed on, so no half-filled record is left open.
void TDataSet::AppendRecord(std::vector<Value>&& values)
{
    Append();
    try {
        for (size_t i = 0; i < values.size() && i < impl_->fields.size(); ++i)
            impl_->fields[i]->SetValue(std::move(values[i]));
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// Posts an edit that changed something and cancels one that did not.
void TDataSet::CheckBrowseMode()
{
    Impl& d = *impl_;
    if (d.state != DataSetState::Edit && d.state != DataSetState::Insert) return;
    if (d.modified) Post();
    else Cancel();
}

bool TDataSet::Modified() const { return impl_->modified; }

// ======================================================================== change log

int TDataSet::ChangeCount() const
{
    // Counts inserted, modified and deleted rows; deleted rows are still in the table order, so
    // they are counted.
    int n = 0;
    for (uint32_t r : impl_->t.order)
        if (impl_->t.rows[r].status != UpdateStatus::Unmodified) ++n;
    return n;
}

void TDataSet::MergeChangeLog()
{
    Impl& d = *impl_;
    if (!d.active) return;
    // An open edit is posted or cancelled first, so a modified one is part of the merge.
    CheckBrowseMode();
    d.t.Merge();
    d.NotifyChanged();
}

// Undoes every logged change: inserted rows are removed, modified rows get their original cells
// back, and deleted rows become visible again. An open edit is discarded, and the cursor goes to
// the first row.
void TDataSet::CancelUpdates()
{
    Impl& d = *impl_;
    if (!d.active) return;
    d.DiscardEdit();
    TableData& t = d.t;
    std::vector<uint32_t> kept;
    kept.reserve(t.order.size());
    for (uint32_t row : t.order) {
        RowRec& r = t.rows[row];
        if (r.status == UpdateStatus::Inserted) {
            t.FreeSlot(r.slot);
            r = RowRec{};
            r.alive = false;
            continue;
        }
        if (r.orig != RowRec::kNone) {
            t.FreeSlot(r.slot);
            r.slot = r.orig;
            r.orig = RowRec::kNone;
        }
        r.status = UpdateStatus::Unmodified;
        r.seq = 0;
        kept.push_back(row);
    }
    t.order.swap(kept);
    d.RebuildView();
    d.cur = d.view.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.view.empty();
    d.NotifyChanged();
    d.AfterMove();
}

// Undoes the logged change of the current row only, discarding any open edit first. An inserted
// row is removed and a modified row gets its original cells back and is placed again in the view,
// since its sort keys may change. Unmodified rows are left alone, and deleted rows are never
// current.
void TDataSet::RevertRecord()
{
    Impl& d = *impl_;
    d.CheckActive();
    d.DiscardEdit();
    uint32_t row = d.CurrentRow();
    if (row == RowRec::kNone) return;
    TableData& t = d.t;
    RowRec& r = t.rows[row];
    if (r.status == UpdateStatus::Inserted) {
        t.order.erase(std::find(t.order.begin(), t.order.end(), row));
        t.FreeSlot(r.slot);
        r = RowRec{};
        r.alive = false;
        d.view.erase(d.view.begin() + d.cur);
        d.ClampCursor();
        d.NotifyChanged();
        return;
    }
    if (r.status != UpdateStatus::Modified) return;
    t.FreeSlot(r.slot);
    r.slot = r.orig;
    r.orig = RowRec::kNone;
    r.status = UpdateStatus::Unmodified;
    r.seq = 0;
    d.PlaceInView(row, d.cur);
    d.NotifyChanged();
}

UpdateStatus TDataSet::GetUpdateStatus() const
{
    const Impl& d = *impl_;
    // A record being inserted reports Inserted before it has a row.
    if (d.state == DataSetState::Insert) return UpdateStatus::Inserted;
    uint32_t row = d.active ? d.CurrentRow() : RowRec::kNone;
    return row == RowRec::kNone ? UpdateStatus::Unmodified : d.t.rows[row].status;
}

TDataPacket TDataSet::Delta() const
{
    if (!impl_->active) return {};
    return TDataPacket(WritePacket(impl_->t, PacketMode::Delta));
}

// ======================================================================== locate and lookup

namespace {

// Resolves a ';'-list of key fields and checks it against the number of values: "Name;City" needs
// exactly two. An unknown name throws.
std::vector<int> KeyFields(const TDataSet::Impl& d, std::string_view keyFields, size_t valueCount)
{
    std::vector<int> idx;
    for (const std::string& name : SplitFieldList(keyFields)) idx.push_back(d.FieldOrThrow(name));
    if (idx.empty() || idx.size() != valueCount)
        DbError("The key fields '" + std::string(keyFields) + "' do not match the number of key values");
    return idx;
}

// Scans the view in view order and returns the first row matching every key, so the result follows
// the current filter and sort. It returns -1 when none match.
int FindRow(const TDataSet::Impl& d, const std::vector<int>& fields, const std::vector<Value>& keys,
            LocateOptions options)
{
    for (size_t pos = 0; pos < d.view.size(); ++pos) {
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) all = d.Matches(d.view[pos], fields[k], keys[k], options);
        if (all) return static_cast<int>(pos);
    }
    return -1;
}

} // namespace

bool TDataSet::Locate(std::string_view keyFields, const std::vector<Value>& keyValues, LocateOptions options)
{
    Impl& d = *impl_;
    d.CheckActive();
    // An open edit is posted or cancelled before the search. A failed search leaves the cursor
    // where it was.
    CheckBrowseMode();
    std::vector<int> fields = KeyFields(d, keyFields, keyValues.size());
    int pos = FindRow(d, fields, keyValues, options);
    if (pos < 0) return false;
    d.cur = pos;
    d.bof = d.eof = false;
    d.AfterMove();
    return true;
}

bool TDataSet::Locate(std::string_view keyField, const Value& keyValue, LocateOptions options)
{
    // Wraps the single key in a list and calls the list form.
    return Locate(keyField, std::vector<Value>{keyValue}, options);
}

// Searches like Locate with exact, case-sensitive matching but never moves the cursor. It returns
// the result field's stored cell from the first match, or null when none matches.
Value TDataSet::Lookup(std::string_view keyFields, const std::vector<Value>& keyValues,
                       std::string_view resultField) const
{
    const Impl& d = *impl_;
    d.CheckActive();
    std::vector<int> fields = KeyFields(d, keyFields, keyValues.size());
    int result = d.FieldOrThrow(resultField);
    int pos = FindRow(d, fields, keyValues, {});
    return pos < 0 ? Value() : d.t.Cell(d.view[pos], result);
}

// ======================================================================== indexes

void TDataSet::AddIndex(const std::string& name, std::string_view fields, std::string_view descFields,
                        std::string_view caseInsFields)
{
    Impl& d = *impl_;
    if (name.empty()) DbError("An index needs a name");
    IndexSpec shape{name, SplitFieldList(fields), SplitFieldList(descFields), SplitFieldList(caseInsFields)};
    if (shape.fields.empty()) DbError("Index '" + name + "' has no fields");
    // Field names are checked only while open; a closed dataset checks them at Open through
    // ResolveSortKeys.
    if (d.active)
        for (const std::string& f : shape.fields) d.FieldOrThrow(f);
    auto it = std::find_if(d.indexes.begin(), d.indexes.end(),
                           [&](const IndexSpec& s) { return EqualsNoCase(s.name, name); });
    // Adding an index under an existing name, in any case, replaces it. If it is the active index,
    // the view is re-sorted at once.
    if (it != d.indexes.end()) *it = std::move(shape);
    else d.indexes.push_back(std::move(shape));
    if (d.active && EqualsNoCase(d.indexName, name)) {
        d.ResolveSortKeys();
        d.RefreshKeepingRow();
    }
}

void TDataSet::DeleteIndex(const std::string& name)
{
    Impl& d = *impl_;
    auto it = std::find_if(d.indexes.begin(), d.indexes.end(),
                           [&](const IndexSpec& s) { return EqualsNoCase(s.name, name); });
    if (it == d.indexes.end()) DbError("Index '" + name + "' not found");
    d.indexes.erase(it);
    // Deleting the active index falls back to no order.
    if (EqualsNoCase(d.indexName, name)) SetIndexName("");
}

void TDataSet::SetIndexName(const std::string& name)
{
    Impl& d = *impl_;
    if (!name.empty() && std::none_of(d.indexes.begin(), d.indexes.end(),
                                      [&](const IndexSpec& s) { return EqualsNoCase(s.name, name); }))
        DbError("Index '" + name + "' not found");
    // The name is checked before an open edit is posted or cancelled, so a bad name changes
    // nothing.
    CheckBrowseMode();
    d.indexName = name;
    // An index name and IndexFieldNames exclude each other: choosing one clears the other.
    d.fieldIndex = IndexSpec{};
    d.ResolveSortKeys();
    if (d.active) d.RefreshKeepingRow();
}

const std::string& TDataSet::IndexName() const { return impl_->indexName; }

void TDataSet::SetIndexFieldNames(std::string_view fields)
{
    Impl& d = *impl_;
    IndexSpec shape;
    // An empty list clears the order, and the view returns to table order.
    shape.fields = SplitFieldList(fields);
    if (d.active)
        for (const std::string& f : shape.fields) d.FieldOrThrow(f);
    CheckBrowseMode();
    d.indexName.clear();
    d.fieldIndex = std::move(shape);
    d.ResolveSortKeys();
    if (d.active) d.RefreshKeepingRow();
}

std::string TDataSet::IndexFieldNames() const
{
    std::string out;
    for (const std::string& f : impl_->fieldIndex.fields) {
        if (!out.empty()) out += ';';
        out += f;
    }
    return out;
}

std::vector<std::string> TDataSet::IndexNames() const
{
    std::vector<std::string> out;
    for (const IndexSpec& s : impl_->indexes) out.push_back(s.name);
    return out;
}

// ======================================================================== filters

void TDataSet::SetFilter(std::string_view text)
{
    // The new expression is parsed before anything changes, so one that does not parse throws and
    // leaves the old filter in force. While closed only the text is kept, and Open parses it.
    Impl& d = *impl_;
    std::unique_ptr<FilterExpr> compiled;
    if (d.active && !TrimBlanks(text).empty())
        compiled = FilterExpr::Parse(text, [&d](std::string_view n) { return d.t.FieldIndex(n); });
    if (d.active) CheckBrowseMode();
    d.filterText = std::string(text);
    d.filter = std::move(compiled);
    // Changing the text refreshes the view only while filtering is on.
    if (d.active && d.filtered) d.RefreshKeepingRow();
}

const std::string& TDataSet::Filter() const { return impl_->filterText; }

void TDataSet::SetFiltered(bool on)
{
    Impl& d = *impl_;
    if (d.active) CheckBrowseMode();
    d.filtered = on;
    if (d.active) d.RefreshKeepingRow();
}

bool TDataSet::Filtered() const { return impl_->filtered; }

// ======================================================================== aggregates

double TDataSet::Sum(std::string_view fieldName) const
{
    const Impl& d = *impl_;
    d.CheckActive();
    int f = d.FieldOrThrow(fieldName);
    const Column& col = d.t.cols[f];
    // Compensated (Neumaier): a plain running sum of hundreds of prices loses the last digits a clerk reads in
    // a footer (108074.199999999 for 108074.2); the error each addition drops is carried and added back.
    double sum = 0, lost = 0;
    for (uint32_t row : d.view) {
        const double v = col.AsFloat(d.t.rows[row].slot);
        const double t = sum + v;
        // The smaller operand's low bits are what the addition drops. With sum 1e16 and v 1, t
        // rounds back to 1e16, and (sum - t) + v recovers the 1 into lost.
        lost += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
        sum = t;
    }
    return sum + lost;
}

// Adds the field's visible non-null cells exactly, in whole 1/10000 units. Currency columns are
// read as integer units directly, and other types convert each value through AsCurrency.
Currency TDataSet::SumCurrency(std::string_view fieldName) const
{
    const Impl& d = *impl_;
    d.CheckActive();
    int f = d.FieldOrThrow(fieldName);
    const Column& col = d.t.cols[f];
    Currency sum;
    for (uint32_t row : d.view) {
        uint32_t slot = d.t.rows[row].slot;
        if (col.IsNull(slot)) continue;
        sum += col.store() == CellStore::Currency ? Currency::FromUnits(col.Int(slot)) : col.Get(slot).AsCurrency();
    }
    return sum;
}

// ======================================================================== copying

void TDataSet::CopyStructure(const TDataSet& source)
{
    const Impl& s = *source.impl_;
    // Takes the source's built definitions, or its pending ones when it was never created.
    // CreateDataSet then opens this dataset empty.
    impl_->defs = s.active || !s.t.defs.empty() ? s.t.defs : s.defs;
    CreateDataSet();
}

void TDataSet::CopyFrom(const TDataSet& source, bool withChangeLog)
{
    // Copying a dataset onto itself only merges the log when the log is not wanted.
    if (&source == this) {
        if (!withChangeLog) MergeChangeLog();
        return;
    }
    const Impl& s = *source.impl_;
    Impl& d = *impl_;
    // A closed source yields a closed copy with the source's definitions pending.
    if (!s.active) {
        Close();
        d.defs = s.t.defs.empty() ? s.defs : s.t.defs;
        return;
    }
    // The rows are copied first, and the change log is merged in the copy only, so the source
    // keeps its log.
    TableData copy = s.t;
    if (!withChangeLog) copy.Merge();
    Close();
    std::vector<TFieldDef> old = d.t.defs;
    d.t = std::move(copy);
    d.defs = d.t.defs;
    d.SyncFields(old);
    d.Open();
}

void TDataSet::AppendFromCurrent(const TDataSet& source)
{
    const Impl& s = *source.impl_;
    s.CheckActive();
    // Values are read, by matching field names, before Append. When the source is this dataset,
    // they come from the row current before the new record opened. Null values are skipped, so
    // fields missing from the source stay at their defaults.
    std::vector<std::pair<int, Value>> values;
    for (size_t i = 0; i < impl_->t.defs.size(); ++i) {
        int j = s.t.FieldIndex(impl_->t.defs[i].Name);
        if (j < 0) continue;
        Value v = s.CurrentValue(j);
        if (!v.IsNull()) values.emplace_back(static_cast<int>(i), std::move(v));
    }
    Append();
    try {
        for (auto& [i, v] : values) impl_->fields[i]->SetValue(v);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// ======================================================================== packets

TDataPacket TDataSet::Data(bool withChangeLog) const
{
    // A closed dataset yields the null packet. withChangeLog chooses between the full log and a
    // merged snapshot.
    if (!impl_->active) return {};
    return TDataPacket(WritePacket(impl_->t, withChangeLog ? PacketMode::Full : PacketMode::Merged));
}

std::string TDataSet::XmlData() const
{
    if (!impl_->active) return {};
    return WritePacket(impl_->t, PacketMode::Full);
}

void TDataSet::SetData(const TDataPacket& packet)
{
    Impl& d = *impl_;
    // A null packet closes the dataset and drops its definitions and fields, which become retired.
    if (packet.IsNull()) {
        Close();
        std::vector<TFieldDef> old = d.t.defs;
        d.t.Build({});
        d.defs.clear();
        d.SyncFields(old);
        return;
    }
    // A packet that failed to read raises its error before the dataset is touched.
    if (!packet.Error().empty()) throw EPacketError(packet.Error());
    TableData fresh;
    if (const TableData* read = packet.Table()) fresh = *read;   // the cells stay shared until one side changes
    else ReadPacket(packet.Xml(), fresh);
    d.Take(std::move(fresh));
}

TDataPacket TDataPacket::OfTable(std::shared_ptr<const TableData> table)
{
    // The text stays empty; Xml writes it from the table on first request.
    auto body = std::make_shared<Body>(std::string());
    body->table = std::move(table);
    TDataPacket p;
    p.body_ = std::move(body);
    return p;
}

TDataPacket TDataPacket::OfError(std::string error)
{
    auto body = std::make_shared<Body>(std::string());
    body->error = std::move(error);
    TDataPacket p;
    p.body_ = std::move(body);
    return p;
}

const std::string& TDataPacket::WrittenXml() const
{
    // An error packet has no text to give, so its error is raised.
    if (!body_->error.empty()) throw EPacketError(body_->error);
    // call_once writes the text a single time even if packets sharing this body ask from several
    // threads, and every later call returns the same string.
    std::call_once(body_->once, [this] { body_->written = WritePacket(*body_->table, PacketMode::Full); });
    return body_->written;
}

// Close must come first so that BeforeClose and an open edit see the old rows. The old definitions
// are kept for SyncFields to match field objects, and Open then applies the filter and order.
void TDataSet::Impl::Take(TableData&& fresh)
{
    self.Close();
    std::vector<TFieldDef> old = t.defs;
    t = std::move(fresh);
    defs = t.defs;
    SyncFields(old);
    Open();
}

// Reads the packet text with ReadPacketInPlace and loads the result like SetData, without building
// a TDataPacket.
void LoadDataSetInPlace(TDataSet& ds, std::string&& xml)
{
    TableData fresh;
    ReadPacketInPlace(xml, fresh);
    ds.impl().Take(std::move(fresh));
}

std::string_view CurrentText(const TDataSet& ds, const TField& field)
{
    const TDataSet::Impl& d = ds.impl();
    d.CheckActive();
    // Reads the stored cell at the cursor as text. It refuses during an edit, because the stored
    // row is not what fields show then, and refuses non-text fields. A null cell or an empty view
    // gives an empty view.
    if (d.state == DataSetState::Edit || d.state == DataSetState::Insert)
        throw std::logic_error("CurrentText reads stored rows, not an edit");
    const uint32_t row = d.CurrentRow();
    if (row == RowRec::kNone) return {};
    const Column& c = d.t.cols[static_cast<size_t>(field.Index())];
    const uint32_t slot = d.t.rows[row].slot;
    if (c.store() != CellStore::Text && c.store() != CellStore::Bytes)
        throw std::logic_error("CurrentText reads text fields only");
    return c.IsNull(slot) ? std::string_view() : c.Text(slot);
}

void TDataSet::LoadFromFile(const std::string& path)
{
    // The whole file is read in binary and loaded through SetData, so a file that is not a packet
    // raises the packet's error.
    std::ifstream in(path, std::ios::binary);
    if (!in) DbError("Cannot open file \"" + path + "\"");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) DbError("Cannot read file \"" + path + "\"");
    SetData(TDataPacket(std::move(text).str()));
}

void TDataSet::SaveToFile(const std::string& path) const
{
    // A closed dataset writes an empty file, since its packet is null.
    TDataPacket p = Data();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) DbError("Cannot create file \"" + path + "\"");
    out.write(p.Xml().data(), static_cast<std::streamsize>(p.Xml().size()));
    out.close();
    // close flushes, so write errors show up in the stream state only after it.
    if (!out) DbError("Cannot write file \"" + path + "\"");
}

// ======================================================================== controls and direct access

void TDataSet::DisableControls() { ++impl_->disableCount; }

// A call with no matching DisableControls is ignored. Only the outermost call sends the one
// held-back DataSetChanged, and only if something changed meanwhile.
void TDataSet::EnableControls()
{
    Impl& d = *impl_;
    if (d.disableCount == 0) return;
    if (--d.disableCount == 0 && d.pendingChange) {
        d.pendingChange = false;
        d.NotifyChanged();
    }
}

bool TDataSet::ControlsDisabled() const { return impl_->disableCount > 0; }

void TDataSet::AddObserver(IDataSetObserver* observer)
{
    auto& obs = impl_->observers;
    // A null observer and one already attached are ignored, so each is told once per event.
    if (observer && std::find(obs.begin(), obs.end(), observer) == obs.end()) obs.push_back(observer);
}

void TDataSet::RemoveObserver(IDataSetObserver* observer)
{
    auto& obs = impl_->observers;
    obs.erase(std::remove(obs.begin(), obs.end(), observer), obs.end());
}

// Reads the stored cell at a view position without moving the cursor; an open edit's buffer is not
// seen.
Value TDataSet::CellAt(int row, int field) const
{
    const Impl& d = *impl_;
    d.CheckActive();
    d.Def(field);
    if (row < 0 || row >= static_cast<int>(d.view.size())) DbError("Row index out of range");
    return d.t.Cell(d.view[row], field);
}

std::string DisplayTextAt(TDataSet& ds, int row, int field)
{
    TDataSet::Impl& d = ds.impl();
    d.CheckActive();
    d.Def(field);
    if (row < 0 || row >= static_cast<int>(d.view.size())) DbError("Row index out of range");
    // Both the row and its position are probed, so DisplayText and any OnGetText handler see that
    // row's fields and RecNo. The guards restore in reverse order when the call returns or throws.
    ProbeGuard onRow(d.probeRow, d.view[row]);
    ProbeGuard atPos(d.probePos, row);
    return d.fields[field]->DisplayText();
}

// Writes one cell at a view position.
void TDataSet::SetCellAt(int row, int field, const Value& v)
{
    Impl& d = *impl_;
    d.CheckActive();
    const TFieldDef& def = d.Def(field);
    if (row < 0 || row >= static_cast<int>(d.view.size())) DbError("Row index out of range");
    const TField& f = *d.fields[field];
    // Nothing can watch the edit or move the row: the cell is written in place, as an edit and post of that
    // row would leave it, without a cursor move. Shaping a report writes hundreds of thousands of cells so.
    const bool quiet = d.state == DataSetState::Browse && !BeforeEdit && !AfterEdit && !BeforePost && !AfterPost &&
                       !f.OnValidate && !f.OnChange && d.sortKeys.empty() && !d.filtered;
    if (quiet) {
        // The quiet path keeps the same rules as an edit and post: dataset and field read-only
        // checks, type conversion, Required, and logging of the row's first change with its
        // original kept.
        if (ReadOnly) DbError("Cannot modify a read-only dataset");
        if (def.ReadOnly) DbError("Field '" + def.Name + "' cannot be modified");
        Value converted = ConvertForField(def, v);
        if (def.Required && converted.IsNull()) DbError("Field '" + def.Name + "' must have a value");
        TableData& t = d.t;
        RowRec& r = t.rows[d.view[row]];
        if (LogChanges && r.status == UpdateStatus::Unmodified) {
            r.orig = t.CopySlot(r.slot);
            r.status = UpdateStatus::Modified;
            r.seq = ++t.seq;
        }
        t.cols[field].Set(r.slot, std::move(converted));
        d.NotifyRecord(row + 1);
        return;
    }
    // Otherwise the cursor moves to the row and a full Edit, SetValue and Post runs with every
    // event. A failure cancels the edit and passes the error on, and the cursor stays on that row.
    SetRecNo(row + 1);
    Edit();
    try {
        d.fields[field]->SetValue(v);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}
