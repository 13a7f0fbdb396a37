#pragma once
// The member programme's rules without widgets: the editor's card and discount rules, member types, points
// rows, top-ups, the record windows' quick date ranges, the member list's filter rows, the points import cells
// and the birthday reminder's settings.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/DateTime.h"

namespace members {

// The card of the editor: "" when it may be saved, else the message ("会员卡号不能为空！", "会员卡号不能有空格！").
std::string CardProblem(const std::string& card);
// Above 1, or below 0.01: 1.
double NormaliseDiscount(double discount);

// "" when the type may be saved, else the message.
std::string TypeProblem(const std::string& typeName, double pile, double pile2, double discount);

enum class TPointsKind { Adjust, Redeem };
inline constexpr int kAdjustSource = 5;
inline constexpr int kRedeemSource = 4;
// "" when the ledger row may be saved, else the message; a redemption only takes points away.
std::string PointsProblem(TPointsKind kind, int vipId, double pile, const std::string& summary);

// Money received plus bonus.
double TopUpCredit(double realMoney, double rebateMoney);
// "" when the top-up may be saved, else the message (member, money received, amount credited, in this order).
std::string TopUpProblem(int vipId, double realMoney, double rebateMoney);

// A points import cell: a whole number, optionally signed, blanks around it ignored; nothing otherwise.
std::optional<long long> WholePoints(const std::string& cell);
// A date cell of the member import: "." read as "-", kept only between 1900-01-01 and 9999-12-31.
std::optional<TDateTime> ImportDate(const std::string& cell);

// "今天", "昨天", "一周", "本月", "上月", "今年", "去年": begin and end dates for today.
std::optional<std::pair<TDateTime, TDateTime>> QuickRange(const std::string& name, TDateTime today);
const std::vector<std::string>& QuickRangeNames();

// The member list's left views: groups, types, stores, customers, card types.
enum class TMemberView { Group = 0, Type = 1, Store = 2, Customer = 3, CardType = 4 };
// The filter rows (name, value) of the item at index in the view; item 0 ("所有会员"/"所有客户") sends none,
// item 1 of the type view ("显示停用会员") only isdeleted = "1". key: the item's id (type, store, customer).
std::vector<std::pair<std::string, std::string>> MemberFilterRows(TMemberView view, int index, const std::string& text,
                                                                  int key);

// "RemindBirthdayRange": days ahead; a missing text or one that is not a whole number reads as 0.
int RemindRange(const std::string& text);

// New consumption passwords: equal when the trimmed texts are.
bool SamePasswords(const std::string& a, const std::string& b);

}  // namespace members
