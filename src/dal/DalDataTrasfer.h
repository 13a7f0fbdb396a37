#pragma once
// The client's side of the month-end closing of the stock books: close a month, undo the last closing, list
// the closings and read the last closed month. The service does the work and refuses what it must.
#include <string>

#include "core/DataPacket.h"
#include "core/DateTime.h"

inline constexpr const char* kNoClosedMonth = "2000.12";

class TDalDataTrasfer {
public:
    // The last closed month as "yyyy.MM"; kNoClosedMonth when nothing was ever closed.
    static void GetLastClosedMonth(std::string& month);
    static std::string GetLastClosedMonth();
    // Closes every month up to the month of endDate (sent as that day, 23:59:59).
    static void CloseAccount(TDateTime endDate);
    // Removes the last closing.
    static void UnCloseAccount();
    // The closings made so far: cMonth, cMemo.
    static void SelectClosedList(TDataPacket& data);
};
