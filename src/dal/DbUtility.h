#pragma once
#include "core/DataPacket.h"
#include "dal/StringList.h"

class TDbUtility {
public:
    TDbUtility() = delete;
    // Strings := the first field of every row of the packet, as text.
    static void FillStrings(const TDataPacket& data, TStrings& strings);
};
