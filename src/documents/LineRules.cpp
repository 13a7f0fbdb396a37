/*
 * Applies a document kind's rules to detail lines. NewLine dispatches on the kind's Pricing to
 * build the fields and colours a goods code gives a new line. CheckCell decides whether a size
 * cell's quantity goes beyond its limit. LineMaths sums the sizes into iNum and writes the
 * amounts. RefuseLine and RefuseLineEdit return the message that stops a post or an edit, and
 * SaveTotals fills in the header's totals before a save. Header, line and service figures arrive
 * through datasets and the sources structs, and each function writes only the fields it names.
 */
#include "documents/LineRules.h"

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "dal/DataHelper.h"
#include "documents/OrderDocKinds.h"
#include "documents/SaleRows.h"
#include "domain/SaleMath.h"
#include "domain/WholesaleMath.h"

namespace documents {

namespace {

using salerows::IntOf;
using salerows::Money;
using salerows::Num;
using salerows::SetMoney;

// A field the line lacks gives nullopt, so its amount is left alone later; a null value gives 0.
std::optional<double> PriceOf(TDataSet& line, const char* name)
{
    const TField* f = line.FindField(name);
    if (!f) return std::nullopt;
    return f->IsNull() ? 0.0 : f->AsFloat();
}

// An empty value or a missing field writes nothing, so amounts LineAmounts did not produce stay as
// they were.
void Write(TDataSet& line, const char* name, const std::optional<double>& value)
{
    if (!value) return;
    if (TField* f = line.FindField(name)) f->SetAsFloat(*value);
}

double NumberAt(const TVariantArray& values, size_t i)
{
    // A null array, an index past its end or a null cell all read as 0.
    return values && i < values->size() && !(*values)[i].IsNull() ? (*values)[i].AsFloat() : 0;
}

void Put(TNewLine& line, const char* field, Value value) { line.Fields.emplace_back(field, std::move(value)); }

// The colours of the code unless a scan entered it and the kind leaves the pick list alone while scanning.
void TakeColors(TNewLine& line, const TDocKind& kind, const std::string& code, const TLineSources& s)
{
    if (s.Scanning && !kind.ColorsWhileScanning) return;
    line.Colors = s.Service.GoodsColors(code);
}

// The name and the kind's goods price field as they stand in the goods (a field the goods leave empty is
// written empty), the kind's extra goods fields after them; a code the goods list lacks may be added there
// and then when the kind asks.
TNewLine GoodsPriceLine(const TDocKind& kind, const std::string& code, const TLineSources& s)
{
    TNewLine line;
    // An empty code is accepted with no fields, so a line's code can be cleared.
    if (code.empty()) {
        line.Accepted = true;
        return line;
    }
    bool known = s.Service.GoodsExists(code);
    // GoodsStored re-checks only after the user added the goods; if the user declines, the line
    // stays not accepted.
    if (!known && kind.AsksUnknownGoods && s.AddUnknownGoods(code)) known = s.Service.GoodsStored(code);
    if (!known) return line;
    line.Accepted = true;
    TakeColors(line, kind, code, s);
    // The goods values come back in this order. The first two are written under the line's names
    // cInvName and iPrice; the extras keep the goods' field names.
    std::vector<std::string> fields{"cinvname", kind.GoodsPriceField};
    fields.insert(fields.end(), kind.GoodsExtraFields.begin(), kind.GoodsExtraFields.end());
    if (const TVariantArray values = s.Service.GoodsValues(code, fields, kind.AsksUnknownGoods)) {
        Put(line, "cInvName", (*values)[0]);
        Put(line, "iPrice", (*values)[1]);
        for (size_t i = 2; i < fields.size(); ++i) line.Fields.emplace_back(fields[i], (*values)[i]);
    }
    if (kind.Pricing == TLinePricing::CustomerSale)
        Put(line, "iCPrice", Value(s.Service.LastSalePrice(IntOf(s.Header, "CustomerID"), code)));
    return line;
}

// The sale, the wholesale sale and the return: every figure of the goods, then the kind's price rule.
TNewLine SaleLine(const TDocKind& kind, const std::string& code, const TLineSources& s)
{
    TNewLine line;
    // There is no empty-code shortcut here: a code the service does not know leaves the line not
    // accepted.
    if (!s.Service.GoodsExists(code)) return line;
    TakeColors(line, kind, code, s);
    const TVariantArray g = s.Service.GoodsValues(
        code, {"cinvname", "iInvOPrice", "iInvCPrice", "iPrice1", "iPrice2", "iPrice3", "iPrice4", "DefaultDiscount"},
        false);
    // Returns a fresh line, dropping any colours already taken.
    if (!g) return {};
    TGoodsPrices goods;
    goods.Name = (*g)[0].IsNull() ? std::string() : (*g)[0].AsString();
    goods.TagPrice = NumberAt(g, 1);
    goods.CostPrice = NumberAt(g, 2);
    for (size_t i = 0; i < 4; ++i) goods.Price[i] = NumberAt(g, 3 + i);
    // A null default discount means 1.0, undiscounted, while the other null figures read as 0
    // through NumberAt.
    goods.DefaultDiscount = (*g)[7].IsNull() ? 1.0 : NumberAt(g, 7);

    const int store = IntOf(s.Header, "StoreID");
    TPriceContext ctx;
    ctx.CostMode = s.Service.CostPriceMode();
    // The moving cost is read only when CostPriceMode is 2; it is 0 when the goods line has none.
    if (ctx.CostMode == 2) ctx.MovingCostPrice = s.GoodsLine(code, store).MovingCost.value_or(0);
    TLinePrice p;
    if (kind.Pricing == TLinePricing::RetailSale) {
        ctx.RememberedVipDiscount = s.Member.Discount;
        const TField* card = s.Header.Active() ? s.Header.FindField("vipcardid") : nullptr;
        // The remembered member discount applies only when the header's card equals the remembered
        // card; an inactive header has no card.
        ctx.HeaderCardIsRemembered = card && card->AsString() == s.Member.Card;
        const TStorePricing pricing = s.Service.StorePricing(store);
        ctx.PriceType = pricing.PriceType;
        // Price-list figures are read only when the store has a price list id other than 0.
        if (pricing.PriceListId != 0) {
            const TTillGoodsLine& listed = s.GoodsLine(code, store);
            ctx.InPriceList = listed.InPriceList;
            ctx.ListDiscount = listed.ListDiscount;
            ctx.ListPrice = listed.ListPrice;
            ctx.ListContent = listed.ListContent;
        }
        p = SelectLinePrice(goods, ctx);
    } else {
        // No member, no store price type and no price list: the customer's terms price the line.
        p = SelectLinePrice(goods, ctx);
        const TCustomerTerms terms = s.Service.CustomerTerms(IntOf(s.Header, "CustomerID"));
        if (kind.Pricing == TLinePricing::WholesaleSale) {
            const TWholesalePrice w = WholesaleLinePrice(goods, terms);
            p.Discount = w.Discount;
            p.SalePrice = w.SalePrice;
        } else {
            const TReturnPrice r = ReturnLinePrice(goods, terms, s.IsOptionOn(TShopOption::ReturnAtWholesalePrice));
            p.Price = r.Price;
            p.SalePrice = r.SalePrice;
            p.Discount = r.Discount;
        }
        // Only the retail sale keeps a memo from the price rule.
        p.Memo.reset();
    }
    line.Accepted = true;
    Put(line, "cInvName", Value(p.Name));
    Put(line, "iPrice", Value(p.Price));
    Put(line, "iDiscount", Value(p.Discount));
    Put(line, "iCPrice", Value(p.CostPrice));
    // iSPrice is written only when the rule gives one, so the line otherwise keeps its own.
    if (p.SalePrice) Put(line, "iSPrice", Value(*p.SalePrice));
    if (p.Memo) Put(line, "MemoText", Value(*p.Memo));
    return line;
}

// The sales order: priced for the header's customer as the wholesale side prices, at the goods' own cost.
TNewLine SellOrderLine(const TDocKind& kind, const std::string& code, const TLineSources& s)
{
    TNewLine line;
    if (code.empty()) {
        line.Accepted = true;
        return line;
    }
    if (!s.Service.GoodsExists(code)) return line;
    line.Accepted = true;
    const TVariantArray goods = s.Service.GoodsValues(
        code, {"cinvname", "iInvOPrice", "iInvCPrice", "iPrice1", "iPrice2", "iPrice3", "iPrice4"}, false);
    TGoodsPrices prices;
    prices.TagPrice = NumberAt(goods, 1);
    prices.CostPrice = NumberAt(goods, 2);
    for (size_t i = 0; i < 4; ++i) prices.Price[i] = NumberAt(goods, 3 + i);
    // A customer without a policy or discount is priced at the tag price, undiscounted.
    const TSellOrderPrice p = SellOrderLinePrice(prices, s.Service.CustomerTerms(IntOf(s.Header, "CustomerID")));
    // When the goods values are missing, the line is still accepted with no name and with prices
    // from zero figures.
    if (goods) Put(line, "cInvName", (*goods)[0]);
    Put(line, "iPrice", Value(p.Price));
    Put(line, "iDiscount", Value(p.Discount));
    Put(line, "iCPrice", Value(p.CostPrice));
    TakeColors(line, kind, code, s);
    return line;
}

}  // namespace

const Value* TNewLine::Find(const std::string& field) const
{
    // Case-insensitive, and the first match wins.
    for (const auto& [name, value] : Fields)
        if (EqualsNoCase(name, field)) return &value;
    return nullptr;
}

TNewLine NewLine(const TDocKind& kind, const std::string& code, const TLineSources& sources)
{
    // GoodsPrice and CustomerSale both fall through to GoodsPriceLine below.
    switch (kind.Pricing) {
    case TLinePricing::RetailSale:
    case TLinePricing::WholesaleSale:
    case TLinePricing::SaleReturn: return SaleLine(kind, code, sources);
    case TLinePricing::SellOrder: return SellOrderLine(kind, code, sources);
    case TLinePricing::GoodsPrice:
    case TLinePricing::CustomerSale: break;
    }
    return GoodsPriceLine(kind, code, sources);
}

// None never checks. A typed cell always checks. A scanned cell goes by CellScans, and
// SkippedUnlessImported checks only an import that runs as a scan.
bool CellCheckRuns(TStockCheck check, TCellScans scans, bool scanning, bool importing)
{
    if (check == TStockCheck::None) return false;
    if (!scanning) return true;
    switch (scans) {
    case TCellScans::Checked: return true;
    case TCellScans::Skipped: return false;
    case TCellScans::SkippedUnlessImported: return importing;
    }
    return false;
}

TCellVerdict CheckCell(const TDocKind& kind, const TCellEntry& cell, const TCellSources& sources)
{
    TCellVerdict verdict;
    if (!CellCheckRuns(kind.StockCheck, kind.CellScans, cell.Scanning, cell.Importing)) return verdict;
    // A cell with no code or with colour 0 is not checked, and Checked stays false.
    if (cell.Code.empty() || cell.ColorId == 0) return verdict;
    verdict.Checked = true;
    switch (kind.CellLimit) {
    case TCellLimit::BillStock: {
        const TDalOnHand::TCellStock& stock = sources.GoodsLine(cell.Code, IntOf(sources.Header, kind.StockStoreField.c_str())).Stock;
        const auto at = stock.find({cell.ColorId, cell.SizeId});
        // A colour and size missing from the map count as 0 stock. With stock 3, a quantity of 5
        // gives 3 - 5 < 0, so the cell is beyond; a quantity of 3 is not.
        verdict.Beyond = (at == stock.end() ? 0.0 : at->second) - cell.Quantity < 0;
        break;
    }
    case TCellLimit::Stock:
        verdict.Beyond = !sources.Service.HasStock(cell.Code, cell.ColorId, cell.SizeId,
                                                   IntOf(sources.Header, kind.StockStoreField.c_str()), cell.Quantity);
        break;
    case TCellLimit::Sold:
        // The party is read through the kind's PartyField. Having bought 2 of a size and entering
        // 3 puts the cell beyond.
        verdict.Beyond = sources.Service.SoldQuantity(IntOf(sources.Header, kind.PartyField.c_str()), cell.Code,
                                                      cell.ColorId, cell.SizeId) < cell.Quantity;
        break;
    }
    // Only Warn gets a message; Flag leaves Message empty and the caller acts on Beyond alone.
    if (verdict.Beyond && kind.StockCheck == TStockCheck::Warn) verdict.Message = "库存数量不足！\r\n您可以继续输入，但请确认此问题！";
    return verdict;
}

bills::TLinePrices LinePrices(TDataSet& line)
{
    bills::TLinePrices p;
    p.Price = PriceOf(line, "iPrice");
    p.SalePrice = PriceOf(line, "iSPrice");
    p.CostPrice = PriceOf(line, "iCPrice");
    // A missing, null or empty discount stays unset, so LineAmounts can tell it apart from 0.
    if (const TField* d = line.FindField("iDiscount"); d && !d->IsNull() && !d->AsString().empty())
        p.Discount = d->AsFloat();
    return p;
}

void LineMaths(const std::string& header, TDataSet& line, const TRowOptions& options)
{
    // iNum is rewritten from the size fields first, so the amounts use the new quantity;
    // FieldByName expects the line to have iNum.
    const double num = TDataHelper::SumSizeFields(line);
    line.FieldByName("iNum").SetAsFloat(num);
    const bills::TLineAmounts a = bills::LineAmounts(header, LinePrices(line), num, options);
    Write(line, "iBMoney", a.BMoney);
    Write(line, "iCMoney", a.CMoney);
    Write(line, "iMoney", a.Money);
}

TRowOptions RowOptions(const std::string& header, const std::function<bool(TShopOption)>& isOptionOn)
{
    // The header decides whether the shop's row options apply at all; otherwise all three stay at
    // their defaults.
    if (!bills::AmountsFollowRowOptions(header)) return {};
    return {isOptionOn(TShopOption::AmountAtDiscountedPrice), isOptionOn(TShopOption::AmountsTruncated),
            isOptionOn(TShopOption::AmountsRoundedUp)};
}

TLineRefusal RefuseLine(const TDocKind& kind, TDataSet& line)
{
    // The order is goods, colour, then DetailRequired, and true marks the warning form. Trimming
    // makes a code of only blanks count as none.
    if (!kind.NoGoodsWarning.empty() && TrimBlanks(line.FieldByName("cinvcode").AsString()).empty())
        return {kind.NoGoodsWarning, true};
    if (!kind.NoColorWarning.empty() && IntOf(line, "colorid") == 0) return {kind.NoColorWarning, true};
    return {MissingRequiredField(line, kind.DetailRequired), false};
}

std::string RefuseLineEdit(const TDocKind& kind, TDataSet& header)
{
    // Gives the first unmet header field's message; an empty string lets the edit go ahead.
    for (const TRequiredField& need : kind.EditNeeds)
        if (IntOf(header, need.Field.c_str()) == 0) return need.Message;
    return {};
}

void SaveTotals(const TDocKind& kind, TDataSet& header, TDataSet& lines)
{
    switch (kind.Totals) {
    case TBillTotals::None: return;
    case TBillTotals::RetailSale: {
        const TField& d = header.FieldByName("ITotalDiscount");
        const std::optional<double> discount =
            d.IsNull() || d.AsString().empty() ? std::nullopt : std::optional<double>(d.AsFloat());
        const Currency total = SaleTotalMoney(Money(header, "IQK"), Money(header, "iMoney"), discount, Money(header, "IYF"));
        SetMoney(header, "ITotalMoney", total);
        SetMoney(header, "IEndMoney", SaleEndMoney(total, Money(header, "IRecieveMoney")));
        // The sale's member card is every line's.
        const std::string card = header.FieldByName("vipcardid").AsString();
        // Only a non-blank card is copied. Each line is edited and posted in turn, which leaves
        // the lines' cursor at Eof.
        if (!TrimBlanks(card).empty())
            for (lines.First(); !lines.Eof(); lines.Next()) {
                lines.Edit();
                lines.FieldByName("vipcardid").SetAsString(card);
                lines.Post();
            }
        return;
    }
    case TBillTotals::WholesaleSale: {
        // The wholesale sale never passes a whole-bill discount.
        const Currency total = SaleTotalMoney(Money(header, "IQK"), Money(header, "iMoney"), std::nullopt, Money(header, "IYF"));
        SetMoney(header, "ITotalMoney", total);
        SetMoney(header, "IEndMoney", SaleEndMoney(total, Money(header, "IRecieveMoney")));
        return;
    }
    case TBillTotals::SaleReturn: {
        const Currency total = ReturnTotalMoney(Money(header, "IQK"), Money(header, "iMoney"), Money(header, "IYF"));
        SetMoney(header, "ITotalMoney", total);
        SetMoney(header, "IEndMoney", ReturnEndMoney(total, Money(header, "IRecieveMoney")));
        // For example, IBeginCanBack 500 and iMoney 120 give IEndCanBack 380.
        header.FieldByName("IEndCanBack").SetAsFloat(Num(header, "IBeginCanBack") - Num(header, "iMoney"));
        return;
    }
    }
}

}  // namespace documents
