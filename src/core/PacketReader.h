#pragma once
// Reads a client-dataset XML data packet into a fresh table; EPacketError naming what was wrong.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/DataPacket.h"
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

// Reads a packet as its text arrives, so that a long list is never held whole as text: once the rows are
// longer than a piece (about 1 MB of text) they are read a piece at a time and each piece's text dropped.
// A shorter packet, and a text that does not have the usual form of a packet (the definitions first, then
// the rows as plain elements), are kept as text and read only when loaded, as any packet. A fault found in
// the rows is kept in the packet and raised when it is loaded: never a part of the rows.
class TPacketStream {
public:
    // expectedBytes: the whole text's length when known (0 otherwise), so the table's room is made once.
    explicit TPacketStream(size_t expectedBytes = 0);
    ~TPacketStream();
    TPacketStream(const TPacketStream&) = delete;
    TPacketStream& operator=(const TPacketStream&) = delete;
    void Feed(std::string_view text);
    // After the last piece.
    TDataPacket Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
