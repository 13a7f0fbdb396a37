// Options and settings the bill windows obey, and the colour group of a goods code, on every backend:
// reading and writing under right 11, upserting settings by group and item, and the one accepted statement
// shape of the colour-group procedure.
#include "test_documents_fixture.h"

namespace {

// The options and dictionaries of the bills, on the documents fixture.
class DocumentOptions : public doctest::Documents {};
using doctest::OneRow;
using doctest::Rights;
using testkit::HttpReply;

TEST_P(DocumentOptions, OptionsAreReadByAllAndWrittenUnderRight11) {
    const HttpReply all = Call("DALURL_TOption_GetAll", {});
    TDataSet ds;
    ds.SetData(all.Packet("ds0"));
    std::vector<int64_t> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("OptionID").AsInteger());
    // The list is exact and in the packet's order: fourteen options, no more, are served.
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 7, 8, 9, 11, 12, 15, 18, 20, 22, 23, 27, 28, 30}));

    const TDataPacket on = OneRow({{"OptionID", Value(18)}, {"cName", Value("x")}, {"bValue", Value("True")}});
    // A clerk holding only right 25 is refused with 403 when writing, and option 18 keeps bValue
    // 0.
    server_->AddOperator("clerk", "pw-12345", Rights({25}));
    ExpectRefused(Call("DALURL_TOption_InsertOrUpdate", {}, server_->Login("clerk", "pw-12345"), {{"ds0", on}}), 403);
    EXPECT_EQ(Scalar("SELECT bValue FROM toption WHERE OptionID = 18"), 0);
    ASSERT_EQ(Call("DALURL_TOption_InsertOrUpdate", {}, {}, {{"ds0", on}}).status, 200);
    EXPECT_EQ(Scalar("SELECT bValue FROM toption WHERE OptionID = 18"), 1);
    // The admin's write turns the text "True" into 1, and the count staying 14 shows it updated
    // option 18 rather than adding a row.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM toption"), 14);

    ASSERT_EQ(Call("DALURL_MySet_InsertOrUpdate", {}, {},
                   {{"ds0", OneRow({{"gpcode", Value("101")}, {"itemcode", Value("only_local")}, {"itemvalue", Value("1")}})}})
                  .status,
              200);
    ASSERT_EQ(Call("DALURL_MySet_InsertOrUpdate", {}, {},
                   {{"ds0", OneRow({{"gpcode", Value("103")}, {"itemcode", Value("note")}, {"itemvalue", Value("甲")}})}})
                  .status,
              200);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM myset WHERE gpcode = '101' AND itemcode = 'only_local' AND itemvalue = '1'"), 1);
    // The count covers rows already on the fresh database as well as the two saves above.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM myset"), 9);
}

TEST_P(DocumentOptions, ColourGroupOnlyInItsFixedShape) {
    Sql("INSERT INTO color (ColorId, Name, BarCode, IsClosed) VALUES (8, '蓝', '', 0)");
    // Goods A1 is given colours 8 and 7 in its group through its InventoryID.
    Sql("INSERT INTO colorgroup (inventoryid, colorid) SELECT InventoryID, 8 FROM inventory WHERE cInvCode = 'A1'");
    Sql("INSERT INTO colorgroup (inventoryid, colorid) SELECT InventoryID, 7 FROM inventory WHERE cInvCode = 'A1'");
    const std::string sql =
        "select t1.colorid,t2.name from (colorgroup t1 inner join color t2 on t1.colorid=t2.colorid) inner join "
        "inventory t3 on t1.inventoryid=t3.inventoryid where t3.cinvcode=@p1";
    auto call = [&](const std::string& text, const std::string& code) {
        // Each call runs the text through usp_Core_SqlExec with @p1 passed as a bound parameter.
        return Call("DALURL_ServerScript_SelectFromSP", {{"cmdname", "usp_Core_SqlExec;1"}, {"@strsql", text}, {"@p1", code}});
    };
    // The code is passed in lower case and still finds A1's group, with both colours returned by
    // name.
    const HttpReply found = call(sql, "a1");
    ASSERT_EQ(found.status, 200) << found.body;
    TDataSet ds;
    ds.SetData(found.Packet("ds0"));
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("name").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"红", "蓝"}));

    // The quotes stay part of the bound value, so it matches no goods code and returns no rows.
    const HttpReply none = call(sql, "A1' or '1'='1");
    ASSERT_EQ(none.status, 200);
    EXPECT_FALSE(none.HasRow("ds0"));   // no group: no data set
    // A different statement is refused with 422 and no packet.
    ExpectRefused(call("select cUserName, cPassword from operator", ""), 422);
    // The accepted statement with a second statement appended is refused as well.
    ExpectRefused(call(sql + "; delete from color", "A1"), 422);
}

// The bill windows build their grids from these lists and load "ds1" into them by field name: every line
// field a list names must come back from GetById, and each list has its one size block.
TEST_P(DocumentOptions, EveryBillDictionaryFitsItsLines) {
    // Each pair maps a bill's route name to the list its window's grid is built from; the names
    // differ in prefix and suffix, so they are listed rather than derived.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"Sell", "Core_Sell"},           {"SellBack", "Core_SellBack"},     {"Purchase", "Core_Purchase"},
        {"PurBack", "Core_PurBack"},     {"Adjust", "Core_Adjust"},         {"CheckInv", "Core_CheckInv"},
        {"CheckStore", "Core_CheckStoreD"}, {"PurOrder", "Core_PurOrder"},  {"SellOrder", "Core_SellOrder"},
        {"CKCInit", "CKCInit"},          {"CusSell", "CusSellServer"},      {"CusPurBack", "CusPurBackD"},
        {"CusPurOrder", "CusPurOrderD"},
    };
    for (const auto& [bill, list] : lists) {
        SCOPED_TRACE(list);
        TDataSet row, fields, lines;
        row.SetData(Call("DALURL_TblList_GetAll", {{"listname", list}}).Packet("ds0"));
        // Each list name must match exactly one list row.
        ASSERT_EQ(row.RecordCount(), 1);
        EXPECT_NE(row.FieldByName("sizepos").AsString(), "");
        // The list's fields are fetched by its tbllistid, and ds1 of an empty bill supplies the
        // line fields they must match.
        fields.SetData(Call("DALURL_TblFa_GetById", {{"id", row.FieldByName("tbllistid").AsString()}}).Packet("ds0"));
        lines.SetData(Call("DALURL_" + bill + "_GetById", {{"id", "-1"}}).Packet("ds1"));
        // At least five fields, so a list that lost its fields cannot pass the loop below with
        // nothing to check.
        ASSERT_GE(fields.RecordCount(), 5);
        for (fields.First(); !fields.Eof(); fields.Next())
            EXPECT_NE(lines.FindField(fields.FieldByName("faFieldName").AsString()), nullptr)
                << fields.FieldByName("faFieldName").AsString();
    }
}

// Runs each test once per backend, naming each instance after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, DocumentOptions, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
