/*
 * Turns rows of a dataset into chart figures. ChartRows reads the label and value pairs, PieSlices
 * drops values of 0 and below and merges the small ones, and BarLabel shortens date texts for the
 * bar axis.
 */
#include "reports/ChartRules.h"

std::vector<TChartSlice> PieSlices(const std::vector<TChartSlice>& rows, double minPercent)
{
    // Only positive values count toward the total, so each share is a share of the pie that is
    // drawn.
    double total = 0;
    for (const TChartSlice& r : rows)
        if (r.Value > 0) total += r.Value;
    std::vector<TChartSlice> out;
    double other = 0;
    bool merged = false;
    for (const TChartSlice& r : rows) {
        if (r.Value <= 0) continue;
        // Compared as products so that exactly the limit keeps its own slice.
        if (minPercent > 0 && r.Value * 100 < minPercent * total) {
            // Example: with a total of 200 and minPercent 5, a value of 10 (1000 against 1000)
            // keeps its slice, while 9 (900 against 1000) is merged.
            other += r.Value;
            merged = true;
            continue;
        }
        out.push_back(r);
    }
    if (merged) out.push_back({kOtherSliceText, other});
    return out;
}

std::vector<TChartSlice> ChartRows(TDataSet& ds, const std::string& labelField, const std::string& valueField)
{
    std::vector<TChartSlice> rows;
    if (!ds.Active()) return rows;
    TField* label = ds.FindField(labelField);
    TField* value = ds.FindField(valueField);
    if (!label || !value) return rows;
    // The current row is remembered and restored after the scan; a bookmark of 0 is not restored.
    // Null labels become empty and null values become 0.
    const TDataSet::Bookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        rows.push_back({label->IsNull() ? std::string() : label->AsString(), value->IsNull() ? 0 : value->AsFloat()});
    if (here != 0) ds.GotoBookmark(here);
    return rows;
}

std::string BarLabel(const std::string& sDate, bool monthly)
{
    // Text shorter than 10 characters or without dashes at positions 4 and 7 comes back unchanged;
    // otherwise "abcd-ef-gh" gives "ef.gh" for daily or "abcd.ef" for monthly.
    if (sDate.size() < 10 || sDate[4] != '-' || sDate[7] != '-') return sDate;
    return monthly ? sDate.substr(0, 4) + "." + sDate.substr(5, 2) : sDate.substr(5, 2) + "." + sDate.substr(8, 2);
}
