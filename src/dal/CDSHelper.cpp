/*
 * Turns datasets into string lists, row copies, sums and packets, and drives a grouped grid
 * display. Each fill moves the cursor from the first row to the end and reads through field
 * references taken once before the loop. The target lists are cleared inside a TStringsUpdate
 * batch. BeginGrouping installs one index plus an OnGetText handler, which calls
 * GroupFirstGetText, on each once-shown field. EndGrouping must get the same field list to remove
 * both before the dataset is used ungrouped.
 */
#include "dal/CDSHelper.h"

namespace {

// Re-enables a dataset's controls on every path out of a copy.
class ControlsOff {
public:
    // Disabling in the constructor and enabling in the destructor keeps the pair balanced, even
    // when a copy throws midway.
    explicit ControlsOff(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~ControlsOff() { ds_.EnableControls(); }
private:
    TDataSet& ds_;
};

// Name of the one index that BeginGrouping creates and activates.
const std::string kGroupIndex = "IxGroup";

// The field's text as the grid would show it without the grouping handler.
std::string PlainDisplayText(const TField& f) {
    // A null field shows as empty. A date or time field with a DisplayFormat is formatted with it;
    // any other field falls back to its plain string.
    if (f.IsNull()) return {};
    if (!f.DisplayFormat.empty() && IsDateTimeType(f.DataType())) return FormatDateTime(f.DisplayFormat, f.AsDateTime());
    return f.AsString();
}

// Returns the first name of a semicolon list, trimmed: "cInvCode; ColorId" gives "cInvCode". A
// list without ';' is trimmed whole.
std::string FirstIndexField(const std::string& fields) {
    const auto p = fields.find(';');
    return TrimText(p == std::string::npos ? fields : fields.substr(0, p));
}

}  // namespace

void TCDSHelper::FillNamesWithIds(const std::string& idField, const std::string& nameField, TDataSet& dataSet,
                                  TStrings& items) {
    dataSet.First();
    TStringsUpdate batch(items);
    items.Clear();
    TField& id = dataSet.FieldByName(idField);
    TField& name = dataSet.FieldByName(nameField);
    while (!dataSet.Eof()) {
        // The id goes in as the item's object, so a chooser can read the id back from the picked
        // name.
        items.AddObject(name.AsString(), static_cast<int>(id.AsInteger()));
        dataSet.Next();
    }
}

void TCDSHelper::FillNames(const std::string& fieldName, TDataSet& dataSet, TStrings& items) {
    dataSet.First();
    TStringsUpdate batch(items);
    items.Clear();
    TField& f = dataSet.FieldByName(fieldName);
    while (!dataSet.Eof()) {
        items.Add(f.AsString());
        dataSet.Next();
    }
}

void TCDSHelper::FillIdNameLists(const std::string& idField, const std::string& nameField, TDataSet& dataSet,
                                 TStrings& ids, TStrings& names) {
    // Both lists are cleared before the dataset is touched, so they stay empty when it has no
    // rows.
    TStringsUpdate b1(ids), b2(names);
    ids.Clear();
    names.Clear();
    TField& id = dataSet.FieldByName(idField);
    TField& name = dataSet.FieldByName(nameField);
    dataSet.First();
    while (!dataSet.Eof()) {
        ids.Add(id.AsString());
        names.Add(name.AsString());
        dataSet.Next();
    }
}

void TCDSHelper::FillPairs(const std::string& keyField, const std::string& valueField, TDataSet& dataSet,
                           TStrings& items) {
    dataSet.First();
    TStringsUpdate batch(items);
    items.Clear();
    TField& k = dataSet.FieldByName(keyField);
    TField& v = dataSet.FieldByName(valueField);
    while (!dataSet.Eof()) {
        // Written as key=value lines: key 3 and value "Red" give "3=Red".
        items.Add(k.AsString() + "=" + v.AsString());
        dataSet.Next();
    }
}

void TCDSHelper::CopyRows(TDataSet& source, TDataSet& dest) {
    // Controls stay off on both sides for the whole copy. Destructors run in reverse, so the
    // destination is re-enabled first.
    ControlsOff s(source), d(dest);
    // Pair each destination field with its source field once, not per row.
    std::vector<std::pair<TField*, TField*>> pairs;
    for (int i = 0; i < dest.FieldCount(); ++i) {
        TField& df = dest.Fields(i);
        // A destination field with no source field of the same name is left out and keeps whatever
        // Append gives it.
        if (TField* sf = source.FindField(df.FieldName())) pairs.emplace_back(&df, sf);
    }
    source.First();
    while (!source.Eof()) {
        // Null source values are skipped, so those destination fields keep the new row's defaults
        // rather than being assigned.
        dest.Append();
        for (auto& [df, sf] : pairs)
            if (!sf->IsNull()) df->SetValue(sf->AsValue());
        dest.Post();
        source.Next();
    }
}

double TCDSHelper::SumField(const std::string& fieldName, TDataSet& dataSet) {
    double sum = 0;
    TField& f = dataSet.FieldByName(fieldName);
    // An empty dataset sums to 0.
    dataSet.First();
    while (!dataSet.Eof()) {
        sum += f.AsFloat();
        dataSet.Next();
    }
    return sum;
}

TDataPacket TCDSHelper::DataSetToPacket(TDataSet& dataSet) {
    // Rows are read by position with CellAt, not through the cursor. Controls are off during the
    // read and come back on return.
    ControlsOff off(dataSet);
    TDataSet copy;
    copy.CopyStructure(dataSet);
    // With LogChanges off, the appended rows are not kept as pending inserts in the copy.
    copy.LogChanges = false;
    const int fields = dataSet.FieldCount();
    const int rows = dataSet.RecordCount();
    std::vector<Value> row(static_cast<size_t>(fields));
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) row[static_cast<size_t>(f)] = dataSet.CellAt(r, f);
        copy.AppendRecord(row);
    }
    return copy.Data(false);
}

void TCDSHelper::BeginGrouping(TDataSet& dataSet, const std::string& indexFields, const std::string& descFields,
                               const std::vector<std::string>& onceFields) {
    // Every existing index is dropped first, so the group index alone decides the row order.
    for (const auto& name : dataSet.IndexNames()) dataSet.DeleteIndex(name);
    dataSet.AddIndex(kGroupIndex, indexFields, descFields);
    dataSet.SetIndexName(kGroupIndex);
    // Runs of equal values are judged on this first field only; the later index fields only sort
    // rows within a run.
    const std::string groupField = FirstIndexField(indexFields);
    // Each listed field gets a handler that captures the group field name by value, so the
    // caller's string need not outlive the call.
    for (const auto& name : onceFields)
        dataSet.FieldByName(name).OnGetText = [groupField](const TField& f) { return GroupFirstGetText(f, groupField); };
    dataSet.First();
}

void TCDSHelper::EndGrouping(TDataSet& dataSet, const std::vector<std::string>& onceFields) {
    // Handlers are cleared before the index is dropped, so no grouped text is computed against a
    // changed order.
    for (const auto& name : onceFields) dataSet.FieldByName(name).OnGetText = nullptr;
    dataSet.SetIndexName("");
    for (const auto& name : dataSet.IndexNames()) dataSet.DeleteIndex(name);
    dataSet.SetIndexFieldNames("");
}

std::string TCDSHelper::GroupFirstGetText(const TField& field, const std::string& groupField) {
    TDataSet& ds = field.DataSet();
    const int rec = ds.RecNo();   // 1-based; the group starts where the value differs from the row above
    if (rec > 1) {
        TField* g = ds.FindField(groupField);
        // rec - 1 is the current row's 0-based position and rec - 2 the row above. An equal value
        // there means the run continues, so the text is blanked: group values A, A, B show text on
        // rows 1 and 3 only. If the group field is missing, every row shows its text.
        if (g && CompareValues(ds.CellAt(rec - 1, g->Index()), ds.CellAt(rec - 2, g->Index())) == 0) return {};
    }
    return PlainDisplayText(field);
}
