#pragma once
// The rules of a bill line, without widgets: how its quantity and amounts follow from its size cells and prices,
// chosen by the document's family (its header table) as the service chooses them, through the one copy of the
// line's maths in bills::LineAmounts.
#include <string>

#include "bills/LineAmounts.h"

class TDataSet;

namespace documents {

// The prices of the current line of a detail dataset as its maths read them: a price field the line has counts 0
// while empty, a discount empty or blank counts as none (1); a field the family does not keep stays unknown.
bills::TLinePrices LinePrices(TDataSet& line);

// The current line's maths by the family's rule: iNum the sum of its size cells, then iMoney and, where the family
// keeps them, iBMoney and iCMoney. `options` (the shop's rounding options) matter to the sale and its return only.
void LineMaths(const std::string& header, TDataSet& line, const TRowOptions& options);

}  // namespace documents
