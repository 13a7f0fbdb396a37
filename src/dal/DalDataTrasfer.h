#pragma once
// The client's side of the month-end closing of the stock books.
#include <string>

inline constexpr const char* kNoClosedMonth = "2000.12";

class TDalDataTrasfer {
public:
    // The last closed month as "yyyy.MM"; kNoClosedMonth when nothing was ever closed.
    static void GetLastClosedMonth(std::string& month);
    static std::string GetLastClosedMonth();
};
