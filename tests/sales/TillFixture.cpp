/*
 * Builds the test program's till service the first time it is used, in a temporary program folder,
 * and registers a gtest environment that drops it after the run. The free helpers read ids and
 * write rows through the service's own SQL connection. TillTest logs in afresh in SetUp, turns
 * option 18 off and sends every modal dialog to its queue of answers, rejecting the dialog when
 * the queue is empty. Receipts can also be posted straight to the service through the client's
 * data route.
 */
#include "TillFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstdlib>

#include "core/AppPaths.h"
#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "imports/frmImportExcelToBill.h"
#include "core/Errors.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"

namespace {

// One service for the test program, dropped (with its database) before the application object goes.
class TTillEnvironment : public ::testing::Environment {
public:
    // gtest calls an environment's TearDown after all tests, so the service and its database go
    // while the application object still exists.
    void TearDown() override { service.reset(); }
    std::unique_ptr<TTillService> service;
    QTemporaryDir folder;
};
// gtest owns the registered environment for the whole run, so this pointer stays valid in every
// test.
TTillEnvironment* const kTill =
    static_cast<TTillEnvironment*>(::testing::AddGlobalTestEnvironment(new TTillEnvironment));

}  // namespace

TTillService& Service() {
    if (!kTill->service) {
        // The program folder is set before the service is constructed, with a trailing slash added
        // to the folder path.
        SetProgramFolder(kTill->folder.path().toStdString() + "/");
        // PostgreSQL when the test run provides one, as the other end-to-end tests do.
        const char* pg = std::getenv("DUMO_TEST_PG");
        // An empty DUMO_TEST_PG counts as unset, which gives SQLite.
        kTill->service = std::make_unique<TTillService>(pg && *pg);
        // The tests count members' points and stored value from nothing, not from the demo's opening figures.
        for (const char* sql : {"delete from vippile", "delete from vipmoney", "delete from vipimprest", "update vip set imoney = 0"})
            kTill->service->Sql().Execute(sql);
        kTill->service->Login();
    }
    return *kTill->service;
}

int SizeId(const char* name) {
    // Size names are matched as "short|...", so "S" finds the row whose Name starts with "S|".
    return static_cast<int>(Service().Scalar("select SizeId from SizeTable where Name like @n", {{"n", std::string(name) + "|%"}}).AsInteger());
}
int ColorId(const char* name) {
    return static_cast<int>(Service().Scalar("select ColorId from color where Name = @n", {{"n", name}}).AsInteger());
}
int VipId(const char* card) {
    return static_cast<int>(Service().Scalar("select vipid from vip where vipcardid = @c", {{"c", card}}).AsInteger());
}

// Only the back-end login changes; the clerk's operator row then fills CurrentUser. The store code
// is parsed as the store id, and std::stoi throws if it is not a number.
void LogInAsTheDemoClerk() {
    ASSERT_TRUE(Service().LoginAs("店员", TTillService::kPassword));
    const db::ResultSet op = Service().Sql().Query("select cRight, cType, cClass, cWhCode from operator where cUserName = '店员'");
    // A failed ASSERT returns from this void function only, so callers need HasFatalFailure to
    // stop.
    ASSERT_EQ(op.rows.size(), 1u);
    CurrentUser.IsSuper = false;
    CurrentUser.SetRights(op.rows[0][0].AsString());
    CurrentUser.UserType = op.rows[0][1].AsString();
    CurrentUser.StoreName = op.rows[0][2].AsString();
    CurrentUser.StoreCode = op.rows[0][3].AsString();
    CurrentUser.UserKind = 2;
    CurrentUser.StoreId = std::stoi(CurrentUser.StoreCode);
}

// For columns a and b this runs "insert into t (a, b) values (@p0, @p1)" once per row, binding p0
// and p1 from that row.
void InsertRows(const char* table, const db::ResultSet& rows) {
    for (const auto& row : rows.rows) {
        std::string names, values;
        db::Params params;
        for (size_t i = 0; i < rows.columns.size(); ++i) {
            names += (i ? ", " : "") + rows.columns[i].name;
            values += (i ? ", @p" : "@p") + std::to_string(i);
            params.emplace_back("p" + std::to_string(i), row[i]);
        }
        Service().Sql().Execute("insert into " + std::string(table) + " (" + names + ") values (" + values + ")", params);
    }
}

// The balance becomes the sum of all of the card's vipmoney rows, so top-ups of 500 and then 100
// leave imoney at 600.
void TopUp(const char* card, double money) {
    Service().Sql().Execute("insert into vipmoney (vipmainid, cardid, imoney, sourcetype, sourceid) values (@v, @c, @m, 9, 0)",
                            {{"v", VipId(card)}, {"c", card}, {"m", money}});
    // The member row carries the balance, as the service's own top-up leaves it.
    Service().Sql().Execute("update vip set imoney = (select sum(imoney) from vipmoney where vipmainid = @v) where vipid = @v",
                            {{"v", VipId(card)}});
}

void TillTest::SetUp() {
    Service();
    // Login resets CurrentUser, which an earlier test may have changed, for example through
    // LogInAsTheDemoClerk.
    Service().Login();
    Service().SetOption(18, false);
    // Each modal dialog takes the front answer from the queue.
    previous_ = SetModalHandler([this](QDialog& d) { return dialogs.empty() ? int(QDialog::Rejected) : Next()(d); });
}

void TillTest::TearDown() { SetModalHandler(std::move(previous_)); }

// The queue must not be empty; the answer is copied out before pop_front destroys the stored one.
std::function<int(QDialog&)> TillTest::Next() {
    auto f = dialogs.front();
    dialogs.pop_front();
    return f;
}

void TillTest::NewSale(TfrmRcSell& w) {
    ASSERT_TRUE(w.acAdd->isEnabled());
    w.acAdd->trigger();
    ASSERT_EQ(w.EditState, 0);
    // findText returning -1 would clear the combo's selection.
    w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));
    w.dbcmbStore->setCurrentIndex(w.dbcmbStore->findText("一号店"));
}

void TillTest::Scan(TfrmRcSell& w, const char* barcode) {
    QTest::keyClicks(w.edtBarcode, barcode);
    QTest::keyClick(w.edtBarcode, Qt::Key_Return);
}

bool TillTest::ImportWorkbook(TfrmRcSell& w, const std::string& path) {
    bool ran = false;
    // ran is set only if acImport actually opens a dialog through the modal handler, so false
    // means no import window came.
    dialogs.push_back([&](QDialog& d) {
        auto& import = dynamic_cast<TfrmImportExcelToBill&>(d);
        ran = true;
        import.LoadFile(path);
        import.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtSizesAcross);
        import.ExecuteImport();
        return import.result();
    });
    w.acImport->trigger();
    return ran;
}

std::vector<std::string> SizesAcrossHeader() {
    std::vector<std::string> header{"款号", "名称", "颜色"};
    // The size columns follow DalSize's list order, the same order SizesAcrossRow fills them in.
    for (int i = 0; i < DalSize->SizeCount; ++i) header.push_back(DalSize->IdNameList.ValueFromIndex(i));
    return header;
}

std::vector<std::string> SizesAcrossRow(const char* code, const char* name, const char* color,
                                        const std::map<int, int>& quantities) {
    std::vector<std::string> r{code, name, color};
    for (int i = 0; i < DalSize->SizeCount; ++i) {
        const auto at = quantities.find(i);
        // Keys are positions, not size ids, and missing positions stay empty: {{1, 3}} with three
        // sizes gives "", "3", "".
        r.push_back(at == quantities.end() ? std::string() : std::to_string(at->second));
    }
    return r;
}

int SizeAtPosition(int position) { return std::stoi(DalSize->IdNameList.Names(position)); }

int PostSaleReceipt(int sale, const TReceiptValues& values) {
    TDataPacket data;
    // The -1 receipt supplies only the columns; the values are applied after the fixed head
    // fields, so they can override any of them, SID included.
    SelectReceipt(-1, data);
    TDataSet row;
    row.SetData(data);
    row.Append();
    row.FieldByName("RecieveId").SetAsInteger(0);
    row.FieldByName("SID").SetAsInteger(sale);
    row.FieldByName("DDate").SetAsDateTime(Today());
    row.FieldByName("RecieveType").SetAsString("收款");
    for (const auto& [f, v] : values) row.FieldByName(f).SetValue(v);
    row.Post();
    // Returns what PostData returns for the posted row as the receipt's id.
    return TWebHelper::PostData("DALURL_Recieve_InsertOrUpdate", row.Data());
}

std::string SaleReceiptRefusal(int sale, const TReceiptValues& values) {
    try {
        PostSaleReceipt(sale, values);
    } catch (const EDumoError& e) {
        // Only EDumoError is turned into text; any other exception propagates.
        return e.what();
    }
    return "accepted";
}
