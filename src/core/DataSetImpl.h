#pragma once
// Storage of the client dataset: one column vector per field, rows as slots in those columns, the
// change log as row states with a slot for each original, and the visible view (filter + index).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataSet.h"
#include "core/FilterExpr.h"

// How a field keeps its cells; several field types share one.
enum class CellStore : uint8_t { Text, Bytes, Int, Bool, Float, Currency, DateTime };

CellStore StoreOf(const TFieldDef& def);

// The cells of one field, addressed by slot. Texts live in one pool per column; a changed text is
// appended and the old bytes counted as garbage until the pool is compacted.
class Column {
public:
    explicit Column(CellStore store) : store_(store), s_(std::make_shared<Cells>()) {}
    CellStore store() const { return store_; }
    size_t size() const { return s_->nulls_.size(); }

    void AppendNull();
    void ResizeSlots(size_t slots);   // slots added are null
    // Back to the first `slots` slots and `textBytes` of text, as before cells were appended after them.
    void DropFrom(size_t slots, size_t textBytes);
    bool IsNull(uint32_t slot) const { return s_->nulls_[slot] != 0; }
    void SetNull(uint32_t slot);
    Value Get(uint32_t slot) const;
    // v must already have the column's kind (see ConvertForField). The moving form may take over the
    // text's buffer, leaving v empty.
    void Set(uint32_t slot, const Value& v);
    void Set(uint32_t slot, Value&& v);
    void CopyCell(uint32_t from, uint32_t to);

    // Fast paths for loading and reading without a Value.
    void SetText(uint32_t slot, std::string_view s);
    void SetInt(uint32_t slot, int64_t v) { Own(); s_->ints_[slot] = v; s_->nulls_[slot] = 0; }
    void SetDouble(uint32_t slot, double v) { Own(); s_->dbls_[slot] = v; s_->nulls_[slot] = 0; }
    std::string_view Text(uint32_t slot) const { return {s_->pool_.data() + s_->off_[slot], s_->len_[slot]}; }
    int64_t Int(uint32_t slot) const { return s_->ints_[slot]; }
    double Double(uint32_t slot) const { return s_->dbls_[slot]; }
    double AsFloat(uint32_t slot) const;   // numbers only; 0 for null

    // Ordering of two cells (nulls first); text without regard to ASCII case when ci.
    int Compare(uint32_t a, uint32_t b, bool ci) const;
    void Reserve(size_t slots, size_t textBytes);
    size_t TextBytes() const { return s_->pool_.size(); }
    void ShrinkToFit();   // gives back room only where much is unused
    size_t MemoryBytes() const;

private:
    void CompactIfWasteful();
    // Copies of a column (a table loaded into a dataset while the packet it came from still holds it) share
    // their cells until one of them changes: that one then takes a copy of its own.
    void Own() { if (s_.use_count() != 1) Clone(); }
    void Clone();

    CellStore store_;
    struct Cells {
        std::vector<uint8_t> nulls_;
        std::vector<int64_t> ints_;    // Int, Bool, Currency (units)
        std::vector<double> dbls_;     // Float, DateTime
        std::string pool_;             // Text, Bytes
        std::vector<uint64_t> off_;
        std::vector<uint32_t> len_;
        size_t garbage_ = 0;
    };
    std::shared_ptr<Cells> s_;
};

// A row of the table. Its bookmark is its index in TableData::rows + 1.
struct RowRec {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t slot = kNone;          // current values (of a deleted row: as it was deleted)
    uint32_t orig = kNone;          // original values of a modified row
    UpdateStatus status = UpdateStatus::Unmodified;
    bool alive = true;
    uint64_t seq = 0;               // when the change was made, for the written change log order
};

// Everything a packet carries; loaded whole into a fresh instance and swapped in on success.
struct TableData {
    std::vector<TFieldDef> defs;
    std::vector<Column> cols;
    std::vector<RowRec> rows;       // every row ever made; dead ones stay as tombstones
    std::vector<uint32_t> order;    // natural order: live rows, deleted ones included while logged
    std::vector<uint32_t> freeSlots;
    uint32_t slotCount = 0;
    uint64_t seq = 0;
    int64_t autoIncNext = 1;

    void Build(std::vector<TFieldDef> fieldDefs);   // empty columns for the definitions
    uint32_t NewSlot();
    // The slots of a table being filled in slot order, made or dropped at the end many at a time (new ones null).
    void ResizeSlots(uint32_t slots);
    void FreeSlot(uint32_t slot);
    uint32_t CopySlot(uint32_t from);
    uint32_t AddRow(uint32_t slot, UpdateStatus status);   // index into rows
    int FieldIndex(std::string_view name) const;   // exact first, then without regard to case; -1
    Value Cell(uint32_t row, int field) const { return cols[field].Get(rows[row].slot); }
    void Merge();
    size_t MemoryBytes() const;
};

// Converts v to what a field of def keeps: the right kind, texts cut to the size, range-checked
// integers; an empty text into a non-text field is null. EConvertError when impossible.
// Taken by value so that a large text handed in by move is kept without a copy.
Value ConvertForField(const TFieldDef& def, Value v);
bool IntInRange(FieldType t, int64_t v);

struct IndexSpec {
    std::string name;
    std::vector<std::string> fields, desc, caseIns;
};

struct TDataSet::Impl {
    explicit Impl(TDataSet& owner) : self(owner) {}
    TDataSet& self;

    std::vector<TFieldDef> defs;    // as the caller edits them
    TableData t;                    // the open structure and rows
    bool active = false;
    DataSetState state = DataSetState::Inactive;

    std::vector<std::unique_ptr<TField>> fields;
    std::vector<std::unique_ptr<TField>> retired;   // kept so references held by callers never dangle

    // visible rows (indexes into t.rows) and the cursor
    std::vector<uint32_t> view;
    int cur = -1;
    bool bof = true, eof = true;

    // edit buffer
    std::vector<Value> buf;
    bool modified = false;
    bool appending = false;
    uint32_t editRow = RowRec::kNone;

    // row identities (RowId): the load of the rows they belong to, the new row being entered, and where the
    // last new rows went when posted
    uint32_t rowsEpoch = 1;
    uint32_t insertSerial = 0;
    uint32_t pendingSerial = 0;     // of the row being entered; 0 when none
    struct PostedInsert { uint32_t serial = 0; uint32_t row = RowRec::kNone; };
    std::array<PostedInsert, 16> postedInserts{};
    size_t postedNext = 0;
    void NewRowsEpoch();

    // indexes and filters
    std::vector<IndexSpec> indexes;
    std::string indexName;
    IndexSpec fieldIndex;           // SetIndexFieldNames
    struct ResolvedKey { int field; bool desc; bool ci; };
    std::vector<ResolvedKey> sortKeys;
    std::string filterText;
    std::unique_ptr<FilterExpr> filter;
    bool filtered = false;

    // observers
    std::vector<IDataSetObserver*> observers;
    template <typename Call>
    void Tell(Call call);
    int disableCount = 0;
    bool pendingChange = false;

    // ---- helpers used by TDataSet and TField
    void CheckActive() const;
    void CheckEditing() const;
    void Open();                    // after t is filled: fields, view, cursor at the first row
    void SyncFields(const std::vector<TFieldDef>& oldDefs);   // keeps the TField of a name that stays
    const TFieldDef& Def(int field) const;   // EDatabaseError for a field no longer in the dataset
    bool Matches(uint32_t row, int field, const Value& key, LocateOptions options) const;
    int FieldOrThrow(std::string_view name) const;
    void RefreshKeepingRow();
    void DiscardEdit();
    uint32_t probeRow = RowRec::kNone;   // the row OnFilterRecord or a display text at a row looks at
    int probePos = -1;                   // the visible position of a display text's row (RecNo); -1 = none
    void RebuildView();             // from t.order: filter, then sort
    void ResolveSortKeys();
    bool RowVisible(uint32_t row);
    bool RowLess(uint32_t a, uint32_t b) const;
    void PlaceInView(uint32_t row, int preferredPos, bool newRow = false);
    int ViewPos(uint32_t row) const;
    uint32_t CurrentRow() const;    // kNone when there is none
    void Take(TableData&& fresh);   // the table of a packet just read, opened in place of the old one
    Value CurrentValue(int field) const;
    void SetCurrentValue(int field, Value v);
    void ClampCursor();

    void NotifyChanged();
    void NotifyRecord(int recNo);
    void NotifyScrolled();
    void Fire(const std::function<void(TDataSet&)>& ev) { if (ev) ev(self); }
    void AfterMove();
};
