#pragma once
// What the import of bill lines asks of the master data while it turns sheet rows into lines: goods, colours,
// colour groups, sizes, goods barcodes, the import dictionary and the barcode parser. The import runs against
// the server through the caches; tests give it a fake.
#include <string>
#include <vector>

// What a sheet will ask about, gathered before its first row: the goods codes, the goods barcodes it registers
// and the codes it looks up in the import dictionary (under dictClass).
struct TImportSheetKeys {
    std::vector<std::string> codes;
    std::vector<std::string> barcodes;
    std::string dictClass;
    std::vector<std::string> dictCodes;
};

class IImportLookups {
public:
    virtual ~IImportLookups() = default;

    // Called once before the rows: lookups that ask a server ask for the whole sheet here, not row by row.
    virtual void Expect(const TImportSheetKeys&) {}

    virtual bool GoodsExists(const std::string& code) = 0;
    virtual void AddGoods(const std::string& code, const std::string& name, double oPrice, double iPrice,
                          double cPrice) = 0;
    virtual int ColorIdByName(const std::string& name) = 0;       // 0 when no colour has that name
    virtual int AddColor(const std::string& name) = 0;            // a new colour without barcode; its id
    virtual int ColorIdByBarcode(const std::string& barcode) = 0;  // 0 when no colour has that barcode
    // Allows the colour for the goods code; raises "无此款号：..." for an unknown code.
    virtual void AllowColor(const std::string& code, int colorId) = 0;
    virtual int SizeCount() = 0;
    // The size of the size-table position column - firstColumn.
    virtual int SizeIdByPosition(int firstColumn, int column) = 0;
    // By size name, else by the import's size-name mapping; raises "系统中未录入尺码 ( ... ) ..." otherwise.
    virtual int SizeIdByName(const std::string& name) = 0;
    // Registers a goods barcode; one that exists already is left as it is.
    virtual void AddGoodsBarcode(const std::string& barcode, const std::string& code, int colorId, int sizeId) = 0;
    virtual std::string DictCaption(const std::string& classId, const std::string& code) = 0;
    // A scanned barcode to goods code, colour and size (outputs keep their values where the barcode sets none).
    virtual void ParseBarcode(const std::string& barcode, std::string& code, int& colorId, int& sizeId) = 0;
};
