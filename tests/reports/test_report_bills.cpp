// The money vouchers and the bills behind the reports, driven as a clerk drives them, offscreen, against a
// dumoserver in this process over the small demo account (PostgreSQL when DUMO_TEST_PG is set): a payment and
// cash entries entered, saved, listed, edited and deleted in their windows, each step read back from their
// reports; bills entered and audited in their own windows, then opened again from the stock ledger and the
// payables report, each row on its own bill; and every report and money window opened from the navigation
// page and the main window's menus behind its right.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Rights.h"
#include "dal/DalGlobals.h"
#include "reports/ReportWindows.h"
#include "reports/frmReport.h"
#include "reports/frmSelSellCode.h"
#include "reports/frmVoucher.h"
#include "orders/OrderWindows.h"
#include "orders/frmOrders.h"
#include "sales/ModalSeam.h"
#include "sales/SalesWindows.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "shell/NavigationEntries.h"
#include "shell/frmMain.h"
#include "shell/frmNavigation.h"
#include "stock/StockWindows.h"
#include "stock/frmPurchase.h"
#include "stock/frmSelOrder.h"
#include "stock/frmStockBillList.h"
#include "stock/frmStockDocs.h"
#include "tests/sales/TillService.h"
#include "tests/ui/support/UiTestSupport.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"
#include "ui/WindowRegistry.h"

namespace {

// One service for the test program, dropped (with its database) before the application object goes.
class TBillsEnvironment : public ::testing::Environment {
public:
    void TearDown() override { service.reset(); }
    std::unique_ptr<TTillService> service;
    QTemporaryDir folder;
};
TBillsEnvironment* const kEnv = static_cast<TBillsEnvironment*>(::testing::AddGlobalTestEnvironment(new TBillsEnvironment));

TTillService& Service()
{
    if (!kEnv->service) {
        SetProgramFolder(kEnv->folder.path().toStdString() + "/");
        const char* pg = std::getenv("DUMO_TEST_PG");
        kEnv->service = std::make_unique<TTillService>(pg && *pg);
        // A supplier of the tests' own, so that its account starts from nothing.
        kEnv->service->Sql().Execute("insert into vendor (cVenCode, cVenName, IsClosed) values ('RBV', '单据测试供应商', 0)");
        kEnv->service->Login();
    }
    return *kEnv->service;
}

int IdOf(const char* sql, const std::string& name)
{
    return static_cast<int>(Service().Scalar(sql, {{"n", name}}).AsInteger());
}
int Vendor() { return IdOf("select VendorID from vendor where cVenName = @n", "单据测试供应商"); }
int SizeS() { return IdOf("select SizeId from SizeTable where Name like @n", "S|%"); }

void Choose(QComboBox* combo, const char* text)
{
    const int at = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(at, 0) << text;
    combo->setCurrentIndex(at);
}

// The row of the grid whose field holds the text, made current and double-clicked as the clerk does it.
bool DoubleClickRow(TDumoGrid& grid, TDataSet& ds, const std::string& field, const std::string& text)
{
    for (int row = 0; row < grid.Model()->rowCount(); ++row) {
        if (ds.CellAt(row, ds.FieldByName(field).Index()).AsString() != text) continue;
        const QModelIndex at = grid.Model()->index(row, 0);
        grid.View()->setCurrentIndex(at);
        emit grid.View()->doubleClicked(at);
        return true;
    }
    return false;
}

// The bill windows of a class that are on screen.
std::vector<TBillWindow*> Shown(const std::string& className)
{
    std::vector<TBillWindow*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<TBillWindow*>(top); w && w->isVisible() && w->metaObject()->className() == className)
            found.push_back(w);
    return found;
}

void CloseBillWindows()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<TBillWindow*>(top); w && w->isVisible()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double Sum(TDataSet& ds, const char* field)
{
    double s = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (!ds.FieldByName(field).IsNull()) s += ds.FieldByName(field).AsFloat();
    return s;
}

struct Posted {
    std::string type, window;
    int id = 0;
    std::string code;
};

// The bill's own window is on screen, once, showing that bill and its lines.
void ExpectShownOn(const Posted& p)
{
    const std::vector<TBillWindow*> shown = Shown(p.window);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->CurrentId(), p.id);
    EXPECT_EQ(shown[0]->adsMain.FieldByName("cCode").AsString(), p.code);
    EXPECT_GT(shown[0]->cdsDetail.RecordCount(), 0);
}

// A bill entered in its window: a new one, its header chosen, one piece of D000001 black S in each of the
// given cells, saved and audited. What the window shows after the audit is what the reports must open.
template <class TWindow>
Posted Enter(const char* type, const char* window, const std::function<void(TWindow&)>& header, double pieces,
             bool audit = true)
{
    TWindow w;
    w.acAddExecute();
    header(w);
    EXPECT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
    EXPECT_TRUE(w.SetCellText(0, "S_" + std::to_string(SizeS()), QString::number(pieces)));
    w.acSaveExecute();
    EXPECT_EQ(w.EditState, 1) << type;
    if (audit) {
        w.acCheckExecute();
        EXPECT_EQ(w.adsMain.FieldByName("iAuditing").AsInteger(), 1) << type;
    }
    return {type, window, w.CurrentId(), w.adsMain.FieldByName("cCode").AsString()};
}

class ReportBills : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service();
        Service().Login();
        Service().SetOption(18, false);
        previous_ = SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
        // A refused right is told in a box, as the program's start-up arranges.
        SetUserMessageHandlers([](const std::string& text) { MsgInfo(text); }, [](const std::string& text) { MsgErr(text); });
    }
    void TearDown() override
    {
        SetUserMessageHandlers(nullptr, nullptr);
        CloseBillWindows();
        SetModalHandler(std::move(previous_));
    }
    TBoxRecorder boxes;

private:
    TModalHandler previous_;
};

// The payables report of the tests' supplier for today, cash-settled bills included.
std::unique_ptr<TfrmReport> Payables()
{
    auto w = std::make_unique<TfrmReport>(*FindReportDef("TfrmPayReportList"));
    w->SetDates(Today(), Today());
    w->SetListValue(TCriterion::Vendor, Vendor());
    for (QCheckBox* box : w->findChildren<QCheckBox*>())
        if (box->text() == "包含现结单据") box->setChecked(true);
    w->acQueryExecute();
    return w;
}

// One bill of each kind the reports open, entered once in its own window for the tests that read them: the
// purchase receipt and return of the tests' supplier first, then the other stock bills, then two orders.
const std::vector<Posted>& Bills()
{
    static const std::vector<Posted> bills = [] {
        const auto supplier = [](auto& w) { Choose(w.dbcmbVendor, "单据测试供应商"); };
        const auto customer = [](auto& w) {
            Choose(w.dbcmbCustomer, "客户1");
            Choose(w.dbcmbStore, "一号店");
        };
        std::vector<Posted> b;
        b.push_back(Enter<TfrmPurchase>("采购入库", "TfrmPurchase", [&](TfrmPurchase& w) {
            supplier(w);
            Choose(w.cbcmbStore, "一号店");
        }, 5));
        b.push_back(Enter<TfrmPurBack>("采购退货", "TfrmPurBack", [&](TfrmPurBack& w) {
            supplier(w);
            Choose(w.dbcmbStore, "一号店");
        }, 1));
        b.push_back(Enter<TfrmAdjust>("调拨单", "TfrmAdjust", [](TfrmAdjust& w) {
            Choose(w.dbcmbStoreOut, "一号店");
            Choose(w.dbcmbStoreIn, "二号店");
        }, 1));
        b.push_back(Enter<TfrmCheckInv>("损溢单", "TfrmCheckInv", [](TfrmCheckInv& w) { Choose(w.dbcmbStore, "一号店"); }, -1));
        b.push_back(Enter<TfrmSell>("销售单", "TfrmSell", customer, 2));
        b.push_back(Enter<TfrmSellBack>("销售退货", "TfrmSellBack", customer, 1));
        b.push_back(Enter<TfrmPurOrder>("采购订单", "TfrmPurOrder", supplier, 4, false));
        b.push_back(Enter<TfrmSellOrder>("销售订单", "TfrmSellOrder", [](TfrmSellOrder& w) {
            Choose(w.dbcmbCustomer, "客户1");
        }, 3, false));
        return b;
    }();
    return bills;
}
enum { kPurchase, kPurBack, kAdjust, kCheckInv, kSell, kSellBack, kPurOrder, kSellOrder };

// The payment voucher: refused without a supplier, saved, kept open while being edited, listed with its
// supplier's name and sum, and in the payables report at each step: saved, changed, deleted.
TEST_F(ReportBills, PaymentVoucherEnteredListedAndInThePayablesReport)
{
    const std::vector<Posted>& bills = Bills();
    boxes.boxes.clear();   // what entering them said
    const auto money = [](const Posted& p, const char* table, const char* key) {
        return Service().Number(std::string("select iMoney from ") + table + " where " + key + " = @i", {{"i", p.id}});
    };
    const double bought = money(bills[kPurchase], "purchase", "PurchaseID"),
                 returned = money(bills[kPurBack], "purback", "PurBackID");
    ASSERT_GT(bought, returned);
    const auto payables = [&](double paid) {
        SCOPED_TRACE(paid);
        std::unique_ptr<TfrmReport> report = Payables();
        TDataSet& ds = report->Data(0);
        EXPECT_NEAR(Sum(ds, "YF"), bought, 1e-6);
        EXPECT_NEAR(Sum(ds, "YT"), returned, 1e-6);
        EXPECT_NEAR(Sum(ds, "FK"), paid, 1e-6);
        ds.Last();
        EXPECT_NEAR(ds.FieldByName("JC").AsFloat(), bought - returned - paid, 1e-6);
        EXPECT_EQ(ds.Locate("bt", Value("付款单"), {}), paid != 0);
    };
    payables(0);

    TfrmVoucher w(PaymentVoucher());
    w.show();
    const auto count = [] { return Service().Number("select count(*) from pay"); };
    const double before = count();
    w.acAddExecute();
    EXPECT_EQ(w.dbBank->currentText(), "现金");
    EXPECT_EQ(w.dbUser->text(), "管理员");
    EXPECT_TRUE(w.dbCode->text().startsWith(QString::fromStdString("FK" + FormatDateTime("yymmdd-", Today()))));
    w.dbMoney->setText("250");
    w.acSaveExecute();
    EXPECT_EQ(boxes.Texts().back(), "供应商不能为空！");
    EXPECT_EQ(count(), before);
    EXPECT_EQ(w.EditState(), 0);

    Choose(w.dbVendor, "单据测试供应商");
    w.dbCheckNo->setText("CK-7");
    w.acSaveExecute();
    ASSERT_EQ(w.EditState(), 1);
    const int id = static_cast<int>(w.adsMain.FieldByName("PayID").AsInteger());
    ASSERT_GT(id, 0);
    EXPECT_EQ(Service().Scalar("select cUserName from pay where PayID = @i", {{"i", id}}).AsString(), "管理员");
    payables(250);

    // Being edited, the window does not close; given up, it shows the saved voucher again.
    w.acEditExecute();
    w.dbMoney->setText("999");
    boxes.boxes.clear();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(boxes.Texts().back(), "当前单据未保存，请“保存”或“放弃”当前修改后再操作！");
    w.acCancelExecute();
    EXPECT_EQ(w.dbMoney->text().toDouble(), 250);

    w.Pages->setCurrentIndex(1);
    Choose(w.cmbVendor, "单据测试供应商");
    w.acQueryExecute();
    ASSERT_EQ(w.cdsList.RecordCount(), 1);
    const int vendorCol = w.ListGrid->ColumnOfField("vendorid"), moneyCol = w.ListGrid->ColumnOfField("imoney");
    EXPECT_EQ(w.ListGrid->Model()->DisplayText(0, vendorCol), "单据测试供应商");
    EXPECT_EQ(w.ListGrid->FooterText(moneyCol, 0).toDouble(), 250);

    // Opened from the list, changed and saved: the report follows; deleted: it is gone.
    ASSERT_TRUE(DoubleClickRow(*w.ListGrid, w.cdsList, "ccode", w.dbCode->text().toStdString()));
    EXPECT_EQ(w.Pages->currentIndex(), 0);
    w.acEditExecute();
    w.dbMoney->setText("300");
    w.acSaveExecute();
    payables(300);
    boxes.boxes.clear();
    w.acDeleteExecute();
    EXPECT_EQ(boxes.Texts().back(), "单据删除后不能恢复，您确实要删除当前单据吗？");
    EXPECT_EQ(count(), before);
    payables(0);

    // A voucher that is not this window's (flag not 0) opens, but is neither edited nor deleted.
    Service().Sql().Execute("insert into pay (cCode, dDate, VendorID, iMoney, cBankName, cUserName, iFlag) values "
                            "('FK-FLAG', @d, @v, 10, '现金', '管理员', 1)",
                            {{"d", Value::FromDateTime(Today())}, {"v", Vendor()}});
    w.acQueryExecute();
    ASSERT_TRUE(DoubleClickRow(*w.ListGrid, w.cdsList, "ccode", "FK-FLAG"));
    EXPECT_EQ(w.dbCode->text(), "FK-FLAG");
    EXPECT_FALSE(w.acEdit->isEnabled());
    EXPECT_FALSE(w.acDelete->isEnabled());
    Service().Sql().Execute("delete from pay where cCode = 'FK-FLAG'");
}

// The cash book: refused without a summary, entries both ways saved, found by any part of their summary (a
// typed apostrophe is text), and the cash report's running balance worked out again from every entry.
TEST_F(ReportBills, CashEntriesEnteredFilteredAndInTheCashReport)
{
    const auto balance = [] {
        return Service().Number("select sum(case when cOpType = '收入' then iMoney else -iMoney end) from Cash where dDate < @d",
                                {{"d", Value::FromDateTime(Today() + 1)}});
    };
    const auto report = [&](int rows) {
        SCOPED_TRACE(rows);
        TfrmReport r(*FindReportDef("TfrmCashReport"));
        r.SetDates(Today(), Today());
        r.acQueryExecute();
        TDataSet& ds = r.Data(0);
        int ours = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) ours += ds.FieldByName("cSummary").AsString().rfind("测试", 0) == 0;
        EXPECT_EQ(ours, rows);
        if (rows == 0) return;
        ds.Last();
        EXPECT_NEAR(ds.FieldByName("JC").AsFloat(), balance(), 1e-6);
    };

    TfrmVoucher w(CashVoucher());
    w.show();
    w.acAddExecute();
    EXPECT_EQ(w.dbOpType->currentText(), "收入");
    EXPECT_EQ(w.dbBank->currentText(), "现金");
    EXPECT_TRUE(w.dbCode->text().startsWith("XJ"));
    w.acSaveExecute();
    EXPECT_EQ(boxes.Texts().back(), "摘要说明不能为空！");

    struct Entry { const char* summary; const char* direction; const char* money; };
    const Entry entries[] = {{"测试门店房租", "支出", "800"}, {"测试零星收入", "收入", "200"}, {"测试O'Neil退款", "支出", "35.5"}};
    std::vector<std::string> codes;
    for (const Entry& e : entries) {
        if (w.EditState() != 0) w.acAddExecute();
        w.dbSummary->setText(QString::fromUtf8(e.summary));
        Choose(w.dbOpType, e.direction);
        w.dbMoney->setText(e.money);
        w.acSaveExecute();
        ASSERT_EQ(w.EditState(), 1) << e.summary;
        codes.push_back(w.dbCode->text().toStdString());
    }
    report(3);

    // The list filter matches the summary anywhere in it, as text; blanks filter nothing.
    struct Filter { const char* typed; std::vector<std::string> want; };
    const Filter filters[] = {{"房租", {"测试门店房租"}}, {"O'Neil", {"测试O'Neil退款"}}, {"' or '1'='1", {}},
                              {"   ", {"测试门店房租", "测试零星收入", "测试O'Neil退款"}}};
    w.Pages->setCurrentIndex(1);
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.typed);
        w.edtSummary->setText(QString::fromUtf8(f.typed));
        w.acQueryExecute();
        std::vector<std::string> got;
        for (w.cdsList.First(); !w.cdsList.Eof(); w.cdsList.Next())
            if (const std::string s = w.cdsList.FieldByName("cSummary").AsString(); s.rfind("测试", 0) == 0) got.push_back(s);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = f.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }

    // The rent turned into income, then the small income deleted: the balance follows each time.
    w.edtSummary->clear();
    w.acQueryExecute();
    ASSERT_TRUE(DoubleClickRow(*w.ListGrid, w.cdsList, "ccode", codes[0]));
    w.acEditExecute();
    Choose(w.dbOpType, "收入");
    w.acSaveExecute();
    EXPECT_EQ(Service().Scalar("select cOpType from Cash where cCode = @c", {{"c", codes[0]}}).AsString(), "收入");
    report(3);
    ASSERT_TRUE(DoubleClickRow(*w.ListGrid, w.cdsList, "ccode", codes[1]));
    w.acDeleteExecute();
    report(2);
    for (const std::string& code : codes) Service().Sql().Execute("delete from Cash where cCode = @c", {{"c", code}});
}

// The payables report as the clerk reads it: how each bill was settled in words, a payment settles nothing,
// and the rows from where more has been paid than was owed in red; the statements and the ledger refuse a
// query without their party or goods code.
TEST_F(ReportBills, PayablesReadAsWordsAndRedWhenOverpaid)
{
    const std::vector<Posted>& bills = Bills();
    boxes.boxes.clear();   // what entering them said
    const double owed = Service().Number("select sum(iMoney) from purchase where VendorID = @v", {{"v", Vendor()}}) -
                        Service().Number("select sum(iMoney) from purback where VendorID = @v", {{"v", Vendor()}});
    Service().Sql().Execute("insert into pay (cCode, dDate, VendorID, iMoney, cBankName, cUserName, iFlag) values "
                            "('FK-OVER', @d, @v, @m, '现金', '管理员', 0)",
                            {{"d", Value::FromDateTime(Today())}, {"v", Vendor()}, {"m", owed + 100}});
    const auto settled = [](const char* table, const char* key, int id) {
        const Value v = Service().Scalar(std::string("select iPay from ") + table + " where " + key + " = @i", {{"i", id}});
        return v.IsNull() ? std::string() : v.AsInteger() == 0 ? std::string("现金") : v.AsInteger() == 1 ? std::string("挂帐") : std::string();
    };
    const std::map<std::string, std::string> words = {
        {bills[kPurchase].code, settled("purchase", "PurchaseID", bills[kPurchase].id)},
        {bills[kPurBack].code, settled("purback", "PurBackID", bills[kPurBack].id)},
        {"FK-OVER", ""},
        {"", ""}};   // the opening balance
    std::unique_ptr<TfrmReport> report = Payables();
    TDumoGrid& grid = *report->Grid(0);
    TDataSet& ds = report->Data(0);
    const int payCol = grid.ColumnOfField("iPay"), balanceCol = grid.ColumnOfField("JC"), codeCol = grid.ColumnOfField("ccode");
    ASSERT_GE(payCol, 0);
    ASSERT_EQ(grid.Model()->rowCount(), 4);
    int red = 0;
    for (int row = 0; row < grid.Model()->rowCount(); ++row) {
        const std::string code = grid.Model()->DisplayText(row, codeCol).toStdString();
        SCOPED_TRACE(code);
        ASSERT_TRUE(words.count(code));
        EXPECT_EQ(grid.Model()->DisplayText(row, payCol).toStdString(), words.at(code));
        const bool negative = ds.CellAt(row, ds.FieldByName("JC").Index()).AsFloat() < 0;
        const QVariant colour = grid.Model()->data(grid.Model()->index(row, balanceCol), Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid() && colour.value<QColor>() == QColor(Qt::red), negative);
        red += negative;
    }
    EXPECT_EQ(red, 1);
    Service().Sql().Execute("delete from pay where cCode = 'FK-OVER'");

    struct Refusal { const char* report; int tab; std::function<void(TfrmReport&)> criteria; const char* text; };
    const Refusal refusals[] = {
        {"TfrmRecieveReport", 1, [](TfrmReport& r) { r.SetListValue(TCriterion::Customer, 0); }, "明细表必需要选择一个客户！"},
        {kStockLedgerClass, 0, [](TfrmReport& r) { r.SetCode("   "); }, "必需输入款号！"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.report);
        TfrmReport w(*FindReportDef(r.report));
        w.ShowTab(r.tab);
        r.criteria(w);
        try {
            w.acQueryExecute();
            ADD_FAILURE() << "queried";
        } catch (const EDumoError& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
        EXPECT_FALSE(w.Data(r.tab).Active());
    }
}

// The payables report opens the receipt and the return on their own bills; a payment row opens nothing.
TEST_F(ReportBills, PayablesRowsOpenTheirBills)
{
    RegisterStockWindows();
    const std::vector<Posted>& bills = Bills();
    boxes.boxes.clear();   // what entering them said
    std::unique_ptr<TfrmReport> report = Payables();
    report->show();
    for (const Posted& p : {bills[kPurchase], bills[kPurBack]}) {
        SCOPED_TRACE(p.type);
        ASSERT_TRUE(DoubleClickRow(*report->Grid(0), report->Data(0), "ccode", p.code));
        ExpectShownOn(p);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// Each document report's detail rows open their bills in the bills' own windows, browsing: the rows of the
// bills entered above, found in the tabs where the reports list them.
TEST_F(ReportBills, DocumentReportRowsOpenTheirBills)
{
    RegisterStockWindows();
    RegisterSalesWindows();
    RegisterOrderWindows();
    const std::vector<Posted>& bills = Bills();
    boxes.boxes.clear();   // what entering them said
    struct Case { const char* report; int tab; int bill; };
    const Case cases[] = {
        {"TfrmPurchaseReport", 0, kPurchase}, {"TfrmPurchaseReport", 0, kPurBack}, {"TfrmPurbackReport", 0, kPurBack},
        {"TfrmSellReport", 0, kSell},         {"TfrmSellReport", 0, kSellBack},    {"TfrmSellReport", 2, kSellBack},
        {"TfrmAdjustReport", 0, kAdjust},     {"TfrmCheckInvReport", 0, kCheckInv}, {"TfrmPurOrderReport", 1, kPurOrder},
        {"TfrmSellOrderReport", 1, kSellOrder},
    };
    for (const Case& c : cases) {
        const Posted& p = bills[static_cast<size_t>(c.bill)];
        SCOPED_TRACE(std::string(c.report) + " " + p.type);
        TfrmReport report(*FindReportDef(c.report));
        report.show();
        report.SetDates(Today(), Today());
        report.ShowTab(c.tab);
        report.acQueryExecute();
        ASSERT_TRUE(DoubleClickRow(*report.Grid(c.tab), report.Data(c.tab), "ccode", p.code));
        ExpectShownOn(p);
        EXPECT_EQ(Shown(p.window).front()->EditState, 1);
        CloseBillWindows();
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
}

// The sales-bill picker of the order comparison lists the sales bills of the order's customer, newest first,
// keeps the ticks of the numbers already typed (in any case) and hands back the ticked ones; several orders
// typed at once name no single order and list nothing.
TEST_F(ReportBills, SaleBillPickerListsTheOrderCustomersBills)
{
    const std::vector<Posted>& bills = Bills();
    const Posted& order = bills[kSellOrder];
    const Posted& sale = bills[kSell];
    TfrmSelSellCode picker(order.code);
    QTableWidget& table = *picker.Table();
    std::set<std::string> listed;
    for (int row = 0; row < table.rowCount(); ++row) {
        listed.insert(table.item(row, 2)->text().toStdString());
        if (row > 0) {
            EXPECT_GE(table.item(row - 1, 1)->text(), table.item(row, 1)->text());
        }
    }
    std::set<std::string> want;
    const db::ResultSet rs = Service().Sql().Query(
        "select cCode from sell where CustomerID = (select CustomerID from sellorder where cCode = @c)", {{"c", order.code}});
    for (const auto& r : rs.rows) want.insert(r[0].AsString());
    EXPECT_EQ(listed, want);
    ASSERT_TRUE(listed.count(sale.code));

    picker.Tick(QString::fromStdString(sale.code).toLower().toStdString() + ",XS-NONE");
    EXPECT_EQ(picker.Ticked(), sale.code);

    TfrmSelSellCode several(order.code + "," + order.code);
    EXPECT_EQ(several.Table()->rowCount(), 0);
    several.Accept();
    EXPECT_NE(several.result(), QDialog::Accepted);
}

// Pictures of the windows, for a look.
QString Shots()
{
    const QString shots = QString::fromUtf8(DUMO_BIN_DIR) + "/report-shots";
    QDir().mkpath(shots);
    return shots;
}

// The size cell of a comparison row: the block ("3" ordered, "4" delivered, "5" difference) and the size S.
double BlockCell(TDataSet& ds, const char* block)
{
    TField* f = ds.FindField(std::string("S_") + block + "_" + std::to_string(SizeS()));
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

// The purchase order comparison: its order box lists every purchase order number, newest first, with nothing
// chosen; the button beside it opens the purchase orders' own picker, whose chosen order fills the box (a
// cancelled one leaves it); the order then compares with what was received against it.
TEST_F(ReportBills, PurchaseComparisonPicksItsOrderInTheOrdersPicker)
{
    RegisterOrderWindows();
    const Posted& order = Bills()[kPurOrder];
    boxes.boxes.clear();   // what entering them said
    TfrmReport w(*FindReportDef("TfrmReportDDRKDB"));
    w.show();
    auto* box = w.findChild<QComboBox*>("OrderCCode");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    EXPECT_TRUE(box->currentText().isEmpty());
    std::vector<std::string> listed;
    for (int i = 0; i < box->count(); ++i) listed.push_back(box->itemText(i).toStdString());
    std::vector<std::string> all;
    for (const auto& r : Service().Sql().Query("select cCode from purorder").rows) all.push_back(r[0].AsString());
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()), std::multiset<std::string>(all.begin(), all.end()));
    for (size_t i = 1; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i]);
        EXPECT_EQ(Service().Number("select count(*) from purorder a, purorder b where a.cCode = @a and b.cCode = @b and "
                                   "a.dDate < b.dDate",
                                   {{"a", listed[i - 1]}, {"b", listed[i]}}),
                  0);
    }

    auto* pick = w.findChild<QPushButton*>("btnPickOrder");
    ASSERT_NE(pick, nullptr);
    ASSERT_TRUE(pick->isEnabled());
    WhenModal<TfrmStockBillList>([&](TfrmStockBillList& picker) {
        EXPECT_EQ(picker.windowTitle(), "打开单据");
        ASSERT_NE(picker.cmbVendor, nullptr);
        Choose(picker.cmbVendor, "单据测试供应商");
        picker.btnQueryClick();
        ASSERT_TRUE(picker.ClientDataSet1.Locate("CCode", Value(order.code), {}));
        picker.accept();
    });
    pick->click();
    EXPECT_EQ(box->currentText().toStdString(), order.code);
    WhenModal<TfrmStockBillList>([](TfrmStockBillList& picker) {
        picker.btnQueryClick();
        picker.reject();
    });
    pick->click();
    EXPECT_EQ(box->currentText().toStdString(), order.code) << "cancelled: the order stays";

    // Ordered and never received: the ordered block alone holds the pieces, and nothing has come of them.
    w.acQueryExecute();
    TDataSet& ds = w.Data(0);
    ASSERT_EQ(ds.RecordCount(), 1);
    ds.First();
    EXPECT_EQ(ds.FieldByName("cinvcode").AsString(), "D000001");
    EXPECT_EQ(BlockCell(ds, "3"), 4);
    EXPECT_TRUE(ds.FieldByName("S_4_" + std::to_string(SizeS())).IsNull());
    EXPECT_EQ(ds.FieldByName("inum3").AsFloat(), 4);
    EXPECT_EQ(ds.FieldByName("inum4").AsFloat(), 0);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    w.resize(1100, 500);
    w.grab().save(Shots() + "/order-against-receipts.png");

    // Typed over with blanks, the order is asked for and nothing is queried.
    box->setEditText("  ");
    try {
        w.acQueryExecute();
        ADD_FAILURE() << "queried";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "请选择一个订单号！");
    }
    EXPECT_EQ(ds.RecordCount(), 1);
}

// The sales order comparison: each box has its hint and its picker; neither comparison nor bill picker runs
// without an order number, nor the comparison without bill numbers, each told in its own box; the order
// comes from the sales orders' picker, the bills from the order customer's bills ticked in theirs, and the
// two then compare.
TEST_F(ReportBills, SalesComparisonPicksItsOrderAndBills)
{
    RegisterSalesWindows();
    const Posted& order = Bills()[kSellOrder];
    const Posted& sale = Bills()[kSell];
    boxes.boxes.clear();   // what entering them said
    TfrmReport w(*FindReportDef("TfrmReportDDXSDB"));
    w.show();
    auto* orders = w.findChild<QLineEdit*>("edtOCode");
    auto* sales = w.findChild<QLineEdit*>("edtPCode");
    auto* pickOrder = w.findChild<QPushButton*>("btnPickOrder");
    auto* pickSales = w.findChild<QPushButton*>("btnPickSales");
    ASSERT_TRUE(orders && sales && pickOrder && pickSales);
    for (QLineEdit* e : {orders, sales}) EXPECT_EQ(e->toolTip(), "如有多个单号，请用小写逗号(,)隔开");

    // A modal window opened by the next click is told and closed.
    std::vector<std::string> opened;
    const auto noPicker = [&opened] {
        QTimer::singleShot(0, [&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened.push_back(dialog->metaObject()->className());
                dialog->close();
            }
        });
    };
    const auto refused = [&](const char* text) {
        SCOPED_TRACE(text);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].Text, text);
        EXPECT_EQ(boxes.boxes[0].Title, "提示");
        EXPECT_EQ(boxes.boxes[0].Icon, TMsgIcon::Error);
        boxes.boxes.clear();
    };
    struct Blank { const char* orders; const char* sales; const char* text; };
    const Blank blanks[] = {{"", "", "请输入销售订单号！没有销售订单号无法对比！"},
                            {" ", "XS-1", "请输入销售订单号！没有销售订单号无法对比！"},
                            {"SD-1", "  ", "请输入销售单号！没有销售单号无法对比！"}};
    for (const Blank& b : blanks) {
        orders->setText(b.orders);
        sales->setText(b.sales);
        w.acQueryExecute();
        refused(b.text);
        EXPECT_FALSE(w.Data(0).Active());
    }
    orders->setText("   ");
    noPicker();
    pickSales->click();
    QCoreApplication::processEvents();   // the watch ends here when nothing opened
    refused("请输入销售订单号！没有销售单号无法对比！");
    EXPECT_TRUE(opened.empty()) << opened.front();

    // The order from the sales orders' picker; a cancelled pick keeps the text.
    SetModalHandler([&](QDialog& dialog) {
        auto* picker = qobject_cast<TfrmSelOrder*>(&dialog);
        if (!picker || !picker->adsMain.Locate("CCode", Value(order.code), {})) return int(QDialog::Rejected);
        return int(QDialog::Accepted);
    });
    pickOrder->click();
    EXPECT_EQ(orders->text().toStdString(), order.code);
    SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    pickOrder->click();
    EXPECT_EQ(orders->text().toStdString(), order.code);

    // The bills of the order's customer, with the typed one (blanks around it, another case) ticked already.
    orders->setText(QString::fromStdString(" " + order.code + " "));
    sales->setText(QString::fromStdString(" " + QString::fromStdString(sale.code).toLower().toStdString() + " "));
    std::string ticked;
    WhenModal<TfrmSelSellCode>([&](TfrmSelSellCode& picker) {
        ticked = picker.Ticked();
        picker.Accept();
    });
    pickSales->click();
    EXPECT_EQ(ticked, sale.code);
    EXPECT_EQ(sales->text().toStdString(), sale.code);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();

    // Three ordered, two sold: one short.
    orders->setText(QString::fromStdString(order.code));
    w.acQueryExecute();
    TDataSet& ds = w.Data(0);
    ASSERT_TRUE(ds.Locate("cinvcode", Value("D000001"), {}));
    EXPECT_EQ(BlockCell(ds, "3"), 3);
    EXPECT_EQ(BlockCell(ds, "4"), 2);
    EXPECT_EQ(ds.FieldByName("inum3").AsFloat(), 3);
    EXPECT_EQ(ds.FieldByName("inum4").AsFloat(), 2);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    w.resize(1100, 500);
    w.grab().save(Shots() + "/order-against-sales.png");
}

// Stock by store after the bills: in the row of D000001 black, each store's size-S cell holds that store's
// stock as the service keeps it, and every store has its block of columns.
TEST_F(ReportBills, StockByStoreShowsEachStoresStock)
{
    Bills();
    TfrmReport w(*FindReportDef("TfrmRealtimeStockStore"));
    w.SetCode("D000001");
    w.acQueryExecute();
    TDataSet& ds = w.Data(0);
    const int black = IdOf("select ColorId from color where Name = @n", "黑色");
    ASSERT_TRUE(ds.Locate("cinvcode;colorid", {Value("D000001"), Value(black)}, {}));
    const db::ResultSet stores = Service().Sql().Query("select StoreId, cStoName from store");
    ASSERT_GT(stores.rows.size(), 1u);
    for (const auto& store : stores.rows) {
        SCOPED_TRACE(store[1].AsString());
        const int id = static_cast<int>(store[0].AsInteger());
        TField* cell = ds.FindField("S_" + std::to_string(SizeS()) + "_" + std::to_string(id));
        ASSERT_NE(cell, nullptr);
        const double stock = Service().Number("select sum(INum) from OnHand where StoreId = @s and CInvCode = 'D000001' and "
                                              "ColorId = @k and SizeId = @z",
                                              {{"s", id}, {"k", black}, {"z", SizeS()}});
        EXPECT_NEAR(cell->IsNull() ? 0 : cell->AsFloat(), stock, 1e-9);
    }
}

// The dispatch detail after the bills: per store, the pieces of D000001 transferred into each store today;
// per customer, the pieces sold to each customer today; every store or customer has its column.
TEST_F(ReportBills, DispatchDetailCountsEachPartysPieces)
{
    Bills();
    struct Kind { const char* choice; const char* parties; const char* pieces; };
    const Kind kinds[] = {
        {"调拨发货", "select StoreId from store",
         "select sum(d.iNum) from adjustd d join adjust a on a.AdjustId = d.AdjustId where a.StoreIDin = @p and "
         "a.iAuditing = 1 and d.cInvCode = 'D000001' and a.dDate >= @b and a.dDate < @e"},
        {"销售发货", "select CustomerId from customer",
         "select sum(d.iNum) from selld d join sell a on a.SellId = d.SellId where a.CustomerID = @p and "
         "a.iAuditing = 1 and d.cInvCode = 'D000001' and a.dDate >= @b and a.dDate < @e"},
    };
    TfrmReport w(*FindReportDef("TfrmFahuoDetail"));
    w.SetDates(Today(), Today());
    w.SetCode("D000001");
    // The kind is chosen in a drop-down list, the transfers first.
    auto* kind = w.findChild<QComboBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::SumType)));
    ASSERT_NE(kind, nullptr);
    EXPECT_FALSE(kind->isEditable());
    EXPECT_EQ(kind->currentText(), "调拨发货");
    EXPECT_TRUE(w.findChildren<QRadioButton*>().isEmpty());
    int counted = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.choice);
        Choose(kind, k.choice);
        w.acQueryExecute();
        TDataSet& ds = w.Data(0);
        ASSERT_TRUE(ds.Locate("CInvCode", Value("D000001"), {}));
        for (const auto& party : Service().Sql().Query(k.parties).rows) {
            const int id = static_cast<int>(party[0].AsInteger());
            TField* cell = ds.FindField("S_" + std::to_string(id));
            ASSERT_NE(cell, nullptr) << id;
            const double pieces = Service().Number(k.pieces, {{"p", id}, {"b", Value::FromDateTime(Today())},
                                                              {"e", Value::FromDateTime(Today() + 1)}});
            EXPECT_NEAR(cell->IsNull() ? 0 : cell->AsFloat(), pieces, 1e-9) << id;
            counted += pieces != 0;
        }
    }
    EXPECT_GE(counted, 2);
}

// Every kind of bill that moves stock, entered and audited in its own window, is a row of the goods' ledger,
// and a double click opens that bill in that window, behind the bill's right.
TEST_F(ReportBills, StockLedgerRowsOpenTheirBills)
{
    RegisterStockWindows();
    RegisterSalesWindows();
    const std::vector<Posted> bills(Bills().begin(), Bills().begin() + kPurOrder);
    boxes.boxes.clear();   // what entering them said

    TfrmReport ledger(*FindReportDef(kStockLedgerClass));
    ledger.show();
    ledger.SetCode("D000001");
    ledger.SetDates(Today(), Today());
    ledger.acQueryExecute();
    TDataSet& ds = ledger.Data(0);
    for (const Posted& p : bills) {
        SCOPED_TRACE(p.type);
        ASSERT_TRUE(DoubleClickRow(*ledger.Grid(0), ds, "ccode", p.code));
        EXPECT_EQ(ds.FieldByName("BType").AsString(), p.type);
        ExpectShownOn(p);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();

    // Without the gain/loss bill's right, its row says so and opens nothing.
    CloseBillWindows();
    std::string rights(rights::kCount, '1');
    rights[rights::GainLoss - 1] = '0';
    CurrentUser.SetRights(rights);
    ASSERT_TRUE(DoubleClickRow(*ledger.Grid(0), ds, "ccode", bills[kCheckInv].code));
    EXPECT_TRUE(Shown("TfrmCheckInv").empty());
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.Texts().back(), kNoRightMessage);
}

// What a window is, for the reports: a report or voucher by its description, any other by its class.
std::string WindowClass(QWidget* w)
{
    if (auto* r = qobject_cast<TfrmReport*>(w)) return r->Def.ClassName;
    if (auto* v = qobject_cast<TfrmVoucher*>(w)) return v->Def.ClassName;
    return w->metaObject()->className();
}

// The report and voucher windows on screen (in the main window's area or on their own), by what they are;
// a modal dialog is told and closed at once.
std::vector<std::string> Opened(const std::function<void()>& click)
{
    std::vector<std::string> modal;
    QTimer::singleShot(0, [&modal] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            modal.push_back(WindowClass(dialog));
            dialog->close();
        }
    });
    click();
    std::vector<std::string> shown = modal;
    for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && (qobject_cast<TfrmReport*>(w) || qobject_cast<TfrmVoucher*>(w) ||
                               WindowClass(w) == "TfrmSellReportForDay"))
            shown.push_back(WindowClass(w));
    return shown;
}

// Every report and money window of the program opens from its entry on the navigation page, and from the main
// window's action where the clerk's toolbar carries one, behind the right the window is known by; without that
// right the clerk is told so and nothing opens. The customers' reports have no entry: their window's own routine
// opens them.
TEST_F(ReportBills, EachReportOpensFromTheNavigationPageAndItsMainWindowActionBehindItsRight)
{
    struct Entry {
        const char* window;
        int tag;              // the navigation page's label; 0: a button, or no entry
        const char* button;   // the navigation page's button; nullptr with no tag: the window's routine
        const char* action;   // the main window's action; nullptr: none
        int right;            // 0: opened without a right
    };
    const Entry entries[] = {
        {"TfrmPurchaseReport", 51, nullptr, nullptr, rights::PurchaseReport},
        {"TfrmPurbackReport", 53, nullptr, nullptr, rights::PurchaseReturnReport},
        {"TfrmSellReport", 61, nullptr, "acSellReport", rights::SalesReport},
        {"TfrmAdjustReport", 73, nullptr, nullptr, rights::TransferReport},
        {"TfrmCheckInvReport", 75, nullptr, nullptr, rights::GainLossReport},
        {"TfrmPurOrderReport", 112, nullptr, nullptr, rights::PurchaseOrderReport},
        {"TfrmSellOrderReport", 113, nullptr, nullptr, rights::SalesOrderReport},
        {"TfrmPay", 0, "付款单", nullptr, rights::Payment},
        {"TfrmPayReportList", 85, nullptr, nullptr, rights::PayablesReport},
        {"TfrmCash", 0, "现金流水帐", nullptr, rights::CashBook},
        {"TfrmCashReport", 87, nullptr, nullptr, rights::CashBookSummary},
        {"TfrmRecieveReport", 88, nullptr, nullptr, rights::ReceivablesReport},
        {"TfrmRecieveSummary", 117, nullptr, nullptr, rights::StoreTakings},
        {"TfrmRecieveCardDetail", 118, nullptr, nullptr, rights::StoreTakings},
        {"TfrmRealtimeStock", 77, nullptr, "acStockReport", rights::StockSummary},
        {"TfrmStockReportDetail", 71, nullptr, nullptr, rights::StockDetail},
        {"TfrmRealtimeStockStore", 110, nullptr, nullptr, rights::StoreStockSummary},
        {"TfrmReportPSS", 83, nullptr, "acReportPSS", rights::PurchaseSellStock},
        {"TfrmSellTop", 67, nullptr, nullptr, rights::SalesAnalysis},
        {"TfrmReportOverStock", 79, nullptr, nullptr, rights::SlowSellers},
        {"TfrmDataTrasfer", 106, nullptr, nullptr, rights::MonthEnd},
        {"TfrmReportDDRKDB", 114, nullptr, nullptr, rights::OrderAgainstReceipts},
        {"TfrmReportDDXSDB", 115, nullptr, nullptr, rights::OrderAgainstSales},
        {"TfrmSellReportForDay", 70, nullptr, nullptr, rights::SalesChart},
        {"TfrmFahuoDetail", 116, nullptr, nullptr, 0},
        {"TfrmCusStockReport", 0, nullptr, nullptr, 0},
        {"TfrmCusSellReport", 0, nullptr, nullptr, 0},
        {"TfrmCusReportProfit", 0, nullptr, nullptr, 0},
    };
    RegisterReportWindows();
    RegisterShellWindows();
    TfrmMain main(nullptr);
    main.show();
    main.RefreshSession();
    ASSERT_TRUE(OpenWindow("TfrmNavigation"));
    ASSERT_TRUE(frmNavigation);
    const auto closeAll = [&] {
        for (QMdiSubWindow* sub : main.MdiArea()->subWindowList())
            if (!qobject_cast<TfrmNavigation*>(sub->widget())) sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto navigate = [&](const Entry& e) {
        if (e.tag) {
            frmNavigation->NavLabelClick(e.tag);
            return;
        }
        if (!e.button) {
            EXPECT_TRUE(OpenWindow(e.window));
            return;
        }
        const auto& buttons = NavButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (std::string(buttons[i].caption) == e.button) frmNavigation->NavButtonClick(i);
    };
    const std::vector<std::string> none;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.window);
        const std::vector<std::string> just = {e.window};
        if (e.right) {
            std::string rights(rights::kCount, '1');
            rights[static_cast<size_t>(e.right - 1)] = '0';
            CurrentUser.SetRights(rights);
            main.RefreshSession();
            boxes.boxes.clear();
            EXPECT_EQ(Opened([&] { navigate(e); }), none);
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoRightMessage});
            if (e.action) {
                QAction* action = main.Action(e.action);
                ASSERT_NE(action, nullptr);
                EXPECT_FALSE(action->isEnabled());
                EXPECT_EQ(Opened([&] { action->trigger(); }), none);
            }
        }
        CurrentUser.SetRights(std::string(rights::kCount, '1'));
        main.RefreshSession();
        EXPECT_EQ(Opened([&] { navigate(e); }), just);
        closeAll();
        if (e.action) {
            EXPECT_EQ(Opened([&] { main.Action(e.action)->trigger(); }), just);
            closeAll();
        }
    }
}

}  // namespace
