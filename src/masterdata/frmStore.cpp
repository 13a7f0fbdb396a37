/*
 * Sets up the store list window by handing TRecordListWindow a list shape and an editor shape,
 * both built here. The list and editor show the default price type from StorePriceTypes and the
 * price list from PriceListChoices as choices. New rows get fixed defaults, import uses class
 * "106" keyed on StoreCode, and closing reloads the store cache when it exists.
 */
#include "masterdata/frmStore.h"

#include "dal/DalGlobals.h"
#include "domain/PriceLookup.h"

// Keys are the text form of PriceType, so the new-row default of 1 shows as "吊牌价". The list is
// built once, on first call.
const std::vector<std::pair<std::string, std::string>>& StorePriceTypes()
{
    static const std::vector<std::pair<std::string, std::string>> types = {
        {"1", "吊牌价"}, {"2", "预价价一"}, {"3", "预售价二"}, {"4", "预售价三"}, {"5", "预售价四"}, {"6", "吊牌价 + 默认折扣"}};
    return types;
}

namespace {

// ImportClassId "106" here matches CaptionImport.ClassId set in the constructor.
TListMember StoreListMember()
{
    TListMember m;
    m.Kind = "Store";
    m.Caption = "仓库(商场)资料";
    m.IdField = "StoreId";
    m.NameField = "cStoName";
    m.ClosedField = "IsClosed";
    m.Columns = {{"StoreCode", "商场编码"}, {"cStoName", "名称"},   {"PriceType", "默认价格"}, {"pricelistid", "价格清单"},
                 {"IsClosed", "停用"},      {"cStoPhone", "电话"}, {"cStoAddress", "地址"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "导入", "导出", "停用的", "退出"};
    m.EmptyNameMessage = "仓库名称不能为空！";
    m.ImportClassId = "106";
    return m;
}

TRecordShape StoreEditor()
{
    TRecordShape s;
    s.Caption = "仓库（商场）资料编辑";
    s.ObjectName = "frmStoreEdit";
    s.Fields = {{"StoreCode", "仓库编码"},
                {"cStoName", "名称"},
                {"cStoAddress", "地址"},
                {"cStoPhone", "电话"},
                {"PriceType", "默认价格", "", TEditKind::Choice, StorePriceTypes()},
                {"pricelistid", "价格清单", "", TEditKind::Choice},
                {"cStoMemo", "备注说明", "", TEditKind::Memo},
                {"IsClosed", "停用", "", TEditKind::Check}};
    // Both the code and the name must be filled before a record is posted from the editor.
    s.Required = {{"StoreCode", "仓库编码不能为空！"}, {"cStoName", "仓库名称不能为空！"}};
    s.Buttons = {"确定", "取消"};
    s.Navigator = true;
    return s;
}

// "0" ("不使用清单") always comes first, matching the new-row default pricelistid of 0; the lists from
// GetPriceLists follow in their given order.
std::vector<std::pair<std::string, std::string>> PriceListChoices()
{
    std::vector<std::pair<std::string, std::string>> choices = {{"0", "不使用清单"}};
    for (auto& item : GetPriceLists()) choices.push_back(std::move(item));
    return choices;
}

}  // namespace

TfrmStore::TfrmStore(QWidget* parent) : TRecordListWindow(StoreListMember(), StoreEditor(), parent)
{
    NewCodeField = "StoreCode";
    // Each new store starts with PriceType 1, pricelistid 0, both flags false, and a LicString of
    // 180 '0' characters.
    NewRowDefaults = [](TDataSet& ds) {
        ds.FieldByName("bStoDefaultFlag").SetAsBoolean(false);
        ds.FieldByName("cStoValueStyle").SetAsString("移动加权平均");
        ds.FieldByName("PriceType").SetAsInteger(1);
        ds.FieldByName("IsAllowLogin").SetAsBoolean(false);
        ds.FieldByName("LicString").SetAsString(std::string(180, '0'));
        ds.FieldByName("pricelistid").SetAsInteger(0);
    };
    CaptionImport.ClassId = "106";
    CaptionImport.KeyField = "StoreCode";
    // The price lists are fetched once and shared by the editor choice and the grid column, so
    // both show the same entries.
    const auto priceLists = PriceListChoices();
    Editor()->SetChoices("pricelistid", priceLists);
    LoadRows(false);
    SetChoiceColumn(*Grid(), "PriceType", StorePriceTypes());
    SetChoiceColumn(*Grid(), "pricelistid", priceLists);
    // Closing reloads the store cache only when DalStore exists.
    OnClosed = [] {
        if (DalStore) DalStore->LoadData();
    };
}

#include "moc_frmStore.cpp"
