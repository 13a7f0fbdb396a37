#pragma once
// What the bill editor asks of the data service for one kind of bill. The controller only talks to this, so
// its rules are tested with an in-memory service; the web service is the one the windows use.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "dal/DalKind.h"
#include "dal/DalOnHand.h"
#include "documents/DocKind.h"
#include "domain/WholesaleMath.h"

struct TBillPackets {
    TDataPacket Header, Lines, Sizes;
};

// What the till asks of a goods code first met in a sale, in one call: its stock in the store by colour and
// size (every scanned piece checks its cell), its moving cost and its entry in the store's price list.
struct TTillGoodsLine {
    TDalOnHand::TCellStock Stock;
    std::optional<double> MovingCost;   // asked for under the moving-cost mode only; none for an unknown code
    bool InPriceList = false;
    double ListDiscount = 1, ListPrice = 0;
    std::string ListContent;
};

// How a store prices what it sells: its price type (1 the tag price, 2..5 price levels 1..4, 6 the tag price
// at the goods' discount) and its price list (0: none).
struct TStorePricing {
    int PriceType = 0;
    int PriceListId = 0;
};

class IBillService {
public:
    virtual ~IBillService() = default;
    virtual TBillPackets Load(int id) = 0;                      // -1: the empty structures of a new bill
    virtual void OpenLineTables(TDataSet& lines, TDataSet& sizes) = 0;   // open and empty, the stored form
    virtual int Save(const TBillPackets& bill) = 0;             // the bill's id
    virtual void Audit(TDataSet& header) = 0;                   // header's iAuditing follows
    virtual void Unaudit(TDataSet& header) = 0;
    virtual void Delete(TDataSet& header, int id) = 0;
    virtual TDataPacket RecentIds() = 0;                        // one column "id", newest first
    virtual int StoredId(const std::string& number) = 0;        // the stored bill of the number; 0: none

    // ---- what a goods code entered into a line reads
    virtual bool GoodsExists(const std::string& code) = 0;      // the goods list, else the service
    virtual bool GoodsStored(const std::string& code) = 0;      // the service itself: goods added just now
    // The goods' fields by name; none for an unknown code. fromService: asked of the service, not the goods list.
    virtual TVariantArray GoodsValues(const std::string& code, const std::vector<std::string>& fields,
                                      bool fromService) = 0;
    virtual std::vector<std::string> GoodsColors(const std::string& code) = 0;   // its colour group, else every colour
    // The colour ids of the goods' colour group (the group loaded at the login, else asked); none when it has none.
    virtual std::vector<int> GoodsColorIds(const std::string& code) = 0;
    virtual int ColorIdByName(const std::string& name) = 0;     // 0: no colour of that name
    virtual TCustomerTerms CustomerTerms(int customerId) = 0;   // none set for an unknown customer
    virtual int CostPriceMode() = 0;                             // 2: moving average cost
    virtual TStorePricing StorePricing(int storeId) = 0;
    // priceListId 0: the store has no price list.
    virtual TTillGoodsLine GoodsLine(const std::string& code, int storeId, bool movingCost, int priceListId) = 0;
    // ---- what a quantity entered into a size cell is set against
    // Whether the store holds qty or more of the goods, colour and size.
    virtual bool HasStock(const std::string& code, int colorId, int sizeId, int storeId, double qty) = 0;
    // The pieces of the goods, colour and size sold to the customer.
    virtual double SoldQuantity(int customerId, const std::string& code, int colorId, int sizeId) = 0;
    // The unit price of the latest wholesale sale line of the code to the customer, to cents; 0 when none.
    virtual double LastSalePrice(int customerId, const std::string& code) = 0;
};

// The data web service's routes of the kind: "DALURL_" + BillName + "_GetById" and the rest.
class TWebBillService : public IBillService {
public:
    explicit TWebBillService(const TDocKind& kind) : kind_(kind) {}
    TBillPackets Load(int id) override;
    void OpenLineTables(TDataSet& lines, TDataSet& sizes) override;
    int Save(const TBillPackets& bill) override;
    void Audit(TDataSet& header) override;
    void Unaudit(TDataSet& header) override;
    void Delete(TDataSet& header, int id) override;
    TDataPacket RecentIds() override;
    int StoredId(const std::string& number) override;
    bool GoodsExists(const std::string& code) override;
    bool GoodsStored(const std::string& code) override;
    TVariantArray GoodsValues(const std::string& code, const std::vector<std::string>& fields, bool fromService) override;
    std::vector<std::string> GoodsColors(const std::string& code) override;
    std::vector<int> GoodsColorIds(const std::string& code) override;
    int ColorIdByName(const std::string& name) override;
    TCustomerTerms CustomerTerms(int customerId) override;
    int CostPriceMode() override;
    TStorePricing StorePricing(int storeId) override;
    TTillGoodsLine GoodsLine(const std::string& code, int storeId, bool movingCost, int priceListId) override;
    double LastSalePrice(int customerId, const std::string& code) override;
    bool HasStock(const std::string& code, int colorId, int sizeId, int storeId, double qty) override;
    double SoldQuantity(int customerId, const std::string& code, int colorId, int sizeId) override;

protected:
    const TDocKind& kind_;

private:
    TDataPacket lineStruct_, sizeStruct_;   // asked for once
};
