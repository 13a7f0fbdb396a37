#pragma once
// Column sums of a document's detail kept by row: an edit changes the totals by what its row contributed
// before and after, so a cell edit costs the row's width, never the bill's length.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DataSet.h"

class TFooterTotals {
public:
    // Fields missing from the dataset are left out.
    void Attach(TDataSet& dataSet, const std::vector<std::string>& fields);
    const std::vector<std::string>& Fields() const { return names_; }
    void Recalc();        // one pass over every row (after a load)
    void RowChanged();    // the current row as it now reads (edit buffer included)
    void RowPosted();     // after a post: a pending new row becomes a stored one
    void RowRemoved();    // before a delete
    void RowCancelled();  // after a cancel: back to what the stored row holds
    double Total(size_t index) const { return totals_[index]; }
    double Total(const std::string& field) const;

private:
    using Key = int64_t;
    static constexpr Key kPending = -1;
    Key CurrentKey() const;
    std::vector<double> CurrentValues() const;
    void Replace(Key key, std::vector<double> values);
    TDataSet* ds_ = nullptr;
    std::vector<std::string> names_;
    std::vector<TField*> fields_;
    std::vector<double> totals_;
    std::unordered_map<Key, std::vector<double>> rows_;
};
