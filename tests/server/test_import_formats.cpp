// The import formats, their code-to-name dictionary and the size-name mapping over HTTP on every backend:
// round trips, the checks of what arrives, keys changed and refused, and who may write.
#include <gtest/gtest.h>

#include <map>

#include "core/DataSet.h"
#include "TestServer.h"
#include "server/auth/Operators.h"

namespace {

using testkit::HttpReply;
using testkit::TestServer;
using Fields = testkit::Fields;

// Runs each import test against every backend from testkit::Backends(), with a fresh TestServer
// per test, an admin login and three sizes S, M and L inserted up front. Rows builds a packet in
// the exact column shape a server route returns: it loads that shape from a GetById or GetAll
// call, copies its field definitions and adds extra string columns such as the old-key fields.
// Post sends such a packet as ds0, and Call sends plain row parameters; both use the admin token
// when none is given. Listed turns a GetAll into joined strings, and ExpectRefusal checks status,
// the refusal header and the exact body, so the tests compare whole replies.
class ImportFormats : public ::testing::TestWithParam<testkit::TestDb::Kind> {
protected:
    void SetUp() override {
        // Each test gets its own server, so no format, dictionary row or size mapping survives
        // from another test.
        server_ = std::make_unique<TestServer>(GetParam());
        admin_ = server_->Login(auth::kAdminName, testkit::kAdminPassword);
        // ASSERT inside SetUp stops the test before its body runs if the admin login yields no
        // token.
        ASSERT_FALSE(admin_.empty());
        auto c = server_->db().Connect();
        // Insert returns the generated SizeId, so sizes_ holds the ids in the order S, M, L;
        // sizes_[1] is M and sizes_[2] is L in the tests below.
        for (const char* name : {"S", "M", "L"})
            sizes_.push_back(c->Insert("INSERT INTO SizeTable (Name) VALUES (@n)", {{"n", name}}, "SizeId"));
    }

    // An empty token means the admin, so this helper cannot send an unauthenticated request; the
    // rights test calls server_->Post directly for that.
    HttpReply Post(const std::string& route, const TDataPacket& packet, const std::string& token = {}) {
        // The packet travels under the name ds0 with no row parameters.
        return server_->Post(route, {}, token.empty() ? admin_ : token, {{"ds0", packet}});
    }
    HttpReply Call(const std::string& route, const std::vector<testkit::Row>& rows, const std::string& token = {}) {
        return server_->Post(route, rows, token.empty() ? admin_ : token);
    }
    // A failed ASSERT here returns only from Load, and the caller goes on with ds left as it was.
    static void Load(const HttpReply& r, TDataSet& ds) {
        ASSERT_TRUE(r.IsPacket()) << r.body;
        ds.SetData(r.Packet("ds0"));
    }
    // A refusal must match on all three points: the status code, the refusal header being set and
    // the body being exactly the given text.
    static void ExpectRefusal(const HttpReply& r, int status, const std::string& text) {
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_TRUE(r.refusalHeader);
        EXPECT_EQ(r.body, text);
    }

    // Rows in the table's own structure (from GetById -1 or an empty GetAll), with extra string fields.
    TDataPacket Rows(const std::string& structureRoute, const std::vector<testkit::Row>& structureRows,
                     const std::vector<Fields>& rows, const std::vector<std::string>& extra = {}) {
        TDataSet shape;
        // The structure call asks for something that matches nothing (id -1, classid or SizeName
        // "-"), so only the column layout is wanted from the reply.
        Load(Call(structureRoute, structureRows), shape);
        TDataSet ds;
        // Copying the server's own field definitions makes the posted columns carry the names and
        // types the route reads.
        ds.FieldDefs() = shape.FieldDefs();
        // Extra columns such as OldClassId or OldSizeName are always 50-character strings,
        // whatever the type of the key they hold.
        for (const auto& e : extra) ds.AddFieldDef(e, FieldType::String, 50);
        ds.CreateDataSet();
        return testkit::RowsPacket(ds, rows);
    }
    // A format as a new one starts in the editor, with the given changes.
    TDataPacket Format(Fields changes) {
        // These defaults form a format the server accepts; the refusal cases each alter one field
        // so that only that field can cause the refusal.
        Fields f{{"ItemName", "格式1"}, {"InvcodeType", 1}, {"PosInvcode", 1}, {"NameType", 1}, {"PosName", 2},
                 {"ColorType", 1}, {"PosColor", 3}, {"SizeType", 1}, {"PosNumStar", 4}, {"PosNumEnd", 8},
                 {"PriceType", 4}, {"DiscountType", 3}, {"IBarcodeType", 1}, {"IsInsertInvcode", true},
                 {"IsInsertColor", true}};
        // A change replaces a default or adds a field; a Value() with nothing in it makes the
        // field null.
        for (auto& [k, v] : changes) f[k] = v;
        return Rows("DALURL_ImportOption_GetById", {{"id", "-1"}}, {f});
    }
    TDataPacket DictRows(const std::vector<Fields>& rows, bool withOldKey) {
        // Only with withOldKey do the rows carry OldClassId and OldRefCode, which tell the server
        // which stored row is being edited.
        return Rows("DALURL_ImportDict_GetAll", {{"classid", "-"}}, rows,
                    withOldKey ? std::vector<std::string>{"OldClassId", "OldRefCode"} : std::vector<std::string>{});
    }
    TDataPacket SizeRows(const std::vector<Fields>& rows, bool withOldKey) {
        return Rows("DALURL_ImportSizeSet_GetAll", {{"SizeName", "-"}}, rows,
                    withOldKey ? std::vector<std::string>{"OldSizeName"} : std::vector<std::string>{});
    }
    // The rows of a GetAll, each as "key fields -> value field".
    std::vector<std::string> Listed(const std::string& route, const std::vector<std::string>& fields) {
        TDataSet ds;
        // No parameters go with the GetAll, so every stored row is listed, in the order the server
        // returns.
        Load(Call(route, {}), ds);
        std::vector<std::string> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string line;
            for (const auto& f : fields) {
                // Key and value fields are joined with '|', so a dictionary row reads like
                // "格式A|01|衬衫".
                if (!line.empty()) line += '|';
                line += ds.FieldByName(f).AsString();
            }
            out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<TestServer> server_;
    std::string admin_;
    std::vector<int64_t> sizes_;
};

TEST_P(ImportFormats, FormatIsStoredReadUpdatedAndDeleted) {
    // The reply carries the new row's id as the value "id"; a positive id means a row was stored.
    const HttpReply saved = Post("DALURL_ImportOption_InsertOrUpdate", Format({{"DiscountValue", 0.85}}));
    ASSERT_TRUE(saved.IsPacket()) << saved.body;
    const std::string id = saved.Value("id");
    ASSERT_GT(std::stoll(id), 0);
    // A second format lets the later GetAll and delete show that only the targeted row is touched.
    ASSERT_TRUE(Post("DALURL_ImportOption_InsertOrUpdate", Format({{"ItemName", "格式2"}})).IsPacket());

    TDataSet one;
    Load(Call("DALURL_ImportOption_GetById", {{"id", id}}), one);
    ASSERT_EQ(one.RecordCount(), 1);
    EXPECT_EQ(one.FieldByName("ItemName").AsString(), "格式1");
    EXPECT_EQ(one.FieldByName("PosNumEnd").AsInteger(), 8);
    EXPECT_DOUBLE_EQ(one.FieldByName("DiscountValue").AsFloat(), 0.85);
    EXPECT_TRUE(one.FieldByName("IsInsertColor").AsBoolean());
    // PosSize is not among the defaults, so it was posted null and comes back null.
    EXPECT_TRUE(one.FieldByName("PosSize").IsNull());
    // The two names come back as 格式1 then 格式2.
    EXPECT_EQ(Listed("DALURL_ImportOption_GetAll", {"ItemName"}), (std::vector<std::string>{"格式1", "格式2"}));

    // Saved again with its id and changes: the same row, an emptied position stays empty.
    one.Edit();
    one.FieldByName("ItemName").SetAsString("外采格式");
    one.FieldByName("SizeType").SetAsInteger(3);
    // SizeType 3 is saved together with an M size id in SizeValue, and both are read back below.
    one.FieldByName("SizeValue").SetAsInteger(static_cast<int64_t>(sizes_[1]));
    // Clear makes PosNumEnd null, which must survive the save rather than keep the old 8.
    one.FieldByName("PosNumEnd").Clear();
    one.Post();
    // The change log is merged so the edited row is sent the same way as a freshly built packet.
    one.MergeChangeLog();
    // Getting back the same id shows the row with an id was updated, not inserted as a new format.
    EXPECT_EQ(Post("DALURL_ImportOption_InsertOrUpdate", one.Data(false)).Value("id"), id);
    Load(Call("DALURL_ImportOption_GetById", {{"id", id}}), one);
    EXPECT_EQ(one.FieldByName("ItemName").AsString(), "外采格式");
    EXPECT_EQ(one.FieldByName("SizeValue").AsInteger(), sizes_[1]);
    EXPECT_TRUE(one.FieldByName("PosNumEnd").IsNull());

    // After the delete only 格式2 remains in the listing.
    EXPECT_TRUE(Call("DALURL_ImportOption_DeleteById", {{"id", id}}).IsPacket());
    EXPECT_EQ(Listed("DALURL_ImportOption_GetAll", {"ItemName"}), (std::vector<std::string>{"格式2"}));
}

TEST_P(ImportFormats, FormatsThatCannotBeUsedAreRefusedAndNothingIsStored) {
    // A stored "Shop A" is what makes "SHOP a" below a duplicate, so the name check ignores case.
    ASSERT_TRUE(Post("DALURL_ImportOption_InsertOrUpdate", Format({{"ItemName", "Shop A"}})).IsPacket());
    struct Case {
        Fields changes;
        const char* refusal;
    };
    // Both a null name and a whitespace-only name give the empty-name refusal; out-of-range type
    // codes, a zero position and negative values are each refused with the column and its value,
    // and a null ColorType prints as nothing after "= ".
    const Case cases[] = {
        {{{"ItemName", Value()}}, "格式名称不能为空！"},
        {{{"ItemName", "  "}}, "格式名称不能为空！"},
        {{{"ItemName", "SHOP a"}}, "格式名称“SHOP a”已经存在，不能重复！"},
        {{{"SizeType", 5}}, "导入格式数据不正确：SizeType = 5"},
        {{{"PriceType", 6}}, "导入格式数据不正确：PriceType = 6"},
        {{{"InvcodeType", 0}}, "导入格式数据不正确：InvcodeType = 0"},
        {{{"ColorType", Value()}}, "导入格式数据不正确：ColorType = "},
        {{{"PosInvcode", 0}}, "导入格式数据不正确：PosInvcode = 0"},
        {{{"PosColorEnd", -2}}, "导入格式数据不正确：PosColorEnd = -2"},
        {{{"DiscountValue", -0.5}}, "导入格式数据不正确：DiscountValue = -0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        // Each case is expected to be refused with status 422 and its exact text.
        ExpectRefusal(Post("DALURL_ImportOption_InsertOrUpdate", Format(c.changes)), 422, c.refusal);
    }
    // A row whose positions arrive as text: numbers are taken, other text is refused naming the column and the text.
    TDataSet text;
    // Every column is declared as a string, so the server receives the type codes and positions as
    // text.
    for (const char* f : {"ItemName", "InvcodeType", "PosInvcode", "NameType", "ColorType", "SizeType", "PriceType",
                          "DiscountType", "IBarcodeType"})
        text.AddFieldDef(f, FieldType::String, 20);
    text.CreateDataSet();
    // The values follow the field order above, so "x1" lands in PosInvcode and is the one value
    // that is not an integer.
    text.AppendRecord({"文本格式", "1", "x1", "3", "3", "3", "4", "3", "1"});
    text.MergeChangeLog();
    ExpectRefusal(Post("DALURL_ImportOption_InsertOrUpdate", text.Data(false)), 422, "“PosInvcode”的值“x1”不是整数！");
    // The refused text row and every refused case above left the formats unchanged: only Shop A is
    // listed.
    EXPECT_EQ(Listed("DALURL_ImportOption_GetAll", {"ItemName"}), (std::vector<std::string>{"Shop A"}));
    text.Edit();
    text.FieldByName("PosInvcode").SetAsString("2");
    text.Post();
    text.MergeChangeLog();
    ASSERT_TRUE(Post("DALURL_ImportOption_InsertOrUpdate", text.Data(false)).IsPacket());
    // The text "2" is stored and listed back as the integer position 2.
    EXPECT_EQ(Listed("DALURL_ImportOption_GetAll", {"ItemName", "PosInvcode"}),
              (std::vector<std::string>{"Shop A|1", "文本格式|2"}));
    // An id that is gone is not brought back.
    ExpectRefusal(Post("DALURL_ImportOption_InsertOrUpdate", Format({{"Id", 9999}, {"ItemName", "幽灵"}})), 422,
                  "要修改的资料不存在，可能已被删除！");
}

TEST_P(ImportFormats, DictionaryRowsByClassAndCode) {
    // The rows are posted out of order; the listing below shows them sorted by class and then by
    // code.
    ASSERT_TRUE(Post("DALURL_ImportDict_InsertOrUpdate",
                     DictRows({{{"ClassId", "格式B"}, {"RefCode", "02"}, {"RefCaption", "长裤"}},
                               {{"ClassId", "格式A"}, {"RefCode", "01"}, {"RefCaption", "衬衫"}},
                               {{"ClassId", "格式B"}, {"RefCode", "01"}, {"RefCaption", "短裤"}}},
                              false))
                    .IsPacket());
    const std::vector<std::string> fields{"ClassId", "RefCode", "RefCaption"};
    // Each entry reads class|code|caption.
    EXPECT_EQ(Listed("DALURL_ImportDict_GetAll", fields),
              (std::vector<std::string>{"格式A|01|衬衫", "格式B|01|短裤", "格式B|02|长裤"}));

    // Without the loaded key a row is stored under its key; a row said to be new may not take a used key.
    ASSERT_TRUE(Post("DALURL_ImportDict_InsertOrUpdate",
                     DictRows({{{"ClassId", "格式A"}, {"RefCode", "01"}, {"RefCaption", "T恤"}}}, false))
                    .IsPacket());
    // An empty OldClassId marks the row as new, so the used key 格式A/01 is refused even though the
    // same row without old-key columns was just stored as an update.
    ExpectRefusal(Post("DALURL_ImportDict_InsertOrUpdate",
                       DictRows({{{"ClassId", "格式A"}, {"RefCode", "01"}, {"RefCaption", "夹克"}, {"OldClassId", ""}}},
                                true)),
                  422, "类别“格式A”中已有代码“01”，不能重复！");
    // The code of a row changed: the old row moves; onto another row's code it is refused.
    ASSERT_TRUE(Post("DALURL_ImportDict_InsertOrUpdate",
                     DictRows({{{"ClassId", "格式B"}, {"RefCode", "03"}, {"RefCaption", "长裤"},
                                {"OldClassId", "格式B"}, {"OldRefCode", "02"}}},
                              true))
                    .IsPacket());
    // Moving the row now at 格式B/03 onto 格式B/01 is refused because another row already holds that
    // code.
    ExpectRefusal(Post("DALURL_ImportDict_InsertOrUpdate",
                       DictRows({{{"ClassId", "格式B"}, {"RefCode", "01"}, {"RefCaption", "长裤"},
                                  {"OldClassId", "格式B"}, {"OldRefCode", "03"}}},
                                true)),
                  422, "类别“格式B”中已有代码“01”，不能重复！");
    // The listing shows the overwrite of 格式A/01, the move from 02 to 03, and no trace of the
    // refused posts.
    EXPECT_EQ(Listed("DALURL_ImportDict_GetAll", fields),
              (std::vector<std::string>{"格式A|01|T恤", "格式B|01|短裤", "格式B|03|长裤"}));

    // A missing class, a missing code and a blank caption are each refused with their own text.
    const struct {
        Fields row;
        const char* refusal;
    } missing[] = {
        {{{"RefCode", "9"}, {"RefCaption", "x"}}, "类别不能为空！类别名称要与excel格式中设定的名称相同。"},
        {{{"ClassId", "格式A"}, {"RefCaption", "x"}}, "代码不能为空！"},
        {{{"ClassId", "格式A"}, {"RefCode", "9"}, {"RefCaption", " "}}, "汉字名称不能为空！"},
    };
    for (const auto& m : missing) ExpectRefusal(Post("DALURL_ImportDict_InsertOrUpdate", DictRows({m.row}, false)), 422, m.refusal);

    // The lower-case class "格式b" still deletes 格式B/01, as the single 格式B row left below shows.
    EXPECT_TRUE(Call("DALURL_ImportDict_DeleteById", {{"classid", "格式b"}, {"refcode", "01"}}).IsPacket());
    // A delete without refcode is refused with 400, naming the missing parameter.
    ExpectRefusal(Call("DALURL_ImportDict_DeleteById", {{"classid", "格式A"}}), 400, "缺少参数：refcode");
    TDataSet onlyB;
    // GetAll with a classid lists only that class's rows.
    Load(Call("DALURL_ImportDict_GetAll", {{"classid", "格式B"}}), onlyB);
    ASSERT_EQ(onlyB.RecordCount(), 1);
    EXPECT_EQ(onlyB.FieldByName("RefCode").AsString(), "03");
}

TEST_P(ImportFormats, SizeMappingNamesAreUniqueWithoutRegardToCaseAndNameExistingSizes) {
    const std::string m = std::to_string(sizes_[1]), l = std::to_string(sizes_[2]);
    // The old-key column is present but empty in both rows, so both are stored as new mappings.
    ASSERT_TRUE(Post("DALURL_ImportSizeSet_InsertOrUpdate",
                     SizeRows({{{"SizeName", "XL"}, {"SizeId", sizes_[2]}}, {{"SizeName", "5"}, {"SizeId", sizes_[0]}}},
                              true))
                    .IsPacket());
    const std::vector<std::string> fields{"SizeName", "SizeId"};
    // "5" sorts before "XL", and each name maps to the size id it was posted with.
    EXPECT_EQ(Listed("DALURL_ImportSizeSet_GetAll", fields),
              (std::vector<std::string>{"5|" + std::to_string(sizes_[0]), "XL|" + l}));

    // "xl" clashes with the stored "XL"; renaming XL to the used name 5 is refused; a size id that
    // does not exist, a missing size id and an empty name are refused; and an OldSizeName that
    // matches no row is treated as a deleted row.
    const struct {
        Fields row;
        const char* refusal;
    } refused[] = {
        {{{"SizeName", "xl"}, {"SizeId", sizes_[1]}, {"OldSizeName", ""}}, "“xl”已经在尺码对照表中，不能重复！"},
        {{{"SizeName", "5"}, {"SizeId", sizes_[1]}, {"OldSizeName", "XL"}}, "“5”已经在尺码对照表中，不能重复！"},
        {{{"SizeName", "XXL"}, {"SizeId", 9999}}, "对应尺码不存在：9999"},
        {{{"SizeName", "XXL"}}, "对应尺码不能为空！"},
        {{{"SizeName", ""}, {"SizeId", sizes_[1]}}, "Excel列号或尺码名称不能为空！"},
        {{{"SizeName", "XXL"}, {"SizeId", sizes_[1]}, {"OldSizeName", "没有"}}, "要修改的资料不存在，可能已被删除！"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.refusal);
        ExpectRefusal(Post("DALURL_ImportSizeSet_InsertOrUpdate", SizeRows({r.row}, true)), 422, r.refusal);
    }

    // Renamed in another case and pointed at another size: the same row.
    ASSERT_TRUE(Post("DALURL_ImportSizeSet_InsertOrUpdate",
                     SizeRows({{{"SizeName", "xl"}, {"SizeId", sizes_[1]}, {"OldSizeName", "XL"}}}, true))
                    .IsPacket());
    // The row renamed from XL to xl now points at M, and no second row was added.
    EXPECT_EQ(Listed("DALURL_ImportSizeSet_GetAll", fields),
              (std::vector<std::string>{"5|" + std::to_string(sizes_[0]), "xl|" + m}));
    // Deleting "XL" removes the row now named "xl", so sizename is matched without regard to case.
    EXPECT_TRUE(Call("DALURL_ImportSizeSet_DeleteById", {{"sizename", "XL"}}).IsPacket());
    EXPECT_EQ(Listed("DALURL_ImportSizeSet_GetAll", fields), (std::vector<std::string>{"5|" + std::to_string(sizes_[0])}));
    // With no parameters the refusal names id, not sizename.
    ExpectRefusal(Call("DALURL_ImportSizeSet_DeleteById", {}), 400, "缺少参数：id");
    // The id parameter holds the size name, so "5" deletes the mapping named 5 and leaves the
    // table empty.
    EXPECT_TRUE(Call("DALURL_ImportSizeSet_DeleteById", {{"id", "5"}}).IsPacket());
    EXPECT_TRUE(Listed("DALURL_ImportSizeSet_GetAll", fields).empty());
}

TEST_P(ImportFormats, WritesNeedTheSettingsRightTheSizeMappingAlsoTheSizesRight) {
    // Rights form a 180-character string of '0' and '1' where right n sits at index n - 1;
    // rights({11}) sets index 10 only.
    auto rights = [](std::initializer_list<int> granted) {
        std::string r(180, '0');
        for (int n : granted) r[n - 1] = '1';
        return r;
    };
    // This operator has rights 91 and 99 but neither 11 nor 100, so every write here is refused to
    // it.
    server_->AddOperator("无权者", "pw-1", rights({91, 99}));
    server_->AddOperator("设置员", "pw-2", rights({11}));
    server_->AddOperator("尺码员", "pw-3", rights({100}));
    const std::string none = server_->Login("无权者", "pw-1"), settings = server_->Login("设置员", "pw-2"),
                      sizes = server_->Login("尺码员", "pw-3");
    ASSERT_FALSE(none.empty() || settings.empty() || sizes.empty());

    const TDataPacket format = Format({});
    const TDataPacket dict = DictRows({{{"ClassId", "格式1"}, {"RefCode", "01"}, {"RefCaption", "衬衫"}}}, false);
    const TDataPacket size = SizeRows({{{"SizeName", "XL"}, {"SizeId", sizes_[2]}}}, false);
    const struct {
        const char* route;
        TDataPacket packet;
        std::vector<testkit::Row> rows;
        bool sizesMayWrite;
    } writes[] = {
        {"DALURL_ImportOption_InsertOrUpdate", format, {}, false},
        {"DALURL_ImportOption_DeleteById", {}, {{"id", "999"}}, false},
        {"DALURL_ImportDict_InsertOrUpdate", dict, {}, false},
        {"DALURL_ImportDict_DeleteById", {}, {{"classid", "格式1"}, {"refcode", "01"}}, false},
        {"DALURL_ImportSizeSet_InsertOrUpdate", size, {}, true},
        {"DALURL_ImportSizeSet_DeleteById", {}, {{"sizename", "XL"}}, true},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.route);
        // Delete routes have a null packet, so no ds0 is sent with them.
        auto send = [&](const std::string& token) {
            return server_->Post(w.route, w.rows, token,
                                 w.packet.IsNull() ? std::vector<std::pair<std::string, TDataPacket>>{}
                                                   : std::vector<std::pair<std::string, TDataPacket>>{{"ds0", w.packet}});
        };
        // With no token at all each write is refused with 401 before any rights are checked.
        ExpectRefusal(server_->Post(w.route, w.rows), 401, "登录已过期，请重新登录！");
        ExpectRefusal(send(none), 403, "对不起，您没有操作此功能的权限，请与系统管理员联系！");
        // Right 100 alone lets the operator write only the two size mapping routes.
        const HttpReply bySizes = send(sizes);
        if (w.sizesMayWrite) {
            EXPECT_TRUE(bySizes.IsPacket()) << bySizes.body;
        } else {
            ExpectRefusal(bySizes, 403, "对不起，您没有操作此功能的权限，请与系统管理员联系！");
        }
        // Right 11 allows all six writes; the deletes of format 999 and of an XL already removed
        // by the sizes operator still succeed.
        EXPECT_TRUE(send(settings).IsPacket());
    }
    // Reading needs only a login: the import runs for every operator.
    TDataSet formats;
    // The rightless operator can still read; exactly one format is listed because only the
    // settings operator's save of it went through.
    Load(Call("DALURL_ImportOption_GetAll", {}, none), formats);
    EXPECT_EQ(formats.RecordCount(), 1);
}

// Each backend becomes its own instance of the suite, named by testkit::BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, ImportFormats, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

}  // namespace
