#pragma once
// A hash index over the visible rows of a cached dataset: key fields -> row position (0-based, as CellAt counts).
// It answers what a whole-value Locate would find (the first visible row, text compared with or without regard to
// ASCII case) without scanning and without moving the cursor. It watches the dataset and rebuilds itself after a
// reload, a filter, a sort or an edit; a hit is checked against the row before it is trusted.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataSet.h"

class TKeyIndex : public IDataSetObserver {
public:
    // fields: "a;b"; caseInsensitive applies to text keys.
    TKeyIndex(TDataSet& dataSet, std::string_view fields, bool caseInsensitive);
    ~TKeyIndex() override;
    TKeyIndex(const TKeyIndex&) = delete;
    TKeyIndex& operator=(const TKeyIndex&) = delete;

    // Visible row of the first row whose key fields equal keys; -1 when none or the dataset is closed.
    int Find(std::span<const Value> keys);
    int Find(const std::vector<Value>& keys) { return Find(std::span<const Value>(keys)); }
    int Find(const Value& key) { return Find(std::span<const Value>(&key, 1)); }
    // Every visible row with that key, in row order.
    std::vector<int> FindAll(std::span<const Value> keys);
    std::vector<int> FindAll(const std::vector<Value>& keys) { return FindAll(std::span<const Value>(keys)); }

    void DataSetChanged(TDataSet&) override { dirty_ = true; }
    void RecordChanged(TDataSet&, int) override { dirty_ = true; }
    void DataSetDestroyed(TDataSet&) override { ds_ = nullptr; }   // finds nothing from then on

private:
    void Build();
    void KeyOf(std::span<const Value> keys, std::string& out) const;
    int Head(uint64_t hash) const;   // first row of the chain of this hash; -1 when none
    void RowKey(int row, std::string& out) const;
    bool RowHasKey(int row, const std::string& key);
    void AppendKey(std::string& out, const Value& v) const;

    TDataSet* ds_;
    std::vector<std::string> names_;
    std::vector<int> fields_;
    bool caseInsensitive_;
    bool dirty_ = true;
    int rows_ = -1;
    // Open addressing on the key's hash: slot -> (hash, first row of that hash). Rows of one hash (the same key,
    // or in the rarest case a colliding one) are chained in next_; every hit is checked against the row.
    struct Slot { uint64_t hash = 0; int row = -1; };
    std::vector<Slot> slots_;
    std::vector<int> next_;                      // row -> next row of the same hash, -1 at the end
    std::string key_, rowKey_;                   // reused, so that a lookup allocates nothing
};
