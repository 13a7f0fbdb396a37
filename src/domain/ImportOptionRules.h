#pragma once
// The rules of the import-format editor, apart from its window: the values a new format starts with, which
// position boxes apply under the chosen options, and the checks a format must pass before it is saved.
// They work on the current row of a dataset with the columns of the ImportOption table.
#include <string>
#include <string_view>
#include <vector>

class TDataSet;

// The option codes of a format (0 when not chosen).
struct TImportOptionKinds {
    int InvcodeType = 0;
    int NameType = 0;
    int ColorType = 0;
    int SizeType = 0;
    int PriceType = 0;
    int DiscountType = 0;
    int IBarcodeType = 0;
};

TImportOptionKinds ImportOptionKindsOf(TDataSet& format);

// The boxes the options switch on and off, in the editor's order.
const std::vector<std::string>& ImportRuledFields();
// Those of ImportRuledFields that apply under these options.
std::vector<std::string> EnabledImportFields(const TImportOptionKinds& kinds);
// False only for a ruled field that does not apply (PosMoney, for one, is always open).
bool IsImportFieldEnabled(const TImportOptionKinds& kinds, std::string_view field);

// The option lists of the editor: the texts of codes 1, 2, ... of each option field.
const std::vector<std::string>& ImportOptionCaptions(std::string_view optionField);
// The option fields, in the editor's order.
const std::vector<std::string>& ImportOptionFields();

// A new format: named "格式" + (formatCount + 1), whole-cell code in column 1, names, colour names, sizes across,
// tag prices and no goods barcodes, no discount, unknown goods and colours added.
void SetNewImportFormatDefaults(TDataSet& format, int formatCount);

// The message of the first save check the format fails, in the fixed order; empty when it passes.
std::string FirstImportFormatError(TDataSet& format);
// Raises EDumoError with that message.
void CheckImportFormat(TDataSet& format);

// A dictionary row (ClassId, RefCode, RefCaption) before it is saved: each must be filled; raises EDumoError
// with the first one's message.
void CheckImportDictRow(TDataSet& row);
