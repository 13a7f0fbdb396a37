// The report window offscreen over the demo account with its history: each tab of the sales report queried,
// its footer sums equal to its rows, a summary row drilled down to its detail, a detail row opening its bill
// behind the bill's open right, the clerk's restrictions, the stock summary, ledger and purchase-sell-stock
// windows, the month-end dialog, and a picture of the main tabs for a look.
#include <dlfcn.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <cstdlib>
#include <QTest>
#include <set>
#include <QTabWidget>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>

#include "dal/DalGlobals.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/LayoutStore.h"
#include "GatewayLogin.h"
#include "LoopbackService.h"
#include "tests/ui/support/FakeSheetorCalls.h"
#include "tests/ui/support/UiTestSupport.h"
#include "gateway/UserInfo.h"
#include "ui/WindowRegistry.h"
#include "server/db/Database.h"
#include "server/demo/Demo.h"
#include "server/demo/DemoHistory.h"
#include "reports/frmReport.h"
#include "masterdata/frmSelCustomer.h"
#include "reports/frmVoucher.h"
#include "stock/frmStockBillList.h"
#include "customers/frmRecieveList.h"
#include "reports/frmDataTrasfer.h"
#include "reports/frmRealtimeStock.h"
#include "reports/frmCusReport.h"
#include "reports/CusReportRules.h"
#include "reports/frmSellChart.h"
#include "reports/ChartRules.h"
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QPieSeries>
#include <QPieSlice>
#include <QLegend>
#include <QLegendMarker>
#include "dal/DalDataTrasfer.h"
#include "dal/DalWeb.h"
#include "reports/ClosingRules.h"
#include "core/Errors.h"
#include "core/AppPaths.h"
#include "core/Rights.h"
#include "core/TextUtil.h"
#include "ui/Messages.h"

namespace {

class DemoService {
public:
    static DemoService& Get()
    {
        static DemoService s;
        return s;
    }
    ~DemoService()
    {
        if (service_) service_->Stop();
    }
    void Login(int kind)
    {
        GatewayLogin(service_->port(), service_->settings().account, "管理员", "Rep-test-1");
        CurrentUser.UserName = "管理员";
        CurrentUser.UserKind = kind;
        CurrentUser.StoreId = 2;
        CurrentUser.SetRights(std::string(180, '1'));
    }
    int64_t Insert(const std::string& sql, const db::Params& p, const std::string& key)
    {
        return database_->Acquire()->Insert(sql, p, key);
    }
    void Exec(const std::string& sql, const db::Params& p = {}) { database_->Acquire()->Execute(sql, p); }
    int64_t Count(const std::string& sql, const db::Params& p = {}) { return database_->Acquire()->Query(sql, p).rows[0][0].AsInteger(); }

private:
    DemoService()
    {
        // Away from the files other tests leave beside the program.
        QDir::setCurrent(work_.path());
        database_ = db::OpenDatabase(folder_.path().toStdString(), {}, 16);
        database_->Migrate();
        demo::Seed(*database_, "small", "Rep-test-1");
        demo::SeedHistory(*database_, "small");
        service_ = MakeLoopbackService(*database_, 8);
        service_->Start();
        Login(1);
        CreateGlobals("", 0);
    }
    QTemporaryDir folder_, work_;
    std::unique_ptr<db::Database> database_;
    std::unique_ptr<svc::HttpService> service_;
};

double ColumnSum(TDataSet& ds, const std::string& field)
{
    double s = 0;
    TField* f = ds.FindField(field);
    if (!f) return 0;
    const int keep = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next())
        if (!f->IsNull()) s += f->AsFloat();
    ds.SetRecNo(keep);
    return s;
}

// The period of the demo history: from the first day of the previous month to today.
void DemoPeriod(TfrmReport& w)
{
    const DateParts now = DecodeDate(Today());
    w.SetDates(EncodeDate(now.year - (now.month == 1), now.month == 1 ? 12 : now.month - 1, 1), Today());
}

std::string AnyStockedCode()
{
    TDataSet ds;
    ds.SetData(DalSelectSql("select min(CInvCode) as c from OnHand where INum > 0"));
    ds.First();
    return ds.Fields(0).AsString();
}

std::string AnyCode(const std::string& bills)
{
    TDataSet ds;
    ds.SetData(DalSelectSql("select min(cCode) as c from " + bills));
    ds.First();
    return ds.Fields(0).AsString();
}

// The prices, rates and ids the reports show: a total of any of them means nothing.
const char* const kNeverSummed[] = {"iPrice",   "iCPrice",  "iSPrice",   "iAPrice",         "RealPrice",
                                    "DefaultPrice", "iDiscount", "ADiscount", "DefaultDiscount", "RealDiscount",
                                    "ColorID",  "StoreId",  "customerid", "vendorid"};

// The fields of a grid whose footer sums a price, a rate or an id.
std::vector<std::string> SummedPricesRatesAndIds(TDumoGrid& grid)
{
    std::vector<std::string> wrong;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (grid.FooterRowCount() < 1 || grid.Footer(c, 0).Kind != TFooterKind::Sum) continue;
        for (const char* name : kNeverSummed)
            if (EqualsNoCase(grid.FieldNameOf(c), name)) wrong.push_back(grid.FieldNameOf(c));
    }
    return wrong;
}

// The dates and numbers a grid shows cut (elided or clipped): "field row: text" of each. A cell shows its text
// inside the style's margins on either side.
std::vector<std::string> CutDatesAndNumbers(TDumoGrid& grid)
{
    std::vector<std::string> cut;
    const QFontMetrics metrics(grid.View()->font());
    const int margins = 2 * (grid.View()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid.View()) + 1);
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const TField* f = grid.Model()->FieldOf(c);
        if (!f || !grid.ColumnVisible(c) || f->OnGetText || !grid.ColumnInfo(c).KeyList.isEmpty()) continue;
        if (!IsDateTimeType(f->DataType()) && !IsFloatType(f->DataType()) && !IsIntegerType(f->DataType())) continue;
        for (int r = 0; r < grid.Model()->rowCount(); ++r) {
            const QString text = grid.Model()->DisplayText(r, c);
            if (metrics.horizontalAdvance(text) + margins > grid.ColumnWidth(c))
                cut.push_back(f->FieldName() + " " + std::to_string(r) + ": " + text.toStdString());
        }
    }
    return cut;
}

QString Shots()
{
    const QString shots = QString::fromUtf8(DUMO_BIN_DIR) + "/report-shots";
    QDir().mkpath(shots);
    return shots;
}

}  // namespace

TEST(ReportWindow, SalesReportTabsDrillDownAndBills)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    std::vector<std::pair<int, bool>> opened;
    RegisterBillWindow("TfrmSell", [&](int id, bool browse) { opened.emplace_back(id, browse); });
    TfrmReport w(*FindReportDef("TfrmSellReport"));
    w.resize(1280, 720);
    w.show();
    DemoPeriod(w);
    const QString shots = QString::fromUtf8(DUMO_BIN_DIR) + "/report-shots";
    QDir().mkpath(shots);
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        w.ShowTab(tab);
        w.acQueryExecute();
        EXPECT_EQ(w.ProgressText(), "完成！");
        TDataSet& ds = w.Data(tab);
        ASSERT_TRUE(ds.Active());
        EXPECT_GT(ds.RecordCount(), 0);
        TDumoGrid* grid = w.Grid(tab);
        const int numCol = grid->ColumnOfField("iNum");
        ASSERT_GE(numCol, 0);
        EXPECT_NEAR(grid->FooterText(numCol, 0).toDouble(), ColumnSum(ds, "iNum"), 1e-6);
        // Every footer sum (the size columns' too) and the bill dates show whole in the grid's own font.
        const QFontMetrics metrics(grid->View()->font());
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            if (!grid->ColumnVisible(c)) continue;
            EXPECT_GE(grid->ColumnWidth(c), metrics.horizontalAdvance(grid->FooterText(c, 0))) << grid->FieldNameOf(c);
        }
        if (const int dateCol = grid->ColumnOfField("ddate"); dateCol >= 0) {
            EXPECT_GE(grid->ColumnWidth(dateCol), metrics.horizontalAdvance(grid->Model()->index(0, dateCol).data().toString()));
        }
        w.grab().save(shots + QString("/sell-report-tab%1.png").arg(tab));
    }
    // Sales less returns in the summary equal the detail's lines.
    EXPECT_NEAR(ColumnSum(w.Data(1), "iNum"), ColumnSum(w.Data(0), "iNum"), 1e-6);

    // Drill down from the first summary row: the detail shows that goods and colour only.
    TDataSet& summary = w.Data(1);
    summary.First();
    const std::string code = summary.FieldByName("cinvcode").AsString();
    const double pieces = summary.FieldByName("iNum").IsNull() ? 0 : summary.FieldByName("iNum").AsFloat();
    w.ShowTab(1);
    w.SummaryDblClick();
    EXPECT_EQ(w.CurrentTab(), 0);
    TDataSet& detail = w.Data(0);
    for (detail.First(); !detail.Eof(); detail.Next()) EXPECT_EQ(detail.FieldByName("cinvcode").AsString(), code);
    EXPECT_NEAR(ColumnSum(detail, "iNum"), pieces, 1e-6);

    // A sale line opens its bill in the till, browsing; without the sale's open right nothing opens.
    ASSERT_TRUE(detail.Locate("单据类型", Value("销售单"), {}));
    const int id = static_cast<int>(detail.Fields(0).AsInteger());
    w.DetailDblClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(id, true));
    std::string rights(180, '1');
    rights[40] = '0';
    CurrentUser.SetRights(rights);
    w.DetailDblClick();
    EXPECT_EQ(opened.size(), 1u);
    CurrentUser.SetRights(std::string(180, '1'));
    // A return's window is not built yet: it says so.
    if (detail.Locate("单据类型", Value("销售退货"), {})) {
        boxes.boxes.clear();
        w.DetailDblClick();
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes.back().Text, kNoDocumentWindowText);
    }
    w.close();
}

// The sales reports count audited bills only: their status line says so, and how many sales and returns of the
// period (of the store chosen) are not audited yet, as the storage itself counts them.
TEST(ReportWindow, SalesReportsSayTheyCountAuditedBillsAndHowManyAreNot)
{
    DemoService::Get().Login(1);
    DemoService& demo = DemoService::Get();
    const Value today = Value::FromDateTime(Today());
    for (const auto& [table, code, store] : {std::tuple{"sell", "h59-XS1", 2}, {"sell", "h59-XS2", 3}, {"sellback", "h59-XT1", 3}})
        demo.Exec(std::string("insert into ") + table + " (cCode, dDate, StoreID, iAuditing) values (@c, @d, @s, 0)",
                  {{"c", Value(code)}, {"d", today}, {"s", Value(store)}});
    const DateParts now = DecodeDate(Today());
    const Value begin = Value::FromDateTime(EncodeDate(now.year - (now.month == 1), now.month == 1 ? 12 : now.month - 1, 1));
    const auto unaudited = [&](const char* table, int store) {
        return demo.Count(std::string("select count(*) from ") + table + " where coalesce(iAuditing, 0) = 0 and dDate >= @b and "
                          "dDate < @e" + (store ? " and StoreID = @s" : ""),
                          {{"b", begin}, {"e", Value::FromDateTime(Today() + 1)}, {"s", Value(store)}});
    };
    for (const char* report : {"TfrmSellReport", "TfrmSellTop"})
        for (const int store : {0, 3}) {
            SCOPED_TRACE(std::string(report) + " store " + std::to_string(store));
            TfrmReport w(*FindReportDef(report));
            DemoPeriod(w);
            if (store) w.SetListValue(TCriterion::Store, store);
            w.acQueryExecute();
            const int64_t sales = unaudited("sell", store), returns = unaudited("sellback", store);
            ASSERT_GT(sales, 0);
            ASSERT_GT(returns, 0);
            EXPECT_EQ(w.AuditedText().toStdString(), "只统计已审核的单据，本期还有 " + std::to_string(sales) + " 张销售单、" +
                                                         std::to_string(returns) + " 张退货单未审核");
        }
    for (const char* table : {"sell", "sellback"}) demo.Exec(std::string("delete from ") + table + " where cCode like 'h59-X%'");
    TfrmReport w(*FindReportDef("TfrmSellReport"));
    w.SetDates(EncodeDate(2001, 1, 1), EncodeDate(2001, 1, 31));   // long before any bill
    w.acQueryExecute();
    EXPECT_EQ(w.AuditedText().toStdString(), "只统计已审核的单据，本期的销售单和退货单都已审核");
    TfrmReport purchases(*FindReportDef("TfrmPurchaseReport"));   // the other reports say nothing of it
    EXPECT_TRUE(purchases.AuditedText().isEmpty());
}

TEST(ReportWindow, ClerkKeepsToItsStoreWithoutDrillDownOrPrint)
{
    DemoService::Get().Login(2);
    std::string rights(180, '1');
    rights[133] = '0';
    CurrentUser.SetRights(rights);
    TfrmReport w(*FindReportDef("TfrmSellReport"));
    EXPECT_EQ(w.Values().Store, 2);
    EXPECT_FALSE(w.DrillAllowed());
    EXPECT_FALSE(w.PrintAllowed());
    EXPECT_FALSE(w.ExportAllowed());
    DemoService::Get().Login(1);
}

TEST(ReportWindow, EveryReportQueriesEachTab)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    for (const TReportDef& reportDef : ReportDefs()) {
        SCOPED_TRACE(reportDef.ClassName);
        // The stock summary's window is its own (below).
        if (reportDef.ClassName == kStockSummaryClass) continue;
        // The customers' shops have no documents in the demo; their windows are tested below.
        if (reportDef.ClassName == kCusStockClass || reportDef.ClassName == kCusSellClass ||
            reportDef.ClassName == kCusProfitClass)
            continue;
        TfrmReport w(reportDef);
        DemoPeriod(w);
        if (reportDef.ClassName == kStockLedgerClass) w.SetCode(AnyStockedCode());
        if (reportDef.ClassName == "TfrmReportOverStock") w.SetText(TCriterion::Days, "0");
        if (reportDef.ClassName == "TfrmReportDDRKDB") w.SetCode(AnyCode("purorder"));
        if (reportDef.ClassName == "TfrmReportDDXSDB") {
            w.SetCode(AnyCode("sellorder"));
            w.SetText(TCriterion::BillCodes, AnyCode("sell"));
        }
        if (reportDef.ClassName == "TfrmPayReportList") w.SetListValue(TCriterion::Vendor, 1);
        if (reportDef.ClassName == "TfrmRecieveReport") w.SetListValue(TCriterion::Customer, 1);
        for (int tab = 0; tab < static_cast<int>(reportDef.Tabs.size()); ++tab) {
            w.ShowTab(tab);
            w.acQueryExecute();
            // The demo's sales name no members: the members' tab has nothing to show.
            EXPECT_TRUE(SummedPricesRatesAndIds(*w.Grid(tab)).empty())
                << "tab " << tab << ": " << testing::PrintToString(SummedPricesRatesAndIds(*w.Grid(tab)));
            const std::vector<std::string> cut = CutDatesAndNumbers(*w.Grid(tab));
            EXPECT_TRUE(cut.empty()) << "tab " << tab << " shows cut: "
                                     << testing::PrintToString(std::vector<std::string>(cut.begin(), cut.begin() + std::min<size_t>(cut.size(), 5)));
            if (reportDef.ClassName == "TfrmSellTop" && tab == 5) continue;
            EXPECT_GT(w.Data(tab).RecordCount(), 0) << "tab " << tab;
        }
    }
}

// A report asked again lets go of its last rows before it asks the service for new ones, on every kind of tab
// (detail, summary, list, stock by store, goods by customer): at the first moment the query lets events through,
// just before its call, the tab holds no row of the answer before.
TEST(ReportWindow, AskedAgainTheOldRowsAreLetGoBeforeTheCall)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    struct Case { const char* report; int tab; };
    for (const Case& c : {Case{"TfrmSellReport", 0}, Case{"TfrmSellReport", 1}, Case{"TfrmCashReport", 0},
                          Case{"TfrmRealtimeStockStore", 0}, Case{"TfrmFahuoDetail", 0}}) {
        SCOPED_TRACE(std::string(c.report) + " tab " + std::to_string(c.tab));
        TfrmReport w(*FindReportDef(c.report));
        DemoPeriod(w);
        w.ShowTab(c.tab);
        w.acQueryExecute();
        const int first = w.Data(c.tab).RecordCount();
        ASSERT_GT(first, 0);
        int heldAtTheCall = -1;
        QString shownAtTheCall;
        QTimer::singleShot(0, [&] {
            heldAtTheCall = w.Data(c.tab).Active() ? w.Data(c.tab).RecordCount() : 0;
            shownAtTheCall = w.ProgressText();
        });
        w.acQueryExecute();
        EXPECT_EQ(heldAtTheCall, 0) << shownAtTheCall.toStdString();
        EXPECT_EQ(w.Data(c.tab).RecordCount(), first);
    }
}

// The stock summary over the demo: current stock with its footer, a two-code list typed in lower case, the
// historic stock, and the ledger of a row summing to that row's stock at the history date.
TEST(ReportWindow, StockSummaryListHistoryAndLedger)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmRealtimeStock w;
    w.resize(1280, 720);
    w.show();
    w.acQueryExecute();
    TDataSet& ds = w.Data(0);
    ASSERT_GT(ds.RecordCount(), 1);
    const int numCol = w.Grid(0)->ColumnOfField("iNum");
    ASSERT_GE(numCol, 0);
    EXPECT_NEAR(w.Grid(0)->FooterText(numCol, 0).toDouble(), ColumnSum(ds, "iNum"), 1e-6);
    EXPECT_EQ(w.Grid(0)->FrozenColumns(), 3);
    EXPECT_EQ(w.RecordText().toStdString(), "第1行，共" + std::to_string(ds.RecordCount()) + "行");
    w.grab().save(Shots() + "/stock-summary.png");
    // Grouped by goods: code and name stand on the first row of each goods only, in every row the grid shows.
    {
        auto* group = w.findChild<QCheckBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Group)));
        ASSERT_NE(group, nullptr);
        group->setChecked(true);
        const TDataSetModel& m = *w.Grid(0)->Model();
        const int code = m.ColumnOfField("CInvcode"), name = m.ColumnOfField("CInvname");
        ASSERT_GE(code, 0);
        ASSERT_GE(name, 0);
        const int codeField = ds.FieldByName("CInvcode").Index(), nameField = ds.FieldByName("CInvname").Index();
        int repeated = 0;
        for (int r = 0; r < m.rowCount(); ++r) {
            const std::string own = ds.CellAt(r, codeField).AsString();
            const bool first = r == 0 || own != ds.CellAt(r - 1, codeField).AsString();
            repeated += first ? 0 : 1;
            EXPECT_EQ(m.DisplayText(r, code).toStdString(), first ? own : "") << "row " << r;
            EXPECT_EQ(m.DisplayText(r, name).toStdString(), first ? ds.CellAt(r, nameField).AsString() : "") << "row " << r;
        }
        EXPECT_GT(repeated, 0) << "goods in several colours";
        group->setChecked(false);
        EXPECT_EQ(m.DisplayText(1, code).toStdString(), ds.CellAt(1, codeField).AsString());
        ds.First();
    }
    // Each tab's status speaks of its own rows.
    w.ShowTab(1);
    w.acQueryExecute();
    ASSERT_GT(w.Data(1).RecordCount(), ds.RecordCount());
    EXPECT_EQ(w.RecordText().toStdString(), "第1行，共" + std::to_string(w.Data(1).RecordCount()) + "行");
    w.ShowTab(0);
    EXPECT_EQ(w.RecordText().toStdString(), "第1行，共" + std::to_string(ds.RecordCount()) + "行");

    std::set<std::string> two;
    for (ds.First(); !ds.Eof() && two.size() < 2; ds.Next()) two.insert(ds.FieldByName("cinvcode").AsString());
    ASSERT_EQ(two.size(), 2u);
    QString typed;
    for (const std::string& c : two) typed += (typed.isEmpty() ? "" : ",") + QString::fromStdString(c).toLower();
    w.SetCode(typed.toStdString());
    w.acQueryExecute();
    ASSERT_GT(ds.RecordCount(), 0);
    for (ds.First(); !ds.Eof(); ds.Next()) EXPECT_EQ(two.count(ds.FieldByName("cinvcode").AsString()), 1u);

    w.SetCode("");
    w.acQueryHistoryExecute();
    ASSERT_GT(ds.RecordCount(), 0);
    ds.First();
    const double pieces = ds.FieldByName("iNum").AsFloat();
    w.RowAction(2);   // "查看该款式库存明细表"
    TfrmReport* ledger = OpenReport(kStockLedgerClass);
    ASSERT_NE(ledger, nullptr);
    EXPECT_NEAR(ColumnSum(ledger->Data(0), "iNum"), pieces, 1e-6);
    ledger->close();
    EXPECT_TRUE(boxes.boxes.empty());
    w.close();
}

// The stock by store and the stock summary's tabs: colours and stores read by name, the goods' code, name and
// colour whole, and no footer sums a price, a rate or an id.
TEST(ReportWindow, StockByStoreAndStockTabsShowNamesWhole)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    auto readWhole = [](TDumoGrid& grid, const char* field) {
        const int c = grid.ColumnOfField(field);
        ASSERT_GE(c, 0) << field;
        const QFontMetrics metrics(grid.View()->font());
        int widest = 0;
        for (int r = 0; r < std::min(grid.Model()->rowCount(), 200); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(grid.Model()->index(r, c).data().toString()));
        EXPECT_GE(grid.ColumnWidth(c), widest) << field;
    };
    auto readsNames = [](TDumoGrid& grid, const char* field, const std::vector<std::string>& names) {
        const int c = grid.ColumnOfField(field);
        ASSERT_GE(c, 0) << field;
        ASSERT_GT(grid.Model()->rowCount(), 0);
        std::vector<std::string> unnamed;
        for (int r = 0; r < std::min(grid.Model()->rowCount(), 50); ++r) {
            const std::string shown = grid.Model()->index(r, c).data().toString().toStdString();
            if (std::find(names.begin(), names.end(), shown) == names.end()) unnamed.push_back(shown);
        }
        EXPECT_TRUE(unnamed.empty()) << field << " shows " << testing::PrintToString(unnamed);
    };
    std::vector<std::string> colors, stores;
    {
        TDataSet ds;
        ds.SetData(DalSelectSql("select Name from Color"));
        for (ds.First(); !ds.Eof(); ds.Next()) colors.push_back(ds.Fields(0).AsString());
        ds.SetData(DalSelectSql("select CStoName from Store"));
        for (ds.First(); !ds.Eof(); ds.Next()) stores.push_back(ds.Fields(0).AsString());
    }

    TfrmReport byStore(*FindReportDef("TfrmRealtimeStockStore"));
    byStore.resize(1280, 720);
    byStore.show();
    byStore.acQueryExecute();
    TDumoGrid& matrix = *byStore.Grid(0);
    readsNames(matrix, "ColorID", colors);
    for (const char* field : {"cInvCode", "cInvName", "ColorID"}) readWhole(matrix, field);
    EXPECT_TRUE(SummedPricesRatesAndIds(matrix).empty()) << testing::PrintToString(SummedPricesRatesAndIds(matrix));
    byStore.grab().save(Shots() + "/stock-by-store.png");
    byStore.close();

    TfrmRealtimeStock stock;
    stock.resize(1280, 720);
    stock.show();
    for (int tab = 0; tab < 2; ++tab) {
        SCOPED_TRACE(tab);
        stock.ShowTab(tab);
        stock.acQueryExecute();
        TDumoGrid& grid = *stock.Grid(tab);
        readsNames(grid, "colorid", colors);
        if (tab == 1) readsNames(grid, "StoreId", stores);
        EXPECT_TRUE(SummedPricesRatesAndIds(grid).empty()) << testing::PrintToString(SummedPricesRatesAndIds(grid));
        stock.grab().save(Shots() + QString("/stock-summary-tab%1.png").arg(tab));
    }
    stock.SetCode(AnyStockedCode());
    stock.ShowTab(2);
    stock.acQueryExecute();
    EXPECT_TRUE(SummedPricesRatesAndIds(*stock.Grid(2)).empty()) << testing::PrintToString(SummedPricesRatesAndIds(*stock.Grid(2)));
    EXPECT_TRUE(boxes.boxes.empty());
    stock.close();
}

// "查看该款式库存明细表" of the stock summary and of the slow movers asks for the ledger's right: refused, the
// clerk is told and no ledger opens; granted, the ledger of the row's goods opens. The stock summary's double
// click opens it too, but not for a clerk.
TEST(ReportWindow, RowMenusOpenTheLedgerBehindItsRight)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    SetUserMessageHandlers([](const std::string& text) { MsgInfo(text); }, [](const std::string& text) { MsgErr(text); });
    struct Case { const char* report; int item; };
    for (const Case& c : {Case{kStockSummaryClass, 2}, Case{"TfrmReportOverStock", 1}}) {
        SCOPED_TRACE(c.report);
        TfrmReport* w = ShowReport(c.report);
        ASSERT_NE(w, nullptr);
        if (std::string(c.report) == "TfrmReportOverStock") w->SetText(TCriterion::Days, "0");
        w->acQueryExecute();
        TDataSet& ds = w->Data(0);
        ASSERT_GT(ds.RecordCount(), 0);
        ds.First();
        const std::string code = ds.FieldByName("cinvcode").AsString();
        for (bool granted : {false, true}) {
            std::string rights(180, '1');
            rights[rights::StockDetail - 1] = granted ? '1' : '0';
            CurrentUser.SetRights(rights);
            boxes.boxes.clear();
            w->RowAction(c.item);
            TfrmReport* ledger = OpenReport(kStockLedgerClass);
            if (!granted) {
                EXPECT_EQ(ledger, nullptr);
                EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
                continue;
            }
            ASSERT_NE(ledger, nullptr);
            EXPECT_EQ(ledger->Values().Code, code);
            EXPECT_GT(ledger->Data(0).RecordCount(), 0);
            ledger->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The stock summary's double click is its ledger entry, except for a clerk.
        if (std::string(c.report) == kStockSummaryClass)
            for (int kind : {2, 1}) {
                SCOPED_TRACE(kind);
                CurrentUser.UserKind = kind;
                const QModelIndex at = w->Grid(0)->Model()->index(0, 0);
                w->Grid(0)->View()->setCurrentIndex(at);
                emit w->Grid(0)->View()->doubleClicked(at);
                TfrmReport* ledger = OpenReport(kStockLedgerClass);
                EXPECT_EQ(ledger != nullptr, kind == 1);
                if (ledger) ledger->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CurrentUser.SetRights(std::string(180, '1'));
    SetUserMessageHandlers(nullptr, nullptr);
}

// Where each report opens, and "导出到Excel（竖排尺码）" offered on summary tabs only, and not at all by the
// reports without size columns.
TEST(ReportWindow, StartTabsAndTheVerticalExportOfSummaries)
{
    DemoService::Get().Login(1);
    struct Case { const char* report; int start; bool vertical; };
    const Case cases[] = {{"TfrmPurchaseReport", 0, true}, {"TfrmAdjustReport", 0, true}, {"TfrmCheckInvReport", 1, true},
                          {"TfrmPurOrderReport", 0, true}, {"TfrmSellReport", 0, true},   {"TfrmPayReportList", 0, false},
                          {"TfrmRecieveReport", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        TfrmReport w(*FindReportDef(c.report));
        EXPECT_EQ(w.CurrentTab(), c.start);
        QMenu* menu = w.findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        QAction* vertical = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "导出到Excel（竖排尺码）") vertical = a;
        EXPECT_EQ(vertical != nullptr, c.vertical);
        if (!vertical) continue;
        for (int tab = 0; tab < static_cast<int>(w.Def.Tabs.size()); ++tab) {
            w.ShowTab(tab);
            emit menu->aboutToShow();
            EXPECT_EQ(vertical->isEnabled(), w.Def.Tabs[static_cast<size_t>(tab)].Kind == TTabKind::Summary) << tab;
        }
    }
}

// The goods-code boxes of the stock, dispatch and gain/loss reports say that part of a code finds it, the stock summary's
// days say what 0 means, the chosen category and customer type are shown beside their lists, and the slow
// movers' days say what they count.
TEST(ReportWindow, StockCriteriaExplainThemselves)
{
    DemoService::Get().Login(1);
    struct Case { const char* report; TCriterion kind; const char* hint; };
    const Case cases[] = {{kStockSummaryClass, TCriterion::Code, "可输入部分货号模糊查询"},
                          {kStockSummaryClass, TCriterion::Days, "近期销售天数，为0时不计算"},
                          {"TfrmRealtimeStockStore", TCriterion::Code, "可输入部分货号模糊查询"},
                          {"TfrmReportPSS", TCriterion::Code, "可输入部分货号模糊查询"},
                          {"TfrmFahuoDetail", TCriterion::Code, "可输入部分货号模糊查询"},
                          {"TfrmCheckInvReport", TCriterion::Code, "可输入部分货号模糊查询"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + c.hint);
        TfrmReport w(*FindReportDef(c.report));
        auto* box = w.findChild<QWidget*>(QString("crit%1").arg(static_cast<int>(c.kind)));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->toolTip().toStdString(), c.hint);
    }
    // Beside the category and customer-type lists, the choice in its plain words, read-only.
    struct Shown { const char* report; TCriterion kind; const char* box; const char* all; };
    const Shown shown[] = {{kStockSummaryClass, TCriterion::Category, "edtInvC", "所有类别"},
                           {"TfrmRealtimeStockStore", TCriterion::Category, "edtInvC", "所有类别"},
                           {"TfrmReportPSS", TCriterion::Category, "edtInvC", "所有类别"},
                           {"TfrmSellTop", TCriterion::Category, "edtInvC", "所有类别"},
                           {"TfrmSellTop", TCriterion::Area, "edtArea", "所有类型客户"}};
    for (const Shown& c : shown) {
        SCOPED_TRACE(std::string(c.report) + " " + c.box);
        TfrmReport w(*FindReportDef(c.report));
        auto* list = w.findChild<QComboBox*>(QString("crit%1").arg(static_cast<int>(c.kind)));
        auto* box = w.findChild<QLineEdit*>(c.box);
        ASSERT_TRUE(list && box);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->text(), c.all);
        ASSERT_GE(list->count(), 2);
        list->setCurrentIndex(1);
        EXPECT_EQ(box->text(), list->itemText(1).trimmed());
        EXPECT_FALSE(box->text().isEmpty());
    }
    TfrmReport slow(*FindReportDef("TfrmReportOverStock"));
    auto* days = slow.findChild<QComboBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Days)));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->currentText(), "10");
    std::vector<QString> beside;
    for (QLabel* l : days->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) beside.push_back(l->text());
    EXPECT_EQ(beside, std::vector<QString>{"已经有多少天没销售了"});
}

// "打印" stands disabled in the stock ledger and the sales analysis, which print nothing; stock by store and the
// slow movers have no "打印"; a report that prints offers it.
TEST(ReportWindow, PrintButtonOnlyWherePrinting)
{
    DemoService::Get().Login(1);
    struct Case { const char* report; bool shown, enabled; };
    const Case cases[] = {{kStockLedgerClass, true, false}, {"TfrmSellTop", true, false}, {"TfrmRealtimeStockStore", false, false},
                          {"TfrmReportOverStock", false, false}, {"TfrmSellReport", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        TfrmReport w(*FindReportDef(c.report));
        w.show();
        auto* print = w.findChild<QPushButton*>("btnPrint");
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(print->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(print->isEnabled(), c.enabled);
        }
        EXPECT_EQ(w.PrintAllowed(), c.enabled);
    }
}

// Stock by store shows its progress over the status bar while it fills: the bar, hidden until then, runs over
// the main rows to their number, then over the size rows to theirs, and is hidden again.
TEST(ReportWindow, StockByStoreShowsItsProgressWhileItFills)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmReport w(*FindReportDef("TfrmRealtimeStockStore"));
    w.show();
    auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    struct Step { int value, maximum; bool visible; };
    std::vector<Step> steps;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { steps.push_back({v, bar->maximum(), bar->isVisible()}); });
    w.acQueryExecute();
    EXPECT_FALSE(bar->isVisible());
    const int rows = w.Data(0).RecordCount();
    ASSERT_GT(rows, 0);
    std::vector<int> passes;   // the totals of the passes that ran to their end, in order
    for (const Step& s : steps) {
        EXPECT_TRUE(s.visible) << s.value << " of " << s.maximum;
        if (s.maximum > 0 && s.value == s.maximum) passes.push_back(s.maximum);
    }
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0], rows);
    EXPECT_GE(passes[1], rows) << "every row has a size row at least";
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The stock summary queries with "查询库存"; its export menu offers both layouts of the sizes, the price list
// and, after a line, the data file; its row menu ends, after a line, with the two size-column entries,
// offered disabled.
TEST(ReportWindow, StockSummaryButtonsAndMenus)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmRealtimeStock w;
    w.show();
    auto* query = w.findChild<QPushButton*>("btnQuery");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->text(), "查询库存");
    const auto texts = [](QMenu& menu) {
        std::vector<std::pair<std::string, bool>> t;
        for (QAction* a : menu.actions()) t.emplace_back(a->isSeparator() ? "-" : a->text().toStdString(), a->isEnabled());
        return t;
    };
    QMenu* exports = w.findChild<QMenu*>();
    ASSERT_NE(exports, nullptr);
    const std::vector<std::pair<std::string, bool>> exportItems = {
        {"导出为Excel（横排尺码）...", true}, {"导出为Excel（竖排尺码含条码）...", true},
        {"导出款号和价格（价格清单用）", true}, {"-", true}, {"导出为DAT格式...", true}};
    EXPECT_EQ(texts(*exports), exportItems);

    query->click();
    ASSERT_GT(w.Data(0).RecordCount(), 0);
    std::vector<std::pair<std::string, bool>> rowItems;
    TPopupOffscreen popup;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible() && menu != exports) {
                rowItems = texts(*menu);
                menu->close();
            }
    });
    QTableView* view = w.Grid(0)->View();
    emit view->customContextMenuRequested(view->visualRect(w.Grid(0)->Model()->index(0, 0)).center());
    const std::vector<std::pair<std::string, bool>> wanted = {
        {"显示照片...", true}, {"查看分仓库存情况", true}, {"查看该款式库存明细表", true},
        {"-", true}, {"仅显示有数据的尺码列", false}, {"显示所有尺码列", false}};
    EXPECT_EQ(rowItems, wanted);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The stock summary's seasons begin with "所有季节", none chosen at first; chosen, it asks for every season, as
// the empty box does, and a season chosen asks for that season.
TEST(ReportWindow, StockSummarysAllSeasonsEntryAsksForEverySeason)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmRealtimeStock w;
    auto* seasons = w.findChild<QComboBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Season)));
    ASSERT_NE(seasons, nullptr);
    ASSERT_GE(seasons->count(), 2);
    EXPECT_EQ(seasons->itemText(0), "所有季节");
    EXPECT_EQ(seasons->currentIndex(), -1);
    EXPECT_TRUE(seasons->currentText().isEmpty());
    w.acQueryExecute();
    const int all = w.Data(0).RecordCount();
    ASSERT_GT(all, 0);
    seasons->setCurrentIndex(0);
    EXPECT_EQ(w.Values().Season, "");
    w.acQueryExecute();
    EXPECT_EQ(w.Data(0).RecordCount(), all);
    seasons->setCurrentIndex(1);
    EXPECT_EQ(w.Values().Season, seasons->itemText(1).toStdString());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// Purchase-sell-stock: the closing stock of the movements tab equals the stock tab's, both pictured.
TEST(ReportWindow, PssTabsAgree)
{
    DemoService::Get().Login(1);
    TfrmReport w(*FindReportDef("TfrmReportPSS"));
    w.resize(1280, 720);
    w.show();
    DemoPeriod(w);
    for (int tab : {0, 1}) {
        w.ShowTab(tab);
        w.acQueryExecute();
        ASSERT_GT(w.Data(tab).RecordCount(), 0);
        EXPECT_EQ(w.Grid(tab)->FrozenColumns(), 4);
        // The period text (two dates) shows whole.
        TDumoGrid* grid = w.Grid(tab);
        const int periodCol = grid->ColumnOfField("Ssrq");
        ASSERT_GE(periodCol, 0);
        EXPECT_GE(grid->ColumnWidth(periodCol),
                  QFontMetrics(grid->View()->font()).horizontalAdvance(grid->Model()->index(0, periodCol).data().toString()));
        w.grab().save(Shots() + QString("/pss-tab%1.png").arg(tab));
    }
    double closing = 0;
    TDataSet& moves = w.Data(1);
    for (int i = 0; i < moves.FieldCount(); ++i)
        if (moves.Fields(i).FieldName().rfind("S_8_", 0) == 0) closing += ColumnSum(moves, moves.Fields(i).FieldName());
    EXPECT_NEAR(closing, ColumnSum(w.Data(0), "iNum"), 1e-6);
}

// The month-end dialog closes last month, refuses it again, and reopens it; the program's closed month follows.
TEST(ReportWindow, MonthClosingDialogClosesRefusesAndReopens)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmDataTrasfer d;
    const TDateTime end = DefaultClosingDate(Today());
    d.CloseExecute();
    EXPECT_EQ(boxes.Texts().back(), "结账处理完成！");
    EXPECT_EQ(ClosedMonth, ClosedMonthOf(end));
    EXPECT_EQ(d.List().RecordCount(), 1);
    EXPECT_THROW(d.CloseExecute(), EDumoError);
    d.UncloseExecute();
    EXPECT_EQ(boxes.Texts().back(), "反结账处理完成！");
    EXPECT_EQ(ClosedMonth, kNoClosedMonth);
    EXPECT_EQ(d.List().RecordCount(), 0);
}

// The report window keeps its size and each summary grid's column widths from one opening to the next,
// also after the next query has widened what it must.
TEST(ReportWindow, SizeAndSummaryColumnsComeBackAfterAQuery)
{
    DemoService::Get().Login(1);
    QTemporaryDir dir;
    LayoutStore().SetFileName(QDir(dir.path()).filePath("layout.ini").toStdString());
    int column = -1;
    QSize size;
    {
        TfrmReport w(*FindReportDef("TfrmSellReport"));
        w.show();
        DemoPeriod(w);
        for (int tab : {1, 3}) {
            w.ShowTab(tab);
            w.acQueryExecute();
        }
        column = w.Grid(1)->ColumnOfField("cinvcode");
        ASSERT_GE(column, 0);
        w.Grid(1)->View()->setColumnWidth(column, 333);
        w.Grid(3)->View()->setColumnWidth(column, 222);
        w.resize(900, 640);
        size = w.size();
        w.close();
    }
    TfrmReport again(*FindReportDef("TfrmSellReport"));
    again.show();
    DemoPeriod(again);
    EXPECT_EQ(again.size(), size);
    for (const auto& [tab, width] : {std::pair{1, 333}, std::pair{3, 222}}) {
        SCOPED_TRACE(tab);
        again.ShowTab(tab);
        again.acQueryExecute();
        EXPECT_EQ(again.Grid(tab)->ColumnWidth(column), width);
    }
    again.close();
    LayoutStore().SetFileName("");
}

// The sales charts over the demo: the bars carry the day table's amounts and quantities, the pies the rows of
// their tables, the colour pie with the slices under 2 percent merged into "其它"; each chart page pictured.
TEST(ReportWindow, SalesChartsDrawTheirTables)
{
    DemoService::Get().Login(1);
    TfrmSellReportForDay w;
    w.resize(1280, 720);
    w.show();
    const DateParts now = DecodeDate(Today());
    w.SetDates(EncodeDate(now.year - (now.month == 1), now.month == 1 ? 12 : now.month - 1, 1), Today());
    for (int tab = 0; tab < TfrmSellReportForDay::kTabs; ++tab) {
        SCOPED_TRACE(tab);
        w.ShowCharts(tab);
        w.QueryTab(tab);
        ASSERT_GT(w.Data(tab).RecordCount(), 0);
        if (tab <= 1) {
            // The month table reads each month as its year and month, the day table each day whole.
            TDumoGrid* grid = w.Grid(tab);
            const int dateCol = grid->ColumnOfField("sDate");
            ASSERT_GE(dateCol, 0);
            const std::string first = w.Data(tab).CellAt(0, dateCol).AsString();
            EXPECT_EQ(grid->Model()->DisplayText(0, dateCol).toStdString(), tab == 1 ? first.substr(0, 7) : first);
            for (int which : {0, 1}) {
                auto* bars = qobject_cast<QBarSeries*>(w.Chart(tab, which)->series().value(0));
                ASSERT_NE(bars, nullptr);
                const std::vector<TChartSlice> rows = ChartRows(w.Data(tab), "sDate", which == 0 ? "imoney" : "inum");
                ASSERT_EQ(bars->barSets().value(0)->count(), static_cast<int>(rows.size()));
                for (size_t i = 0; i < rows.size(); ++i)
                    EXPECT_DOUBLE_EQ(bars->barSets().value(0)->at(static_cast<int>(i)), rows[i].Value);
            }
        } else {
            auto* pie = qobject_cast<QPieSeries*>(w.Chart(tab, 0)->series().value(0));
            ASSERT_NE(pie, nullptr);
            const std::vector<TChartSlice> want =
                PieSlices(ChartRows(w.Data(tab), "xlabel", tab == 2 ? "imoney" : "inum"), tab == 4 ? 2 : 0);
            std::vector<TChartSlice> got;
            for (QPieSlice* s : pie->slices()) got.push_back({s->label().section(' ', 0, 0).toStdString(), s->value()});
            EXPECT_EQ(got, want);
            // Each slice has its text in the legend too.
            const QList<QLegendMarker*> markers = w.Chart(tab, 0)->legend()->markers(pie);
            ASSERT_EQ(markers.size(), pie->count());
            for (int i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i]->label(), pie->slices()[i]->label());
            EXPECT_TRUE(w.Chart(tab, 0)->legend()->isVisible());
        }
        // The charts lay out their titles and legends in the event loop.
        QTest::qWait(50);
        w.grab().save(Shots() + QString("/sell-chart-tab%1.png").arg(tab));
    }
}

// The chart window's tables leave as DAT files holding what the active tab shows, and the window comes back
// where it was closed.
TEST(ReportWindow, SalesChartTablesExportAsDatAndTheWindowKeepsItsPlace)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    QTemporaryDir dir;
    const QString folder = dir.path();
    LayoutStore().SetFileName(QDir(folder).filePath("layout.ini").toStdString());
    const DateParts now = DecodeDate(Today());
    QRect placed;
    {
        TfrmSellReportForDay w;
        w.show();
        w.SetDates(EncodeDate(now.year - (now.month == 1), now.month == 1 ? 12 : now.month - 1, 1), Today());
        for (int tab : {0, 2}) {
            SCOPED_TRACE(tab);
            w.ShowTab(tab);
            w.QueryTab(tab);
            ASSERT_GT(w.Data(tab).RecordCount(), 0);
            const QString path = QDir(folder).filePath(QString("tab%1.DAT").arg(tab));
            QTimer::singleShot(0, [path] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                        // The window's caption is proposed as the file's name.
                        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), "销售日报月报及综合分析.DAT");
                        dialog->selectFile(path);
                        QMetaObject::invokeMethod(dialog, "accept");
                    }
            });
            w.ExportDatExecute();
            TDataSet file;
            file.LoadFromFile(path.toStdString());
            ASSERT_EQ(file.RecordCount(), w.Data(tab).RecordCount());
            EXPECT_NEAR(file.Sum("inum"), w.Data(tab).Sum("inum"), 1e-6);
            EXPECT_EQ(boxes.Texts().back(), "导出数据成功！");
        }
        w.setGeometry(40, 30, 700, 500);
        placed = w.geometry();
        w.close();
    }
    TfrmSellReportForDay again;
    again.show();
    EXPECT_EQ(again.geometry().size(), placed.size());
    LayoutStore().SetFileName("");
}

// The customers' shops: a stock adjustment and a sales bill of a demo customer written into the storage; the
// radio group switches the kind and, with it, whether the customer box counts; each kind's rows add up.
TEST(ReportWindow, CustomerShopReportsByKind)
{
    DemoService& demo = DemoService::Get();
    demo.Login(1);
    TDataSet pick;
    pick.SetData(DalSelectSql("select min(CustomerId) as c, min(ColorId) as k, min(SizeId) as s from customer, color, "
                              "SizeTable"));
    const int customer = static_cast<int>(pick.Fields(0).AsInteger()), color = static_cast<int>(pick.Fields(1).AsInteger()),
              size = static_cast<int>(pick.Fields(2).AsInteger());
    // Goods of their own, so that none of the demo's wholesale sales count.
    const std::string code = "CUSWIN1";
    demo.Exec("insert into inventory (cInvCode, cInvName, iInvOPrice, bClosed) values ('CUSWIN1', '客户报表货品', 20, 0)");
    const Value day = Value::FromDateTime(Today());
    const int64_t init = demo.Insert("insert into ckcinit (cCode, dDate, CustomerID, iAuditing, iFlag) values ('CKC-T', @d, @c, 0, 0)",
                                     {{"d", day}, {"c", customer}}, "CKCInitId");
    demo.Exec("insert into ckcinitd (CKCInitId, itemno, cInvCode, ColorID, iNum) values (@i, 1, @g, @k, 9)",
              {{"i", init}, {"g", code}, {"k", color}});
    demo.Exec("insert into ckcinitds (CKCInitId, itemno, sizeid, inum) values (@i, 1, @s, 9)", {{"i", init}, {"s", size}});
    const int64_t sale = demo.Insert("insert into cussell (cCode, dDate, CustomerID, iAuditing, iFlag) values ('CXS-T', @d, @c, 0, 0)",
                                     {{"d", day}, {"c", customer}}, "CusSellid");
    demo.Exec("insert into cusselld (CusSellid, itemno, cInvCode, ColorID, iNum, iMoney, iCMoney) values (@i, 1, @g, @k, 3, "
              "100, 40)",
              {{"i", sale}, {"g", code}, {"k", color}});
    demo.Exec("insert into cussellds (CusSellid, itemno, sizeid, inum) values (@i, 1, @s, 3)", {{"i", sale}, {"s", size}});

    TfrmCusReport stock(*FindReportDef(kCusStockClass));
    stock.resize(1280, 720);
    stock.show();
    stock.SetListValue(TCriterion::Customer, customer);
    stock.SetCode(code);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        stock.SetKind(kind);
        EXPECT_EQ(stock.CustomerEnabled(), kind != 2);
        EXPECT_EQ(stock.Values().Customer, kind == 2 ? 0 : customer);
        stock.acQueryExecute();
        EXPECT_EQ(stock.ProgressText(), "完成！");
        TDataSet& ds = stock.Data(kind);
        ASSERT_GE(ds.RecordCount(), 1);
        // 9 adjusted in, 3 sold by the shop; the other customers of the demo have nothing.
        EXPECT_NEAR(ColumnSum(ds, "inum"), 6, 1e-9);
        const int numCol = stock.Grid(kind)->ColumnOfField("inum");
        EXPECT_NEAR(stock.Grid(kind)->FooterText(numCol, 0).toDouble(), 6, 1e-9);
    }
    // Per customer the grid names the customer.
    TDumoGrid* byCustomer = stock.Grid(2);
    const int customerCol = byCustomer->ColumnOfField("customerid");
    ASSERT_GE(customerCol, 0);
    EXPECT_FALSE(byCustomer->Model()->DisplayText(0, customerCol).isEmpty());
    EXPECT_NE(byCustomer->Model()->DisplayText(0, customerCol), QString::number(customer));
    stock.SetKind(0);
    stock.acQueryExecute();
    stock.grab().save(Shots() + "/customer-stock.png");

    TfrmCusReport sales(*FindReportDef(kCusSellClass));
    sales.SetDates(Today(), Today());
    sales.SetListValue(TCriterion::Customer, customer);
    sales.acQueryExecute();
    TDataSet& lines = sales.Data(0);
    ASSERT_EQ(lines.RecordCount(), 1);
    EXPECT_NEAR(lines.FieldByName("iprice").AsFloat(), 33.33, 1e-9);   // 100 over 3, to cents
    sales.SetKind(2);
    EXPECT_FALSE(sales.CustomerEnabled());
    sales.acQueryExecute();
    EXPECT_NEAR(ColumnSum(sales.Data(2), "inum"), 3, 1e-9);

    TfrmCusReport profit(*FindReportDef(kCusProfitClass));
    profit.SetDates(Today(), Today());
    profit.acQueryExecute();
    TDataSet& detail = profit.Data(0);
    ASSERT_EQ(detail.RecordCount(), 1);
    EXPECT_NEAR(detail.FieldByName("iprofit").AsFloat(), 60, 1e-9);
    // The price is worked out from the unrounded sums and shown to cents.
    const int priceCol = profit.Grid(0)->ColumnOfField("iPrice");
    ASSERT_GE(priceCol, 0);
    EXPECT_EQ(profit.Grid(0)->Model()->DisplayText(0, priceCol), "33.33");
    EXPECT_NEAR(detail.FieldByName("iPrice").AsFloat(), 100.0 / 3, 1e-9);
}

// What the stand-in spreadsheet library received last.
std::string LastExportXml()
{ return LastFakeSheetorCall().Xml; }

// The sales summary exported as the grid shows it (averages to cents) and previewed with its pages.
// An export says once that it is done, whichever window made it.
TEST(ReportWindow, EachExportSaysItIsDoneOnce)
{
    DemoService::Get().Login(1);
    const std::string program = ProgramFolder();
    SetProgramFolder(DUMO_FAKE_SHEETOR_DIR);
    struct Case {
        const char* window;
        std::function<void()> exportGrid;
    };
    TfrmReport report(*FindReportDef("TfrmSellReport"));
    DemoPeriod(report);
    TfrmSellReportForDay chart;
    chart.SetDates(Today() - 40, Today());
    TfrmVoucher voucher(CashVoucher());
    TfrmStockBillList transfers(AdjustListKind());
    transfers.dtpBegin->setDate(QDate::currentDate().addDays(-60));
    TfrmRecieveList receipts;
    auto clickExport = [](QWidget& w) {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "导出") b->click();
    };
    const Case cases[] = {
        {"report", [&] { report.acQueryExecute(); report.acExportExecute(); }},
        {"sales chart", [&] { chart.QueryTab(0); chart.acExportExecute(); }},
        {"cash book", [&] { voucher.acQueryExecute(); clickExport(voucher); }},
        {"transfer list", [&] { transfers.btnQueryClick(); clickExport(transfers); }},
        {"receipt list", [&] { receipts.acQueryExecute(); clickExport(receipts); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        TBoxRecorder boxes;
        c.exportGrid();
        const std::vector<std::string> said = boxes.Texts();
        EXPECT_EQ(std::count(said.begin(), said.end(), "数据导出成功！"), 1) << testing::PrintToString(said);
    }
    SetProgramFolder(program);
}

TEST(ReportWindow, ExportAndPreviewOfTheSalesSummary)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    const std::string program = ProgramFolder();
    SetProgramFolder(DUMO_FAKE_SHEETOR_DIR);
    TfrmReport w(*FindReportDef("TfrmSellReport"));
    w.resize(1280, 720);
    w.show();
    DemoPeriod(w);
    w.ShowTab(1);
    w.acQueryExecute();
    TDataSet& ds = w.Data(1);
    ASSERT_GT(ds.RecordCount(), 0);
    ds.First();
    const std::string code = ds.FieldByName("cinvcode").AsString();
    // An average is kept unrounded and shown to cents.
    const int priceCol = w.Grid(1)->ColumnOfField("iAPrice");
    ASSERT_GE(priceCol, 0);
    const QString shown = w.Grid(1)->Model()->DisplayText(0, priceCol);
    if (!ds.FieldByName("iAPrice").IsNull()) {
        EXPECT_EQ(shown, QString::number(ds.FieldByName("iAPrice").AsFloat(), 'f', 2));
    }

    w.acExportExecute();
    const std::string xml = LastExportXml();
    EXPECT_NE(xml.find(code), std::string::npos);
    if (!shown.isEmpty()) {
        EXPECT_NE(xml.find(shown.toStdString()), std::string::npos);
    }
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "数据导出成功！");

    int pages = -1;
    QTimer::singleShot(0, [&pages] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(top)) {
                if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                    preview->updatePreview();
                    pages = preview->pageCount();
                }
                dialog->reject();
            }
    });
    w.acPrintExecute();
    EXPECT_GE(pages, 1);
    SetProgramFolder(program);
    w.close();
}

// The stock summary: Enter in the goods code queries; stock below zero is red in the total column only; grouped
// by goods, each goods' first row stands on the information colour, the stripes go and the titles no longer
// sort; ungrouped, all comes back.
TEST(ReportWindow, StockSummaryEnterQueriesRedBelowZeroAndGroupsByColour)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    const std::string code = AnyStockedCode();
    // One cell of the goods far below zero for the time of the query.
    TDataSet cell;
    cell.SetData(DalSelectSql("select StoreId, ColorId, SizeId, INum from OnHand where CInvCode = @p1", {{"@p1", code}}));
    ASSERT_GT(cell.RecordCount(), 0);
    cell.First();
    const db::Params key = {{"s", cell.Fields(0).AsInteger()}, {"c", code}, {"k", cell.Fields(1).AsInteger()},
                            {"z", cell.Fields(2).AsInteger()}};
    const auto setCell = [&](double n) {
        db::Params p = key;
        p.emplace_back("n", n);
        DemoService::Get().Exec("update OnHand set INum = @n where StoreId = @s and CInvCode = @c and ColorId = @k and "
                                "SizeId = @z", p);
    };
    const double kept = cell.Fields(3).AsFloat();
    setCell(-500);
    TfrmRealtimeStock w;
    w.show();
    auto* codeBox = w.findChild<QLineEdit*>(QString("crit%1").arg(static_cast<int>(TCriterion::Code)));
    ASSERT_TRUE(codeBox);
    codeBox->setText(QString::fromStdString(code));
    QTest::keyClick(codeBox, Qt::Key_Return);
    TDataSet& ds = w.Data(0);
    ASSERT_GT(ds.RecordCount(), 0) << "Enter ran the query";
    for (ds.First(); !ds.Eof(); ds.Next()) EXPECT_EQ(ds.FieldByName("cinvcode").AsString(), code);
    setCell(kept);

    TDumoGrid& grid = *w.Grid(0);
    const TDataSetModel& m = *grid.Model();
    const int num = grid.ColumnOfField("iNum"), name = grid.ColumnOfField("cinvname");
    ASSERT_GE(num, 0);
    int negatives = 0;
    for (int r = 0; r < m.rowCount(); ++r) {
        const bool below = m.CellValue(r, num).AsFloat() < 0;
        negatives += below;
        EXPECT_EQ(m.data(m.index(r, num), Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), below) << "row " << r;
        EXPECT_NE(m.data(m.index(r, name), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red)) << "row " << r;
    }
    EXPECT_GT(negatives, 0);

    // All goods, grouped and not.
    codeBox->clear();
    w.acQueryExecute();
    ASSERT_GT(m.rowCount(), 2);
    int plain = -1;   // a column of no colour of its own
    for (int c = 0; c < m.columnCount() && plain < 0; ++c)
        if (!grid.ColumnInfo(c).Color.isValid()) plain = c;
    ASSERT_GE(plain, 0);
    const auto background = [&](int r) { return m.data(m.index(r, plain), Qt::BackgroundRole).value<QColor>(); };
    auto* group = w.findChild<QCheckBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Group)));
    ASSERT_TRUE(group);
    group->setChecked(true);
    EXPECT_FALSE(grid.AutoSortMarking);
    const int codeColumn = grid.ColumnOfField("CInvcode");
    for (int r = 0; r < m.rowCount(); ++r) {
        const bool first = r == 0 || m.CellValue(r, codeColumn).AsString() != m.CellValue(r - 1, codeColumn).AsString();
        EXPECT_EQ(background(r), first ? kInfoColor : QColor()) << "row " << r;
    }
    group->setChecked(false);
    EXPECT_TRUE(grid.AutoSortMarking);
    EXPECT_EQ(background(1), QColor(0xDA, 0xDE, 0xEB));
    EXPECT_EQ(background(0), QColor());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    w.close();
}

// The stock by store names the colours; the dispatch summary shows its empty cells on the information colour.
TEST(ReportWindow, StockByStoreNamesColoursAndDispatchMarksEmptyCells)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmReport stores(*FindReportDef("TfrmRealtimeStockStore"));
    stores.acQueryExecute();
    ASSERT_GT(stores.Data(0).RecordCount(), 0);
    const int color = stores.Grid(0)->ColumnOfField("ColorID");
    ASSERT_GE(color, 0);
    const int colorId = static_cast<int>(stores.Data(0).CellAt(0, stores.Data(0).FieldByName("ColorID").Index()).AsInteger());
    std::string colorName;
    DalColor->GetNameById(colorId, colorName);
    ASSERT_FALSE(colorName.empty());
    EXPECT_EQ(stores.Grid(0)->Model()->DisplayText(0, color).toStdString(), colorName);

    TfrmReport dispatch(*FindReportDef("TfrmFahuoDetail"));
    DemoPeriod(dispatch);
    dispatch.acQueryExecute();
    const TDataSetModel& m = *dispatch.Grid(0)->Model();
    int empty = 0;
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c) {
            const Value v = m.CellValue(r, c);
            const bool blank = v.IsNull() || v.AsString().empty();
            empty += blank;
            if (blank) {
                EXPECT_EQ(m.data(m.index(r, c), Qt::BackgroundRole).value<QColor>(), kInfoColor) << r << "," << c;
            }
        }
    EXPECT_GT(empty, 0);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// "分组显示" of the purchase-sell-stock summary: goods code and name on the first row of each goods only.
TEST(ReportWindow, PssGroupsByGoods)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TfrmReport w(*FindReportDef("TfrmReportPSS"));
    DemoPeriod(w);
    auto* group = w.findChild<QCheckBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Group)));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->text(), "分组显示");
    group->setChecked(true);
    w.acQueryExecute();
    TDataSet& ds = w.Data(0);
    const TDataSetModel& m = *w.Grid(0)->Model();
    const int code = m.ColumnOfField("CInvcode");
    ASSERT_GE(code, 0);
    ASSERT_GT(m.rowCount(), 1);
    const int codeField = ds.FieldByName("CInvcode").Index();
    int repeated = 0;
    for (int r = 0; r < m.rowCount(); ++r) {
        const std::string own = ds.CellAt(r, codeField).AsString();
        const bool first = r == 0 || own != ds.CellAt(r - 1, codeField).AsString();
        repeated += !first;
        EXPECT_EQ(m.DisplayText(r, code).toStdString(), first ? own : "") << "row " << r;
    }
    EXPECT_GT(repeated, 0);
    EXPECT_FALSE(w.Grid(0)->AutoSortMarking);
    group->setChecked(false);
    EXPECT_TRUE(w.Grid(0)->AutoSortMarking);
    for (int r = 0; r < m.rowCount(); ++r) EXPECT_EQ(m.DisplayText(r, code).toStdString(), ds.CellAt(r, codeField).AsString());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The customer picker beside the customer list of the sales, sales-order and receivables reports chooses in the
// list; a report without it (the purchase orders) has none; the receivables' picker follows its list.
TEST(ReportWindow, CustomerPickerChoosesTheReportsCustomer)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    TDataSet customers;
    customers.SetData(DalSelectSql("select CustomerId from customer where cCusCode = '003'"));
    ASSERT_EQ(customers.RecordCount(), 1);
    const int third = static_cast<int>(customers.Fields(0).AsInteger());
    for (const char* report : {"TfrmSellReport", "TfrmSellOrderReport", "TfrmRecieveReport"}) {
        SCOPED_TRACE(report);
        TfrmReport w(*FindReportDef(report));
        w.ShowTab(static_cast<int>(w.Def.Tabs.size()) - 1);
        auto* pick = w.findChild<QPushButton*>("btnOpenCustomer");
        ASSERT_TRUE(pick);
        ASSERT_TRUE(pick->isEnabled());
        WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) {
            ASSERT_TRUE(picker.ClientDataSet1.Locate("cCusCode", Value("003")));
            picker.Button1Click();
        });
        pick->click();
        EXPECT_EQ(w.Values().Customer, third);
        WhenModal<TfrmSelCustomer>([](TfrmSelCustomer& picker) { picker.Button2->click(); });
        pick->click();
        EXPECT_EQ(w.Values().Customer, third) << "cancelled: the customer stays";
    }
    TfrmReport receivables(*FindReportDef("TfrmRecieveReport"));
    receivables.ShowTab(0);
    auto* receivablesPick = receivables.findChild<QPushButton*>("btnOpenCustomer");
    ASSERT_TRUE(receivablesPick);
    EXPECT_FALSE(receivablesPick->isEnabled());
    TfrmReport purchases(*FindReportDef("TfrmPurOrderReport"));
    EXPECT_EQ(purchases.findChild<QPushButton*>("btnOpenCustomer"), nullptr);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The order reports print with the text above the grid from their own file in the report folder.
TEST(ReportWindow, OrderReportsPrintTheirOwnHeaderFile)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    const std::string program = ProgramFolder();
    QTemporaryDir dir;
    SetProgramFolder(dir.path().toStdString() + "/");
    QDir(dir.path()).mkpath("Report/默认格式打印");
    const auto write = [&](const QString& file, const char* text) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("Report/通用报表.rtf", "{\\rtf1 GENERALHEAD [title]\\par}");
    write("Report/默认格式打印/通用报表.rtf", "{\\rtf1 ORDERHEAD [title]\\par}");
    const auto printed = [&](const char* report) {
        TfrmReport w(*FindReportDef(report));
        const std::string pdf = dir.filePath(QString(report) + ".pdf").toStdString();
        QTimer::singleShot(0, [&pdf] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(top)) {
                    QPrinter file(QPrinter::HighResolution);
                    file.setOutputFormat(QPrinter::PdfFormat);
                    file.setOutputFileName(QString::fromStdString(pdf));
                    emit dialog->paintRequested(&file);
                    dialog->reject();
                }
        });
        w.acPrintExecute();
        const std::string txt = pdf + ".txt";
        if (std::system(("pdftotext -raw -enc UTF-8 '" + pdf + "' '" + txt + "'").c_str()) != 0) return std::string();
        QFile f(QString::fromStdString(txt));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    const struct {
        const char* report;
        const char* head;
    } cases[] = {{"TfrmSellOrderReport", "ORDERHEAD"}, {"TfrmPurOrderReport", "ORDERHEAD"}, {"TfrmReportPSS", "GENERALHEAD"}};
    for (const auto& c : cases) {
        const std::string text = printed(c.report);
        EXPECT_NE(text.find(c.head), std::string::npos) << c.report << ":\n" << text;
    }
    SetProgramFolder(program);
}

// The slow movers' row menu exports the grid from the row; its "打印" does nothing.
TEST(ReportWindow, SlowMoversRowMenuExports)
{
    DemoService::Get().Login(1);
    TBoxRecorder boxes;
    const std::string program = ProgramFolder();
    SetProgramFolder(DUMO_FAKE_SHEETOR_DIR);
    TfrmReport w(*FindReportDef("TfrmReportOverStock"));
    w.acQueryExecute();
    ASSERT_GT(w.Data(0).RecordCount(), 0);
    const std::vector<TRowMenuItem>& menu = w.Def.Tabs[0].RowMenu;
    const auto item = [&](const char* caption) {
        for (size_t i = 0; i < menu.size(); ++i)
            if (menu[i].Caption == caption) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(item("打印"), 0);
    w.RowAction(item("打印"));
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_GE(item("导出"), 0);
    w.RowAction(item("导出"));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().Text, "数据导出成功！");
    EXPECT_NE(LastExportXml().find(w.Data(0).FieldByName("cinvcode").AsString()), std::string::npos);
    SetProgramFolder(program);
}
