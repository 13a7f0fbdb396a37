/*
 * Keeps the rule in force in CurBarcodeRule, loaded by name from DalBarcode's rule data. The
 * "Rule" simple value is read again on every parse to pick the mode. ParseScannedBarcode may first
 * switch to a rule matching the scan's length, then ParseBarcode resolves goods code, colour and
 * size through the inventory, colour, size and goods-barcode caches. ScanBarcodeIntoBill adds the
 * result as one piece to the detail row of that goods and colour, or to a new row.
 */
#include "dal/BarcodeRule.h"

#include <charconv>

#include "dal/DalGlobals.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "core/SizeColumn.h"

TBarcodeRuleRec CurBarcodeRule;
int BarcodeMode = 0;

namespace {

// Only the first "%s" is replaced; a pattern without one comes back unchanged.
std::string Fmt(const char* pattern, const std::string& arg) {
    std::string s(pattern);
    const size_t at = s.find("%s");
    return at == std::string::npos ? s : s.replace(at, 2, arg);
}

// "Rule" from the simple-value cache; a text that is no integer raises the conversion error.
int ReadBarcodeMode() {
    std::string text;
    if (DalSimpleValue) DalSimpleValue->GetValue("Rule", text);
    const std::string_view t = TrimBlanks(text);
    int mode = 0;
    // The whole trimmed text must be an integer: "2 " reads as 2, while "2x" or an empty value
    // throws.
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), mode);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        throw EConvertError("'" + text + "' is not a valid integer value");
    return mode;
}

TDalBarcode& Rules() {
    if (!DalBarcode) throw EDumoError("没有条码解析规则，请到“系统管理”->“设置条码解析规则”中设置！");
    return *DalBarcode;
}

int IntField(TDataSet& ds, const char* name) { return static_cast<int>(ds.FieldByName(name).AsInteger()); }

bool LocateRule(const std::string& ruleName) {
    LocateOptions ci;
    ci.CaseInsensitive = true;
    TDataSet& rules = Rules().RuleData;
    return rules.Active() && rules.Locate("CRuleName", Value(ruleName), ci);
}

}  // namespace

void LoadBarcodeRule(const std::string& ruleName) {
    if (!LocateRule(ruleName)) return;
    TDataSet& r = Rules().RuleData;
    TBarcodeRuleRec rule;
    rule.InvBegin = IntField(r, "iInvBegin");
    rule.InvLen = IntField(r, "iInvLen");
    rule.HasSize = r.FieldByName("isSize").AsBoolean();
    rule.SizeBegin = IntField(r, "iSizeBegin");
    rule.SizeLen = IntField(r, "iSizeLen");
    rule.HasColor = r.FieldByName("isColor").AsBoolean();
    rule.ColorBegin = IntField(r, "iColorBegin");
    rule.ColorLen = IntField(r, "iColorLen");
    CurBarcodeRule = rule;
}

void GetBarcodeRuleNames(TStrings& strings) { Rules().GetItems(strings); }

int BarcodeRulesGeneration() { return DalBarcode ? DalBarcode->Generation() : 0; }

std::string BarcodePart(const std::string& barcode, int begin, int length) {
    // A begin below 1 counts as 1, and substr clips the length at the end. For "123456", begin 5
    // and length 4 give "56", while begin 7 gives "".
    if (begin < 1) begin = 1;
    if (length <= 0 || static_cast<size_t>(begin) > barcode.size()) return {};
    return barcode.substr(static_cast<size_t>(begin - 1), static_cast<size_t>(length));
}

void ParseBarcode(const std::string& barcode, std::string& invCode, int& colorId, int& sizeId) {
    // With mode 2 the whole barcode is looked up in the goods barcodes, and a miss throws. Any
    // mode other than 0 or 2 returns at once and leaves the outputs as the caller set them.
    BarcodeMode = ReadBarcodeMode();
    if (BarcodeMode == 2) {
        if (!DalIBarcode || !DalIBarcode->FindBarcode(barcode, invCode, colorId, sizeId))
            throw EDumoError(Fmt("国标条码，未找到条码 %s 对应的数据！", barcode));
        return;
    }
    if (BarcodeMode != 0) return;

    const TBarcodeRuleRec& rule = CurBarcodeRule;
    // The goods part is mandatory: a part that is neither a known code nor a known barcode throws.
    std::string part = BarcodePart(barcode, rule.InvBegin, rule.InvLen);
    std::string code;
    DalInventory->GetCodeByCodeOrBarcode(part, code);
    if (code.empty()) throw EDumoError(Fmt("无此货号：%s", part));
    invCode = code;

    // An empty colour part, as when the rule's position lies past the barcode's end, leaves
    // colorId as the caller set it. Without colour parsing, the colour whose barcode or name is
    // "-1" stands for no colour.
    if (rule.HasColor) {
        part = BarcodePart(barcode, rule.ColorBegin, rule.ColorLen);
        if (!part.empty()) {
            colorId = DalColor->GetIdByBarcodeOrName(part);
            if (colorId == 0) throw EDumoError(Fmt("无此颜色：%s", part));
        }
    } else {
        colorId = DalColor->GetIdByBarcodeOrName("-1");
        if (colorId == 0)
            throw EDumoError(
                "在不解析颜色的情况下，请在\"颜色资料\"中定义一种颜色，名称为\".\"，条码值为\"-1\"来代表不分颜色，\r\n"
                "因为单据要求必须输入一种颜色！");
    }

    if (rule.HasSize) {
        part = BarcodePart(barcode, rule.SizeBegin, rule.SizeLen);
        if (!part.empty()) {
            sizeId = DalSize->GetIdByBarcodeOrName(part);
            if (sizeId == 0) throw EDumoError(Fmt("无此尺码: %s", part));
        }
    }
}

void ParseScannedBarcode(const std::string& barcode, const TStrings& ruleItems, int& ruleIndex, std::string& invCode,
                         int& colorId, int& sizeId) {
    BarcodeMode = ReadBarcodeMode();
    // Unlike ParseBarcode, which silently parses nothing, an unknown mode is refused here with an
    // error.
    if (BarcodeMode != 0 && BarcodeMode != 2)
        throw EDumoError("条码解析模式（Rule=" + std::to_string(BarcodeMode) + "）不正确，只能是 0 或 2！");
    if (BarcodeMode == 0) {
        if (ruleItems.Count() == 0) throw EDumoError("没有条码解析规则，请到“系统管理”->“设置条码解析规则”中设置！");
        const int length = static_cast<int>(barcode.size());
        // The selected rule is kept when its tag equals the scan's length, and it is not reloaded,
        // so CurBarcodeRule stays whatever was loaded last. Otherwise the first rule of that
        // length is loaded. With rules tagged 13 and 18 and the first selected, an 18-character
        // scan loads the second and sets ruleIndex to 1. When no rule matches, both the rule and
        // the index stay as they were.
        const bool selectedFits = ruleIndex >= 0 && ruleIndex < ruleItems.Count() && ruleItems.Objects(ruleIndex) == length;
        if (!selectedFits) {
            for (int i = 0; i < ruleItems.Count(); ++i) {
                if (ruleItems.Objects(i) != length) continue;
                ruleIndex = i;   // the box follows; the saved choice does not
                LoadBarcodeRule(ruleItems.Strings(i));
                break;
            }
        }
    }
    ParseBarcode(barcode, invCode, colorId, sizeId);
}

void ScanBarcodeIntoBill(TDataSet& detail, const std::string& barcode, const std::string& discount, int /*reserved*/,
                         const TStrings& ruleItems, int& ruleIndex) {
    std::string invCode;
    int colorId = 0;
    int sizeId = 0;
    ParseScannedBarcode(barcode, ruleItems, ruleIndex, invCode, colorId, sizeId);

    // The cell is null when the detail has no column for this size.
    const std::string sizeField = SizeColumnName(sizeId);
    TField* cell = detail.FindField(sizeField);
    LocateOptions ci;
    ci.CaseInsensitive = true;
    // An existing row for this goods and colour gets one more piece in the size cell, with null
    // counting as 0. When the size has no column, the scan changes nothing.
    if (detail.Locate("cinvcode;colorid", {Value(invCode), Value(colorId)}, ci)) {
        if (!cell) return;
        detail.Edit();
        cell->SetAsFloat(cell->IsNull() ? 1 : cell->AsFloat() + 1);
        detail.Post();
        return;
    }
    detail.Append();
    detail.FieldByName("cinvcode").SetAsString(invCode);
    if (TField* name = detail.FindField("ColorName")) {
        std::string colorName;
        DalColor->GetNameById(colorId, colorName);
        name->SetAsString(colorName);
    }
    detail.FieldByName("ColorID").SetAsInteger(colorId);
    if (cell) cell->SetAsFloat(1);
    // The discount is set only when the text is digits and dots and parses: "8.5" gives 8.5, while
    // "8,5" or "-1" leaves idiscount unset.
    double d = 0;
    if (!discount.empty() && discount.find_first_not_of("0123456789.") == std::string::npos && ParseDouble(discount, d))
        detail.FieldByName("idiscount").SetAsFloat(d);
    detail.Post();
}
