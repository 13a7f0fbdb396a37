/*
 * Fills a new account's dictionary tables with their fixed starting rows: a system value, shop
 * options, per-user settings, print settings, coded reference entries, field dictionaries and grid
 * layouts. SeedDictionaries runs the inserts table by table through the one connection and ends
 * with SeedLists. SeedLists turns each kLists entry into one tblList row and one tblfa row per
 * field, taking captions, widths and types from kCaptions. Nothing checks for rows already
 * present, so a second call inserts everything again, subject only to the tables' own keys.
 */
#include "server/schema/SeedData.h"

#include <sstream>
#include <strings.h>
#include <string>
#include <vector>

#include "core/ShopOptions.h"
#include "server/schema/Schema.h"

namespace schema {

namespace {

// field is matched without regard to case; type is the text written to tblfa.faType, and width
// becomes faWidth.
struct Caption { const char* field; const char* caption; const char* type; int width; };
// Captions and types of the fields the grids show; a field missing here shows its own name as text.
const Caption kCaptions[] = {
    {"cInvCode", "款号", "ftString", 90}, {"cInvName", "品名", "ftString", 120}, {"ColorID", "颜色", "ftInteger", 60},
    {"ColorName", "颜色", "ftString", 60}, {"iNum", "数量", "ftFloat", 60}, {"iPrice", "单价", "ftFloat", 70},
    {"iDiscount", "折扣", "ftFloat", 50}, {"iSPrice", "售价", "ftFloat", 70}, {"iCPrice", "成本价", "ftFloat", 70},
    {"iBMoney", "吊牌金额", "ftFloat", 80}, {"iCMoney", "成本金额", "ftFloat", 80}, {"iMoney", "金额", "ftFloat", 80},
    {"VipCardId", "会员卡号", "ftString", 90}, {"IsNotPile", "不积分", "ftBoolean", 50},
    {"MemoText", "备注", "ftString", 120}, {"CInvPosition", "货位", "ftString", 70},
    {"StoreId", "店铺", "ftInteger", 60}, {"CStoName", "店铺", "ftString", 90}, {"iSell", "销售数量", "ftFloat", 70},
    {"DefaultDiscount", "默认折扣", "ftFloat", 60}, {"DefaultPrice", "默认价", "ftFloat", 70},
    {"iAPrice", "平均价", "ftFloat", 70}, {"ADiscount", "平均折扣", "ftFloat", 60}, {"RealPrice", "实价", "ftFloat", 70},
    {"Ssrq", "日期", "ftString", 80}, {"Qckc", "期初库存", "ftFloat", 70}, {"Bqrk", "本期入库", "ftFloat", 70},
    {"Bqck", "本期出库", "ftFloat", 70}, {"Qmkc", "期末库存", "ftFloat", 70}, {"inum3", "订单数量", "ftFloat", 70},
    {"inum4", "入库数量", "ftFloat", 70}, {"inum5", "差异数量", "ftFloat", 70}, {"customerid", "客户", "ftInteger", 80},
    {"iprofit", "毛利", "ftFloat", 70},
};

// Field lists: fields separated by ","; "|" marks where a block of size columns follows. Field names are
// matched without regard to case, so a list names each field once (the cost price is "icprice").
struct List { const char* name; const char* display; const char* fields; };
// name is written both to tblList.ListName and to every tblfa row's faListName, so the grid rows
// can be found by either the list's id or its name.
const List kLists[] = {
    {"Core_Sell", "销售单", "cInvCode,cInvName,ColorID,ColorName,|,iNum,iPrice,iDiscount,iSPrice,iCPrice,iBMoney,iCMoney,iMoney,VipCardId,IsNotPile,MemoText"},
    {"Core_SellBack", "销售退货单", "cInvCode,cInvName,ColorID,ColorName,|,iNum,iPrice,iSPrice,iDiscount,iBMoney,iCPrice,iCMoney,iMoney,VipCardId,IsNotPile"},
    {"Core_Purchase", "采购入库单", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"Core_PurBack", "采购退货单", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"Core_Adjust", "调拨单", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney,CInvPosition"},
    {"Core_CheckInv", "损溢单", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"Core_CheckStoreD", "盘点单", "CInvcode,CInvname,ColorId,ColorName,|,iNum,iPrice,iMoney"},
    {"Core_PurOrder", "采购订单", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney,MemoText"},
    {"Core_SellOrder", "销售订单", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney,iDiscount,iCPrice,iBMoney,iCMoney,VipCardId,MemoText"},
    {"CKCInit", "客户库存调整", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"CusPurBackD", "客户退货申请", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"CusPurOrderD", "客户订补货申请", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"CusSellServer", "客户销售", "CInvCode,cInvName,ColorID,ColorName,iPrice,|,iNum,iMoney,iDiscount,iSPrice,iCPrice,iBMoney,iCMoney,VIPCardID"},
    {"core_onhand", "库存", "cinvcode,CInvName,colorid,|,iNum,iSell,icprice,icmoney,iPrice,DefaultDiscount,DefaultPrice"},
    {"Core_OnHandSimple", "店铺库存", "StoreId,cinvcode,CInvName,ColorId,|,iNum,iSell,icprice,icmoney,iPrice,DefaultDiscount,DefaultPrice"},
    {"Core_OnHandSimpleNoColor", "店铺库存汇总", "StoreId,CStoName,|,INum"},
    {"Core_PurReport", "采购报表", "cinvcode,ColorID,ColorName,iPrice,|,iNum,iMoney"},
    {"Core_SellReport", "销售报表", "cinvcode,ColorID,ColorName,iPrice,iAPrice,ADiscount,RealPrice,DefaultDiscount,DefaultPrice,|,iNum,iMoney,iBMoney"},
    {"Core_SellBackReport", "销售退货报表", "cinvcode,ColorID,ColorName,iPrice,iAPrice,ADiscount,RealPrice,DefaultDiscount,DefaultPrice,|,iNum,iMoney,iBMoney"},
    {"checkinvSummary", "损溢汇总", "cinvcode,cinvname,ColorID,|,iNum,iMoney"},
    {"CGDDHZ", "订单汇总", "cinvcode,cinvname,ColorID,ColorName,|,inum,iprice,imoney"},
    {"Core_OverStock", "积压库存", "cinvcode,ColorID,iPrice,|,iNum,iMoney"},
    {"Stock-PSS", "进销存", "Ssrq,CInvcode,CInvname,ColorID,|,iNum"},
    {"Core_Stock_PSS2", "进销存明细", "Ssrq,CInvcode,CInvname,ColorID,Qckc,|,Bqrk,|,Bqck,|,Qmkc,|"},
    {"DDRKDB", "订单入库对比", "cinvcode,CInvName,colorid,|,inum3,|,inum4,|,inum5"},
    {"csk-stock", "客户库存", "cinvcode,cinvname,colorid,|,inum,iPrice,iMoney"},
    {"csk-stock1", "客户库存(款)", "cinvcode,cinvname,|,inum,iMoney"},
    {"csk-stock2", "客户库存(客户)", "customerid,cinvcode,colorid,|,inum,iMoney,|"},
    {"cussellreport", "客户销售报表", "cinvcode,cinvname,colorid,|,inum,imoney,iprice"},
    {"cs-inv", "客户销售(款)", "cinvcode,cinvname,|,inum"},
    {"cusProfitDetail", "客户毛利明细", "cinvcode,cinvname,Colorid,inum,iPrice,imoney,icmoney,iprofit"},
    {"cusProfit", "客户毛利", "customerid,inum,iPrice,imoney,icmoney,iprofit"},
};

// Linear scan, first match wins; nullptr when the field has no caption, which SeedLists turns into
// its defaults.
const Caption* FindCaption(const std::string& field) {
    for (const auto& c : kCaptions)
        if (strcasecmp(c.field, field.c_str()) == 0) return &c;
    return nullptr;
}

// Parsing example: "Ssrq,CInvcode,CInvname,ColorID,Qckc,|,Bqrk,|,Bqck,|,Qmkc,|" yields eight
// fields and SizePos "5,6,7,8". A list with no "|" gets an empty SizePos.
void SeedLists(db::Connection& c) {
    for (const List& l : kLists) {
        std::vector<std::string> fields;
        std::string sizepos;
        std::istringstream in(l.fields);
        for (std::string f; std::getline(in, f, ',');) {
            if (f == "|") {
                if (!sizepos.empty()) sizepos += ',';
                // Each marker records how many fields came before it, so consecutive markers with
                // fields between them give rising positions.
                sizepos += std::to_string(fields.size());
                continue;
            }
            fields.push_back(f);
        }
        // The insert hands back the key of the new tblList row, read from its tbllistid column;
        // every tblfa row of this list carries it.
        const int64_t id = c.Insert("INSERT INTO tblList (ListName, ListDispName, SizePos) VALUES (@n, @d, @s)",
                                    {{"n", l.name}, {"d", l.display}, {"s", sizepos}}, "tbllistid");
        // A list that shows the colour's name keeps its id as a hidden column: both are captioned "颜色".
        bool hasColorName = false;
        // Scanned before any field row is written, so a ColorID that comes ahead of ColorName is
        // already known to be hidden.
        for (const auto& f : fields) hasColorName = hasColorName || strcasecmp(f.c_str(), "ColorName") == 0;
        int item = 0;
        for (const auto& f : fields) {
            const Caption* cap = FindCaption(f);
            // itemno counts from 1 and the same value fills faOrderBy, so grids sort fields in
            // list order.
            ++item;
            // ColorID is hidden only beside ColorName; core_onhand lists colorid without
            // ColorName, so there the id stays visible.
            const bool visible = !(hasColorName && strcasecmp(f.c_str(), "ColorID") == 0);
            // An uncaptioned field shows its own name at width 80 as ftString. faSize is 50 for
            // any ftString field, captioned or not, and 0 for other types. faBtn, faColor and
            // faRequired always start at 0.
            c.Execute("INSERT INTO tblfa (tbllistid, itemno, faListName, faFieldName, faDispName, faVisible, faWidth, "
                      "faBtn, faColor, faType, faSize, faRequired, faOrderBy) VALUES (@id, @i, @l, @f, @c, @v, @w, 0, "
                      "0, @t, @sz, 0, @i)",
                      {{"id", id}, {"i", item}, {"l", l.name}, {"f", f}, {"c", cap ? cap->caption : f.c_str()},
                       {"v", visible ? 1 : 0},
                       {"w", cap ? cap->width : 80}, {"t", cap ? cap->type : "ftString"},
                       {"sz", (cap && std::string(cap->type) != "ftString") ? 0 : 50}});
        }
    }
}

}  // namespace

void SeedDictionaries(db::Connection& c) {
    // The row takes the explicit id 2, which is why SyncKeySequence must follow: on PostgreSQL a
    // later insert without an id would otherwise draw a key that may already be used.
    c.Execute("INSERT INTO SysInfo (SysInfoId, InfoValue, InfoName) VALUES (2, 1, @n)", {{"n", "成本价计算方式"}});
    SyncKeySequence(c, "SysInfo");

    // OptionID is stored as the enumerator's integer value, so changing an enumerator's value
    // changes which stored row it reads.
    const std::pair<TShopOption, const char*> options[] = {
        {TShopOption::AmountsTruncated, "零售、批发及退货金额取整（舍去小数）"},
        {TShopOption::SalePriceLocked, "销售单价格锁定"},
        {TShopOption::SellBackPriceLocked, "销售退货单价格锁定"},
        {TShopOption::QuickEntryFitsColumns, "快速录入窗口列宽自适应"},
        {TShopOption::ProcessedBillsEditable, "已处理单据允许修改"},
        {TShopOption::QuickEntryAfterCode, "录入款号后打开颜色尺码快速录入"},
        {TShopOption::AmountAtDiscountedPrice, "销售金额按售价计算（保留两位小数）"},
        {TShopOption::AuditOnSave, "单据保存后自动审核"},
        {TShopOption::ClerkEditsSaleDate, "营业员可修改零售单日期"},
        {TShopOption::RetailPriceLocked, "零售单单价不可修改"},
        {TShopOption::CodeColumnDropsDown, "款号列自动下拉"},
        {TShopOption::AmountsRoundedUp, "零售、批发金额取整（进位）"},
        {TShopOption::ReturnAtWholesalePrice, "退货单价取批发价一"},
        {TShopOption::WholesaleSaleFirst, "销售默认打开批发销售单"},
    };
    // Every option starts switched off (bValue 0) and not closed.
    for (const auto& [id, caption] : options)
        c.Execute("INSERT INTO toption (OptionID, cName, bValue, IsClosed) VALUES (@i, @c, 0, 0)",
                  {{"i", static_cast<int>(id)}, {"c", caption}});

    // Each row is group code, item code, starting value. The pwd and vip_default_pwd items here
    // are the ones the SQL guard's myset masking blanks when client SQL reads them.
    const char* const mysets[][3] = {
        {"101", "vip_default_pwd", ""}, {"101", "recieve_need_pwd", "0"}, {"101", "only_local", "0"},
        {"101", "allow_input_cardid", "1"}, {"101", "allow_edit_all", "0"},
        {"102", "sign", ""}, {"102", "user_name", ""}, {"102", "pwd", ""},
    };
    // userid 0 and empty opname and cmemo for every setting.
    for (const auto& m : mysets)
        c.Execute("INSERT INTO myset (userid, gpcode, itemcode, itemvalue, opname, cmemo) VALUES (0, @g, @i, @v, '', '')",
                  {{"g", m[0]}, {"i", m[1]}, {"v", m[2]}});

    // Values are stored as text, numbers included.
    const char* const simple[][2] = {
        {"PageWidth", "80"}, {"TopLeft", ""}, {"TopCenter", ""}, {"TopRight", ""}, {"BtCenter", ""}, {"BtRight", ""},
        {"Rule", "0"}, {"SellPrint", "0"}, {"FontSize", "9"}, {"LineHeight", "20"}, {"FontName", "宋体"},
    };
    for (const auto& s : simple)
        c.Execute("INSERT INTO SimpleValue (KeyName, KeyValue) VALUES (@k, @v)", {{"k", s[0]}, {"v", s[1]}});

    // Each row is class, code, caption; the codes only need to be distinct within one class.
    const char* const refs[][3] = {
        {"SellBillType", "101", "正常销售"}, {"SellBillType", "102", "赠送"},
        {"SellBackBillType", "101", "正常退货"}, {"SellBackBillType", "102", "换货"},
        {"SellSeason", "101", "春季"}, {"SellSeason", "102", "夏季"}, {"SellSeason", "103", "秋季"},
        {"SellSeason", "104", "冬季"},
        {"PurchaseBillType", "101", "采购入库"}, {"PurchaseBillType", "102", "委托代销"},
        {"PurBackBillType", "101", "采购退货"},
    };
    for (const auto& r : refs)
        c.Execute("INSERT INTO refdict (ClassId, RefCode, RefCaption) VALUES (@c, @r, @t)",
                  {{"c", r[0]}, {"r", r[1]}, {"t", r[2]}});

    // One statement with two VALUES tuples creates the dictionary headers that the dicts rows
    // below name by cName.
    c.Execute("INSERT INTO dict (cName, cNameCh) VALUES ('sellback', @a), ('realtimestock', @b)",
              {{"a", "销售退货"}, {"b", "实时库存"}});
    // Field names are stored as spelled, so the same field appears as iCMoney and icmoney.
    const char* const dicts[][3] = {
        {"sellback", "iCPrice", "成本价"}, {"sellback", "iCMoney", "成本金额"},
        {"realtimestock", "iCPrice", "成本价"}, {"realtimestock", "icmoney", "成本金额"},
    };
    // bVisable 0 for every entry.
    for (const auto& d : dicts)
        c.Execute("INSERT INTO dicts (cName, cFieldName, cFieldNameCh, bVisable) VALUES (@n, @f, @c, 0)",
                  {{"n", d[0]}, {"f", d[1]}, {"c", d[2]}});

    // Lists go last; each takes its key from its own tblList insert, not from anything seeded
    // above.
    SeedLists(c);
}

}  // namespace schema
