#pragma once
// The import's master-data questions answered by the server and the session's caches. One object serves one
// import run: it holds the run's goods-barcode object and, once a size name is asked for, the size-name mapping
// as it stood then. The goods, colour groups, goods barcodes and dictionary captions a sheet names are read in a
// few calls before its rows (Expect); what the rows add is remembered, so a row of known master data asks nothing.
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "dal/DalIBarcode.h"
#include "domain/ImportLookups.h"

class TImportSizeSetDal;

class TImportServerLookups : public IImportLookups {
public:
    TImportServerLookups();
    ~TImportServerLookups() override;

    void Expect(const TImportSheetKeys& keys) override;
    bool GoodsExists(const std::string& code) override;
    void AddGoods(const std::string& code, const std::string& name, double oPrice, double iPrice,
                  double cPrice) override;
    int ColorIdByName(const std::string& name) override;
    int AddColor(const std::string& name) override;
    int ColorIdByBarcode(const std::string& barcode) override;
    void AllowColor(const std::string& code, int colorId) override;
    int SizeCount() override;
    int SizeIdByPosition(int firstColumn, int column) override;
    int SizeIdByName(const std::string& name) override;
    void AddGoodsBarcode(const std::string& barcode, const std::string& code, int colorId, int sizeId) override;
    std::string DictCaption(const std::string& classId, const std::string& code) override;
    void ParseBarcode(const std::string& barcode, std::string& code, int& colorId, int& sizeId) override;

private:
    bool colorsRead_ = false;   // the colour cache was read afresh in this run
    struct TGoods {
        int id = 0;
        std::vector<int> colors;   // the goods' whole colour group, when read with the sheet
        bool wholeGroup = false;
    };

    TDalIBarcode goodsBarcodes_;
    // keyed by the code without regard to case, as the database compares codes
    std::unordered_map<std::string, TGoods> goods_;
    std::set<std::string> barcodes_;
    std::map<std::string, std::string> captions_;
    std::string captionClass_;
    std::unique_ptr<TImportSizeSetDal> sizeNames_;
};
