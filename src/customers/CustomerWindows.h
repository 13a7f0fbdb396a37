#pragma once
// Registers the customers' windows by their class names: the receipts, the opening balances and the
// customers' documents.
void RegisterCustomerWindows();
