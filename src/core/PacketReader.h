#pragma once
// Reads a client-dataset XML data packet into a fresh table; EPacketError naming what was wrong.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/Value.h"

struct TableData;
struct TFieldDef;

// How the rows are read: Scan takes the rows straight from the text where they have the form our own writers
// give them and reads the rest of the packets with the XML reader (the same table either way); XmlReader reads
// every packet's rows with the XML reader.
enum class TRowReading { Scan, XmlReader };

// True when the row scanner read the rows.
bool ReadPacket(std::string_view xml, TableData& out, TRowReading rowReading = TRowReading::Scan);
// The same, parsing in the text's own buffer instead of a copy: the text is left unusable.
void ReadPacketInPlace(std::string& xml, TableData& out);

// One piece of a packet's rows read by ReadPacketRows: cells as a load makes them.
class TPacketPiece {
public:
    explicit TPacketPiece(const TableData& t) : t_(t) {}
    int FieldCount() const;
    const TFieldDef& Field(int i) const;
    uint32_t RowCount() const;
    Value Cell(uint32_t row, int field) const;

private:
    const TableData& t_;
};

// Reads a plain list of rows piece by piece without keeping them (memory stays that of one piece, about
// 1 MB of text): each piece is handed to onPiece in packet order and dropped after it. A packet with a change
// log or row states (a delta) is not a plain list and neither is the null packet: false, nothing handed over,
// and the caller loads a dataset instead. EPacketError as ReadPacket.
bool ReadPacketRows(std::string_view xml, const std::function<void(const TPacketPiece&)>& onPiece);
