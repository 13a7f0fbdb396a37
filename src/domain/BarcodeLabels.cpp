/*
 * Turns a colour x size grid of label counts for one goods code into one label row per copy. Each
 * label's barcode joins the goods, colour and size barcodes, which come from injected lookups.
 * Build clears the four caches at the start of every run, so each lookup answer is reused only
 * within that run. TKeepPosition saves the cursor of each dataset walked and restores it
 * afterwards.
 */
#include "domain/BarcodeLabels.h"

#include "dal/BarcodeSearch.h"
#include "core/DataSet.h"
#include "domain/SizeGridRows.h"
#include "core/SizeColumn.h"
#include "core/SizeNames.h"

namespace {


constexpr const char* kLabelFields[] = {"条码", "款号", "名称", "颜色", "尺码", "价格"};

// Restores the cursor of a dataset walked by the run, also when a lookup fails.
struct TKeepPosition {
    TDataSet& ds;
    int recNo;
    // Controls are disabled for the whole walk. The destructor re-enables them and restores the
    // saved record, and it also runs when a lookup throws.
    explicit TKeepPosition(TDataSet& d) : ds(d), recNo(d.RecNo()) { ds.DisableControls(); }
    ~TKeepPosition()
    {
        // The saved record is restored only while it still exists, so a dataset that has shrunk is
        // left wherever the walk ended.
        if (recNo > 0 && recNo <= ds.RecordCount()) ds.SetRecNo(recNo);
        ds.EnableControls();
    }
};

}  // namespace

TBarcodeLabels::TBarcodeLabels(TLabelLookups lookups) : lookups_(std::move(lookups)) {}

TLabelLookups TBarcodeLabels::SearcherLookups(TBarcodeSearch& searcher)
{
    TLabelLookups l;
    // Each lookup captures the searcher by reference, so the searcher must outlive the returned
    // TLabelLookups.
    l.GoodsBarcode = [&searcher](const std::string& code) {
        std::string s;
        searcher.GetGoodsBarcode(code, s);
        return s;
    };
    l.ColorBarcode = [&searcher](int colorId) {
        std::string s;
        searcher.GetColorBarcode(colorId, s);
        return s;
    };
    l.SizeBarcode = [&searcher](int sizeId) {
        std::string s;
        searcher.GetSizeBarcode(sizeId, s);
        return s;
    };
    l.SizeName = [&searcher](int sizeId) {
        std::string s;
        searcher.GetSizeName(sizeId, s);
        return s;
    };
    return l;
}

TFieldArr TBarcodeLabels::QuantityColumns(const TStringList& sizes)
{
    TFieldArr columns;
    columns.push_back({"colorid", "颜色键", 0, false, false, false, FieldType::Integer, 0, false});
    columns.push_back({"ColorName", "颜色", 60, true, false, true, FieldType::String, 20, false});
    // Each size column is named from the size's tag object and titled with its name, following the
    // list's order.
    for (int i = 0; i < sizes.Count(); ++i)
        columns.push_back({SizeColumnName(sizes.Objects(i)), "尺码|" + sizes.Strings(i), 50, true, false, false,
                           FieldType::Float, 0, false});
    columns.push_back({"iNum", "尺码|合计", 60, true, false, true, FieldType::Float, 0, false});
    return columns;
}

void TBarcodeLabels::CreateLabelDataSet(TDataSet& labels)
{
    // Closes the dataset and clears its field definitions first, so it can be rebuilt while
    // already open.
    labels.Close();
    labels.FieldDefs().clear();
    for (const char* name : kLabelFields) labels.AddFieldDef(name, FieldType::String, 50);
    labels.CreateDataSet();
}

const std::string& TBarcodeLabels::Cached(std::map<std::string, std::string>& cache, const std::string& key,
                                          const std::function<std::string()>& ask)
{
    auto it = cache.find(key);
    // The lookup runs only on a cache miss. The returned reference stays valid while more keys are
    // added, because std::map never moves its nodes.
    if (it == cache.end()) it = cache.emplace(key, ask()).first;
    return it->second;
}

int TBarcodeLabels::Build(TDataSet& quantities, const std::string& code, const std::string& name,
                          const std::string& price, TDataSet& labels)
{
    goods_.clear();
    colors_.clear();
    sizeBarcodes_.clear();
    sizeNames_.clear();
    labels.EmptyDataSet();
    if (!quantities.Active()) return 0;
    // An edit in progress is settled before the walk begins.
    quantities.CheckBrowseMode();
    TKeepPosition keep(quantities);
    std::vector<int> sizeFields;
    for (int i = 0; i < quantities.FieldCount(); ++i)
        if (IsSizeField(quantities.Fields(i).FieldName())) sizeFields.push_back(i);
    TField& colorId = quantities.FieldByName("colorid");
    TField& colorName = quantities.FieldByName("ColorName");
    int count = 0;
    for (quantities.First(); !quantities.Eof(); quantities.Next()) {
        const int color = static_cast<int>(colorId.AsInteger());
        for (int f : sizeFields) {
            TField& cell = quantities.Fields(f);
            const double copies = cell.IsNull() ? 0 : RoundQuantity(cell.AsFloat());
            // A cell counts only once it rounds to at least one copy. Null cells and fractions
            // that round to 0 are skipped.
            if (copies < 1) continue;
            // The size id is read from the field name after its two-character "S_" prefix.
            const int sizeId = std::stoi(cell.FieldName().substr(2));
            const std::string sizeKey = std::to_string(sizeId);
            const std::string barcode =
                Cached(goods_, code, [&] { return lookups_.GoodsBarcode(code); }) +
                Cached(colors_, std::to_string(color), [&] { return lookups_.ColorBarcode(color); }) +
                Cached(sizeBarcodes_, sizeKey, [&] { return lookups_.SizeBarcode(sizeId); });
            const std::string& sizeName = Cached(sizeNames_, sizeKey, [&] { return SizeDisplayName(lookups_.SizeName(sizeId)); });
            // One identical row is appended per copy. For example, a cell of 3 adds three rows
            // with the same barcode and texts.
            for (int n = 0; n < static_cast<int>(copies); ++n) {
                labels.AppendRecord({Value(barcode), Value(code), Value(name), Value(colorName.AsString()),
                                     Value(sizeName), Value(price)});
                ++count;
            }
        }
    }
    return count;
}

std::string TBarcodeLabels::BarcodeLines(TDataSet& labels)
{
    std::string text;
    if (!labels.Active()) return text;
    TKeepPosition keep(labels);
    TField& barcode = labels.FieldByName("条码");
    // Every barcode, including the last, ends with a newline.
    for (labels.First(); !labels.Eof(); labels.Next()) text += barcode.AsString() + "\n";
    return text;
}
