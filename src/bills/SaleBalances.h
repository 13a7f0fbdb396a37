#pragma once
// A customer's account on a sale or a return, as the bill windows and the service both work it out. The
// balances (IQK, ITotalMoney, IEndMoney) stand as the account stands for the customer: below nothing when the
// customer owes, above when the shop owes the customer.
#include <optional>

#include "core/Currency.h"

namespace bills {

// ITotalMoney of a sale: RoundTo(IQK − iMoney × d − IYF, −2), halves to even; d the whole-bill discount (empty: 1).
Currency SaleTotalMoney(Currency openingBalance, Currency money, std::optional<double> totalDiscount, Currency freight);
// IEndMoney of a sale: what was received for it pays off what the customer owes.
inline Currency SaleEndMoney(Currency totalMoney, Currency received) { return totalMoney + received; }

// ITotalMoney of a return: RoundTo(IQK + iMoney + IYF, −2), what is owed to the customer after it.
Currency ReturnTotalMoney(Currency openingBalance, Currency money, Currency freight);
// IEndMoney of a return: what was refunded is no longer owed to the customer.
inline Currency ReturnEndMoney(Currency totalMoney, Currency refunded) { return totalMoney - refunded; }

}  // namespace bills
