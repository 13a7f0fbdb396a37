// The bill-line import's questions to the service: a sheet of existing goods is asked about in a few calls,
// however many rows it has, and what the rows add to the master data is the same as asked row by row.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>

#include "bench/CallCounter.h"
#include "tests/masterdata/LoggedInService.h"
#include "core/DataSet.h"
#include "dal/DalColorGroup.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "domain/ImportBillRows.h"
#include "gateway/BaseUrl.h"
#include "imports/ImportServerLookups.h"

namespace {

class TCountingBill : public IImportBill {
public:
    void AddLine(const TImportLine& line) override { codes.insert(line.CInvCode); ++lines; }
    int BillKind() const override { return 0; }
    std::set<std::string> codes;
    int lines = 0;
};

// Code, name, colour, the sizes; the purchase price two columns after the sizes.
void FillSheet(TDataSet& sheet, const std::vector<std::pair<std::string, std::string>>& codeAndColor, int sizes)
{
    for (int c = 1; c <= sizes + 5; ++c) sheet.AddFieldDef(std::string("F").append(std::to_string(c)), FieldType::String, 40);
    sheet.CreateDataSet();
    for (const auto& [code, color] : codeAndColor) {
        sheet.Append();
        sheet.Fields(0).SetAsString(code);
        sheet.Fields(1).SetAsString("导入");
        sheet.Fields(2).SetAsString(color);
        sheet.Fields(3).SetAsString("1");
        sheet.Fields(sizes + 4).SetAsString("10");
        sheet.Post();
    }
}

std::set<int> ColorGroup(const std::string& code)
{
    TDataPacket packet;
    TDalColorGroup::GetByCode(code, packet);
    TDataSet ds;
    ds.SetData(packet);
    std::set<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.insert(static_cast<int>(ds.FieldByName("colorid").AsInteger()));
    return ids;
}

std::string FirstValue(const TDataPacket& packet)
{
    TDataSet ds;
    ds.SetData(packet);
    return ds.Active() && !ds.IsEmpty() ? ds.Fields(0).AsString() : std::string();
}

struct TRun {
    int calls = 0;
    TCountingBill bill;
};

// The service behind a relay that counts the calls, for the whole test (a relay stops only when the client's
// kept-alive connection times out).
class ImportServerLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        TLoggedInService::Get();
        counter_ = std::make_unique<CallCounter>(TLoggedInService::Get().Port());
        direct_ = GetBaseUrl();
        SetBaseUrl("http://127.0.0.1:" + std::to_string(counter_->Port()));
    }
    void TearDown() override { SetBaseUrl(direct_); }

    // The rows (goods code, colour name) imported as a sheet of the grid export.
    TRun Import(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        TDataSet sheet;
        FillSheet(sheet, rows, DalSize->SizeCount);
        TRun run;
        const int before = counter_->Calls();
        TImportServerLookups lookups;
        TImportBillRows(lookups, run.bill).Run(sheet, TImportBillRows::DefaultExcelH(DalSize->SizeCount, 0));
        run.calls = counter_->Calls() - before;
        return run;
    }

    std::unique_ptr<CallCounter> counter_;
    std::string direct_;
};

}  // namespace

TEST_F(ImportServerLookups, ASheetOfKnownGoodsIsAskedAboutInAFewCallsNotRowByRow)
{
    // 250 goods codes: more than one batch of the sheet's read.
    std::vector<std::string> codes;
    {
        auto c = TLoggedInService::Get().database().Acquire();
        for (int i = 0; i < 250; ++i) {
            codes.push_back(std::string("LK-").append(std::to_string(1000 + i)));
            c->Execute("insert into inventory (cInvCode, cInvName) values (@c, 'lk')", {{"c", Value(codes.back())}});
        }
    }
    TDataSet& colors = DalColor->ColorData;
    colors.First();
    const std::string first = colors.FieldByName("Name").AsString();
    const int firstId = static_cast<int>(colors.FieldByName("ColorId").AsInteger());
    colors.Next();
    const std::string second = colors.FieldByName("Name").AsString();
    const int secondId = static_cast<int>(colors.FieldByName("ColorId").AsInteger());

    // Every goods allowed the first colour, as a first import leaves them.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& code : codes) rows.emplace_back(code, first);
    Import(rows);

    // Three rows per goods with the colour already allowed: a sheet's read and no call per row.
    rows.clear();
    for (int i = 0; i < 3; ++i)
        for (const std::string& code : codes) rows.emplace_back(code, first);
    const TRun known = Import(rows);
    EXPECT_EQ(known.bill.lines, 750 * DalSize->SizeCount);
    EXPECT_LE(known.calls, 4);

    // A colour new to two goods: one write for each, and the groups keep the colours they had.
    const std::set<int> before = ColorGroup(codes[0]);
    ASSERT_TRUE(before.count(firstId));
    rows = {{codes[0], second}, {codes[0], second}, {codes[1], second}, {codes[2], first}};
    const TRun added = Import(rows);
    EXPECT_LE(added.calls, 2 + 2);
    std::set<int> after = before;
    after.insert(secondId);
    EXPECT_EQ(ColorGroup(codes[0]), after);
    EXPECT_TRUE(ColorGroup(codes[1]).count(secondId));
    EXPECT_TRUE(ColorGroup(codes[1]).count(firstId));
}

// A code typed in another case is the goods the database has (codes compare without regard to case): it is
// not created again, and the colour is allowed on that goods.
TEST_F(ImportServerLookups, ACodeInAnotherCaseIsTheExistingGoods)
{
    TDataSet& goods = DalInventory->GetInventoryData();
    std::string code;
    for (goods.First(); !goods.Eof() && code.empty(); goods.Next()) {
        const std::string c = goods.FieldByName("cinvcode").AsString();
        if (c.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) code = c;
    }
    ASSERT_FALSE(code.empty());
    std::string other = code;
    for (char& ch : other) ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
    const std::string count = "select count(*) from inventory where cinvcode = @p1";
    const std::string goodsBefore = FirstValue(DalSelectSql(count, {{"@p1", code}}));
    DalColor->ColorData.Last();
    const std::string color = DalColor->ColorData.FieldByName("Name").AsString();
    const int colorId = static_cast<int>(DalColor->ColorData.FieldByName("ColorId").AsInteger());

    const TRun run = Import({{other, color}, {other, color}});
    EXPECT_EQ(run.bill.lines, 2 * DalSize->SizeCount);
    EXPECT_EQ(FirstValue(DalSelectSql(count, {{"@p1", code}})), goodsBefore);
    EXPECT_TRUE(ColorGroup(code).count(colorId));
}

// A colour another window or user added since the login is the one the import names: not added a second time.
TEST_F(ImportServerLookups, AColourAddedSinceTheLoginIsNotAddedAgain)
{
    const std::string code = DalInventory->GetInventoryData().FieldByName("cinvcode").AsString();
    {
        auto c = TLoggedInService::Get().database().Acquire();
        c->Execute("insert into color (Name, BarCode, IsClosed) values ('h59墨绿', '', 0)");
    }
    ASSERT_EQ(DalColor->GetIdByName("h59墨绿"), 0);   // the login's cache does not know it
    const TRun run = Import({{code, "h59墨绿"}});
    EXPECT_EQ(run.bill.lines, DalSize->SizeCount);
    EXPECT_EQ(FirstValue(DalSelectSql("select count(*) from color where name = @p1", {{"@p1", "h59墨绿"}})), "1");
    EXPECT_TRUE(ColorGroup(code).count(DalColor->GetIdByName("h59墨绿")));
}
