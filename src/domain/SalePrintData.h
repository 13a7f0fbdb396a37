#pragma once
// What a sale's print shows beside its lines, worked out from the sale and its receipt: the price each line
// was charged, the tenders the receipt took with the cash handed over and the change, and the buyer's card.
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/DataPacket.h"

class TDataSet;

// The lines as a print hands them over: 实收单价 (ISPrice) holds the price charged, what times the line's
// quantity gives its amount, whatever discount, price list or rounding made the amount; the tag price keeps its
// own field. A line without a quantity has no price charged. The field is added when the lines have none.
TDataPacket WithChargedPrices(const TDataSet& lines);

struct TReceiptTender {
    std::string Name;        // 银行卡 (or the bank's name), 储值卡, 现金, 代金券, 积分折现
    std::string Reference;   // the card, the voucher, or the member card and its points
    Currency Money;
};
// The tenders of a receipt row (its first) that took money, in the payment window's order: bank card,
// stored value, cash, voucher, points.
std::vector<TReceiptTender> ReceiptTenders(TDataSet& receipt);

// The tenders as the table a ticket lists, "M3": PayName (支付方式), PayNo (卡号), PayMoney (金额).
TDataPacket TenderTable(const std::vector<TReceiptTender>& tenders);
extern const char* const kTenderTableAliases;

// The receipt's figures for the variables of a print, two decimals each, empty without a receipt:
// "收款合计" (what the tenders took), "实收现金" (the cash handed over) and "找零" (the change).
std::string ReceiptVariables(TDataSet& receipt);

// The member card a sale's print names, with its points and balance: the sale's own card, else the stored-value
// card of its receipt, else the receipt's member card (the points card); trimmed, "" when there is none.
std::string SaleMemberCard(TDataSet& header, TDataSet& receipt);

// Money as the print's "0.00" shows it: to the fen, half a fen up, always two decimals ("13.50").
std::string FenFigure(Currency money);
