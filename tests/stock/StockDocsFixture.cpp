/*
 * Shared plumbing for the stock window tests. Service() lazily builds a single TTillService inside
 * a temporary program folder and logs it in; the service is held by a gtest global environment
 * whose TearDown drops it. The lookup helpers turn demo names into ids through one-value SQL
 * queries, and OnHand sums a cell's stock. Each test's SetUp logs in again and turns option 18
 * off. Receive builds an audited purchase receipt through the purchase window.
 */
#include "StockDocsFixture.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "core/AppPaths.h"
#include "stock/frmPurchase.h"

namespace {

// One service for the test program, dropped (with its database) before the application object goes.
class TStockEnvironment : public ::testing::Environment {
public:
    // Members are destroyed in reverse order, which would remove the folder before the service.
    // Resetting the service here drops it first.
    void TearDown() override { service.reset(); }
    std::unique_ptr<TTillService> service;
    QTemporaryDir folder;
};
// Registered during static initialisation. gtest takes ownership of the environment and calls its
// TearDown after all tests.
TStockEnvironment* const kEnv = static_cast<TStockEnvironment*>(::testing::AddGlobalTestEnvironment(new TStockEnvironment));

}  // namespace

TTillService& Service()
{
    if (!kEnv->service) {
        // The program folder has to be set before the service is built inside it.
        SetProgramFolder(kEnv->folder.path().toStdString() + "/");
        const char* pg = std::getenv("DUMO_TEST_PG");
        // PostgreSQL is used only when the variable is set and non-empty.
        kEnv->service = std::make_unique<TTillService>(pg && *pg);
        kEnv->service->Login();
    }
    return *kEnv->service;
}

int SizeId(const char* name)
{
    // Size names are matched as the short name followed by "|", so "S" matches "S|" and anything
    // after it.
    return static_cast<int>(
        Service().Scalar("select SizeId from SizeTable where Name like @n", {{"n", std::string(name) + "|%"}}).AsInteger());
}

int ColorId(const char* name)
{
    return static_cast<int>(Service().Scalar("select ColorId from color where Name = @n", {{"n", name}}).AsInteger());
}

int StoreId(const char* name)
{
    return static_cast<int>(Service().Scalar("select StoreId from store where cStoName = @n", {{"n", name}}).AsInteger());
}

double OnHand(int store, const char* code, int color, int size)
{
    return Service().Number(
        "select sum(INum) from OnHand where StoreId = @s and CInvCode = @c and ColorId = @k and SizeId = @z",
        {{"s", store}, {"c", code}, {"k", color}, {"z", size}});
}

void Choose(QComboBox* combo, const char* text)
{
    // If the text is missing, findText gives -1 and the assertion returns from this function
    // before any selection is made.
    const int at = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(at, 0) << text;
    combo->setCurrentIndex(at);
}

void StockDocsTest::SetUp()
{
    Service();
    // The first call logs in while building the service. The second call makes every test log in
    // afresh.
    Service().Login();
    Service().SetOption(18, false);
}

void StockDocsTest::Receive(const char* store, const std::vector<const char*>& barcodes)
{
    TfrmPurchase w;
    // Steps in order: new bill, first vendor, store, one scan per barcode, save, then audit. The
    // assertion confirms that the audit set iAuditing to 1.
    w.acAddExecute();
    w.dbcmbVendor->setCurrentIndex(0);
    Choose(w.cbcmbStore, store);
    for (const char* b : barcodes) w.ScanBarcode(b);
    w.acSaveExecute();
    w.acCheckExecute();
    ASSERT_EQ(w.adsMain.FieldByName("iAuditing").AsInteger(), 1);
}
