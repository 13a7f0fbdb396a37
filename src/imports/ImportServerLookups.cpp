#include "imports/ImportServerLookups.h"

#include <algorithm>

#include "dal/BarcodeRule.h"
#include "dal/BarcodeSearch.h"
#include "dal/DalGlobals.h"
#include "dal/DalImportDict.h"
#include "dal/ImportSizeSetDal.h"
#include "core/TextUtil.h"

namespace {

// The caches exist from the login on; an import without them cannot tell colours or sizes.
template <typename T>
T& Cache(T* cache) {
    if (!cache) throw EDumoError("请关闭本窗口，然后重新打开才能导入！");
    return *cache;
}

std::string Key(const std::string& code) { return LowerAscii(code); }

// Runs "<select> ... in (@p1, ..., @pN)" over the keys, a fixed number at a time (the last batch repeats its
// last key), so that the service sees one text; each answer row is handed to onRow.
constexpr int kBatch = 200;

template <typename OnRow>
void SelectIn(const std::string& select, const std::set<std::string>& keys, TNameValues fixed, OnRow onRow) {
    std::string sql = select + " in (";
    for (int i = 1; i <= kBatch; ++i) sql += (i > 1 ? ", @p" : "@p") + std::to_string(i);
    sql += ")";
    for (auto it = keys.begin(); it != keys.end();) {
        TNameValues params = fixed;
        std::string last;
        for (int i = 1; i <= kBatch; ++i) {
            if (it != keys.end()) last = *it++;
            params.emplace_back("@p" + std::to_string(i), last);
        }
        TDataSet ds;
        ds.SetData(DalSelectSql(sql, params));
        if (!ds.Active()) continue;
        for (ds.First(); !ds.Eof(); ds.Next()) onRow(ds);
    }
}

std::set<std::string> Distinct(const std::vector<std::string>& texts) {
    std::set<std::string> out;
    for (const std::string& t : texts)
        if (!t.empty()) out.insert(t);
    return out;
}

}  // namespace

TImportServerLookups::TImportServerLookups() = default;
TImportServerLookups::~TImportServerLookups() = default;

void TImportServerLookups::Expect(const TImportSheetKeys& keys) {
    SelectIn("select i.inventoryid, i.cinvcode, g.colorid from inventory i left join colorgroup g on g.inventoryid = "
             "i.inventoryid where i.cinvcode",
             Distinct(keys.codes), {}, [this](TDataSet& ds) {
                 TGoods& g = goods_[Key(ds.Fields(1).AsString())];
                 g.id = static_cast<int>(ds.Fields(0).AsInteger());
                 g.wholeGroup = true;
                 if (!ds.Fields(2).IsNull()) g.colors.push_back(static_cast<int>(ds.Fields(2).AsInteger()));
             });
    SelectIn("select cbarcode from ibarcode where cbarcode", Distinct(keys.barcodes), {},
             [this](TDataSet& ds) { barcodes_.insert(ds.Fields(0).AsString()); });
    if (!keys.dictClass.empty()) {
        captionClass_ = keys.dictClass;
        SelectIn("select refcode, refcaption from importdict where classid = @c and refcode",
                 Distinct(keys.dictCodes), {{"@c", keys.dictClass}},
                 [this](TDataSet& ds) { captions_.emplace(ds.Fields(0).AsString(), ds.Fields(1).AsString()); });
    }
}

// A code the sheet's read did not find is asked for on its own: the database may know it in another case.
bool TImportServerLookups::GoodsExists(const std::string& code) {
    if (goods_.count(Key(code))) return true;
    if (!TDalInventory::ExistsOnServer(code)) return false;
    goods_.emplace(Key(code), TGoods{});
    return true;
}

void TImportServerLookups::AddGoods(const std::string& code, const std::string& name, double oPrice, double iPrice,
                                    double cPrice) {
    Cache(DalInventory).Add(code, name, oPrice, iPrice, cPrice);
    goods_.emplace(Key(code), TGoods{});
}

// A name the cache lacks is looked for once more in the colours as the service has them now (read once a run):
// a colour added since the login is found, not added twice.
int TImportServerLookups::ColorIdByName(const std::string& name) {
    TDalColor& colors = Cache(DalColor);
    if (const int id = colors.GetIdByName(name); id != 0 || colorsRead_) return id;
    colors.LoadData();
    colorsRead_ = true;
    return colors.GetIdByName(name);
}

int TImportServerLookups::AddColor(const std::string& name) { return Cache(DalColor).Add(name, ""); }

int TImportServerLookups::ColorIdByBarcode(const std::string& barcode) {
    if (BarcodeSearcher) return BarcodeSearcher->GetColorIdByBarcode(barcode);
    return TBarcodeSearch().GetColorIdByBarcode(barcode);
}

// The group is posted whole (the service replaces a goods' group with what it is sent), so only a group read
// with the sheet is written from here; any other is read again by TDalColorGroup::AddColor.
void TImportServerLookups::AllowColor(const std::string& code, int colorId) {
    TGoods& g = goods_[Key(code)];
    if (std::find(g.colors.begin(), g.colors.end(), colorId) != g.colors.end()) return;
    if (g.wholeGroup && g.id != 0) {
        std::string ids;
        for (int c : g.colors) ids += std::to_string(c) + ",";
        TDalColorGroup::AddColors(g.id, ids + std::to_string(colorId));
    } else {
        g.id = TDalColorGroup::AddColor(code, colorId);
    }
    g.colors.push_back(colorId);
}

int TImportServerLookups::SizeCount() { return Cache(DalSize).SizeCount; }

int TImportServerLookups::SizeIdByPosition(int firstColumn, int column) {
    return Cache(DalSize).GetIdByPosition(firstColumn, column);
}

int TImportServerLookups::SizeIdByName(const std::string& name) {
    if (!sizeNames_) sizeNames_ = std::make_unique<TImportSizeSetDal>();
    return sizeNames_->GetSizeId(name);
}

void TImportServerLookups::AddGoodsBarcode(const std::string& barcode, const std::string& code, int colorId,
                                           int sizeId) {
    if (!barcodes_.insert(barcode).second) return;
    goodsBarcodes_.Add(barcode, code, colorId, sizeId);
}

std::string TImportServerLookups::DictCaption(const std::string& classId, const std::string& code) {
    if (classId == captionClass_)
        if (auto it = captions_.find(code); it != captions_.end()) return it->second;
    std::string caption;
    TDalImportDict::GetCaption(classId, code, caption);
    return caption;
}

void TImportServerLookups::ParseBarcode(const std::string& barcode, std::string& code, int& colorId, int& sizeId) {
    ::ParseBarcode(barcode, code, colorId, sizeId);
}
