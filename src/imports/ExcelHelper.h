#pragma once
// Reads Excel workbooks (.xlsx and .xls): the list of sheets, and one sheet as a data packet whose fields are
// named by the sheet's first row; every cell arrives as text.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "dal/StringList.h"

class TExcelHelper {
public:
    // The reader chosen by the extension (compared in lower case); empty for any other extension.
    static void GetConnectionString(const std::string& fileName, std::string& text);
    // Cleared and filled with the workbook's sheet names; nothing happens for an empty file name.
    static void GetSheetNames(const std::string& fileName, TStrings& items);
    // The whole sheet; nothing happens for an empty file name. Any read failure raises
    // "可能是Excel表头行数据不规范，请删除表头无关数据后再导入!". With header, also the first row's cells as
    // they stand (the field names had to be made from them, so files without a title row can get it back).
    // With fileRows, for every row of the packet in order the number of its row in the file (from 1): blank
    // rows are left out of the packet, so the two counts part.
    static void ReadSheet(const std::string& fileName, const std::string& sheetName, TDataPacket& data,
                          std::vector<std::string>* header = nullptr, std::vector<int>* fileRows = nullptr);
};
