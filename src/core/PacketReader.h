#pragma once
// Reads a client-dataset XML data packet into a fresh table; EPacketError naming what was wrong.
#include <string_view>

struct TableData;

void ReadPacket(std::string_view xml, TableData& out);
