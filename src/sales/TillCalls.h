#pragma once
// The till's own service calls, one each: what a new sale needs (its number, the server's time, the
// customer's balance), what a goods code first met in a sale needs (its stock in the store by colour and
// size, its moving cost, its entry in the store's price list) and what the payment window needs (the sale's
// receipt rows, and a new receipt's number when there are none).
#include <optional>
#include <string>

#include "core/DataPacket.h"
#include "core/DateTime.h"
#include "dal/DalOnHand.h"

struct TTillGoodsLine {
    TDalOnHand::TCellStock Stock;
    std::optional<double> MovingCost;   // asked for under the moving-cost mode only; none for an unknown code
    bool InPriceList = false;
    double ListDiscount = 1, ListPrice = 0;
    std::string ListContent;
};

// priceListId 0: the store has no price list.
TTillGoodsLine ReadTillGoodsLine(const std::string& code, int storeId, bool movingCost, int priceListId);

struct TTillNewSale {
    std::string BillNo;
    TDateTime ServerDate = 0;
    std::optional<double> EndMoney;   // customerId 0 or unknown: none
};

// Takes the next number of prefix for today.
TTillNewSale StartTillSale(const std::string& prefix, int customerId);

struct TTillSaleReceipt {
    TDataPacket Rows;        // every column of the sale's receipt rows
    std::string NewBillNo;   // with no row only: the next receipt number of today
};

TTillSaleReceipt ReadTillSaleReceipt(int sellId);
