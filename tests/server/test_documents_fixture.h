/*
 * Starts a TestServer on the backend each test is given, logs in as the administrator, and seeds
 * goods, one colour, three stores and six sizes before every test. Tests build bills from the
 * empty packets that the service's own GetById returns and fill them as a bill window does. They
 * post them through Call, then read results through service routes or straight from the database
 * with Sql and Scalar. Tests that need a customer, supplier or member must call AddParties, since
 * SetUp adds none.
 */
#pragma once
// Fixture of the document tests: dumoserver in-process on a fresh database (every backend), the admin's token,
// and bills built the way the bill windows post them.
#include <gtest/gtest.h>

#include <map>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "TestServer.h"
#include "server/auth/Operators.h"
#include "server/schema/Schema.h"

namespace doctest {

using testkit::HttpReply;
using testkit::TestServer;

// One bill line as Bill posts it: each sizes entry becomes one size row, money is the line amount,
// and an empty card leaves VipCardId unset.
struct Line {
    Line(std::string c, int col, std::map<int, double> s, double m = 0, std::string v = {})
        : code(std::move(c)), color(col), sizes(std::move(s)), money(m), card(std::move(v)) {}
    std::string code;
    int color = 0;
    std::map<int, double> sizes;   // sizeid -> quantity
    double money = 0;
    std::string card;
};

using Fields = std::map<std::string, Value>;

// Builds an operator's rights text of 180 characters, all '0' except a '1' for each granted right
// counted from 1: Rights({25}) sets only index 24.
inline std::string Rights(std::initializer_list<int> granted) {
    std::string r(180, '0');
    for (int n : granted) r[n - 1] = '1';
    return r;
}

// One posted row of these fields, integers typed as integers and the rest as text.
inline TDataPacket OneRow(const std::vector<std::pair<std::string, Value>>& fields) {
    TDataSet ds;
    for (const auto& [name, v] : fields)
        ds.AddFieldDef(name, v.kind() == Value::Kind::Int ? FieldType::Integer : FieldType::String, 255);
    ds.CreateDataSet();
    std::vector<Value> row;
    for (const auto& f : fields) row.push_back(f.second);
    ds.AppendRecord(row);
    ds.MergeChangeLog();
    return ds.Data(false);
}

class Documents : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        // A new server per test, so each test starts on a fresh database of the backend the suite
        // was instantiated with.
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        ASSERT_FALSE(admin_.empty());
        Sql("INSERT INTO inventory (cInvCode, cInvName) VALUES ('A1', '衬衫')");
        Sql("INSERT INTO inventory (cInvCode, cInvName) VALUES ('B2', '长裤')");
        Sql("INSERT INTO inventory (cInvCode, cInvName) VALUES ('C3', '外套')");
        Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (7, '红', '', 0)");
        // The stores and sizes the bills name: the service refuses bills of unknown ones.
        auto c = server_->db().Connect();
        for (int store = 1; store <= 3; ++store)
            c->Execute("INSERT INTO store (StoreId, StoreCode, cStoName, IsClosed) VALUES (@i, @c, @n, 0)",
                       {{"i", store}, {"c", std::string("S").append(std::to_string(store))}, {"n", "店" + std::to_string(store)}});
        for (int size = 1; size <= 6; ++size)
            c->Execute("INSERT INTO SizeTable (SizeId, ItemNo, Name) VALUES (@i, @i, @n)", {{"i", size}, {"n", std::to_string(size)}});
        // The rows above carry explicit keys; syncing each table's key sequence keeps rows
        // inserted later without a key from being given one already taken.
        for (const char* table : {"store", "SizeTable", "color"}) schema::SyncKeySequence(*c, table);
    }

    // The customer (5), the supplier (4) and the member (card M001 of store 1) that money documents name.
    void AddParties() {
        Sql("INSERT INTO customer (CustomerId, cCusCode, cCusShortName, IsClosed) VALUES (5, 'C5', '客户五', 0)");
        Sql("INSERT INTO vendor (VendorID, cVenCode, cVenName, IsClosed) VALUES (4, 'V4', '供应商四', 0)");
        Sql("INSERT INTO vip (vipcardid, vipname, IsClose, StoreId) VALUES ('M001', '会员', 0, 1)");
        auto c = server_->db().Connect();
        for (const char* table : {"customer", "vendor"}) schema::SyncKeySequence(*c, table);
    }

    void Sql(const std::string& sql) { server_->db().Connect()->Execute(sql); }
    double Scalar(const std::string& sql) {
        const db::ResultSet rs = server_->db().Connect()->Query(sql);
        // No row and a NULL both read as 0, so a SUM over no rows compares equal to 0.
        return rs.rows.empty() || rs.rows[0][0].IsNull() ? 0 : rs.rows[0][0].AsFloat();
    }

    HttpReply Call(const std::string& route, const std::vector<testkit::Row>& rows, const std::string& token = {},
                   const std::vector<std::pair<std::string, TDataPacket>>& packets = {}) {
        // An empty token stands for the administrator's, so tests pass a token only to act as
        // another operator.
        return server_->Post(route, rows, token.empty() ? admin_ : token, packets);
    }

    // The three packets the bill windows post: header, lines numbered as the grid shows them, size rows.
    std::vector<std::pair<std::string, TDataPacket>> Bill(const std::string& kind, Fields header,
                                                          const std::vector<Line>& lines, int firstItem = 1) {
        // Asking for id -1 yields the bill's empty packets, so the header, line and size packets
        // built below carry exactly the fields the service reads.
        const HttpReply empty = Call("DALURL_" + kind + "_GetById", {{"id", "-1"}});
        TDataSet h, d, s;
        h.SetData(empty.Packet("ds0"));
        d.SetData(empty.Packet("ds1"));
        s.SetData(empty.Packet("ds2"));
        h.Append();
        // dDate defaults to today unless the header names it, so a test can date a bill in a
        // closed month.
        if (!header.count("dDate")) header["dDate"] = Value::FromDateTime(Today());
        for (const auto& [k, v] : header) h.FieldByName(k).SetValue(v);
        h.Post();
        // Line numbers start at firstItem and step by 3: three lines from 1 get 1, 4 and 7, and
        // each size row carries its line's number to tie it to that line.
        int item = firstItem;
        for (const Line& l : lines) {
            d.Append();
            d.FieldByName("itemno").SetValue(item);
            d.FieldByName("cInvCode").SetValue(l.code);
            d.FieldByName("ColorID").SetValue(l.color);
            d.FieldByName("iMoney").SetValue(l.money);
            if (!l.card.empty()) d.FieldByName("VipCardId").SetValue(l.card);
            d.Post();
            // Size rows are written as 0, line number, size id and quantity; a line with no sizes
            // posts no size row.
            for (const auto& [size, n] : l.sizes) s.AppendRecord({Value(0), Value(item), Value(size), Value(n)});
            item += 3;   // numbers as a sorted grid leaves them: not 1..n
        }
        for (TDataSet* ds : {&h, &d, &s}) ds->MergeChangeLog();
        return {{"ds0", h.Data(false)}, {"ds1", d.Data(false)}, {"ds2", s.Data(false)}};
    }

    int64_t Save(const std::string& kind, const std::vector<std::pair<std::string, TDataPacket>>& bill,
                 const std::string& token = {}) {
        const HttpReply r = Call("DALURL_" + kind + "_InsertOrUpdate", {}, token, bill);
        // EXPECT rather than ASSERT: a failed save is reported and returns 0 instead of ending the
        // test.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? std::stoll(r.Value("id")) : 0;
    }

    // The bill's packets with the key filled in, as a window re-posts an opened bill.
    std::vector<std::pair<std::string, TDataPacket>> Reposted(const std::string& kind, const std::string& key,
                                                              int64_t id, std::vector<Line> lines) {
        // Only the key goes in the header, so dDate again defaults to today and lines are numbered
        // from 1 as in Bill.
        return Bill(kind, {{key, Value(id)}}, lines);
    }

    double Stock(int store, const std::string& code, int color, int size) {
        const HttpReply r = Call("DALURL_OnHand_GetStock", {{"cinvcode", code}, {"colorid", std::to_string(color)},
                                                             {"sizeid", std::to_string(size)},
                                                             {"storeid", std::to_string(store)}});
        EXPECT_EQ(r.status, 200) << r.body;
        TDataSet ds;
        ds.SetData(r.Packet("ds0"));
        // No stock row for that store, goods, colour and size reads as 0.
        return ds.RecordCount() ? ds.FieldByName("inum").AsFloat() : 0;
    }

    static void ExpectRefused(const HttpReply& r, int status) {
        EXPECT_EQ(r.status, status) << r.body;
        // A refusal must carry the refusal header and a plain body, not a data packet.
        EXPECT_TRUE(r.refusalHeader);
        EXPECT_FALSE(r.IsPacket());
    }

    std::unique_ptr<TestServer> server_;
    std::string admin_;
};

}  // namespace doctest
