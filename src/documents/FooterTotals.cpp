/*
 * Keeps each detail row's contribution to the column sums, keyed by the dataset's bookmark;
 * kPending stands for a row still being inserted. Recalc rebuilds the map and the totals in one
 * pass. After that, the owner must call the Row hooks around each edit, post, delete and cancel so
 * the map stays in step with the dataset. Replace adds the difference between a row's new values
 * and its old ones to the totals.
 */
#include "documents/FooterTotals.h"

#include "core/TextUtil.h"

void TFooterTotals::Attach(TDataSet& dataSet, const std::vector<std::string>& fields)
{
    ds_ = &dataSet;
    names_.clear();
    fields_.clear();
    for (const std::string& f : fields)
        if (TField* field = dataSet.FindField(f)) {
            names_.push_back(field->FieldName());
            fields_.push_back(field);
        }
    Recalc();
}

double TFooterTotals::Total(const std::string& field) const
{
    // A case-insensitive search; a name that is not attached gives 0.
    for (size_t i = 0; i < names_.size(); ++i)
        if (EqualsNoCase(names_[i], field)) return totals_[i];
    return 0;
}

TFooterTotals::Key TFooterTotals::CurrentKey() const
{
    // An inserted row has no stable bookmark yet, so it is held under kPending until RowPosted
    // moves it.
    return ds_->State() == DataSetState::Insert ? kPending : ds_->GetBookmark();
}

std::vector<double> TFooterTotals::CurrentValues() const
{
    std::vector<double> v(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) v[i] = fields_[i]->IsNull() ? 0.0 : fields_[i]->AsFloat();
    return v;
}

void TFooterTotals::Replace(Key key, std::vector<double> values)
{
    auto& old = rows_[key];
    // A row seen for the first time counts as having added zero. With totals of 10, a new row of 3
    // makes 13; editing that row to 5 adds 5 - 3, giving 15.
    if (old.empty()) old.assign(values.size(), 0.0);
    for (size_t i = 0; i < values.size(); ++i) totals_[i] += values[i] - old[i];
    old = std::move(values);
}

void TFooterTotals::Recalc()
{
    rows_.clear();
    totals_.assign(fields_.size(), 0.0);
    // Totals are zeroed before this return, so an inactive or empty dataset sums to 0.
    if (!ds_ || !ds_->Active()) return;
    const int count = ds_->RecordCount();
    if (count == 0) return;
    const TDataSet::Bookmark keep = ds_->GetBookmark();
    std::vector<int> index;
    for (TField* f : fields_) index.push_back(f->Index());
    // The grid is frozen while the cursor walks every row, and the cursor is put back on the kept
    // row afterwards. Values are read by row and column index, and each row's bookmark becomes its
    // key.
    ds_->DisableControls();
    ds_->First();
    for (int row = 0; row < count; ++row, ds_->Next()) {
        std::vector<double> v(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Value cell = ds_->CellAt(row, index[i]);
            v[i] = cell.IsNull() ? 0.0 : cell.AsFloat();
            totals_[i] += v[i];
        }
        rows_[ds_->GetBookmark()] = std::move(v);
    }
    if (ds_->BookmarkValid(keep)) ds_->GotoBookmark(keep);
    ds_->EnableControls();
}

void TFooterTotals::RowChanged()
{
    if (ds_ && ds_->Active() && (ds_->State() == DataSetState::Insert || !ds_->IsEmpty()))
        Replace(CurrentKey(), CurrentValues());
}

void TFooterTotals::RowPosted()
{
    auto pending = rows_.find(kPending);
    // With no pending row, the post was of an edit to a stored row and is handled as a plain
    // change.
    if (pending == rows_.end()) return RowChanged();
    std::vector<double> values = std::move(pending->second);
    rows_.erase(pending);
    // The inserted row's values move to its new bookmark, and RowChanged then applies any
    // difference left by the values as posted.
    rows_[ds_->GetBookmark()] = std::move(values);
    RowChanged();
}

void TFooterTotals::RowRemoved()
{
    if (!ds_ || ds_->IsEmpty()) return;
    // Must run while the cursor is still on the row: its contribution is set to zero, then its
    // entry is dropped.
    Replace(CurrentKey(), std::vector<double>(fields_.size(), 0.0));
    rows_.erase(CurrentKey());
}

void TFooterTotals::RowCancelled()
{
    auto pending = rows_.find(kPending);
    if (pending != rows_.end()) {
        // The cancelled insert's contribution is taken back out; then, on a stored row in browse
        // state, RowChanged restores the stored values after a cancelled edit.
        for (size_t i = 0; i < totals_.size(); ++i) totals_[i] -= pending->second[i];
        rows_.erase(pending);
    }
    if (ds_->State() == DataSetState::Browse && !ds_->IsEmpty()) RowChanged();
}
