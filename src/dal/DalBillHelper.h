#pragma once
// A bill's detail between its two forms: on screen one size matrix (a line per goods code and colour, one
// column "S_" + sizeid per size), stored as line rows and size rows (bill key, itemno, sizeid, inum). Also the
// audit and un-audit of a bill and the precondition of purchases.
#include <string>

#include "core/DataPacket.h"

class TDataSet;

class TDalBillHelper {
public:
    // Grid emptied, then one matrix row per line in packet order; size cells from the size row of the same
    // itemno and sizeid (left null without one). A line field the line packet lacks raises. The loaded rows
    // count as unchanged.
    static void LoadSizeMatrix(TDataSet& grid, const TDataPacket& lines, const TDataPacket& sizes);
    // The same from open datasets (closed ones count as empty); their cursors move.
    static void LoadSizeMatrix(TDataSet& grid, TDataSet& lines, TDataSet& sizes);
    // Lines and Sizes are open, empty datasets with the server's structures (sizes: key, itemno, sizeid, inum).
    // itemno is the row's position; empty cells are not stored, cells of 0 are.
    static void SaveSizeMatrix(TDataSet& grid, TDataSet& lines, TDataSet& sizes);
    // Audit through "DALURL_" + billName + "_Check": the header's iauditing := 1 without a pending change,
    // then the stock of the bill recomputed. A refused call changes nothing.
    static void CheckBill(const std::string& billName, TDataSet& main);
    static void UnCheckBill(const std::string& billName, TDataSet& main);
    // Purchases need at least one open supplier and one open store; false for other bills.
    static bool CheckBaseData(const std::string& billName);
};

inline constexpr const char* kNoBaseDataMessage = "请先建立“供应商”和“仓库（商场）”基础资料才能开始入库！！";
