#pragma once
#include "DataPacket.h"
#include "StringList.h"

class TDbUtility {
public:
    TDbUtility() = delete;
    // Strings := the first field of every row of the packet, as text.
    static void FillStrings(const TDataPacket& data, TStrings& strings);
};
