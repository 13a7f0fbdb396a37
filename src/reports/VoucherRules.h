#pragma once
// The rules of the voucher windows (supplier payments, the cash book) that need no widgets: which actions a
// state allows, and the first required field left empty.
#include <string>
#include <vector>

struct TVoucherActions {
    bool Add = false, Edit = false, Delete = false, Save = false, Cancel = false, Editors = false;
};
// state 0 editing, 1 browsing. flagTested: a voucher whose flag is not 0 is neither edited nor deleted.
TVoucherActions VoucherActions(int state, bool hasRow, int flag, bool flagTested);

struct TVoucherRequired {
    std::string Field;
    std::string Message;
};
// The message of the first field (in the order given) whose text is empty or blank; "" when all are filled.
// A list's id of 0 counts as empty.
std::string FirstMissing(const std::vector<TVoucherRequired>& required,
                         const std::vector<std::pair<std::string, std::string>>& texts);
