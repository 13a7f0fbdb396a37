#pragma once
// A hash index over the visible rows of a cached dataset: key fields -> row position (0-based, as CellAt counts).
// It answers what a whole-value Locate would find (the first visible row, text compared with or without regard to
// ASCII case) without scanning and without moving the cursor. It watches the dataset and rebuilds itself after a
// reload, a filter, a sort or an edit; a hit is checked against the row before it is trusted.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DataSet.h"

class TKeyIndex : public IDataSetObserver {
public:
    // fields: "a;b"; caseInsensitive applies to text keys.
    TKeyIndex(TDataSet& dataSet, std::string_view fields, bool caseInsensitive);
    ~TKeyIndex() override;
    TKeyIndex(const TKeyIndex&) = delete;
    TKeyIndex& operator=(const TKeyIndex&) = delete;

    // Visible row of the first row whose key fields equal keys; -1 when none or the dataset is closed.
    int Find(const std::vector<Value>& keys);
    int Find(const Value& key) { return Find(std::vector<Value>{key}); }
    // Every visible row with that key, in row order.
    std::vector<int> FindAll(const std::vector<Value>& keys);

    void DataSetChanged(TDataSet&) override { dirty_ = true; }
    void RecordChanged(TDataSet&, int) override { dirty_ = true; }

private:
    void Build();
    std::string KeyOf(const std::vector<Value>& keys) const;
    std::string RowKey(int row) const;
    void AppendKey(std::string& out, const Value& v) const;

    TDataSet& ds_;
    std::vector<std::string> names_;
    std::vector<int> fields_;
    bool caseInsensitive_;
    bool dirty_ = true;
    int rows_ = -1;
    std::unordered_map<std::string, int> map_;   // key -> first row
    std::vector<int> next_;                      // row -> next row of the same key, -1 at the end
};
