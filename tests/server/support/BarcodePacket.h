#pragma once
// A multi-row save of new goods barcodes (DALURL_IBarcode_InsertOrUpdate), as the load and crash runs post it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DataPacket.h"

namespace testkit {

struct BarcodeLine {
    std::string barcode, goods;
    int64_t color = 0, size = 0;
};

// The rows as new rows (no key), change log merged.
TDataPacket NewBarcodesPacket(const std::vector<BarcodeLine>& lines);

}  // namespace testkit
