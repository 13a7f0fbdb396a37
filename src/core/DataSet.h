#pragma once
// The client dataset: typed fields, rows, a cursor, edit states, a change log, locate and lookup,
// indexes, filters, aggregates, and the XML data packet as its transferable form.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataPacket.h"
#include "core/Errors.h"
#include "core/Value.h"

class TDataSet;

struct TFieldDef {
    std::string Name;
    FieldType DataType = FieldType::String;
    int Size = 0;            // characters of a string, bytes of a string.uni, WIDTH of a BCD
    bool Required = false;
    int Precision = 0;       // BCD digits (WIDTH)
    int Decimals = 0;        // BCD DECIMALS
    bool ReadOnly = false;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

// A column of an open dataset. Reads and writes go to the current row (the edit buffer while editing).
class TField {
public:
    TField(TDataSet& owner, int index) : owner_(&owner), index_(index) {}
    const std::string& FieldName() const;
    FieldType DataType() const;
    int Size() const;
    int Index() const { return index_; }
    bool Required() const;
    TDataSet& DataSet() const { return *owner_; }

    bool IsNull() const;
    Value AsValue() const;
    std::string AsString() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    Value OldValue() const;          // the value before the current edit / as first loaded or merged

    // Setters need the dataset in Edit or Insert state (EDatabaseError otherwise) and convert to the
    // field's type (EConvertError when impossible). A text longer than Size is cut to Size characters.
    void SetValue(Value v);          // by value: a large text moved in is not copied
    void SetAsString(const std::string& v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsCurrency(Currency v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(TDateTime v);
    void Clear();                    // set null

    // Presentation, used by grids (the platform's field properties).
    std::string DisplayLabel;        // empty: FieldName
    int DisplayWidth = 0;
    bool Visible = true;
    std::string DisplayFormat;       // "0.00", "#,##0.00", "yyyy-MM-dd" ...
    std::function<void(TField&)> OnChange;
    // Display text hook (GetText): when set, grids show what it returns.
    std::function<std::string(const TField&)> OnGetText;
    // Runs when a value is set, with the new value in the field; raising keeps the old value and aborts.
    std::function<void(TField&)> OnValidate;
    int Tag = 0;                     // free for the window (columns marked for the user, ...)
    std::string DisplayText() const; // OnGetText, else DisplayFormat applied, else AsString

private:
    friend class TDataSet;   // renumbers fields when a packet with another structure is loaded
    TDataSet* owner_;
    int index_;
};

struct LocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;         // a text key matches the start of the field's text
};

// Observers let models (grids) follow the dataset without the dataset knowing about them. An observer
// removed while the dataset is telling its observers is not called any more, even in that round.
class IDataSetObserver {
public:
    virtual ~IDataSetObserver() = default;
    virtual void DataSetChanged(TDataSet&) = 0;         // open, close, reload, sort, filter, many rows changed
    virtual void RecordChanged(TDataSet&, int /*recNo*/) {} // one row's values changed (1-based visible position)
    virtual void Scrolled(TDataSet&) {}                 // current row moved
    // The dataset is being destroyed: it has already forgotten this observer, which must not use it again.
    virtual void DataSetDestroyed(TDataSet&) {}
};

class TDataSet {
public:
    using Bookmark = int64_t;   // stable row id, 0 = none

    TDataSet();
    ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // ---- structure
    std::vector<TFieldDef>& FieldDefs();
    const std::vector<TFieldDef>& FieldDefs() const;
    void AddFieldDef(const std::string& name, FieldType type, int size = 0, bool required = false);
    // Opens an empty dataset with FieldDefs; EDatabaseError when it has none, a name repeats (any case) or a
    // name cannot travel in a packet (it must be an XML name: letters, digits, _ . - :, not starting with a digit).
    void CreateDataSet();
    void Close();                    // closed and empty; FieldDefs stay
    bool Active() const;
    void EmptyDataSet();             // removes every row, clears the change log
    int FieldCount() const;
    TField& Fields(int index);
    TField* FindField(std::string_view name);   // without regard to case; nullptr when missing
    TField& FieldByName(std::string_view name); // EDatabaseError "Field 'x' not found" when missing
    std::string Name;                // for messages and print datasets ("M", "M1" ...)

    // ---- cursor (over the visible rows: filter and index applied)
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const;               // 1-based position, 0 when there is no row; while inserting, the new row's place
    void SetRecNo(int recNo);
    Bookmark GetBookmark() const;
    bool BookmarkValid(Bookmark b) const;
    void GotoBookmark(Bookmark b);   // EDatabaseError when the row is gone or not visible

    // ---- editing
    DataSetState State() const;
    // A new row is counted and shown in the rows only once posted (RecordCount, CellAt); until then it lives
    // in the edit buffer that the fields read and write.
    void Append();                   // new row at the end (in index order: placed when posted)
    void Insert();                   // new row before the current one
    void Edit();
    // BeforePost, then the required-field check (EDatabaseError naming the field; the state stays), then the
    // row is stored and AfterPost. A row that no longer passes the filter leaves the visible rows.
    void Post();
    void Cancel();
    void Delete();                   // the cursor goes to the next row (the new last one when it was last)
    void AppendRecord(const std::vector<Value>& values);
    void AppendRecord(std::vector<Value>&& values);   // the values are moved into the row
    void CheckBrowseMode();          // posts a pending edit
    bool Modified() const;           // the edit buffer differs from the row

    // ---- change log
    bool LogChanges = true;
    int ChangeCount() const;
    void MergeChangeLog();           // accepts every change: the rows as they stand become the originals
    void CancelUpdates();            // back to the originals
    void RevertRecord();             // back to the original of the current row
    UpdateStatus GetUpdateStatus() const;   // of the current row
    TDataPacket Delta() const;       // the changed rows with RowState (deleted, inserted, original+modified)
    bool ReadOnly = false;

    // ---- locate and lookup ("a;b" lists fields; values in the same order)
    bool Locate(std::string_view keyFields, const std::vector<Value>& keyValues, LocateOptions options = {});
    bool Locate(std::string_view keyField, const Value& keyValue, LocateOptions options = {});
    // The result field's value of the first matching row, without moving the cursor; null when none.
    Value Lookup(std::string_view keyFields, const std::vector<Value>& keyValues, std::string_view resultField) const;

    // ---- indexes and sorting
    void AddIndex(const std::string& name, std::string_view fields, std::string_view descFields = {},
                  std::string_view caseInsFields = {});
    void DeleteIndex(const std::string& name);
    void SetIndexName(const std::string& name);   // "" = natural order
    const std::string& IndexName() const;
    void SetIndexFieldNames(std::string_view fields);   // "a;b", ascending; "" = natural order
    std::string IndexFieldNames() const;
    std::vector<std::string> IndexNames() const;

    // ---- filters
    // Text filters in the platform's simple form: comparisons of a field with a quoted text, a number or
    // another field (= <> < > <= >=), "like" with % and _, "is null", "is not null", joined by and/or/not
    // with parentheses. EDatabaseError on a text it cannot read.
    void SetFilter(std::string_view text);
    const std::string& Filter() const;
    void SetFiltered(bool on);
    bool Filtered() const;
    std::function<bool(TDataSet&)> OnFilterRecord;   // applied when Filtered, together with the text
    bool FilterCaseInsensitive = false;

    // ---- aggregates
    double Sum(std::string_view fieldName) const;           // over visible rows, null as 0
    Currency SumCurrency(std::string_view fieldName) const;

    // ---- copying
    void CopyStructure(const TDataSet& source);             // field definitions only; opens empty
    void CopyFrom(const TDataSet& source, bool withChangeLog = true);   // structure and every row
    // Appends the current row of source: fields matched by name without regard to case, nulls skipped.
    void AppendFromCurrent(const TDataSet& source);

    // ---- packets
    TDataPacket Data(bool withChangeLog = true) const;      // the XML packet; a closed dataset gives a null packet
    // Null packet: closed, no fields. EPacketError on bad text, and the dataset keeps what it had. Fields of a
    // name the new structure keeps stay the same TField objects (display settings and handlers kept); a field
    // the new structure lacks raises EDatabaseError when used.
    void SetData(const TDataPacket& packet);
    std::string XmlData() const;     // the text of Data(), written straight into the returned string
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    // ---- events
    std::function<void(TDataSet&)> BeforePost, AfterPost, BeforeDelete, AfterDelete, BeforeEdit, AfterEdit,
        BeforeInsert, AfterInsert, OnNewRecord, AfterScroll, AfterCancel, AfterOpen, BeforeClose;

    // ---- controls
    void DisableControls();          // observers are told once at EnableControls
    void EnableControls();
    bool ControlsDisabled() const;
    void AddObserver(IDataSetObserver* observer);
    void RemoveObserver(IDataSetObserver* observer);

    // ---- direct row access for models and fast loops (visible row i, 0-based; no cursor move)
    Value CellAt(int row, int field) const;                 // stored values; a pending edit shows after Post
    void SetCellAt(int row, int field, const Value& v);      // logged like an edit and post of that row

    // Implementation data (rows, change log, indexes) lives in DataSetImpl.
    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    friend class TField;
    static void SetFieldIndex(TField& f, int index) { f.index_ = index; }
    std::unique_ptr<Impl> impl_;
};
