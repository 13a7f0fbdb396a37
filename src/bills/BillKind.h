#pragma once
// The document families, one table for the client and the service: route names, tables, keys, stock posting
// code, points kind and the rights that govern opening, adding, editing, deleting, auditing and un-auditing.
#include <string>
#include <vector>

namespace bills {

struct BillKind {
    std::string route;        // as in the route names: "Sell" -> DALURL_Sell_GetById
    std::string header;       // header table; lines header + "d", size rows header + "ds"
    std::string key;          // header key, also the first key column of lines and size rows
    int stockCode = 0;        // 1..6 post stock when audited; 0 never
    std::string pointsKind;   // "S" sales, "SB" sales returns: members' points follow the audit
    bool auditable = true;    // has Check/UnCheck routes
    int openRight = 0, addRight = 0, editRight = 0, deleteRight = 0, auditRight = 0, unauditRight = 0;

    std::string lines() const { return header + "d"; }
    std::string sizes() const { return header + "ds"; }
};

const std::vector<BillKind>& BillKinds();
const BillKind* FindBillKind(const std::string& routeOrHeader);   // without regard to case
const BillKind& BillKindOf(const std::string& route);             // a family the table must hold
const BillKind* BillKindByStockCode(int code);                     // 1..6

}  // namespace bills
