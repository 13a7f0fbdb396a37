#pragma once
// Writes a table as the client-dataset XML data packet.
#include <string>

struct TableData;

enum class PacketMode {
    Full,     // every row; pending changes as RowState with originals and CHANGE_LOG
    Merged,   // the rows as they stand, without change-log marks
    Delta,    // only the changed rows, with RowState and CHANGE_LOG
};

std::string WritePacket(const TableData& table, PacketMode mode);
