#pragma once
// "选择销售订单" for the order number of a sale or a return: the order picker with the sales orders, run through
// the till's modal seam.
#include <string>

// On OK the chosen order's code and true; the code is left as it was otherwise.
bool PickSellOrder(std::string& code);
