#pragma once
// Scanned barcodes turned into goods code, colour and size, and a scan placed into a bill's size matrix.
// Two modes, chosen by the simple value "Rule": 0 cuts the parts out by the rule in force, 2 looks the whole
// barcode up among the goods barcodes. The document windows bind these to their rule box and barcode edit.
#include <string>

#include "core/DataSet.h"
#include "dal/StringList.h"

// Where the parts stand in a barcode: 1-based first character and length.
struct TBarcodeRuleRec {
    int InvBegin = 0;
    int InvLen = 0;
    bool HasSize = false;
    int SizeBegin = 0;
    int SizeLen = 0;
    bool HasColor = false;
    int ColorBegin = 0;
    int ColorLen = 0;
};

// The rule in force, shared by every window: the last choice wins.
extern TBarcodeRuleRec CurBarcodeRule;
// The value of "Rule" as last read: 0 position rules, 2 goods barcodes; any other parses nothing.
extern int BarcodeMode;

// The rule named so (without regard to case) from the rule cache; an unknown name leaves the rule as it was.
void LoadBarcodeRule(const std::string& ruleName);
// Rule names with each rule's barcode length as tag.
void GetBarcodeRuleNames(TStrings& strings);
// Which load of the rules GetBarcodeRuleNames answers from.
int BarcodeRulesGeneration();
// The n characters from 1-based position begin; cut short at the end, empty past it.
std::string BarcodePart(const std::string& barcode, int begin, int length);
// The outputs keep the caller's values where the barcode does not set them.
void ParseBarcode(const std::string& barcode, std::string& invCode, int& colorId, int& sizeId);
// The goods code, colour and size of a scanned barcode, by the mode in force: ruleItems/ruleIndex are the window's
// rule box (names, barcode lengths as tags, selection); a scan of another length selects the first rule of that
// length there.
void ParseScannedBarcode(const std::string& barcode, const TStrings& ruleItems, int& ruleIndex, std::string& invCode,
                         int& colorId, int& sizeId);
// One piece of the scanned goods, colour and size into the matrix Detail (rows cinvcode, colorid, "S_"
// size columns). ruleItems/ruleIndex are the window's rule box (names, barcode lengths as tags, selection);
// a scan of another length selects the first rule of that length there. Reserved is not consulted.
void ScanBarcodeIntoBill(TDataSet& detail, const std::string& barcode, const std::string& discount, int reserved,
                         const TStrings& ruleItems, int& ruleIndex);
