/*
 * Checks and small conversions for the member screens, each a free function working only on its
 * arguments. Each check returns the first failing message or an empty string, so the order of its
 * tests decides which message the user sees. Trim serves the card, type, import and password
 * rules, and WholePoints also parses the reminder range.
 */
#include "domain/MemberRules.h"

#include <cctype>
#include <cmath>

namespace members {
namespace {

// An all-blank text gives an empty string; otherwise the slice from the first to the last
// non-blank character is kept, with inner blanks left in place.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string CardProblem(const std::string& card) {
    // The blank test comes first, so "   " gets the empty-card message; only blanks at the ends
    // count, so "A 1" passes.
    if (Trim(card).empty()) return "会员卡号不能为空！";
    if (Trim(card) != card) return "会员卡号不能有空格！";
    return {};
}

double NormaliseDiscount(double discount) { return discount > 1 || discount < 0.01 ? 1 : discount; }

std::string TypeProblem(const std::string& typeName, double pile, double pile2, double discount) {
    if (Trim(typeName).empty()) return "类型名称不能为空！";
    // Written as a negation so that equal bounds such as 100 and 100 are refused, and so is NaN.
    if (!(pile < pile2)) return "积分区间设置不正确！";
    if (!(discount > 0) || discount > 1) return "消费折扣设置不正确，只能在 0-1 之间！";
    return {};
}

std::string PointsProblem(TPointsKind kind, int vipId, double pile, const std::string& summary) {
    if (vipId == 0) return "未选择会员，不能保存!";
    if (summary.empty()) return kind == TPointsKind::Redeem ? "必需输入兑换说明!" : "必需输入调整说明!";
    if (pile == 0) return kind == TPointsKind::Redeem ? "必需输入使用积分!" : "必需输入增/减分数!";
    // For a redemption the points must be negative: -30 passes and 30 is refused.
    if (kind == TPointsKind::Redeem && std::trunc(pile) > 0) return "积分兑换只能输入负数!";
    return {};
}

double TopUpCredit(double realMoney, double rebateMoney) { return realMoney + rebateMoney; }

std::string TopUpProblem(int vipId, double realMoney, double rebateMoney) {
    if (vipId == 0) return "未选择会员，不能保存!";
    if (realMoney == 0) return "实收金额必需输入!";
    // Compared against a millionth, so 100 received with a rebate of -100 is refused.
    if (std::fabs(TopUpCredit(realMoney, rebateMoney)) < 0.000001) return "充值金额不能为0!";
    return {};
}

std::optional<long long> WholePoints(const std::string& cell) {
    const std::string t = Trim(cell);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // An empty text, a lone sign or more than 15 digits is refused; the digit cap keeps std::stoll
    // inside long long. For example, " -25 " gives -25.
    if (i == t.size() || t.size() - i > 15) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    return std::stoll(t);
}

std::optional<TDateTime> ImportDate(const std::string& cell) {
    std::string text = Trim(cell);
    for (char& ch : text)
        if (ch == '.' || ch == '/') ch = '-';
    TDateTime d = 0;
    // Dots and slashes are dashes by now. A date-only reading is tried first, then the same with a
    // time of day.
    if (!TryParseDateTime(text, "yyyy-M-d", d) && !TryParseDateTime(text, "yyyy-M-d hh:nn:ss", d)) return std::nullopt;
    // The upper bound is the day after 9999-12-31, so any time on that last day is kept.
    if (d < EncodeDate(1900, 1, 1) || d >= EncodeDate(9999, 12, 31) + 1) return std::nullopt;
    return d;
}

const std::vector<std::string>& QuickRangeNames() {
    static const std::vector<std::string> names = {"今天", "昨天", "一周", "本月", "上月", "今年", "去年"};
    return names;
}

std::optional<std::pair<TDateTime, TDateTime>> QuickRange(const std::string& name, TDateTime today) {
    // Dropping the time makes every range run between whole dates. "一周" covers eight days, today
    // and the seven before it. "上月" runs from the first of last month to the day before this
    // month's first.
    today = DateOf(today);
    const DateParts p = DecodeDate(today);
    const TDateTime monthStart = EncodeDate(p.year, p.month, 1);
    if (name == "今天") return std::pair{today, today};
    if (name == "昨天") return std::pair{today - 1, today - 1};
    if (name == "一周") return std::pair{today - 7, today};
    if (name == "本月") return std::pair{monthStart, today};
    if (name == "上月") return std::pair{IncMonth(monthStart, -1), monthStart - 1};
    if (name == "今年") return std::pair{EncodeDate(p.year, 1, 1), today};
    if (name == "去年") return std::pair{EncodeDate(p.year - 1, 1, 1), EncodeDate(p.year - 1, 12, 31)};
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> MemberFilterRows(TMemberView view, int index, const std::string& text,
                                                                  int key) {
    // Item 0 of every view, and any negative index, gives no filter rows.
    if (index <= 0) return {};
    switch (view) {
    case TMemberView::Group: return {{"grouptype", text}, {"isdeleted", "0"}};
    case TMemberView::Type:
        if (index == 1) return {{"isdeleted", "1"}};
        return {{"viptypeid", std::to_string(key)}};
    case TMemberView::Store: return {{"storeid", std::to_string(key)}};
    case TMemberView::Customer: return {{"customerid", std::to_string(key)}};
    case TMemberView::CardType: return {{"ccardtype", text}};
    }
    return {};
}

int RemindRange(const std::string& text) {
    const std::optional<long long> n = WholePoints(text);
    // "7" gives 7, while "400", "-1" or "abc" give 0.
    if (!n || *n < 0 || *n > 366) return 0;
    return static_cast<int>(*n);
}

bool SamePasswords(const std::string& a, const std::string& b) { return Trim(a) == Trim(b); }

}  // namespace members
