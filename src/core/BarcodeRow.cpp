/*
 * Checks a barcode row's colour and size ids, colour first, and words the refusal for a numbered
 * row.
 */
#include "core/BarcodeRow.h"

std::string BarcodeRowFault(int64_t colorId, int64_t sizeId)
{
    if (colorId <= 0) return kBarcodeNoColorText;
    if (sizeId <= 0) return kBarcodeNoSizeText;
    return {};
}

std::string BarcodeRowRefusal(int row, const std::string& barcode, const std::string& fault)
{
    return "第 " + std::to_string(row) + " 行（条码 " + barcode + "）：" + fault;
}
