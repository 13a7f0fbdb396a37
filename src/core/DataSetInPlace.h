#pragma once
// Loading and reading a dataset without copies of its texts, for replies of tens of megabytes.
#include <string>
#include <string_view>

class TDataSet;
class TField;

// Loads ds from a packet's text, parsing in the text's own buffer: the text is left unusable.
void LoadDataSetInPlace(TDataSet& ds, std::string&& xml);

// The current row's cell of a text or memo field as stored (empty for null), valid until the dataset changes.
// Not for a row being edited.
std::string_view CurrentText(const TDataSet& ds, const TField& field);
