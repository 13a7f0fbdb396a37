/*
 * Prepares a sale for printing: the lines with a charged unit price, the used tenders and a table
 * of them, the total, cash and change variables, and the member card to show. Text and Money read
 * a named field of the current row and give blank or zero when the field is absent or null.
 */
#include "domain/SalePrintData.h"

#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "domain/AmountWords.h"

namespace {

std::string Text(TDataSet& ds, const char* field) {
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? std::string(TrimBlanks(f->AsString())) : std::string();
}

Currency Money(TDataSet& ds, const char* field) {
    TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsCurrency() : Currency();
}

bool HasRow(TDataSet& ds) { return ds.Active() && !ds.IsEmpty(); }

}  // namespace

// Captions for TenderTable's three columns, given as field=caption pairs.
const char* const kTenderTableAliases = "PayName=支付方式,PayNo=卡号,PayMoney=金额";

TDataPacket WithChargedPrices(const TDataSet& lines) {
    TDataSet out;
    // If the lines are inactive, or lack iNum or iMoney, their data comes back unchanged.
    if (!lines.Active()) return lines.Data(false);
    int priceField = -1, numField = -1, moneyField = -1;
    for (const TFieldDef& def : lines.FieldDefs()) {
        // Each index is taken before the push, so it is also the field's position in the lines;
        // names match in any letter case.
        if (EqualsNoCase(def.Name, "ISPrice")) priceField = int(out.FieldDefs().size());
        if (EqualsNoCase(def.Name, "iNum")) numField = int(out.FieldDefs().size());
        if (EqualsNoCase(def.Name, "iMoney")) moneyField = int(out.FieldDefs().size());
        out.FieldDefs().push_back(def);
        out.FieldDefs().back().ReadOnly = false;
    }
    if (numField < 0 || moneyField < 0) return lines.Data(false);
    if (priceField < 0) {
        priceField = int(out.FieldDefs().size());
        // Without an ISPrice column, one is appended at the end, and row.resize later gives it a
        // null cell.
        out.AddFieldDef("ISPrice", FieldType::Currency);
    } else {
        out.FieldDefs()[size_t(priceField)].DataType = FieldType::Currency;
    }
    out.CreateDataSet();
    for (int r = 0; r < lines.RecordCount(); ++r) {
        std::vector<Value> row;
        for (int f = 0; f < lines.FieldCount(); ++f) row.push_back(lines.CellAt(r, f));
        row.resize(out.FieldDefs().size());
        const Value num = lines.CellAt(r, numField), money = lines.CellAt(r, moneyField);
        const double qty = num.IsNull() ? 0 : num.AsFloat();
        // The price is money over quantity: iMoney 90 over iNum 3 gives 30. A zero or null
        // quantity, or null money, leaves the price null.
        row[size_t(priceField)] = qty == 0 || money.IsNull() ? Value()
                                                             : Value(Currency::FromDouble(money.AsFloat() / qty));
        out.AppendRecord(std::move(row));
    }
    out.MergeChangeLog();
    return out.Data(false);
}

std::vector<TReceiptTender> ReceiptTenders(TDataSet& receipt) {
    std::vector<TReceiptTender> tenders;
    if (!HasRow(receipt)) return tenders;
    receipt.First();
    const auto add = [&](const char* name, std::string reference, const char* field) {
        const Currency money = Money(receipt, field);
        // Zero amounts are skipped, so only tenders in use appear, in the order bank, stored
        // value, cash, voucher, points.
        if (money != Currency()) tenders.push_back({name, std::move(reference), money});
    };
    // The account that took a card payment names it; "现金" is what the payment window leaves when none was chosen.
    std::string bank = Text(receipt, "cBankName");
    add(bank.empty() || bank == "现金" ? "银行卡" : bank.c_str(), "", "IBankMoney");
    add("储值卡", Text(receipt, "CardId"), "ICardMoney");
    add("现金", "", "ICashMoney");
    add("代金券", Text(receipt, "TicketNum"), "ITicketMoney");
    std::string points = Text(receipt, "VipCardId");
    if (TField* pile = receipt.FindField("IPile"); pile && !pile->IsNull() && pile->AsFloat() != 0)
        points += (points.empty() ? "" : " ") + FormatDisplayDouble(pile->AsFloat()) + "分";
    add("积分折现", points, "IPileMoney");
    return tenders;
}

TDataPacket TenderTable(const std::vector<TReceiptTender>& tenders) {
    TDataSet table;
    table.AddFieldDef("PayName", FieldType::String, 50);
    table.AddFieldDef("PayNo", FieldType::String, 80);
    table.AddFieldDef("PayMoney", FieldType::Currency);
    table.CreateDataSet();
    for (const TReceiptTender& t : tenders) table.AppendRecord({Value(t.Name), Value(t.Reference), Value(t.Money)});
    table.MergeChangeLog();
    return table.Data(false);
}

std::string FenFigure(Currency money) {
    std::string figure = PrintedAmount(money).Figure;
    const size_t dot = figure.find('.');
    if (dot == std::string::npos) return figure + ".00";
    // A figure with no dot gets ".00". For "12.5", the dot sits at 2 of 4 characters, so one "0"
    // is added to give "12.50".
    return figure + std::string(3 - (figure.size() - dot), '0');
}

std::string ReceiptVariables(TDataSet& receipt) {
    std::string total, handed, change;
    if (HasRow(receipt)) {
        receipt.First();
        total = FenFigure(Money(receipt, "IMoney"));
        if (TField* f = receipt.FindField("IRealMoney"); f && !f->IsNull()) handed = FenFigure(f->AsCurrency());
        if (TField* f = receipt.FindField("IRemnantMoney"); f && !f->IsNull()) change = FenFigure(f->AsCurrency());
    }
    // A null or absent field leaves its value blank after the "=", and the three pairs are joined
    // by line breaks.
    return "收款合计=" + total + "\n实收现金=" + handed + "\n找零=" + change;
}

std::string SaleMemberCard(TDataSet& header, TDataSet& receipt) {
    if (HasRow(header)) {
        // The header's member card comes first; failing that comes the receipt's stored-value
        // card, then its member card.
        if (std::string card = Text(header, "vipcardid"); !card.empty()) return card;
    }
    if (!HasRow(receipt)) return {};
    receipt.First();
    if (std::string card = Text(receipt, "CardId"); !card.empty()) return card;
    return Text(receipt, "VipCardId");
}
