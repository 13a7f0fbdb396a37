#pragma once
// The labels of one goods code: a colour x size grid of label counts turned into one label row per copy, each
// with its barcode (goods + colour + size barcode) and texts. Qt-free; the label window binds it.
#include <functional>
#include <map>
#include <string>

#include "dal/FieldAttrib.h"
#include "dal/StringList.h"

class TBarcodeSearch;
class TDataSet;

// Where the label texts come from. The program answers them with the barcode searcher (server lookups).
struct TLabelLookups {
    std::function<std::string(const std::string& code)> GoodsBarcode;   // "??" when the goods has none
    std::function<std::string(int colorId)> ColorBarcode;
    std::function<std::string(int sizeId)> SizeBarcode;
    std::function<std::string(int sizeId)> SizeName;
};

class TBarcodeLabels {
public:
    explicit TBarcodeLabels(TLabelLookups lookups);
    static TLabelLookups SearcherLookups(TBarcodeSearch& searcher);

    // The grid of label counts: colorid (hidden), ColorName, one "S_" + size id per size of the list (size
    // names with their ids as tags, in size-table order) titled "尺码|" + name, and the row total iNum.
    static TFieldArr QuantityColumns(const TStringList& sizes);
    // "条码", "款号", "名称", "颜色", "尺码", "价格": texts of 50; created empty.
    static void CreateLabelDataSet(TDataSet& labels);

    // Empties labels; then for every row of quantities from the first and every "S_" field in field order,
    // appends as many label rows as the cell rounded to a whole number. The lookups are asked once per goods,
    // colour and size within a run. The cursor of quantities is kept. Answers the number of labels.
    int Build(TDataSet& quantities, const std::string& code, const std::string& name, const std::string& price,
              TDataSet& labels);
    // The barcode of every label row, one a line.
    static std::string BarcodeLines(TDataSet& labels);

private:
    const std::string& Cached(std::map<std::string, std::string>& cache, const std::string& key,
                              const std::function<std::string()>& ask);

    TLabelLookups lookups_;
    std::map<std::string, std::string> goods_, colors_, sizeBarcodes_, sizeNames_;
};
