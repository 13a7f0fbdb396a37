/*
 * Turns a list of sheets into the bytes of an .xls file. WorkbookStream builds the record stream:
 * globals first, then one block per sheet. CompoundFile wraps that stream in a container of
 * header, FAT sector and directory sector, and WriteXls chains the two into a file. Shared strings
 * are gathered in the globals in exactly the sheet and cell order the cell loop later numbers them
 * in. Each sheet's offset is patched into the globals once its block begins.
 */
#pragma once
// A minimal .xls writer for tests: BIFF8 records in the "Workbook" stream of a compound file of 512-byte
// sectors. Cells carry an XF index: 0 general, 1 a date format (14), 2 a date-time format (22).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace xlsfixture {

// One cell record. kind picks the record, and Sst cells also add their text to the globals' shared
// string list.
struct Cell {
    enum Kind { Sst, Label, Number, Rk, Bool };
    // Zero-based and written as 16 bits, so a cell at 1,1 is what the reader reports as FirstRow
    // 1.
    int row = 0, col = 0;
    Kind kind = Sst;
    std::string text;     // Sst, Label
    double number = 0;    // Number; Rk (an integer); Bool (0 or 1)
    // An index into the three XF records the globals always write, so only 0, 1 and 2 point at
    // one.
    int xf = 0;
};

struct Sheet {
    std::string name;
    std::vector<Cell> cells;
    int lastRow = -1, lastCol = -1;   // the DIMENSIONS record; -1: from the cells
};

// Little-endian, low byte first; only the low 16 bits of v are kept.
inline void Put16(std::string& b, unsigned v)
{
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Overwrites four bytes at at, which must already exist; this patches sheet offsets once they are
// known.
inline void Set32(std::string& b, size_t at, uint32_t v)
{
    std::string t;
    Put32(t, v);
    b.replace(at, 4, t);
}

// Decodes UTF-8 by its lead byte: 0xC0, 0xE0 and 0xF0 and above start sequences of two, three and
// four bytes. The mask keeps the lead's payload bits (0x1F, 0x0F, 0x07), each continuation byte
// adds six bits, and any other byte stands alone.
inline std::u16string Utf16(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) cp = c & (0x3F >> extra);
        // A sequence cut off by the end of the string stops early, but i still moves past it,
        // which ends the loop.
        for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += extra + 1;
        // Code points from 0x10000 become surrogate pairs: U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Text as UTF-16 with its flag byte; the count before it (8 or 16 bits) is the caller's.
inline void PutChars(std::string& b, const std::u16string& u)
{
    // The flag is always 1, so text is always written as 16-bit units, never in the one-byte form.
    b += '\x01';
    for (char16_t ch : u) Put16(b, ch);
}

// Type, then the data length as 16 bits, then the data, so each record's data must stay under
// 65536 bytes.
inline void Record(std::string& out, unsigned type, const std::string& data)
{
    Put16(out, type);
    Put16(out, static_cast<unsigned>(data.size()));
    out += data;
}

// Version 0x0600, then the kind the callers pass: 0x0005 for the globals, 0x0010 for a sheet. The
// fields after it are fixed.
inline std::string Bof(unsigned kind)
{
    std::string d;
    Put16(d, 0x0600);
    Put16(d, kind);
    Put16(d, 0x0DBB);
    Put16(d, 0x07CC);
    Put32(d, 0);
    Put32(d, 6);
    return d;
}

// Row, column and XF index, the prefix that every cell record written below starts with.
inline std::string CellHead(const Cell& c)
{
    std::string d;
    Put16(d, c.row);
    Put16(d, c.col);
    Put16(d, c.xf);
    return d;
}

// The stream starts as a copy of the globals and grows only at its end, so a position measured in
// globals still points at the same bytes in stream.
inline std::string WorkbookStream(const std::vector<Sheet>& sheets)
{
    std::vector<std::string> strings;
    std::string globals;
    Record(globals, 0x0809, Bof(0x0005));
    { std::string d; Put16(d, 1200); Record(globals, 0x0042, d); }   // CODEPAGE: UTF-16
    { std::string d; Put16(d, 0); Record(globals, 0x0022, d); }      // DATEMODE: 1900
    for (unsigned fmt : {0u, 14u, 22u}) {                            // XF 0, 1, 2
        std::string d;
        Put16(d, 0);
        Put16(d, fmt);
        Put16(d, 0x0001);
        d.append(14, '\0');
        Record(globals, 0x00E0, d);
    }
    std::vector<size_t> plyPos;
    for (const Sheet& s : sheets) {
        std::string d;
        // Four bytes past the record start, after its type and length, lies the sheet's 32-bit
        // offset. It is written as 0 here and patched in the sheet loop.
        plyPos.push_back(globals.size() + 4);
        Put32(d, 0);
        d += '\0';
        d += '\0';
        const std::u16string name = Utf16(s.name);
        // The name length is one byte counting UTF-16 units, so a name must stay under 256 units.
        d += static_cast<char>(name.size());
        PutChars(d, name);
        Record(globals, 0x0085, d);
    }
    // Every Sst cell adds its own entry, duplicates included, in the same order the cell loop
    // later numbers them with sst.
    for (const Sheet& s : sheets)
        for (const Cell& c : s.cells)
            if (c.kind == Cell::Sst) strings.push_back(c.text);
    {
        std::string d;
        // Both counts are equal because no string is shared between cells.
        Put32(d, static_cast<uint32_t>(strings.size()));
        Put32(d, static_cast<uint32_t>(strings.size()));
        for (const std::string& s : strings) {
            const std::u16string u = Utf16(s);
            Put16(d, static_cast<unsigned>(u.size()));
            PutChars(d, u);
        }
        Record(globals, 0x00FC, d);
    }
    Record(globals, 0x000A, {});

    std::string stream = globals;
    uint32_t sst = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& s = sheets[i];
        // The sheet begins at the stream's current end, and that offset goes into its sheet record
        // in the globals.
        Set32(stream, plyPos[i], static_cast<uint32_t>(stream.size()));
        Record(stream, 0x0809, Bof(0x0010));
        // -1 takes the largest row or column among the cells. A given value wins even when cells
        // lie beyond it, as the wide sheet of the tests uses.
        int lastRow = s.lastRow, lastCol = s.lastCol;
        for (const Cell& c : s.cells) {
            if (s.lastRow < 0 && c.row > lastRow) lastRow = c.row;
            if (s.lastCol < 0 && c.col > lastCol) lastCol = c.col;
        }
        std::string dim;
        Put32(dim, 0);
        // First row 0, then the last row plus one, and the same for columns. Cells up to row 5 and
        // column 3 give 6 and 4; a sheet without cells gives 0 and 0.
        Put32(dim, static_cast<uint32_t>(lastRow + 1));
        Put16(dim, 0);
        Put16(dim, static_cast<unsigned>(lastCol + 1));
        Put16(dim, 0);
        Record(stream, 0x0200, dim);
        for (const Cell& c : s.cells) {
            std::string d = CellHead(c);
            switch (c.kind) {
                // The index runs across all sheets and matches the order in which the strings were
                // collected.
                case Cell::Sst: Put32(d, sst++); Record(stream, 0x00FD, d); break;
                case Cell::Label: {
                    const std::u16string u = Utf16(c.text);
                    Put16(d, static_cast<unsigned>(u.size()));
                    PutChars(d, u);
                    Record(stream, 0x0204, d);
                    break;
                }
                case Cell::Number: {
                    char raw[8];
                    // The double's eight bytes, as the host holds them.
                    std::memcpy(raw, &c.number, 8);
                    d.append(raw, 8);
                    Record(stream, 0x0203, d);
                    break;
                }
                // The integer is shifted up two bits with the low bits set to 2, so 42 is written
                // as 170. The cast cuts off any fraction.
                case Cell::Rk: Put32(d, (static_cast<uint32_t>(static_cast<int32_t>(c.number)) << 2) | 2); Record(stream, 0x027E, d); break;
                // A value byte of 1 or 0, then a zero byte.
                case Cell::Bool: d += static_cast<char>(c.number != 0); d += '\0'; Record(stream, 0x0205, d); break;
            }
        }
        Record(stream, 0x000A, {});
    }
    return stream;
}

// The compound file: header, one FAT sector, one directory sector, then the stream (kept at 4096 bytes or
// more so that it lives in ordinary sectors, not in the mini stream).
inline std::string CompoundFile(std::string stream)
{
    // The stream is made at least 4096 bytes, then padded with zeros to whole 512-byte sectors:
    // 5000 bytes become 5120, ten sectors.
    const size_t streamSize = std::max<size_t>(stream.size(), 4096);
    stream.resize((streamSize + 511) / 512 * 512, '\0');
    const uint32_t streamSectors = static_cast<uint32_t>(stream.size() / 512);
    const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;

    // The header fills exactly 512 bytes (76 bytes of fields plus 109 four-byte DIFAT entries), so
    // sector n starts at byte 512 × (n + 1).
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');
    Put16(header, 0x003E);
    Put16(header, 0x0003);
    Put16(header, 0xFFFE);
    Put16(header, 9);
    Put16(header, 6);
    header.append(6, '\0');
    Put32(header, 0);        // directory sectors (version 3)
    Put32(header, 1);        // FAT sectors
    Put32(header, 1);        // first directory sector
    Put32(header, 0);
    Put32(header, 4096);     // mini stream cut-off
    Put32(header, kEnd);     // no mini FAT
    Put32(header, 0);
    Put32(header, kEnd);     // no DIFAT sectors
    Put32(header, 0);
    Put32(header, 0);        // DIFAT[0]: the FAT is sector 0
    for (int i = 1; i < 109; ++i) Put32(header, kFree);

    std::string fat;
    Put32(fat, kFatSect);
    Put32(fat, kEnd);
    // Sector 0 is the FAT and sector 1 the directory, so the stream takes sectors 2 onward, each
    // entry pointing at the next sector. With 4096 bytes (eight sectors), entries 2 to 8 hold 3 to
    // 9 and entry 9 holds kEnd.
    for (uint32_t i = 0; i < streamSectors; ++i) Put32(fat, i + 1 < streamSectors ? 2 + i + 1 : kEnd);
    while (fat.size() < 512) Put32(fat, kFree);

    // Each entry is 128 bytes. It holds the name padded to 64 bytes, then the name's length in
    // bytes with its terminator ("Workbook" gives 18). Then come the type, a fixed byte, two links
    // set to none, the child, zero fields, the start sector, the size and a zero word.
    auto entry = [](const std::string& name, int type, uint32_t child, uint32_t start, uint32_t size) {
        std::string e;
        const std::u16string u = Utf16(name);
        for (char16_t ch : u) Put16(e, ch);
        e.resize(64, '\0');
        Put16(e, name.empty() ? 0 : static_cast<unsigned>((u.size() + 1) * 2));
        e += static_cast<char>(type);
        e += '\x01';
        Put32(e, 0xFFFFFFFF);
        Put32(e, 0xFFFFFFFF);
        Put32(e, child);
        e.append(16 + 4 + 16, '\0');
        Put32(e, start);
        Put32(e, size);
        Put32(e, 0);
        return e;
    };
    // The root's child 1 is the Workbook entry. The root has no mini stream, so it has no start
    // sector and size 0. The Workbook size is streamSize, the length before padding to sectors.
    std::string dir = entry("Root Entry", 5, 1, kEnd, 0) + entry("Workbook", 2, 0xFFFFFFFF, 2, static_cast<uint32_t>(streamSize));
    while (dir.size() < 512) dir += entry("", 0, 0xFFFFFFFF, 0, 0);
    return header + fat + dir + stream;
}

inline void WriteXls(const std::string& path, const std::vector<Sheet>& sheets)
{
    std::ofstream(path, std::ios::binary) << CompoundFile(WorkbookStream(sheets));
}

}  // namespace xlsfixture
