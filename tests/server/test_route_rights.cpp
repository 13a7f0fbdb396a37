// The sweep of the route table: every write route of the service, and every procedure or script that writes,
// checks a right before it answers anything else. Each is listed here with the rights any of which lets a caller
// through (most as the route is registered; those that check inside, below), or as open with the reason. Each is
// called by an operator holding every right but those (refused: 403, whatever the request holds) and by one
// holding only one of them (let past the check). A new write route without a right, or with another right than
// the list says, fails the sweep.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestServer.h"
#include "bills/BillKind.h"
#include "core/Rights.h"
#include "server/auth/Operators.h"

namespace {

using testkit::TestServer;

// Routes that write nothing although their names do not say Get or Select.
const std::set<std::string> kReads = {
    "DALURL_Login_BackEnd",            // the login itself: no token yet
    "DALURL_Operator_ByName",          // the caller's own row
    "DALURL_Inventory_Exists",
    "DALURL_Vip_ValidatePwd",          // the till's check of a member's password
    "DALURL_Allot_Load",
    "DALURL_ServerScript_ExecuteSql",  // these two run procedures and scripts, swept one by one below
    "DALURL_ServerScript_ExecuteSP",
};

// Write routes registered without a right that check one inside, before they read the request.
std::map<std::string, std::vector<int>> InnerRights(const svc::Registry& routes) {
    using namespace rights;
    std::map<std::string, std::vector<int>> inner = {
        {"DALURL_TblList_InsertOrUpdate", {FieldRightsAndDictionary}},
        {"DALURL_IBarcode_DeleteById", {Goods}},
        {"DALURL_Winbg_Insert", {Goods}},
        {"DALURL_Winbg_Delete", {Goods}},
        {"DALURL_TOption_InsertOrUpdate", {SystemOptions}},
        {"DALURL_MySet_InsertOrUpdate", {SystemOptions}},
        {"DALURL_VipImprest_InsertOrUpdate", {MemberCard}},
        {"DALURL_Allot_Save", {PurchaseOrderAllot}},
        {"DALURL_Allot_Export", {PurchaseOrderAllot}},
    };
    // a colour group is written by the windows that may add goods
    inner["DALURL_ColorGroup_InsertOrUpdate"] = routes.ByName("DALURL_Inventory_InsertOrUpdate")->anyOfRights;
    // A bill's audit and un-audit. The audit's right may be stood in for by the own save under option 18 (off
    // here); an un-audit of a bill that is not audited is the delete's first step.
    for (const bills::BillKind& k : bills::BillKinds()) {
        inner["DALURL_" + k.route + "_Check"] = {k.auditRight};
        inner["DALURL_" + k.route + "_UnCheck"] = {k.unauditRight, k.deleteRight};
    }
    return inner;
}

// Write routes and procedures any logged-in user may call, and why.
const std::map<std::string, const char*> kOpen = {
    {"DALURL_BarcodeSize_InsertOrUpdate", "the barcode-rule window is opened without a right"},
    {"DALURL_BarcodeSize_DeleteById", "the barcode-rule window is opened without a right"},
    {"DALURL_Barcode_InsertOrUpdate", "the barcode-rule window is opened without a right"},
    {"DALURL_Barcode_DeleteById", "the barcode-rule window is opened without a right"},
    {"DALURL_Bank_InsertOrUpdate", "the payment window's bank-account dialog tests no right"},
    {"DALURL_Bank_DeleteById", "the payment window's bank-account dialog tests no right"},
    {"simplevalue-insert", "the key/value settings every window keeps"},
    {"simplevalue-update", "the key/value settings every window keeps"},
    {"operator-change-password", "the caller's own password, checked against the old one"},
    {"usp_Stock_CalcBill", "recomputes a bill's stock from what is stored"},
    {"usp_Stock_EndDate", "recomputes the stock at a date from what is stored"},
    {"usp_Vip_UpdatePileBill", "recomputes a bill's points from what is stored"},
    {"usp_Vip_UpdatePile", "recomputes a member's points from what is stored"},
    {"usp_Vip_UpdatePileAll", "recomputes every member's points from what is stored"},
    {"ad", "the cost after a delete: nothing is stored"},
    {"till-sale-receipt", "a receipt number's counter, as every bill number's"},
};

// Writes whose right is not enough: only "管理员" makes them, or nobody.
const std::map<std::string, const char*> kNarrower = {
    {"DALURL_Vip_ResetPwd", "only 管理员 resets a member's password"},
    {"usp_Stock2_ClearOld", "not offered"},
    {"usp_Core_ClearALL", "not offered"},
};

bool IsRead(const std::string& route) {
    const std::string action = route.substr(route.rfind('_') + 1);
    return action.rfind("Get", 0) == 0 || action.rfind("Select", 0) == 0 || kReads.count(route);
}

class RouteRights : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override { server_ = std::make_unique<TestServer>(GetParam()); }

    // A token of an operator holding exactly these rights.
    const std::string& TokenFor(const std::string& rights) {
        std::string& token = tokens_[rights];
        if (token.empty()) {
            const std::string name = "sweep" + std::to_string(tokens_.size());
            server_->AddOperator(name, "sweep-pw", rights);
            token = server_->Login(name, "sweep-pw");
        }
        return token;
    }
    static std::string AllBut(const std::vector<int>& rights) {
        std::string s(rights::kCount, '1');
        for (int r : rights) s[static_cast<size_t>(r - 1)] = '0';
        return s;
    }
    static std::string Only(int right) {
        std::string s(rights::kCount, '0');
        s[static_cast<size_t>(right - 1)] = '1';
        return s;
    }
    // The caller without the rights is refused, whatever the request; with any one of them it gets past the
    // check (where a narrower rule applies, "管理员" does).
    void ExpectChecked(const std::string& what, const std::vector<int>& rights,
                       const std::function<testkit::HttpReply(const std::string& token, bool withId)>& call) {
        for (const bool withId : {false, true}) {
            const testkit::HttpReply refused = call(TokenFor(AllBut(rights)), withId);
            EXPECT_EQ(refused.status, 403) << what << " answers a caller without its right: " << refused.body;
        }
        if (const auto narrower = kNarrower.find(what); narrower != kNarrower.end()) {
            if (std::string(narrower->second) != "not offered") {
                EXPECT_NE(call(server_->Login(auth::kAdminName, testkit::kAdminPassword), false).status, 403) << what;
            }
            return;
        }
        for (int r : rights) {
            const testkit::HttpReply passed = call(TokenFor(Only(r)), false);
            EXPECT_NE(passed.status, 403) << what << " refuses a caller with right " << r << ": " << passed.body;
            EXPECT_NE(passed.status, 401) << what;
        }
    }

    std::unique_ptr<TestServer> server_;
    std::map<std::string, std::string> tokens_;
};

// "right 5", "right 45 or 42", "any user (why)", with a narrower rule after.
std::string Listed(const std::vector<int>& rights, const std::string& name) {
    std::string s;
    for (int r : rights) s += (s.empty() ? "right " : " or ") + std::to_string(r);
    if (const auto open = kOpen.find(name); open != kOpen.end()) s = std::string("any user (") + open->second + ")";
    if (const auto narrower = kNarrower.find(name); narrower != kNarrower.end()) s += std::string(", ") + narrower->second;
    return s;
}

TEST_P(RouteRights, EveryWriteRouteChecksItsRightFirst) {
    const svc::Registry& routes = server_->service().routes();
    const auto inner = InnerRights(routes);
    int writes = 0;
    for (const svc::RouteDef& route : routes.All()) {
        if (IsRead(route.name)) continue;
        ++writes;
        const auto in = inner.find(route.name);
        const std::vector<int>& rights = in != inner.end() ? in->second : route.anyOfRights;
        const auto open = kOpen.find(route.name);
        if (rights.empty() && open == kOpen.end()) {
            ADD_FAILURE() << route.name << " writes without a right";
            continue;
        }
        if (!rights.empty() && open != kOpen.end()) ADD_FAILURE() << route.name << " is listed as open but checks a right";
        std::cout << route.name << ": " << Listed(rights, route.name) << "\n";
        // an empty request, and one naming a row that does not exist
        const auto call = [&](const std::string& token, bool withId) {
            return server_->Post(route.name, withId ? std::vector<testkit::Row>{{"id", "987654"}} : std::vector<testkit::Row>{},
                                 token);
        };
        if (!rights.empty()) ExpectChecked(route.name, rights, call);
        else EXPECT_NE(call(TokenFor(std::string(rights::kCount, '0')), false).status, 403) << route.name;
    }
    for (const svc::ProcDef& proc : server_->service().procs().All()) {
        if (proc.readOnly && !proc.writes) continue;
        ++writes;
        const auto open = kOpen.find(proc.name);
        if (proc.anyOfRights.empty() && open == kOpen.end()) {
            ADD_FAILURE() << "procedure " << proc.name << " writes without a right";
            continue;
        }
        if (!proc.anyOfRights.empty() && open != kOpen.end()) ADD_FAILURE() << proc.name << " is listed as open but checks a right";
        std::cout << "procedure " << proc.name << ": " << Listed(proc.anyOfRights, proc.name) << "\n";
        if (!proc.anyOfRights.empty())
            ExpectChecked(proc.name, proc.anyOfRights, [&](const std::string& token, bool withId) {
                std::vector<testkit::Row> rows = {{"cmdname", proc.name}};
                if (withId) rows.push_back({"@id", "987654"});
                return server_->Post("DALURL_ServerScript_ExecuteSP", rows, token);
            });
    }
    EXPECT_GT(writes, 100);
    for (const auto& [name, rights] : inner) EXPECT_NE(routes.ByName(name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Backends, RouteRights, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
