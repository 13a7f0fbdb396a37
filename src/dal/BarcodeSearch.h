#pragma once
// Barcode and price lookups of label printing and the bill import. Codes and barcodes travel as bound
// parameters, never inside the statement text.
#include <string>

class TBarcodeSearch {
public:
    TBarcodeSearch();

    std::string ColorBarcodeSql;
    std::string SizeBarcodeSql;
    std::string GoodsBarcodeSql;
    std::string GoodsPriceSql;
    std::string ColorIdSql;
    std::string SizeIdSql;
    std::string GoodsCodeSql;
    std::string SizeNameSql;

    int GetColorIdByBarcode(const std::string& barcode);
    void GetColorBarcode(int colorId, std::string& barcode);
    void GetGoodsBarcode(const std::string& cInvCode, std::string& barcode);   // "??" when the goods has none
    double GetGoodsPrice(const std::string& cInvCode);
    void GetSizeBarcode(int sizeId, std::string& barcode);
    void GetSizeName(int sizeId, std::string& name);
};

// The process-wide instance, created at login.
extern TBarcodeSearch* BarcodeSearcher;
