/*
 * Stands in for the data service in controller tests: bills are held per id in the packet form in
 * which they were saved. New-bill packets take their structures from the document kind, whose
 * KeyField names the key column and whose Totals decides the extra header fields. Goods, colours,
 * customers, stores, stock, price lists and sales history are plain maps that tests fill directly,
 * keyed by lower-case goods code. Each significant call appends its name to calls, so tests can
 * check order, and the refuse, loseAnswer and down flags make chosen calls fail.
 */
#pragma once
// Bills, goods, customers and stores kept in memory, as the data service and the master data keep them: the
// service the controller and its line rules are tested with.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "documents/BillService.h"

// Bills kept in memory in their stored form, as the data service keeps them.
class TMemoryBills : public IBillService {
public:
    // kind_ is kept as a reference, so the TDocKind passed in must outlive this service.
    explicit TMemoryBills(const TDocKind& kind) : kind_(kind) {}

    // A negative id asks for a new bill and returns empty packets with the kind's header, line and
    // size structures. An unknown id raises, and a known id returns the packets exactly as saved.
    TBillPackets Load(int id) override
    {
        calls.push_back("Load");
        if (id < 0) return {Empty(HeaderDefs()), Empty(LineDefs()), Empty(SizeDefs())};
        auto it = bills.find(id);
        if (it == bills.end()) throw EDumoError("no bill " + std::to_string(id));
        return it->second;
    }
    void OpenLineTables(TDataSet& lines, TDataSet& sizes) override
    {
        lines.SetData(Empty(LineDefs()));
        sizes.SetData(Empty(SizeDefs()));
    }
    // The key is read from the header's first record, and 0 means a new bill. With down set, the
    // call raises after recording the call and before storing anything. The key is written back
    // into the header and the log merged, so the stored header carries no pending change; lines
    // and sizes are stored as given. A known key overwrites the stored bill.
    int Save(const TBillPackets& bill) override
    {
        calls.push_back("Save");
        if (down) throw EDumoError("network down");
        TDataSet h;
        h.SetData(bill.Header);
        h.First();
        int id = static_cast<int>(h.FieldByName(kind_.KeyField).AsInteger());
        // as the data service: a new bill of a stored number is refused
        if (id == 0 && Find(h.FieldByName("cCode").AsString()) > 0) throw EDumoError("单据号重复");
        // Ids are handed out in rising order from next, which starts at 1.
        if (id == 0) id = next++;
        h.Edit();
        h.FieldByName(kind_.KeyField).SetAsInteger(id);
        h.Post();
        h.MergeChangeLog();
        bills[id] = {h.Data(), bill.Lines, bill.Sizes};
        // By this point the bill is already in bills, so a retry finds its number stored even
        // though the caller saw a failure.
        if (loseAnswer) throw EDumoError("the answer was lost");
        return id;
    }
    void Audit(TDataSet& header) override { SetAuditing(header, 1); }
    void Unaudit(TDataSet& header) override { SetAuditing(header, 0); }
    // With refuse set nothing is erased. Erasing an unknown id leaves the map unchanged.
    void Delete(TDataSet& header, int id) override
    {
        calls.push_back("Delete");
        if (refuse) throw EDumoError("refused");
        (void)header;
        bills.erase(id);
    }
    // Iterating the map in reverse lists ids from highest to lowest, so the newest bills come
    // first.
    TDataPacket RecentIds() override
    {
        TDataSet ids;
        ids.AddFieldDef("id", FieldType::Integer);
        ids.CreateDataSet();
        for (auto it = bills.rbegin(); it != bills.rend(); ++it) ids.AppendRecord({Value(it->first)});
        ids.MergeChangeLog();
        return ids.Data();
    }

    // Returns 0 for an empty number or when no stored header carries it.
    int StoredId(const std::string& number) override
    {
        calls.push_back("StoredId");
        if (down) throw EDumoError("network down");
        return Find(number);
    }

    // ---- the goods list, the service's goods, customers and stores
    bool GoodsExists(const std::string& code) override { return Listed(code) != nullptr; }
    bool GoodsStored(const std::string& code) override { return Listed(code) || Stored(code); }
    // With fromService set, the goods list is tried first and then the service's added goods.
    // Field names are matched without regard to case. A field the goods lack yields a null Value,
    // and unknown goods yield an empty result.
    TVariantArray GoodsValues(const std::string& code, const std::vector<std::string>& fields, bool fromService) override
    {
        calls.push_back(fromService ? "GoodsValues(service)" : "GoodsValues");
        const TGoods* g = Listed(code);
        if (!g && fromService) g = Stored(code);
        if (!g) return std::nullopt;
        std::vector<Value> values;
        for (const std::string& f : fields) {
            const auto at = std::find_if(g->Fields.begin(), g->Fields.end(),
                                         [&](const auto& field) { return EqualsNoCase(field.first, f); });
            values.push_back(at == g->Fields.end() ? Value() : at->second);
        }
        return values;
    }
    std::vector<std::string> GoodsColors(const std::string& code) override
    {
        if (const TGoods* g = Listed(code)) return g->Colors;
        if (const TGoods* g = Stored(code)) return g->Colors;
        return {};
    }
    std::vector<int> GoodsColorIds(const std::string& code) override
    {
        calls.push_back("GoodsColorIds " + code);
        // Unknown codes yield an empty list.
        const auto at = colorIds.find(LowerAscii(code));
        return at == colorIds.end() ? std::vector<int>() : at->second;
    }
    // The name must match exactly, and an unknown colour gives id 0.
    int ColorIdByName(const std::string& name) override
    {
        const auto at = colorNames.find(name);
        return at == colorNames.end() ? 0 : at->second;
    }
    TCustomerTerms CustomerTerms(int customerId) override
    {
        const auto at = customers.find(customerId);
        return at == customers.end() ? TCustomerTerms() : at->second;
    }
    int CostPriceMode() override { return costMode; }
    TStorePricing StorePricing(int storeId) override
    {
        const auto at = stores.find(storeId);
        return at == stores.end() ? TStorePricing() : at->second;
    }
    // The stock lookup uses the map's operator[], so an unknown code and store pair is inserted
    // with empty stock. Price-list values are filled only when a non-zero list id has an entry for
    // the code.
    TTillGoodsLine GoodsLine(const std::string& code, int storeId, bool movingCost, int priceListId) override
    {
        calls.push_back("GoodsLine " + code + " " + std::to_string(storeId));
        TTillGoodsLine line;
        line.Stock = stock[{LowerAscii(code), storeId}];
        if (movingCost) line.MovingCost = movingCosts.count(LowerAscii(code)) ? movingCosts[LowerAscii(code)] : 0.0;
        const auto listed = priceLists.find({priceListId, LowerAscii(code)});
        if (priceListId != 0 && listed != priceLists.end()) {
            line.InPriceList = true;
            line.ListDiscount = listed->second.ListDiscount;
            line.ListPrice = listed->second.ListPrice;
            line.ListContent = listed->second.ListContent;
        }
        return line;
    }
    double LastSalePrice(int customerId, const std::string& code) override
    {
        const auto at = lastSales.find({customerId, LowerAscii(code)});
        return at == lastSales.end() ? 0 : at->second;
    }

    // A missing colour and size cell counts as 0 on hand. For example, with 3 on hand, a quantity
    // of 3 passes and 4 fails.
    bool HasStock(const std::string& code, int colorId, int sizeId, int storeId, double qty) override
    {
        calls.push_back("HasStock " + code + " " + std::to_string(storeId));
        const auto& cells = stock[{LowerAscii(code), storeId}];
        const auto at = cells.find({colorId, sizeId});
        return (at == cells.end() ? 0.0 : at->second) - qty >= 0;
    }
    double SoldQuantity(int customerId, const std::string& code, int colorId, int sizeId) override
    {
        calls.push_back("SoldQuantity " + code + " " + std::to_string(customerId));
        const auto at = sold.find({customerId, LowerAscii(code), colorId, sizeId});
        return at == sold.end() ? 0 : at->second;
    }

    // Fields holds the goods' named values, looked up by GoodsValues without regard to case.
    // Colors is returned as is by GoodsColors.
    struct TGoods {
        std::vector<std::pair<std::string, Value>> Fields;
        std::vector<std::string> Colors;
    };
    std::map<std::string, TGoods> goods;          // the goods list, by lower-case code
    std::map<std::string, TGoods> addedGoods;     // goods the service has and the goods list does not yet
    std::map<std::string, std::vector<int>> colorIds;   // the goods' colour groups, by lower-case code
    std::map<std::string, int> colorNames;               // the colours' ids by name
    std::map<int, TCustomerTerms> customers;
    std::map<int, TStorePricing> stores;
    int costMode = 1;
    std::map<std::string, double> movingCosts;                          // by lower-case code
    std::map<std::pair<int, std::string>, TTillGoodsLine> priceLists;   // (list, lower-case code): the entry
    // Keyed by (lower-case code, store), each entry holds per-cell quantities looked up by colour
    // and size.
    std::map<std::pair<std::string, int>, TDalOnHand::TCellStock> stock;
    std::map<std::pair<int, std::string>, double> lastSales;           // (customer, lower-case code)
    std::map<std::tuple<int, std::string, int, int>, double> sold;     // (customer, lower-case code, colour, size)

    std::map<int, TBillPackets> bills;
    std::vector<std::string> calls;
    // Checked by Delete, Audit and Unaudit before they change anything.
    bool refuse = false;
    bool loseAnswer = false;   // a save is stored and then fails, as when its answer is lost
    // Of the calls here, Save and StoredId are the ones that test this flag.
    bool down = false;         // every call fails
    int next = 1;

private:
    const TGoods* Listed(const std::string& code) const
    {
        const auto at = goods.find(LowerAscii(code));
        return at == goods.end() ? nullptr : &at->second;
    }
    const TGoods* Stored(const std::string& code) const
    {
        const auto at = addedGoods.find(LowerAscii(code));
        return at == addedGoods.end() ? nullptr : &at->second;
    }
    // Scans every stored bill and compares the first header record's cCode exactly, returning 0
    // when none matches. Because an empty number returns 0 at once, blank numbers never count as
    // duplicates in Save.
    int Find(const std::string& number) const
    {
        if (number.empty()) return 0;
        for (const auto& [id, bill] : bills) {
            TDataSet h;
            h.SetData(bill.Header);
            if (h.FieldByName("cCode").AsString() == number) return id;
        }
        return 0;
    }
    static TDataPacket Empty(const std::vector<TFieldDef>& defs)
    {
        TDataSet ds;
        ds.FieldDefs() = defs;
        ds.CreateDataSet();
        return ds.Data();
    }
    // There are thirteen base fields. Kinds whose Totals is not None get eight more float fields
    // for the customer account.
    std::vector<TFieldDef> HeaderDefs() const
    {
        std::vector<TFieldDef> defs = {
            {kind_.KeyField, FieldType::Integer}, {"cCode", FieldType::String, 30}, {"dDate", FieldType::Date},
            {"VendorID", FieldType::Integer},     {"StoreID", FieldType::Integer},   {"iAuditing", FieldType::Integer},
            {"StoreIDout", FieldType::Integer},   {"StoreIDin", FieldType::Integer},
            {"iFlag", FieldType::Integer},        {"iNum", FieldType::Float},        {"iMoney", FieldType::Float},
            {"CustomerID", FieldType::Integer},   {"vipcardid", FieldType::String, 20}};
        // The customer account of the sales' bills.
        if (kind_.Totals != TBillTotals::None)
            for (const char* f : {"ITotalDiscount", "IQK", "IYF", "IRecieveMoney", "ITotalMoney", "IEndMoney",
                                  "IBeginCanBack", "IEndCanBack"})
                defs.push_back({f, FieldType::Float});
        return defs;
    }
    std::vector<TFieldDef> LineDefs() const
    {
        return {{kind_.KeyField, FieldType::Integer}, {"itemno", FieldType::Integer}, {"CInvCode", FieldType::String, 30},
                {"ColorID", FieldType::Integer},      {"ColorName", FieldType::String, 20}, {"iPrice", FieldType::Float},
                {"iDiscount", FieldType::Float},      {"iSPrice", FieldType::Float},      {"VipCardId", FieldType::String, 20},
                {"iNum", FieldType::Float},           {"iMoney", FieldType::Float},
                {"iCPrice", FieldType::Float},        {"IsNotPile", FieldType::Boolean}};
    }
    std::vector<TFieldDef> SizeDefs() const
    {
        // Size rows share the bill key and itemno with the line they belong to.
        return {{kind_.KeyField, FieldType::Integer}, {"itemno", FieldType::Integer}, {"sizeid", FieldType::Integer},
                {"inum", FieldType::Float}};
    }
    // With refuse set, this raises before the header is edited. Otherwise iAuditing is set on the
    // caller's header and the change log merged, so no pending change is left.
    void SetAuditing(TDataSet& header, int value)
    {
        calls.push_back(value ? "Audit" : "Unaudit");
        if (refuse) throw EDumoError("refused");
        header.Edit();
        header.FieldByName("iAuditing").SetAsInteger(value);
        header.Post();
        header.MergeChangeLog();
    }
    const TDocKind& kind_;
};

