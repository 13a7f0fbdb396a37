#pragma once
// Barcode symbols drawn by zint as vector shapes.
#include <memory>
#include <string>

#include "printserver/PreparedReport.h"

// EReportError with zint's reason when the data does not fit the symbology (e.g. letters in EAN-13).
std::shared_ptr<const TBarcodeShape> EncodeBarcode(BarcodeType type, const std::string& data, bool showText);
