#pragma once
// The kinds of stored-value movements (vipmoney.sourcetype): the service writes them, the records window
// names them for the clerk.
#include <string>

namespace bills {

inline constexpr int kTillPaymentSource = 3;  // a till receipt paid with the card
inline constexpr int kTopUpSource = 4;

// The name of a kind; a kind this release does not write keeps its number.
inline std::string StoredValueSourceName(int sourcetype) {
    switch (sourcetype) {
    case kTillPaymentSource: return "消费";
    case kTopUpSource: return "充值";
    default: return std::to_string(sourcetype);
    }
}

}  // namespace bills
