#pragma once
// What a stock document replaces in the one document editor: its names, tables, rights and print texts.
#include <string>
#include <vector>

#include "RequiredFields.h"

struct TStockDocKind {
    std::string ClassName;       // "TfrmPurchase"
    std::string Caption;         // window caption and header title
    std::string BillName;        // in the route names: "DALURL_" + BillName + "_GetById" ...
    std::string KeyField;        // header key
    std::string Table;           // header table (recent ids, print header)
    std::string Prefix;          // bill-number prefix
    std::string Dictionary;      // field dictionary of the detail
    std::string LineTable, SizeTable;
    int RightOpen = 0, RightAdd = 0, RightEdit = 0, RightDelete = 0, RightAudit = 0;
    int StockType = 0;           // the line table's stock-posting type
    int ImportKind = 0;
    std::string ReportClass;
    std::string PrintTitle;
    std::string PrintTopFile, PrintBottomFile;   // beside the program
    std::string LayoutSection;
    std::string StoreCaption;    // the header's store label
    std::string PartyCaption;    // the header's supplier label
    int DefaultBillType = 0;     // BillTypeId of a new bill
    const std::vector<TRequiredField>& (*HeaderRequired)() = nullptr;
    const std::vector<TRequiredField>& (*DetailRequired)() = nullptr;
};

const TStockDocKind& PurchaseDocKind();
