#pragma once
// The figures the sales charts draw, without widgets: a pie's slices with the small ones merged into "其它",
// and the bar labels of the daily and monthly charts.
#include <string>
#include <vector>

#include "core/DataSet.h"

struct TChartSlice {
    std::string Label;
    double Value = 0;
    bool operator==(const TChartSlice& o) const { return Label == o.Label && Value == o.Value; }
};

inline constexpr const char* kOtherSliceText = "其它";

// The rows as slices in their order; with minPercent > 0 every slice below that share of the total is left
// out and their sum becomes one last slice "其它" (none when no slice is that small). Slices of 0 and below
// are left out: a pie cannot draw them.
std::vector<TChartSlice> PieSlices(const std::vector<TChartSlice>& rows, double minPercent);

// (label, value) of each row of the dataset, in its order.
std::vector<TChartSlice> ChartRows(TDataSet& ds, const std::string& labelField, const std::string& valueField);

// The bottom-axis text of a day ("MM.dd") or of a month ("yyyy.MM") from the reply's date text "yyyy-MM-dd...".
std::string BarLabel(const std::string& sDate, bool monthly);
