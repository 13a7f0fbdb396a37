/*
 * Holds, for each import class id, a fixed, ordered list of pairs that tie a table field to the
 * caption its sheet column carries. The table is built once on first use. ImportCaptionMaps looks
 * up one class, and GetCaptionMap turns that class's list into "Caption=FieldName" lines. Every
 * pair is a string_view into a string literal, so the references handed out stay valid for the
 * whole run.
 */
#include "dal/DalImportSeting.h"

#include <map>

namespace {

using Map = std::vector<TImportCaption>;

// A function-local static is initialised on the first call, and C++11 guarantees that
// initialisation is thread-safe. Callers get a reference and never a copy.
const std::map<std::string, Map, std::less<>>& Maps()
{
    // Keys are matched as exact strings, so " 101" and "0101" find nothing. The order inside each
    // vector is the order GetCaptionMap writes its lines.
    static const std::map<std::string, Map, std::less<>> maps = {
        {"101", {{"VIPCardID", "编号"}, {"VIPName", "姓名"}, {"Sex", "性别"}, {"nickname", "昵称"},
                 {"VIPTelphone", "电话"}, {"Mobile", "手机"}, {"dBirthDay", "会员生日"}, {"dBeginDate", "办卡日期"},
                 {"CCardType", "类型"}, {"iDiscount", "折扣"}, {"iBPile", "期初积分"}, {"VIPAdress", "家庭住址"},
                 {"QQ", "QQ"}, {"viptypeid", "会员类型"}, {"storeid", "所属商场"}}},
        {"102", {{"cSeason", "季节"}, {"cInvCode", "款号"}, {"cInvName", "货品名称"}, {"iInvIPrice", "进货价"},
                 {"iInvOPrice", "吊牌价"}, {"iInvCPrice", "成本价"}, {"cInvBarcode", "条码"}, {"iPrice1", "预售价1"},
                 {"iPrice2", "预售价2"}, {"iPrice3", "预售价3"}, {"iPrice4", "预售价4"}, {"BrandId", "品牌"},
                 {"InventoryCId", "类别"}, {"cInvStd", "面料材质"}, {"cInvUnit", "计量单位"},
                 {"DefaultDiscount", "默认折扣"}, {"PubDate", "上市日期"}, {"CInvPosition", "货位"},
                 {"MemoText", "备注"}, {"bClosed", "停用"}}},
        {"103", {{"Name", "名称"}, {"BarCode", "条码"}}},
        // 联系人 stands twice: a lookup by caption finds the first.
        {"104", {{"cCusCode", "客户代码"}, {"cCusShortName", "简称"}, {"cCusPerson", "联系人"}, {"cCusBP", "手机"},
                 {"cCusPhone", "电话"}, {"iPricePolicy", "价格策略"}, {"iCusDiscount", "折扣"},
                 {"ICanBackRate", "可退换比例"}, {"ITaxRate", "税率"}, {"ICusFMoney", "信用额度"},
                 {"cCusName", "全称"}, {"CCusPostCode", "邮编"}, {"CCusPerson", "联系人"}, {"cCusFax", "传真"},
                 {"cCusEmail", "Email"}, {"cCusAddress", "地址"}, {"AreaID", "地区"}}},
        {"105", {{"AreaID", "地区"}, {"cVenCode", "供应商代码"}, {"cVenName", "全称"}, {"cVenShortName", "简称"},
                 {"cVenPerson", "联系人"}, {"cVenPhone", "联系电话"}, {"cVenFax", "传真"}, {"cVenEmail", "邮件"},
                 {"cVenBP", "手机"}, {"cVenPostCode", "邮政编码"}, {"cVenAddress", "地址"},
                 {"cVenHomepage", "网址"}, {"cVenBank", "开户行"}, {"cVenAccount", "银行账号"},
                 {"cVenTaxCode", "税号"}}},
        {"106", {{"StoreCode", "商场编码"}, {"cStoName", "名称"}, {"cStoAddress", "地址"}, {"cStoPhone", "电话"}}},
        {"107", {{"cBraName", "品牌名称"}}},
        {"108", {{"cInvCCode", "编码"}, {"cInvCName", "名称"}}},
        {"109", {{"EmployNo", "编号"}, {"Name", "姓名"}, {"Sex", "性别"}, {"Culture", "学历"}, {"Birthday", "生日"},
                 {"Mobile", "手机"}, {"IdCard", "身份证号"}, {"Address", "住址"}, {"PostCode", "邮编"},
                 {"Nplace", "籍贯"}, {"Telphone", "家庭电话"}, {"CMemo", "备注"}}},
        {"110", {{"CBarcode", "条码"}, {"CInvCode", "款号"}, {"ColorId", "颜色"}, {"Size", "尺码"}}},
        {"111", {{"cinvcode", "款号"}, {"idiscount", "折扣"}, {"iprice", "销售价"}, {"content", "说明"}}},
        {"112", {{"vipmainid", "编号"}, {"pile", "积分"}, {"summary", "说明"}}},
    };
    return maps;
}

}  // namespace

const std::vector<TImportCaption>& TDalImportSeting::ImportCaptionMaps(const std::string& classId)
{
    // A static empty vector lets an unknown id return a reference that outlives the call rather
    // than one to a temporary.
    static const Map none;
    const auto& maps = Maps();
    const auto it = maps.find(classId);
    // An id not in the table, such as "113" or "", reaches end() and gets the empty list.
    return it == maps.end() ? none : it->second;
}

void TDalImportSeting::GetCaptionMap(TStrings& list, const std::string& classId)
{
    // The update guard covers both the clear and the refill.
    TStringsUpdate update(list);
    list.Clear();
    for (const TImportCaption& c : ImportCaptionMaps(classId))
        list.Add(std::string(c.Caption) + "=" + std::string(c.FieldName));
}
