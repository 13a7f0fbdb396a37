// What the data-access classes put on the wire: a recording service answers the routes and keeps the request
// rows each call sent, so the rows, their order and the bound parameters are checked exactly.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "gateway/BaseUrl.h"
#include "dal/DalColor.h"
#include "dal/DalColorGroup.h"
#include "dal/DalCustomer.h"
#include "dal/DalIBarcode.h"
#include "dal/DalInventory.h"
#include "dal/DalStore.h"
#include "core/Errors.h"
#include "FreshDatabase.h"
#include "gateway/NameValueDataSet.h"
#include "gateway/RouteTable.h"
#include "server/http/HttpService.h"
#include "server/http/RouteList.h"
#include "server/wire/PacketWriter.h"

namespace dal_requests_test {

using Rows = std::vector<std::pair<std::string, std::string>>;   // name, value ("<null>" for none)

class Recorder {
public:
    // A function-local static, so the recorder and its service are built once, on the first Get.
    // Requests::SetUp makes that call before any test body runs.
    static Recorder& Get() {
        static Recorder r;
        return r;
    }
    // The rows of every call of a route since the last Clear, oldest first.
    std::vector<Rows> Calls(const std::string& route) {
        // Handlers write from the service's threads while the test thread reads, so both take m_.
        // This returns a copy. For a route never called, operator[] inserts an empty list, so the
        // result is empty rather than an error.
        std::lock_guard<std::mutex> lock(m_);
        return calls_[route];
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_);
        calls_.clear();
    }
    // Answer reads this for each write route. When it is empty, the reply carries no "id" value at
    // all.
    std::string nextValue = "7";   // the value of the reply row, for InsertOrUpdate and GetNewCode

private:
    // db_ is declared before service_, so the database exists before the constructor body hands
    // db_.database() to the service.
    Recorder() : db_("sqlite") {
        svc::ServiceSettings s;
        // Port 0 lets the system choose a free port. The port in use is read back with
        // service_->port() only after Start.
        s.port = 0;
        s.directoryPort = -1;
        s.threads = 2;
        service_ = std::make_unique<svc::HttpService>(db_.database(), s);
        const char* routes[] = {"DALURL_Color_GetAll", "DALURL_Color_GetById", "DALURL_Color_InsertOrUpdate",
                                "DALURL_Color_DeleteById", "DALURL_Customer_GetAll", "DALURL_Customer_GetNewCode",
                                "DALURL_Store_GetAll", "DALURL_IBarcode_DeleteById", "DALURL_IBarcode_GetAll",
                                "DALURL_IBarcode_InsertOrUpdate", "DALURL_ColorGroup_GetAll",
                                "DALURL_ServerScript_SelectFromSql"};
        // A name/value table of each route name and its path. Adding it to RouteTable lets the
        // data-access classes resolve every route name to this service.
        TDataSet table;
        table.AddFieldDef("name", FieldType::String, 100);
        table.AddFieldDef("value", FieldType::String, 255);
        table.CreateDataSet();
        for (const char* r : routes) {
            const std::string route = r;
            // Each handler captures its own copy of the route name, because r points into the
            // loop's array. The handler records the parameters, then replies.
            service_->routes().Add({route, "",
                                    [this, route](svc::Context& ctx) {
                                        Rows rows;
                                        // Parameters are kept in the order they arrived, so tests
                                        // can check both the rows and their order.
                                        for (const auto& p : ctx.request.params)
                                            rows.emplace_back(p.name, p.value ? *p.value : std::string("<null>"));
                                        // The guard lives until the lambda returns, so Answer also
                                        // runs under the lock.
                                        std::lock_guard<std::mutex> lock(m_);
                                        calls_[route].push_back(rows);
                                        return Answer(route);
                                    },
                                    false, {}});
            table.AppendRecord({route, svc::RoutePath(route)});
        }
        // The base URL and the route table are set only after Start, because the port is known
        // only then. Both are in place before the first data-access call.
        service_->Start();
        SetBaseUrl("http://127.0.0.1:" + std::to_string(service_->port()));
        RouteTable().AddRoutes(table.Data());
    }

    // A one-row colour-like table for reads, the configured value for writes and codes.
    svc::Reply Answer(const std::string& route) {
        svc::Reply reply;
        if (route.find("InsertOrUpdate") != std::string::npos || route.find("GetNewCode") != std::string::npos ||
            route.find("DeleteById") != std::string::npos) {
            if (!nextValue.empty()) reply.Value("id", nextValue);
            return reply;
        }
        // These columns cover every field the readers in these tests take. For example, Store
        // LoadItems takes cStoName "s" and StoreId 1, and the inventory code lookup takes CInvCode
        // "K1".
        std::vector<db::Column> cols{{"ColorId", FieldType::Integer, 0}, {"Name", FieldType::String, 20},
                                     {"BarCode", FieldType::String, 20}, {"isclosed", FieldType::Boolean, 0},
                                     {"CustomerId", FieldType::Integer, 0}, {"cCusShortName", FieldType::String, 20},
                                     {"StoreId", FieldType::Integer, 0}, {"cStoName", FieldType::String, 20},
                                     {"cInvName", FieldType::String, 20}, {"iInvOPrice", FieldType::Float, 0},
                                     {"CInvCode", FieldType::String, 20}, {"SizeId", FieldType::Integer, 0}};
        std::vector<std::vector<Value>> rows;
        // GetById gets an empty table, so GetById(-1) reads no record. Every other read route gets
        // exactly this one row.
        if (route != "DALURL_Color_GetById") rows.push_back({1, "红", "R", false, 1, "c", 1, "s", "n", 9.5, "K1", 2});
        // The columns and rows are serialised into one packet, which is sent as the table named
        // "ds0".
        reply.Table("ds0", TDataPacket(wire::WritePacket(cols, rows)));
        return reply;
    }

    testdb::FreshDatabase db_;
    std::unique_ptr<svc::HttpService> service_;
    std::mutex m_;
    // Keyed by route name. Each entry holds one Rows per call, oldest first, and is guarded by m_.
    std::map<std::string, std::vector<Rows>> calls_;
};

class Requests : public ::testing::Test {
protected:
    // Each test starts with no recorded calls and the default reply value. The tests therefore
    // don't depend on their order.
    void SetUp() override {
        Recorder::Get().Clear();
        Recorder::Get().nextValue = "7";
    }
    // This checks that the route was called exactly once. It uses EXPECT, so the test goes on
    // after a failure. When there were no calls, it returns empty Rows, so the comparison that
    // follows fails with a readable message instead of touching an empty vector.
    static Rows Only(const std::string& route) {
        auto calls = Recorder::Get().Calls(route);
        EXPECT_EQ(calls.size(), 1u) << route;
        return calls.empty() ? Rows{} : calls.back();
    }
};


// GetAll(false) sends no parameter rows. GetAll(true) sends IsDeleted=1. A customer filter's rows
// follow IsDeleted in the filter's own order, and a null filter adds none.
TEST_F(Requests, GetAllSendsIsDeletedOnlyWhenAskedThenTheFilterRows) {
    TDataPacket p;
    TDalColor::GetAll(false, p);
    EXPECT_EQ(Only("DALURL_Color_GetAll"), Rows{});
    // Clear is needed here because Only expects exactly one call to the route.
    Recorder::Get().Clear();
    TDalColor::GetAll(true, p);
    EXPECT_EQ(Only("DALURL_Color_GetAll"), (Rows{{"IsDeleted", "1"}}));

    auto filter = CreateNameValueDataSet();
    filter->AppendRecord({"areaid", "3"});
    filter->AppendRecord({"IPricePolicy", "2"});
    TDalCustomer::GetAll(true, filter.get(), p);
    EXPECT_EQ(Only("DALURL_Customer_GetAll"), (Rows{{"IsDeleted", "1"}, {"areaid", "3"}, {"IPricePolicy", "2"}}));
    Recorder::Get().Clear();
    TDalCustomer::GetAll(false, nullptr, p);
    EXPECT_EQ(Only("DALURL_Customer_GetAll"), Rows{});
}

// GetById(-1) sends "-1" unchanged. DeleteById reports true once the reply carries id 7.
// DeleteByCode goes to the DeleteById route but names its parameter cinvcode, and it passes "A 1"
// through with its space.
TEST_F(Requests, ByIdRoutesSendTheIdAndDeleteByCodeSendsTheCode) {
    TDataPacket p;
    TDalColor::GetById(-1, p);
    EXPECT_EQ(Only("DALURL_Color_GetById"), (Rows{{"id", "-1"}}));
    EXPECT_TRUE(TDalColor::DeleteById(42));
    EXPECT_EQ(Only("DALURL_Color_DeleteById"), (Rows{{"id", "42"}}));
    EXPECT_TRUE(TDalIBarcode::DeleteByCode("A 1"));
    EXPECT_EQ(Only("DALURL_IBarcode_DeleteById"), (Rows{{"cinvcode", "A 1"}}));
}

// The dataset travels as exactly one parameter row named ds0. The reply's "7" comes back as the
// integer 7.
TEST_F(Requests, InsertOrUpdateSendsDs0AndReadsAnIntegerId) {
    TDataSet ds;
    ds.AddFieldDef("ColorId", FieldType::Integer);
    ds.AddFieldDef("Name", FieldType::String, 10);
    ds.CreateDataSet();
    ds.AppendRecord({0, "绿"});
    EXPECT_EQ(TDalColor::InsertOrUpdate(ds.Data()), 7);
    Rows rows = Only("DALURL_Color_InsertOrUpdate");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "ds0");
    Recorder::Get().nextValue = "x";
    EXPECT_THROW(TDalColor::InsertOrUpdate(ds.Data()), EConvertError);
    Recorder::Get().nextValue = "";
    EXPECT_THROW(TDalColor::InsertOrUpdate(ds.Data()), EConvertError);
    // The code is preset, to show that GetNewCode overwrites it. nextValue is still "" here, so
    // the reply carries no value.
    std::string code = "stale";
    TDalCustomer::GetNewCode(code);
    EXPECT_EQ(code, "");   // a reply without rows gives an empty code
    EXPECT_EQ(Only("DALURL_Customer_GetNewCode"), Rows{});
}

// The quote in "A'1" stays inside the @p1 parameter. The command text holds only the placeholder.
TEST_F(Requests, TypedInputIsBoundNeverSpliced) {
    TDalInventory g;
    g.SelectFieldValues("A'1", {"cInvName", "iInvOPrice"});
    EXPECT_EQ(Only("DALURL_ServerScript_SelectFromSql"),
              (Rows{{"cmdtext", "select cInvName,iInvOPrice from inventory where cinvcode=@p1"}, {"@p1", "A'1"}}));
    Recorder::Get().Clear();
    std::string code;
    g.GetCodeByCodeOrBarcode("69'0", code);   // the goods cache loads on first use, then the code is asked for
    // calls[0] is the cache load and isn't checked. Only the second step's text and parameter are
    // compared.
    auto calls = Recorder::Get().Calls("DALURL_ServerScript_SelectFromSql");
    ASSERT_EQ(calls.size(), 2u);   // the reply row answers the first step
    EXPECT_EQ(calls[1], (Rows{{"cmdtext", "select CInvCode from Inventory where CInvCode=@p1"}, {"@p1", "69'0"}}));
}

// SelectByGroup(0, 0) sends only the base query. With 4 and 1, " and a.IPricePolicy=4 " is
// appended. The text is compared exactly, including its doubled spaces.
TEST_F(Requests, PickerQueriesAndPairsCalls) {
    TDalCustomer c;
    TDataPacket p;
    c.SelectByGroup(0, 0, p);
    EXPECT_EQ(Only("DALURL_ServerScript_SelectFromSql"),
              (Rows{{"cmdtext", "select a.*  from customer a left join Area b on a.AreaId = b.AreaId  where  isnull(IsClosed, 0) <> 1 "}}));
    Recorder::Get().Clear();
    c.SelectByGroup(4, 1, p);
    EXPECT_EQ(Only("DALURL_ServerScript_SelectFromSql"),
              (Rows{{"cmdtext", "select a.*  from customer a left join Area b on a.AreaId = b.AreaId  where  isnull(IsClosed, 0) <> 1  and a.IPricePolicy=4 "}}));
    // No Clear is needed before this call, because calls are kept per route and this is a
    // different route.
    TDalColorGroup::GetByCode("K1", p);
    Rows rows = Only("DALURL_ColorGroup_GetAll");
    EXPECT_EQ(rows, (Rows{{"cinvcode", "K1"}}));
    Recorder::Get().Clear();
    TDalIBarcode b;
    std::string inv;
    int color = 0, size = 0;
    // FindBarcode succeeds because the read reply always has one row.
    EXPECT_TRUE(b.FindBarcode("690", inv, color, size));
    EXPECT_EQ(Only("DALURL_IBarcode_GetAll"), (Rows{{"cbarcode", "690"}}));
}

TEST_F(Requests, StoreLoadItemsReadsTheRouteWithoutParameters) {
    TStringList items;
    TDalStore::LoadItems(items);
    EXPECT_EQ(Only("DALURL_Store_GetAll"), Rows{});
    // The single reply row gives one item. Its text comes from cStoName "s" and its object from
    // StoreId 1.
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Strings(0), "s");
    EXPECT_EQ(items.Objects(0), 1);
}

}  // namespace dal_requests_test
