/*
 * Gives a voucher window's allowed actions and its first blank required field, working only from
 * the arguments.
 */
#include "reports/VoucherRules.h"

TVoucherActions VoucherActions(int state, bool hasRow, int flag, bool flagTested)
{
    TVoucherActions a;
    if (state == 0) {
        a.Save = a.Cancel = a.Editors = true;
        return a;
    }
    a.Add = true;
    a.Edit = a.Delete = hasRow && (!flagTested || flag == 0);
    return a;
}

std::string FirstMissing(const std::vector<TVoucherRequired>& required,
                         const std::vector<std::pair<std::string, std::string>>& texts)
{
    for (const TVoucherRequired& r : required) {
        std::string text;
        for (const auto& [field, value] : texts)
            if (field == r.Field) text = value;
        // A field absent from texts counts as blank; when a field is repeated, its last value is
        // checked.
        if (text.find_first_not_of(' ') == std::string::npos || text == "0") return r.Message;
    }
    return {};
}
