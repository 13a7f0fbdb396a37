#include "imports/ImportServerLookups.h"

#include "dal/BarcodeRule.h"
#include "dal/BarcodeSearch.h"
#include "dal/DalGlobals.h"
#include "dal/DalImportDict.h"
#include "dal/ImportSizeSetDal.h"

namespace {

// The caches exist from the login on; an import without them cannot tell colours or sizes.
template <typename T>
T& Cache(T* cache) {
    if (!cache) throw EDumoError("请关闭本窗口，然后重新打开才能导入！");
    return *cache;
}

}  // namespace

TImportServerLookups::TImportServerLookups() = default;
TImportServerLookups::~TImportServerLookups() = default;

bool TImportServerLookups::GoodsExists(const std::string& code) { return TDalInventory::ExistsOnServer(code); }

void TImportServerLookups::AddGoods(const std::string& code, const std::string& name, double oPrice, double iPrice,
                                    double cPrice) {
    Cache(DalInventory).Add(code, name, oPrice, iPrice, cPrice);
}

int TImportServerLookups::ColorIdByName(const std::string& name) { return Cache(DalColor).GetIdByName(name); }

int TImportServerLookups::AddColor(const std::string& name) { return Cache(DalColor).Add(name, ""); }

int TImportServerLookups::ColorIdByBarcode(const std::string& barcode) {
    if (BarcodeSearcher) return BarcodeSearcher->GetColorIdByBarcode(barcode);
    return TBarcodeSearch().GetColorIdByBarcode(barcode);
}

void TImportServerLookups::AllowColor(const std::string& code, int colorId) { TDalColorGroup::AddColor(code, colorId); }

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
    goodsBarcodes_.Add(barcode, code, colorId, sizeId);
}

std::string TImportServerLookups::DictCaption(const std::string& classId, const std::string& code) {
    std::string caption;
    TDalImportDict::GetCaption(classId, code, caption);
    return caption;
}

void TImportServerLookups::ParseBarcode(const std::string& barcode, std::string& code, int& colorId, int& sizeId) {
    ::ParseBarcode(barcode, code, colorId, sizeId);
}
