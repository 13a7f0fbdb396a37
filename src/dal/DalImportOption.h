#pragma once
// The user's import formats (table ImportOption): how the columns of a sheet, or the characters of its
// goods-code cell, become the goods code, name, colour, size, quantity and prices of bill lines.
#include <string>
#include <string_view>

#include "dal/StringList.h"

// One format; positions are column numbers or character positions counted from 1, 0 where none is set.
struct TImportFormat {
    std::string ItemName;   // at most 100 characters; also the dictionary class of NameType 2
    int InvcodeType = 0;    // 1 whole cell, 2 characters PosInvcodeStar..PosInvcodeEnd
    int PosInvcode = 0;
    int PosInvcodeStar = 0;
    int PosInvcodeEnd = 0;
    int NameType = 0;       // 1 cell of PosName, 2 characters of the code cell through the dictionary, 3 none
    int PosName = 0;
    int PosNameStar = 0;
    int PosNameEnd = 0;
    int ColorType = 0;      // 1 name, 2 colour barcode, 3 fixed ColorValue, 4 barcode / 5 name cut from the code
    int PosColor = 0;
    int ColorValue = 0;
    int PosColorStar = 0;
    int PosColorEnd = 0;
    int SizeType = 0;       // 1 sizes across, 2 size name in PosSize, 3 fixed SizeValue, 4 size name cut from the code
    int PosSize = 0;
    int PosSizeStar = 0;
    int PosSizeEnd = 0;
    int SizeValue = 0;
    int PosNumStar = 0;     // quantity column; with SizeType 1 the first size column
    int PosNumEnd = 0;      // with SizeType 1 the last size column
    int PriceType = 0;      // 1..5 user formats, 6 and 7 only the built-in sizes-across format
    int PosOPrice = 0;
    int PosCPrice = 0;
    int PosSPrice = 0;
    int PosMoney = 0;
    int PosVipCardId = 0;
    int DiscountType = 0;   // 1 cell of PosDiscount, 2 DiscountValue, otherwise none
    int PosDiscount = 0;
    double DiscountValue = 0;
    bool IsInsertInvcode = false;
    bool IsInsertColor = false;
    int IBarcodeType = 0;   // 2: PosIBarcode holds each line's goods barcode, to be registered
    int PosIBarcode = 0;
};

// Characters first..last of a UTF-8 text (1-based, both included), cut short at the text's end; positions inside a
// cell count characters, not bytes.
std::string ImportChars(std::string_view text, int first, int last);

class TDalImportOption {
public:
    // Cleared and filled with the format names in Id order, each with its Id as tag.
    static void GetFormatList(TStrings& items);
    // Raises "记录未找到！" when no format has that id.
    static void GetFormat(const std::string& id, TImportFormat& format);
};
