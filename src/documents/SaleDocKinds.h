#pragma once
// The wholesale side's bills: the wholesale sale (the retail sale's tables, prefix "XS") and the sales return.
#include "documents/DocKind.h"

const TDocKind& WholesaleSaleDocKind();
const TDocKind& SaleReturnDocKind();
