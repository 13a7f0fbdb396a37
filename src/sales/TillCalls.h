#pragma once
// The till's own service calls, one each: what a new sale needs (its number, the server's time, the
// customer's balance) and what the payment window needs (the sale's receipt rows, and a new receipt's number
// when there are none). What a goods code first met in a sale needs is the bill service's (GoodsLine).
#include <optional>
#include <string>

#include "core/DataPacket.h"
#include "core/DateTime.h"
#include "dal/DalOnHand.h"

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
