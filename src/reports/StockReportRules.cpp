/*
 * Row work for the stock summary done on datasets alone: the goods-code criterion, missing colour
 * rows, recent sales, the price list and the store-by-size matrix. The functions move the cursors
 * of the datasets they are given, and only CompleteColors puts one back. Size cells are named by
 * StoreSizeColumn on both sides, so FillStoreMatrix needs a matrix built from StoreMatrixFields.
 */
#include "reports/StockReportRules.h"

#include <cctype>
#include <set>

#include "core/TextUtil.h"
#include "dal/FuncDb.h"
#include "dal/StringList.h"

namespace {

std::string Upper(std::string s)
{
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Doubles each apostrophe inside the code and wraps it in apostrophes: O'K becomes 'O''K'.
std::string Quoted(const std::string& code)
{
    std::string out = "'";
    for (char ch : code) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + "'";
}

std::string FieldText(TDataSet& ds, const char* field)
{
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

int FieldInt(TDataSet& ds, const char* field)
{
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? static_cast<int>(f->AsInteger()) : 0;
}

}  // namespace

std::string StockCodeCriterion(const std::string& typed)
{
    const std::string text = TrimText(typed);
    // Text without a comma goes back trimmed but unquoted.
    if (text.find(',') == std::string::npos) return text;
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        // Pieces are not trimmed: "A, B" gives 'A' and ' B', and "A,,B" keeps an empty '' between
        // them.
        const std::string piece = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // the piece after the last comma only when there is one
        if (comma != std::string::npos || !piece.empty())
            out += (out.empty() ? " t1.cinvcode=" : " or t1.cinvcode=") + Quoted(piece);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

void CompleteColors(TDataSet& summary, const std::function<std::vector<int>(const std::string&)>& colorsOf)
{
    if (!summary.Active() || summary.IsEmpty()) return;
    // The current row is bookmarked because the scan and each Locate move the cursor.
    const TDataSet::Bookmark here = summary.GetBookmark();
    std::vector<std::pair<std::string, std::string>> codes;   // code, name of its first row
    std::set<std::string> seen;
    for (summary.First(); !summary.Eof(); summary.Next()) {
        const std::string code = FieldText(summary, "cinvcode");
        // Each code is kept once by its upper-case form, with the spelling and name of its first
        // row.
        if (seen.insert(Upper(code)).second) codes.emplace_back(code, FieldText(summary, "cinvname"));
    }
    const LocateOptions nocase{true, false};
    for (const auto& [code, name] : codes)
        for (int color : colorsOf(code)) {
            // Only a code and colour that Locate does not find gets a new row holding code, name
            // and colour.
            if (summary.Locate("cinvcode;colorid", {Value(code), Value(color)}, nocase)) continue;
            summary.Append();
            summary.FieldByName("cinvcode").SetValue(Value(code));
            if (TField* n = summary.FindField("cinvname")) n->SetValue(Value(name));
            summary.FieldByName("colorid").SetValue(Value(color));
            summary.Post();
        }
    // A zero bookmark is not restored, which leaves the cursor where the last step put it.
    if (here != 0) summary.GotoBookmark(here);
}

void MergeRecentSales(TDataSet& summary, TDataSet& sales)
{
    TField* sell = summary.FindField("iSell");
    if (!sell || !sales.Active()) return;
    const LocateOptions nocase{true, false};
    for (sales.First(); !sales.Eof(); sales.Next()) {
        if (!summary.Locate("cinvcode;colorid", {Value(FieldText(sales, "cinvcode")), Value(FieldInt(sales, "colorid"))},
                            nocase))
            continue;
        summary.Edit();
        // The quantity replaces iSell instead of adding to it, so when two sales rows share a code
        // and colour the later one wins.
        sell->SetValue(sales.FieldByName("inum").AsValue());
        summary.Post();
    }
}

void PriceListRows(TDataSet& summary, TDataSet& list)
{
    list.Close();
    list.FieldDefs().clear();
    // The list is rebuilt on each call with four 50-character text columns, so quantities are
    // stored as text.
    for (const char* name : {"cinvcode", "cinvname", "inum", "iprice"}) list.FieldDefs().push_back({name, FieldType::String, 50});
    list.CreateDataSet();
    // The caption row is record 1; the RecNo() > 1 test below keeps a quantity from being summed
    // into it.
    list.AppendRecord({Value("款号"), Value("货品名称"), Value("库存数量"), Value("吊牌价")});
    if (!summary.Active()) return;
    const LocateOptions nocase{true, false};
    for (summary.First(); !summary.Eof(); summary.Next()) {
        const std::string code = FieldText(summary, "cinvcode");
        TField* qty = summary.FindField("inum");
        const double n = qty && !qty->IsNull() ? qty->AsFloat() : 0;
        // A repeated code adds its quantity to the stored text: rows of 3 and 2 give
        // FormatDouble(5), and the name and price stay those of the first row.
        if (list.Locate("cinvcode", Value(code), nocase) && list.RecNo() > 1) {
            const std::string had = list.FieldByName("inum").AsString();
            list.Edit();
            list.FieldByName("inum").SetValue(Value(had.empty() ? FieldText(summary, "inum") : FormatDouble(std::stod(had) + n)));
            list.Post();
            continue;
        }
        list.AppendRecord({Value(code), Value(FieldText(summary, "cinvname")), Value(FieldText(summary, "inum")),
                           Value(FieldText(summary, "iprice"))});
    }
}

namespace {
// The cell of a size in a store's block: the size first, then the store.
std::string StoreSizeColumn(int store, int size) { return "S_" + std::to_string(size) + "_" + std::to_string(store); }
}  // namespace

TFieldArr StoreMatrixFields(const std::vector<std::pair<int, std::string>>& stores,
                            const std::vector<std::pair<int, std::string>>& sizes)
{
    TFieldArr f = {{"cInvCode", "款号", 12, true, true, false, FieldType::String, 20},
                   {"cInvName", "名称", 30, true, false, true, FieldType::String, 60},
                   {"ColorID", "颜色", 30, true, false, false, FieldType::Integer, 0}};
    // Stores are the outer loop: store (1,A) with sizes (5,S) and (6,M) gives S_5_1 "A|S", then
    // S_6_1 "A|M".
    for (const auto& [store, storeName] : stores)
        for (const auto& [size, sizeName] : sizes)
            f.push_back({StoreSizeColumn(store, size), storeName + "|" + sizeName, 28, true, false, false, FieldType::Float, 0});
    for (const auto& [name, caption] : std::vector<std::pair<const char*, const char*>>{
             {"iNum", "合计"}, {"iPrice", "吊牌价"}, {"DefaultDiscount", "默认折扣"}, {"DefaultPrice", "折扣价"}})
        f.push_back({name, caption, std::string(name) == "iNum" ? 28 : 60, true, false, true, FieldType::Float, 0});
    return f;
}

void BuildFieldsDataSet(TDataSet& ds, const TFieldArr& fields)
{
    ds.Close();
    ds.FieldDefs().clear();
    for (const TFieldAttrib& a : fields) ds.FieldDefs().push_back({a.FieldName, a.DataType, a.Size});
    ds.CreateDataSet();
}

void FillStoreMatrix(TDataSet& main, TDataSet& sizes, TDataSet& matrix, const TRowProgress& progress)
{
    const auto tell = [&progress](int done, int total) {
        if (progress) progress(done, total);
    };
    TControlsDisabled quiet(matrix);
    matrix.EmptyDataSet();
    if (main.Active()) {
        const int total = main.RecordCount();
        int done = 0;
        tell(done, total);
        // For three main rows, progress runs 0/3, 1/3, 2/3, 3/3.
        for (main.First(); !main.Eof(); main.Next()) {
            matrix.Append();
            for (int i = 0; i < main.FieldCount(); ++i)
                if (TField* to = matrix.FindField(main.Fields(i).FieldName())) to->SetValue(main.Fields(i).AsValue());
            matrix.Post();
            tell(++done, total);
        }
    }
    if (sizes.Active() && !matrix.IsEmpty()) {
        matrix.First();
        const LocateOptions nocase{true, false};
        const int total = sizes.RecordCount();
        int done = 0;
        tell(done, total);
        // Progress is told in the loop's step, so skipped size rows still count as done.
        for (sizes.First(); !sizes.Eof(); sizes.Next(), tell(++done, total)) {
            const std::string code = FieldText(sizes, "cinvcode");
            const int color = FieldInt(sizes, "colorid");
            // The current row is tried first; a found row stays current, so further size rows of
            // that code and colour skip the search.
            const bool here = Upper(FieldText(matrix, "cinvcode")) == Upper(code) && FieldInt(matrix, "colorid") == color;
            if (!here && !matrix.Locate("cinvcode;colorid", {Value(code), Value(color)}, nocase)) continue;
            // A store or size without a matrix column is dropped, and a repeated size row
            // overwrites its cell.
            TField* cell = matrix.FindField(StoreSizeColumn(FieldInt(sizes, "storeid"), FieldInt(sizes, "SizeID")));
            if (!cell) continue;
            matrix.Edit();
            cell->SetValue(sizes.FieldByName("inum").AsValue());
            matrix.Post();
        }
        matrix.First();
    }
    // 0 of 0 is told even when neither pass ran.
    tell(0, 0);
}
