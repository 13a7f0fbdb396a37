#pragma once
// The wholesale side of sales: the sale's and the return's customer account worked out at every save, the
// refund checked against what the return leaves owed to the customer, the stored-value top-up stored with
// its receipt, and the queries of the return window.
#include <optional>
#include <string>

#include "bills/StoredValue.h"
#include "core/Currency.h"
#include "server/db/Database.h"
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

// vipmoney source type of a top-up (a till receipt's spending is kReceiptSource).
inline constexpr int kTopUpSource = bills::kTopUpSource;

// A sale's or a return's account as stored before its save: the opening balance and the return allowance
// stay what they were worked out as, unless the customer (or the return's season) changed.
struct SaleAccountBefore {
    bool stored = false;
    int64_t customer = 0, season = 0;
    Currency openingBalance, allowance;
};
// Both do nothing for bills other than sales (sell) and returns (sellback).
SaleAccountBefore ReadSaleAccount(db::Connection& c, const std::string& header, int64_t id);
// In the save's transaction, after the lines are stored and the header's quantity and amount summed from them:
// the opening balance, what was received or refunded, the totals and, for a return, the allowance.
void WorkOutSaleAccount(db::Connection& c, const std::string& header, int64_t id, const SaleAccountBefore& before);
// The same after one of its receipts was stored or deleted: the opening balance stays as it was worked out.
void RefreshSaleAccount(db::Connection& c, const std::string& header, int64_t id);

// A sale's or a return's lines and amounts, and its store, date, number and member cards, as its receipt (or
// refund) was taken against them; nullopt when the bill has no receipt or is of another kind. A paid bill saved
// again must come out of its save with the same content: its takings stay in its store and day, and its
// points go to the members it was paid for.
std::optional<std::string> PaidContent(db::Connection& c, const std::string& header, int64_t id);
// "该销售单已经收款，请先删除收款单！" or the return's text: what keeps a paid bill from being changed.
std::string PaidRefusal(const std::string& header);

// What a refund of the return may pay back at most (bills::RefundLimit of its stored amounts).
double RefundDue(db::Connection& c, int64_t saleReturnId);
// What a receipt of the sale may take at most: what its payment windows offer, the sale's own amount or what
// its customer owes with the sale counted (a wholesale customer's earlier debts are paid with it).
double SaleReceiptDue(db::Connection& c, int64_t saleId);

void RegisterSalesDocs(svc::HttpService& service);

}  // namespace procs
