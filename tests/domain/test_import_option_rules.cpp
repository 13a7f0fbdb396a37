// The import-format editor's rules without the window: a new format's values, the boxes each option opens,
// and the save checks in their fixed order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "domain/ImportOptionRules.h"

namespace {

using Fields = std::map<std::string, Value>;

// Every integer column of the format table: the record id, each option code and each column or
// character position.
const char* const kIntFields[] = {
    "Id",          "InvcodeType", "PosInvcode",  "PosInvcodeStar", "PosInvcodeEnd", "NameType",     "PosName",
    "PosNameStar", "PosNameEnd",  "ColorType",   "PosColor",       "ColorValue",    "PosColorStar", "PosColorEnd",
    "SizeType",    "PosSize",     "PosSizeStar", "PosSizeEnd",     "SizeValue",     "PosNumStar",   "PosNumEnd",
    "PriceType",   "PosOPrice",   "PosCPrice",   "PosSPrice",      "PosMoney",      "PosVipCardId", "DiscountType",
    "PosDiscount", "IBarcodeType", "PosIBarcode"};

// A format table as the server gives it, with one row per entry of rows (missing fields null).
void MakeFormats(TDataSet& ds, const std::vector<Fields>& rows)
{
    // ItemName is the only text column; the boolean flags and DiscountValue follow the integer
    // columns.
    ds.AddFieldDef("ItemName", FieldType::String, 100);
    for (const char* f : kIntFields) ds.AddFieldDef(f, FieldType::Integer);
    ds.AddFieldDef("DiscountValue", FieldType::Float);
    ds.AddFieldDef("IsInsertInvcode", FieldType::Boolean);
    ds.AddFieldDef("IsInsertColor", FieldType::Boolean);
    ds.CreateDataSet();
    for (const auto& row : rows) {
        ds.Append();
        // Only the given fields are set, so every other field of the row stays null.
        for (const auto& [k, v] : row) ds.FieldByName(k).SetValue(v);
        ds.Post();
    }
}

// Every box filled but the amount column: passes under any options.
Fields Complete(const Fields& changes)
{
    // Every option is 1, the fixed colour and size are filled, and the discount is 1.0, so all
    // checks pass before changes apply.
    Fields f{{"ItemName", "外采"}, {"InvcodeType", 1}, {"NameType", 1}, {"ColorType", 1}, {"SizeType", 1},
             {"PriceType", 1},    {"DiscountType", 1}, {"IBarcodeType", 1}, {"ColorValue", 3}, {"SizeValue", 2},
             {"DiscountValue", 1.0}};
    int column = 1;
    // Each ruled field still empty gets the next column number (1, 2, 3, ...), so every box is
    // non-null; the values only need to be present.
    for (const auto& field : ImportRuledFields())
        if (!f.count(field)) f[field] = column++;
    // Changes are applied last, so a null Value in them clears a box the loop filled.
    for (const auto& [k, v] : changes) f[k] = v;
    return f;
}

TEST(ImportOptionRules, NewFormatIsNumberedAfterTheListAndStartsWithTheFixedChoices)
{
    TDataSet ds;
    MakeFormats(ds, {Complete({{"ItemName", "甲"}}), Complete({{"ItemName", "乙"}}), Complete({{"ItemName", "丙"}})});
    ds.Append();
    // The new name is built from the count passed in, giving the fourth format 格式4.
    SetNewImportFormatDefaults(ds, ds.RecordCount());
    const Fields expected{{"ItemName", "格式4"}, {"InvcodeType", 1}, {"PosInvcode", 1}, {"NameType", 1},
                          {"ColorType", 1},     {"SizeType", 1},    {"IBarcodeType", 1}, {"PriceType", 1},
                          {"DiscountType", 3},  {"IsInsertColor", true}, {"IsInsertInvcode", true}};
    // Values are compared as text, so integer and boolean fields need no type-specific checks.
    for (const auto& [field, value] : expected) EXPECT_EQ(ds.FieldByName(field).AsString(), value.AsString()) << field;
    for (const char* untouched : {"PosName", "PosColor", "PosNumStar", "PosMoney", "DiscountValue", "ColorValue"})
        EXPECT_TRUE(ds.FieldByName(untouched).IsNull()) << untouched;
    // Nothing else filled in, the name column is the first thing the user still owes.
    EXPECT_EQ(FirstImportFormatError(ds), "名称位置不能为空！");
}

// For each set of seven option codes, the exact boxes that must be enabled.
TEST(ImportOptionRules, EachOptionOpensItsOwnBoxes)
{
    const struct {
        TImportOptionKinds kinds;   // Invcode, Name, Color, Size, Price, Discount, IBarcode
        std::vector<std::string> open;
    } cases[] = {
        {{1, 1, 1, 1, 1, 1, 1}, {"PosInvcode", "PosName", "PosColor", "PosNumStar", "PosNumEnd", "PosOPrice", "PosDiscount"}},
        {{2, 2, 3, 2, 3, 2, 2},
         {"PosInvcode", "PosInvcodeStar", "PosInvcodeEnd", "PosNameStar", "PosNameEnd", "ColorValue", "PosSize",
          "PosNumStar", "PosOPrice", "PosCPrice", "DiscountValue", "PosIBarcode"}},
        {{1, 3, 4, 3, 5, 3, 1}, {"PosInvcode", "PosColorStar", "PosColorEnd", "SizeValue", "PosNumStar", "PosSPrice"}},
        {{1, 3, 5, 4, 4, 3, 1}, {"PosInvcode", "PosColorStar", "PosColorEnd", "PosSizeStar", "PosSizeEnd", "PosNumStar"}},
        {{1, 3, 2, 1, 2, 3, 1}, {"PosInvcode", "PosColor", "PosNumStar", "PosNumEnd", "PosCPrice"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Both lists are sorted, so only membership counts, not order.
        std::vector<std::string> open = EnabledImportFields(c.kinds), expected = c.open;
        std::sort(open.begin(), open.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(open, expected) << "sizes " << c.kinds.SizeType << ", colours " << c.kinds.ColorType;
        // Boxes no option rules stay open whatever is chosen.
        EXPECT_TRUE(IsImportFieldEnabled(c.kinds, "PosMoney"));
        EXPECT_TRUE(IsImportFieldEnabled(c.kinds, "ItemName"));
    }
}

TEST(ImportOptionRules, TheOptionListsHaveTheirCaptionsInCodeOrder)
{
    // Exactly seven option fields, and each has a caption list.
    EXPECT_EQ(ImportOptionFields().size(), 7u);
    for (const auto& field : ImportOptionFields()) EXPECT_FALSE(ImportOptionCaptions(field).empty()) << field;
    // Captions are indexed from 0 for codes starting at 1, so at(4) is colour type 5, the name cut
    // from the code, and at(2) is code 3 for prices and sizes.
    EXPECT_EQ(ImportOptionCaptions("ColorType").at(4), "从款号截取颜色名称");
    EXPECT_EQ(ImportOptionCaptions("PriceType").at(2), "吊牌价和采购价分别导入");
    EXPECT_EQ(ImportOptionCaptions("SizeType").at(2), "不分尺码");
    // A plain position box has no captions.
    EXPECT_TRUE(ImportOptionCaptions("PosMoney").empty());
}

TEST(ImportOptionRules, SaveChecksRefuseInTheirFixedOrder)
{
    const Value null;
    const struct {
        Fields changes;
        const char* message;   // "" = accepted
    } cases[] = {
        {{}, ""},
        {{{"ItemName", null}, {"PosInvcode", null}}, "格式名称不能为空！"},
        {{{"ItemName", "  "}}, "格式名称不能为空！"},
        {{{"PosInvcode", null}, {"PosName", null}}, "款号位置不能为空！"},
        {{{"InvcodeType", 2}, {"PosInvcodeStar", null}}, "款号截取起始位置不能为空！"},
        {{{"InvcodeType", 2}, {"PosInvcodeEnd", null}}, "款号截取终止位置不能为空！"},
        {{{"InvcodeType", 1}, {"PosInvcodeStar", null}, {"PosInvcodeEnd", null}}, ""},
        {{{"PosName", null}, {"PosColor", null}}, "名称位置不能为空！"},
        {{{"NameType", 2}, {"PosNameStar", null}}, "名称截取起始位置不能为空！"},
        {{{"NameType", 2}, {"PosNameEnd", null}}, "名称截取终止位置不能为空！"},
        {{{"NameType", 3}, {"PosName", null}, {"PosNameStar", null}}, ""},
        {{{"ColorType", 2}, {"PosColor", null}, {"PosNumStar", null}}, "颜色位置不能为空！"},
        {{{"ColorType", 3}, {"ColorValue", null}}, "默认颜色不能为空！"},
        {{{"ColorType", 3}, {"PosColor", null}}, ""},
        {{{"ColorType", 4}, {"PosColorStar", null}}, "颜色截取起始位置不能为空！"},
        {{{"ColorType", 5}, {"PosColorEnd", null}}, "颜色截取终止位置不能为空！"},
        {{{"SizeType", 1}, {"PosNumStar", null}}, "数量起始位置不能为空！"},
        {{{"SizeType", 1}, {"PosNumEnd", null}}, "数量终止位置不能为空！"},
        {{{"SizeType", 1}, {"PosMoney", 9}}, ""},
        {{{"SizeType", 2}, {"PosSize", null}}, "尺码位置不能为空！"},
        {{{"SizeType", 2}, {"PosNumStar", null}, {"PosMoney", 9}}, "数量位置不能为空！只填第一个即可！"},
        {{{"SizeType", 2}, {"PosMoney", 9}}, "只有横向排列尺码才能导入金额！"},
        {{{"SizeType", 2}, {"PosNumEnd", null}}, ""},
        {{{"SizeType", 3}, {"SizeValue", null}}, "默认尺码值不能为空！"},
        {{{"SizeType", 3}, {"PosNumStar", null}}, "数量位置不能为空！只填第一个即可！"},
        {{{"SizeType", 3}, {"PosMoney", 9}}, ""},
        {{{"SizeType", 4}, {"PosNumStar", null}, {"PosSizeStar", null}}, "数量位置不能为空！只填第一个即可！"},
        {{{"SizeType", 4}, {"PosSizeStar", null}}, "尺码截取起始位置不能为空！"},
        {{{"SizeType", 4}, {"PosSizeEnd", null}}, "尺码截取终止位置不能为空！"},
        {{{"SizeType", 4}, {"PosMoney", 9}}, "只有横向排列尺码才能导入金额！"},
        {{{"IBarcodeType", 2}, {"PosIBarcode", null}, {"PosOPrice", null}}, "国际条码位置不能空！"},
        {{{"IBarcodeType", 1}, {"PosIBarcode", null}}, ""},
        {{{"PriceType", 1}, {"PosOPrice", null}, {"PosDiscount", null}}, "吊牌价位置不能为空！"},
        {{{"PriceType", 2}, {"PosCPrice", null}}, "采购价位置不能为空！"},
        {{{"PriceType", 3}, {"PosOPrice", null}, {"PosCPrice", null}}, "吊牌价位置不能为空！"},
        {{{"PriceType", 3}, {"PosCPrice", null}}, "采购价位置不能为空！"},
        {{{"PriceType", 4}, {"PosOPrice", null}, {"PosCPrice", null}, {"PosSPrice", null}}, ""},
        {{{"PriceType", 5}, {"PosSPrice", null}}, "销售价位置不能为空！"},
        {{{"DiscountType", 1}, {"PosDiscount", null}}, "折扣位置不能为空！"},
        {{{"DiscountType", 2}, {"DiscountValue", null}}, "折扣不能为空！无折扣填：1"},
        {{{"DiscountType", 3}, {"PosDiscount", null}, {"DiscountValue", null}}, ""},
    };
    // Each case builds a one-row table from Complete, so only its changes can make it fail.
    for (const auto& c : cases) {
        TDataSet ds;
        MakeFormats(ds, {Complete(c.changes)});
        EXPECT_EQ(FirstImportFormatError(ds), c.message);
        // FirstImportFormatError and CheckImportFormat must agree: a non-empty message means
        // CheckImportFormat throws that same text, an empty one means it throws nothing.
        if (*c.message) {
            try {
                CheckImportFormat(ds);
                ADD_FAILURE() << "accepted: " << c.message;
            } catch (const EDumoError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } else {
            EXPECT_NO_THROW(CheckImportFormat(ds));
        }
    }
}

}  // namespace

namespace {

// A dictionary row is checked class, then code, then caption, and a code of only spaces counts as
// empty.
TEST(ImportOptionRules, DictionaryRowNeedsClassCodeAndNameInThatOrder)
{
    const struct {
        const char *cls, *code, *caption, *message;
    } cases[] = {
        {"", "", "", "类别不能为空！类别名称要与excel格式中设定的名称相同。"},
        {"格式1", " ", "", "代码不能为空！"},
        {"格式1", "01", "", "汉字名称不能为空！"},
        {"格式1", "01", "衬衫", ""},
    };
    for (const auto& c : cases) {
        TDataSet row;
        for (const char* f : {"ClassId", "RefCode", "RefCaption"}) row.AddFieldDef(f, FieldType::String, 50);
        row.CreateDataSet();
        // One row per case; raised stays empty when the row is accepted.
        row.AppendRecord({c.cls, c.code, c.caption});
        std::string raised;
        try {
            CheckImportDictRow(row);
        } catch (const EDumoError& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, c.message);
    }
}

}  // namespace
