#pragma once
// A goods barcode stands for one colour and one size of its goods: a scan finds the goods' cell through them,
// so a barcode row without either is refused wherever barcodes are kept (the barcode import, the barcodes of a
// goods code and the service that stores them).
#include <cstdint>
#include <string>

inline constexpr const char* kBarcodeNoColorText = "颜色为空";
inline constexpr const char* kBarcodeNoSizeText = "尺码为空";

// Why a barcode row of this colour id and size id (0: none) cannot be kept; empty when it can.
std::string BarcodeRowFault(int64_t colorId, int64_t sizeId);
// The refusal of the row-th row (from 1) of a list of barcodes, named as the import names a row.
std::string BarcodeRowRefusal(int row, const std::string& barcode, const std::string& fault);
