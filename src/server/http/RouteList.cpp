/*
 * Maps route names to the HTTP paths the clients call, and lists every route name with its path.
 * RoutePath lower-cases the name and answers a fixed path for the names the clients fix. Otherwise
 * it drops the DALURL_ prefix and splits the rest at its first underscore into entity and
 * operation. AllRoutes builds its list once from the entity and operation table, spelling each
 * name as the table gives it and taking its path from RoutePath. IsOpenRoute picks out by name the
 * routes that answer without a token.
 */
#include "server/http/RouteList.h"

#include <map>

#include "server/wire/AsciiCase.h"

namespace svc {
namespace {

// Paths fixed in the clients.
const std::map<std::string, std::string>& BuiltIn() {
    // Keys are lower case because RoutePath looks them up with the lower-cased name. Every path
    // here equals what the split below would give, except GetAccountId's, which keeps its
    // upper-case letters. Registry::ByPath lower-cases before it matches, so that case shows only
    // in the paths AllRoutes lists, not in dispatch.
    static const std::map<std::string, std::string> m = {
        {"dalurl_login_getwebhost", "/api/login/getwebhost"},
        {"dalurl_login_backend", "/api/login/backend"},
        {"dalurl_login_getroutetable", "/api/login/getroutetable"},
        {"dalurl_regaccount_init", "/api/regaccount/init"},
        {"dalurl_regaccount_getsmscode", "/api/regaccount/getsmscode"},
        {"dalurl_regaccount_getaccountid", "/api/regaccount/GetAccountId"},
        {"dalurl_regaccount_insertreginfo", "/api/regaccount/insertreginfo"},
        {"dalurl_regaccount_getemailcode", "/api/regaccount/getemailcode"},
    };
    return m;
}

// Entity and its operations; the route name is "DALURL_<entity>_<operation>".
const std::vector<std::pair<const char*, std::vector<const char*>>>& Names() {
    // An entity may appear more than once, as the audit entries below do with spellings such as
    // "sell" and "checkinv". Names are compared without regard to case, so an operation repeated
    // for the same entity would make AllRoutes list one route twice.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> n = {
        {"Login", {"GetWebHost", "BackEnd", "GetRouteTable"}},
        {"RegAccount", {"Init", "GetSmsCode", "GetAccountId", "InsertRegInfo", "GetEmailCode"}},
        {"Adjust", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"Admin", {"ReloadServerScript"}},
        {"Allot", {"Load", "Save", "Export"}},
        {"Area", {"DeleteById", "GetAll", "GetNewCode", "InsertOrUpdate"}},
        {"Bank", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"BarcodeSize", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"Barcode", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"Brand", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"CKCInit", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"Cash", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"CheckInv", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"CheckStore", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"ColorGroup", {"GetAll", "InsertOrUpdate"}},
        {"Color", {"DeleteById", "GetAll", "GetById", "InsertOrUpdate"}},
        {"CusAccount", {"DeleteById", "GetAll", "GetById", "InsertOrUpdate"}},
        {"CusPurBack", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"CusPurOrder", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"CusSell", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"Customer", {"DeleteById", "GetAll", "GetNewCode", "InsertOrUpdate"}},
        {"DBService", {"GetTableStruct"}},
        {"Employ", {"DeleteById", "GetNewCode", "InsertOrUpdate"}},
        {"IBarcode", {"DeleteAll", "DeleteById", "GetAll", "InsertOrUpdate", "SaveForCode"}},
        {"ImportDict", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"ImportOption", {"DeleteById", "GetAll", "GetById", "InsertOrUpdate"}},
        {"ImportSizeSet", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"InventoryC", {"DeleteById", "GetAll", "GetNewCode", "InsertOrUpdate"}},
        {"Inventory", {"DeleteById", "Exists", "GetAll", "GetByCInvCode", "GetById", "InsertOrUpdate"}},
        {"MySet", {"InsertOrUpdate"}},
        {"NextKey", {"GetBillNo"}},
        {"OnHand", {"GetMainGroupByStore", "GetSizeGroupByStore", "GetStock", "GetSumLineStock"}},
        {"Operator", {"ByName", "DeleteById", "GetAll", "GetUserNameList", "InsertOrUpdate"}},
        {"Pay", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"PriceList", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"PurBack", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"PurOrder", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"Purchase", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"Recieve", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"RefDict", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"Report", {"DeleteById", "GetAll", "GetById", "GetTemplateById", "InsertOrUpdate", "UpdateTemplate"}},
        {"Season", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"SellBack", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"SellOrder", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"Sell", {"DeleteById", "GetById", "InsertOrUpdate"}},
        {"ServerScript", {"ExecuteSP", "ExecuteSql", "SelectFromSP", "SelectFromSql"}},
        {"SizeTable", {"GetAll", "InsertOrUpdate"}},
        {"Store", {"DeleteById", "GetAll", "GetNewCode", "InsertOrUpdate"}},
        {"SysInfo", {"GetAll", "GetById", "InsertOrUpdate"}},
        {"TOption", {"GetAll", "InsertOrUpdate"}},
        {"TblFa", {"GetById"}},
        {"TblList", {"DeleteById", "GetAll", "GetById", "InsertOrUpdate"}},
        {"Unit", {"DeleteById", "GetAll", "InsertOrUpdate"}},
        {"Vendor", {"DeleteById", "GetAll", "GetNewCode", "InsertOrUpdate"}},
        {"VipD", {"DeleteById"}},
        {"VipImprest", {"InsertOrUpdate"}},
        {"VipPile", {"InsertOrUpdate"}},
        {"VipRenewal", {"InsertOrUpdate"}},
        {"VipType", {"DeleteById", "InsertOrUpdate"}},
        {"Vip", {"ChangePwd", "DeleteById", "GetAll", "InsertOrUpdate", "ResetPwd", "ValidatePwd"}},
        {"Winbg", {"Delete", "Insert"}},
        // Audit routes, built by the clients as "DALURL_%s_Check" / "DALURL_%s_UnCheck" (names match in any case).
        {"sell", {"Check", "UnCheck"}},
        {"SellBack", {"Check", "UnCheck"}},
        {"Purchase", {"Check", "UnCheck"}},
        {"PurBack", {"Check", "UnCheck"}},
        {"Adjust", {"Check", "UnCheck"}},
        {"checkinv", {"Check", "UnCheck"}},
        {"CheckStore", {"Check", "UnCheck"}},
        {"recieve", {"Check", "UnCheck"}},
        {"CusPurBack", {"Check", "UnCheck"}},
        {"CusPurOrder", {"Check", "UnCheck"}},
        {"CusSell", {"Check", "UnCheck"}},
        {"PurOrder", {"Check", "UnCheck"}},
        {"SellOrder", {"Check", "UnCheck"}},
        {"CKCInit", {"Check", "UnCheck"}},
    };
    return n;
}

}  // namespace

std::string RoutePath(const std::string& name) {
    const std::string lower = wire::ToLowerAscii(name);
    auto it = BuiltIn().find(lower);
    if (it != BuiltIn().end()) return it->second;
    // Seven is the length of "dalurl_": "DALURL_Color_GetAll" becomes "color_getall". A name
    // without the prefix is split as it stands.
    std::string rest = lower.starts_with("dalurl_") ? lower.substr(7) : lower;
    const size_t us = rest.find('_');
    // With no underscore the whole rest is one segment: "DALURL_x" gives "/api/x".
    if (us == std::string::npos) return "/api/" + rest;
    // Only the first underscore splits, so an operation keeps any later ones: "a_b_c" gives
    // "/api/a/b_c".
    return "/api/" + rest.substr(0, us) + "/" + rest.substr(us + 1);
}

const std::vector<RouteEntry>& AllRoutes() {
    // Built on the first call only. A function-local static is initialized once even when threads
    // call at the same time, and the list keeps the table's order.
    static const std::vector<RouteEntry> all = [] {
        std::vector<RouteEntry> v;
        for (const auto& [entity, ops] : Names())
            for (const char* op : ops) {
                // The name keeps the table's spelling, so the audit entry "sell" yields
                // "DALURL_sell_Check" with the path "/api/sell/check".
                std::string name = std::string("DALURL_") + entity + "_" + op;
                v.push_back({name, RoutePath(name)});
            }
        return v;
    }();
    return all;
}

bool IsOpenRoute(const std::string& name) {
    // GetWebHost, BackEnd and any name under the RegAccount prefix are open, even one not in the
    // table. GetRouteTable is not open, so it needs a token.
    const std::string lower = wire::ToLowerAscii(name);
    return lower == "dalurl_login_getwebhost" || lower == "dalurl_login_backend" ||
           lower.starts_with("dalurl_regaccount_");
}

}  // namespace svc
