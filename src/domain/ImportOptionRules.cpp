/*
 * Decides, from the seven option fields of an import-format record, which position fields apply
 * and which must be filled before saving. Both rule tables pair an option name and a set of its
 * values with fields. ImportOptionKindsOf reads the seven values, KindOf picks one by name, and
 * Applies tests whether it is in a rule's set. The enable rules drive EnabledImportFields and
 * IsImportFieldEnabled. FirstImportFormatError walks the save checks in table order and returns
 * the first failing message, which CheckImportFormat raises.
 */
#include "domain/ImportOptionRules.h"

#include <algorithm>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

// Under option = one of values, these fields apply.
struct TEnableRule {
    const char* option;
    // Several values can share one rule; for example, ColorType 4 and 5 both use the colour cut
    // positions.
    std::vector<int> values;
    std::vector<const char*> fields;
};

const std::vector<TEnableRule>& EnableRules()
{
    // A field is enabled when any applying rule lists it. PosNumStar appears under every SizeType
    // from 1 to 4, but PosNumEnd only under 1. PriceType 4, DiscountType 3 and IBarcodeType 1 have
    // no rule, so each of them disables all fields of its option.
    static const std::vector<TEnableRule> rules = {
        {"InvcodeType", {1}, {"PosInvcode"}},
        {"InvcodeType", {2}, {"PosInvcode", "PosInvcodeStar", "PosInvcodeEnd"}},
        {"NameType", {1}, {"PosName"}},
        {"NameType", {2}, {"PosNameStar", "PosNameEnd"}},
        {"ColorType", {1, 2}, {"PosColor"}},
        {"ColorType", {3}, {"ColorValue"}},
        {"ColorType", {4, 5}, {"PosColorStar", "PosColorEnd"}},
        {"SizeType", {1}, {"PosNumStar", "PosNumEnd"}},
        {"SizeType", {2}, {"PosSize", "PosNumStar"}},
        {"SizeType", {3}, {"SizeValue", "PosNumStar"}},
        {"SizeType", {4}, {"PosSizeStar", "PosSizeEnd", "PosNumStar"}},
        {"PriceType", {1}, {"PosOPrice"}},
        {"PriceType", {2}, {"PosCPrice"}},
        {"PriceType", {3}, {"PosOPrice", "PosCPrice"}},
        {"PriceType", {5}, {"PosSPrice"}},
        {"DiscountType", {1}, {"PosDiscount"}},
        {"DiscountType", {2}, {"DiscountValue"}},
        {"IBarcodeType", {2}, {"PosIBarcode"}},
    };
    return rules;
}

// Under option = one of values, the field must be filled (or, with mustBeEmpty, left empty).
struct TSaveCheck {
    const char* option;
    std::vector<int> values;
    const char* field;
    const char* message;
    // With mustBeEmpty set, the check fails when the field is filled instead of when it is empty.
    bool mustBeEmpty = false;
};

const std::vector<TSaveCheck>& SaveChecks()
{
    static const char* const kOneQuantity = "数量位置不能为空！只填第一个即可！";
    static const char* const kMoneyAcross = "只有横向排列尺码才能导入金额！";
    // Table order is report order, and only the first failing check is returned. With SizeType 2
    // and both PosSize and PosNumStar empty, the size message wins. PosMoney must stay empty under
    // SizeType 2 and 4 but is free under 1 and 3.
    static const std::vector<TSaveCheck> checks = {
        {"InvcodeType", {1, 2}, "PosInvcode", "款号位置不能为空！"},
        {"InvcodeType", {2}, "PosInvcodeStar", "款号截取起始位置不能为空！"},
        {"InvcodeType", {2}, "PosInvcodeEnd", "款号截取终止位置不能为空！"},
        {"NameType", {1}, "PosName", "名称位置不能为空！"},
        {"NameType", {2}, "PosNameStar", "名称截取起始位置不能为空！"},
        {"NameType", {2}, "PosNameEnd", "名称截取终止位置不能为空！"},
        {"ColorType", {1, 2}, "PosColor", "颜色位置不能为空！"},
        {"ColorType", {3}, "ColorValue", "默认颜色不能为空！"},
        {"ColorType", {4, 5}, "PosColorStar", "颜色截取起始位置不能为空！"},
        {"ColorType", {4, 5}, "PosColorEnd", "颜色截取终止位置不能为空！"},
        {"SizeType", {1}, "PosNumStar", "数量起始位置不能为空！"},
        {"SizeType", {1}, "PosNumEnd", "数量终止位置不能为空！"},
        {"SizeType", {2}, "PosSize", "尺码位置不能为空！"},
        {"SizeType", {2}, "PosNumStar", kOneQuantity},
        {"SizeType", {2}, "PosMoney", kMoneyAcross, true},
        {"SizeType", {3}, "SizeValue", "默认尺码值不能为空！"},
        {"SizeType", {3}, "PosNumStar", kOneQuantity},
        {"SizeType", {4}, "PosNumStar", kOneQuantity},
        {"SizeType", {4}, "PosSizeStar", "尺码截取起始位置不能为空！"},
        {"SizeType", {4}, "PosSizeEnd", "尺码截取终止位置不能为空！"},
        {"SizeType", {4}, "PosMoney", kMoneyAcross, true},
        {"IBarcodeType", {2}, "PosIBarcode", "国际条码位置不能空！"},
        {"PriceType", {1, 3}, "PosOPrice", "吊牌价位置不能为空！"},
        {"PriceType", {2, 3}, "PosCPrice", "采购价位置不能为空！"},
        {"PriceType", {5}, "PosSPrice", "销售价位置不能为空！"},
        {"DiscountType", {1}, "PosDiscount", "折扣位置不能为空！"},
        {"DiscountType", {2}, "DiscountValue", "折扣不能为空！无折扣填：1"},
    };
    return checks;
}

// Any name not matched above returns IBarcodeType, so that option needs no comparison of its own.
int KindOf(const TImportOptionKinds& k, std::string_view option)
{
    if (option == "InvcodeType") return k.InvcodeType;
    if (option == "NameType") return k.NameType;
    if (option == "ColorType") return k.ColorType;
    if (option == "SizeType") return k.SizeType;
    if (option == "PriceType") return k.PriceType;
    if (option == "DiscountType") return k.DiscountType;
    return k.IBarcodeType;
}

bool Applies(const TImportOptionKinds& k, const char* option, const std::vector<int>& values)
{
    // For example, ColorType 5 against {4, 5} applies, while ColorType 3 does not.
    return std::find(values.begin(), values.end(), KindOf(k, option)) != values.end();
}

int IntOf(TDataSet& ds, const char* field)
{
    TField* f = ds.FindField(field);
    // A missing or null field reads as 0. No rule or check lists 0, so an unset option enables and
    // requires none of its fields.
    return (!f || f->IsNull()) ? 0 : static_cast<int>(f->AsInteger());
}

bool IsEmpty(TDataSet& ds, const char* field)
{
    TField* f = ds.FindField(field);
    // A field absent from the dataset counts as empty, and so does text of only blanks, so "  "
    // fails a fill check.
    return !f || f->IsNull() || TrimBlanks(f->AsString()).empty();
}

}  // namespace

TImportOptionKinds ImportOptionKindsOf(TDataSet& format)
{
    TImportOptionKinds k;
    k.InvcodeType = IntOf(format, "InvcodeType");
    k.NameType = IntOf(format, "NameType");
    k.ColorType = IntOf(format, "ColorType");
    k.SizeType = IntOf(format, "SizeType");
    k.PriceType = IntOf(format, "PriceType");
    k.DiscountType = IntOf(format, "DiscountType");
    k.IBarcodeType = IntOf(format, "IBarcodeType");
    return k;
}

// Only these fields are governed by the enable rules; IsImportFieldEnabled treats every other
// field as always enabled.
const std::vector<std::string>& ImportRuledFields()
{
    static const std::vector<std::string> fields = {
        "PosInvcode", "PosInvcodeStar", "PosInvcodeEnd", "PosName",    "PosNameStar", "PosNameEnd",
        "PosColor",   "ColorValue",     "PosColorStar",  "PosColorEnd", "PosSize",     "PosSizeStar",
        "PosSizeEnd", "SizeValue",      "PosNumStar",    "PosNumEnd",  "PosOPrice",   "PosCPrice",
        "PosSPrice",  "PosDiscount",    "DiscountValue", "PosIBarcode"};
    return fields;
}

std::vector<std::string> EnabledImportFields(const TImportOptionKinds& kinds)
{
    std::vector<std::string> on;
    // The result follows the order of ImportRuledFields, not the order of the rules.
    for (const auto& field : ImportRuledFields())
        if (IsImportFieldEnabled(kinds, field)) on.push_back(field);
    return on;
}

bool IsImportFieldEnabled(const TImportOptionKinds& kinds, std::string_view field)
{
    const auto& ruled = ImportRuledFields();
    // A field outside the ruled list, such as ItemName or PosMoney, is enabled whatever the
    // options.
    if (std::find(ruled.begin(), ruled.end(), field) == ruled.end()) return true;
    for (const auto& rule : EnableRules())
        if (Applies(kinds, rule.option, rule.values))
            for (const char* f : rule.fields)
                if (field == f) return true;
    return false;
}

const std::vector<std::string>& ImportOptionFields()
{
    static const std::vector<std::string> fields = {"InvcodeType", "NameType",     "ColorType",   "SizeType",
                                                    "PriceType",   "DiscountType", "IBarcodeType"};
    return fields;
}

const std::vector<std::string>& ImportOptionCaptions(std::string_view optionField)
{
    static const std::vector<std::pair<std::string, std::vector<std::string>>> captions = {
        {"InvcodeType", {"全部内容", "截取一部分"}},
        {"NameType", {"直接导入名称", "从款号截取名称代码", "不导入名称"}},
        {"ColorType", {"颜色名称", "颜色代码值", "不导入颜色", "从款号截取颜色代码", "从款号截取颜色名称"}},
        {"SizeType", {"横向排列", "纵向排列", "不分尺码", "从款号截取尺码代码"}},
        {"PriceType", {"吊牌价(按折扣算采购价)", "采购价", "吊牌价和采购价分别导入", "不导入价格", "销售价"}},
        {"DiscountType", {"导入折扣列", "使用固定值", "不导入折扣"}},
        {"IBarcodeType", {"不导入国际条码", "导入国际条码"}},
    };
    // An unknown option field gets this static empty list, so the returned reference is always
    // valid.
    static const std::vector<std::string> none;
    for (const auto& [field, texts] : captions)
        if (field == optionField) return texts;
    return none;
}

void SetNewImportFormatDefaults(TDataSet& format, int formatCount)
{
    // The default name is the prefix followed by formatCount + 1, so with 2 existing formats the
    // new one ends in 3.
    format.FieldByName("ItemName").SetAsString("格式" + std::to_string(formatCount + 1));
    // PosInvcode is set to column 1, so the code check passes. NameType 1 still needs PosName, so
    // a new format fails FirstImportFormatError with the name message until more positions are
    // filled.
    for (const char* f : {"InvcodeType", "PosInvcode", "NameType", "ColorType", "SizeType", "IBarcodeType", "PriceType"})
        format.FieldByName(f).SetAsInteger(1);
    // DiscountType 3 has no enable rule and no save check, so no discount field is needed.
    format.FieldByName("DiscountType").SetAsInteger(3);
    format.FieldByName("IsInsertColor").SetAsBoolean(true);
    format.FieldByName("IsInsertInvcode").SetAsBoolean(true);
}

std::string FirstImportFormatError(TDataSet& format)
{
    // The name is checked before any option check, so a format with no name reports only that.
    if (IsEmpty(format, "ItemName")) return "格式名称不能为空！";
    const TImportOptionKinds kinds = ImportOptionKindsOf(format);
    for (const auto& check : SaveChecks())
        if (Applies(kinds, check.option, check.values) && IsEmpty(format, check.field) != check.mustBeEmpty)
            return check.message;
    // An empty string means no error, and CheckImportFormat throws only on a non-empty one.
    return {};
}

void CheckImportFormat(TDataSet& format)
{
    const std::string error = FirstImportFormatError(format);
    if (!error.empty()) throw EDumoError(error);
}

void CheckImportDictRow(TDataSet& row)
{
    // The fields are checked in order and the first empty one raises; blank-only text counts as
    // empty.
    if (IsEmpty(row, "ClassId")) throw EDumoError("类别不能为空！类别名称要与excel格式中设定的名称相同。");
    if (IsEmpty(row, "RefCode")) throw EDumoError("代码不能为空！");
    if (IsEmpty(row, "RefCaption")) throw EDumoError("汉字名称不能为空！");
}
