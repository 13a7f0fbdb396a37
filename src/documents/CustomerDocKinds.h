#pragma once
// The customers' own documents on the stock bill window: their stock adjustment, their sales bill, their
// return requests and their order requests. None posts stock; the two requests are audited, the other two
// are not. Also the sales bill's price maths.
#include "documents/StockDocKinds.h"

const TStockDocKind& CustomerStockDocKind();
const TStockDocKind& CustomerSaleDocKind();
const TStockDocKind& CustomerReturnDocKind();
const TStockDocKind& CustomerOrderDocKind();
const std::vector<const TStockDocKind*>& CustomerDocKinds();

// The customer's cost of a goods code: the unit price of its latest wholesale line, to cents; 0 without one.
double LastSaleUnitPrice(double money, double num);
// The discount rate a member card gives a sales bill line: the member's own, 1 when none is stored (0).
double MemberDiscountRate(double stored);
