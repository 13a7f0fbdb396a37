#pragma once
// What the sale, return, payment and member windows ask the service about members: cards, discounts,
// birthdays, spending, card types and groups, and the recomputation of points. Nothing is cached.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DateTime.h"

// The birthdays ("MM-dd" of the stored date) a reminder lists: ranges of month-days, both ends included.
struct TBirthdayWindow {
    struct Range {
        std::string Begin;
        std::string End;
    };
    std::vector<Range> Ranges;
};

class TDalVip {
public:
    static bool Exists(const std::string& vipCardId);
    static bool CardExists(const std::string& vipCardId);
    static bool GetDiscount(const std::string& vipCardId, double& discount, int& vipId);
    static int GetVipId(const std::string& vipCardId);
    static void GetPileText(const std::string& vipCardId, std::string& text);
    static void SelectBirthdays(int days, bool lunar, TDataPacket& data);
    static bool HasBirthdays(int days);
    static void SelectCardTypes(TDataPacket& data);
    static void SelectGroupTypes(TDataPacket& data);
    static void SelectExpend(const std::string& vipCardId, const std::string& groupType, TDateTime beginDate,
                             TDateTime endDate, const std::string& cardType, int customerId, int storeId,
                             TDataPacket& data);
    static void UpdatePile(const std::string& vipCardId);
    static void UpdatePileAll();
    static void UpdatePileBill(int id, const std::string& billType);

    // The members whose birthday (month and day) falls in the window; a clerk sees only the own store's.
    static void SelectBirthdaysIn(const TBirthdayWindow& window, TDataPacket& data);
    // The Gregorian window from start to start + days, as two ranges when it runs over 31 December.
    static TBirthdayWindow BirthdayWindow(TDateTime start, int days);
    // The lunar month-days of the days from today to today + days, the leap sign dropped (a lunar birthday is
    // kept as the month and day of its date). EDumoError for a day the lunar calendar has no year for.
    static TBirthdayWindow LunarBirthdayWindow(TDateTime today, int days);
};
