#pragma once
// The goods barcodes: each names one goods code, colour and size (the national-standard barcodes).
#include <string>

#include "dal/BackgroundPacket.h"
#include "dal/DalKind.h"
#include "dal/KeyIndex.h"

class TDalIBarcode : public TDalKind<TDalIBarcode> {
public:
    static constexpr const char* Kind = "IBarcode";
    static constexpr const char* Table = "ibarcode";

    TDalIBarcode() = default;   // loads nothing

    TDataSet IBarcodeData;   // CBarcode, CInvCode, ColorId, SizeId by goods code, colour and size

    void LoadData();   // waits for a load begun in the background rather than asking twice
    // As the goods cache: loaded on a worker thread, the service asked until it is taken in.
    void LoadInBackground();
    bool AdoptLoaded();
    bool LoadPending() const { return background_.Pending(); }
    void GetBarcode(const std::string& cInvCode, int colorId, int sizeId, std::string& barcode);
    bool FindBarcode(const std::string& barcode, std::string& cInvCode, int& colorId, int& sizeId);
    void GetByCode(const std::string& cInvCode, TDataPacket& data);
    bool Add(const std::string& barcode, const std::string& cInvCode, int colorId, int sizeId);
    void SaveForCode(const std::string& cInvCode, TDataSet& data);

    static bool DeleteByCode(const std::string& cInvCode);
    static void GetAll(TDataSet* filter, TDataPacket& data) { data = dalkind::GetAll(Kind, false, filter); }
    using TDalKind::InsertOrUpdate;
    static bool DeleteAll();

private:
    TKeyIndex byCell_{IBarcodeData, "CInvCode;ColorId;SizeId", true};
    TBackgroundPacket background_;
};

void DeleteAllIBarcodes();
