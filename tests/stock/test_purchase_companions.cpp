// What the purchase receipt hands to its companions and what comes back into the bill: the goods picker of the
// code column, the quick entry (opened by a goods code under option 12 and from the grid's popup menu), and the
// import of a workbook through the import window, saved, audited and booked into stock by the service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include "billgrid/DMGridPopupMenu.h"
#include "dal/DalGlobals.h"
#include "dal/DalOnHand.h"
#include "dal/DalOption.h"
#include "dal/DalSize.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "ui/DumoGrid.h"
#include "tests/masterdata/LoggedInService.h"
#include "PrintTestSupport.h"
#include "tests/ui/support/UiTestSupport.h"
#include "imports/frmImportExcelToBill.h"
#include "stock/frmPurchase.h"
#include "billgrid/frmSelInventory.h"
#include "billgrid/frmSizeColorInput.h"
#include "core/ShopOptions.h"

namespace {

// Runs action on the next modal window of class T; a window the action leaves open is closed.
template <class T>
void OnModal(std::function<void(T&)> action)
{
    // The action is checked against the expected class with qobject_cast; a modal of another class
    // records a failure. Any modal still visible is then closed, so the call that opened it
    // returns and the test goes on.
    WhenModal([action](QWidget* modal) {
        if (auto* dialog = qobject_cast<T*>(modal))
            action(*dialog);
        else
            ADD_FAILURE() << "no modal window of the expected class";
        if (modal->isVisible()) modal->close();
    });
}

// Gives the first column of the first row as text, or an empty string when the result is inactive
// or has no rows. Callers that pass this to std::stod therefore need a row to exist.
std::string ServerText(const std::string& sql, const TNameValues& params = {})
{
    TDataSet ds;
    ds.SetData(DalSelectSql(sql, params));
    if (!ds.Active() || ds.IsEmpty()) return {};
    ds.First();
    return ds.Fields(0).AsString();
}

int ColorId(const std::string& name) { return DalColor->GetIdByName(name); }

// Position counts the shop's sizes from 0; the names of IdNameList hold each size's id as text.
int SizeId(int position) { return std::stoi(DalSize->IdNameList.Names(position)); }

// The column of the detail datasets that holds one size, named "S_" followed by the size id.
std::string SizeField(int position) { return "S_" + std::to_string(SizeId(position)); }

// Option 12 as the session reads it, put back by the test's end.
class TOptionTwelve {
public:
    explicit TOptionTwelve(bool on) { Set(on); }
    // Always turns the option off again, whatever it was before the test.
    ~TOptionTwelve() { Set(false); }

private:
    // This changes only the session's cached option rows: the existing row of option 12 is edited,
    // or a new one is appended, and then posted.
    static void Set(bool on)
    {
        TDataSet& options = DalOption->OptionData;
        if (options.Locate("OptionId", Value(12)))
            options.Edit();
        else
            options.Append();
        options.FieldByName("OptionId").SetAsInteger(12);
        options.FieldByName("BValue").SetAsBoolean(on);
        options.Post();
    }
};

// Fails the test if the colour has no row in the quick entry; otherwise it sets one size cell of
// that row and posts it.
void TypeQuantity(TfrmSizeColorInput& entry, const std::string& color, int sizePosition, double quantity)
{
    ASSERT_TRUE(entry.cdsDetail.Locate("ColorName", Value(color))) << color;
    entry.cdsDetail.Edit();
    entry.cdsDetail.FieldByName(SizeField(sizePosition)).SetAsFloat(quantity);
    entry.cdsDetail.Post();
}

class PurchaseCompanions : public ::testing::Test {
protected:
    void SetUp() override
    {
        TLoggedInService::Get();
        // Saving must not audit here, because the tests check saving and auditing as separate
        // steps.
        ASSERT_FALSE(TDataHelper::IsOptionOn(TShopOption::AuditOnSave));
    }
    void NewBill(TfrmPurchase& w)
    {
        w.acAddExecute();
        ASSERT_EQ(w.EditState, 0);
        // Takes the first supplier and the first store in their lists, so the store used depends
        // on the list's order.
        w.dbcmbVendor->setCurrentIndex(0);
        w.cbcmbStore->setCurrentIndex(0);
    }
    double Price(const char* code)
    {
        return std::stod(ServerText("select iInvIPrice from inventory where cInvCode=@p1", {{"@p1", code}}));
    }

    TBoxRecorder boxes;
};

TEST_F(PurchaseCompanions, GoodsPickerOfTheCodeColumnFillsTheLine)
{
    TfrmPurchase w;
    const int c = w.DBGridEh1->ColumnOfField("CInvCode");
    ASSERT_GE(c, 0);
    ASSERT_TRUE(w.DBGridEh1->Column(c).HasButton);
    // The bill is still being browsed, so the column button opens no picker.
    w.DBGridEh1->Column(c).OnButtonClick(*w.DBGridEh1, c);   // browsing: no picker
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    NewBill(w);
    // The handler is registered before the click that opens the picker: it filters to D000005 and
    // confirms that goods.
    OnModal<TfrmSelInventory>([](TfrmSelInventory& picker) {
        picker.edtInvcode->setText("D000005");
        picker.btnFilterClick();
        picker.acOKExecute();
    });
    w.DBGridEh1->Column(c).OnButtonClick(*w.DBGridEh1, c);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    // The picked goods fill a line that is still in Insert state and not yet posted.
    ASSERT_EQ(w.cdsDetail.State(), DataSetState::Insert);
    EXPECT_EQ(w.cdsDetail.FieldByName("CInvCode").AsString(), "D000005");
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "款式000005");
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), Price("D000005"));
    EXPECT_NE(w.cdsDetail.FieldByName("ColorID").AsInteger(), 0);
    w.acCancelExecute();
}

TEST_F(PurchaseCompanions, GoodsCodeOfANewLineOpensTheQuickEntryUnderOptionTwelve)
{
    const int blue = ColorId("蓝色");
    // Runs with option 12 off and then on; each pass makes its own window, and TOptionTwelve turns
    // the option off at the end of the pass.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "option 12 on" : "option 12 off");
        TOptionTwelve twelve(option);
        TfrmPurchase w;
        NewBill(w);
        w.cdsDetail.Append();
        w.cdsDetail.FieldByName("CInvCode").SetAsString("D000001");   // two colours
        // The quick entry exists in both passes, but only option 12 makes it show.
        ASSERT_NE(w.QuickInput(), nullptr);
        EXPECT_EQ(w.QuickInput()->isVisible(), option);
        if (!option) {
            w.cdsDetail.Cancel();
            w.acCancelExecute();
            continue;
        }
        EXPECT_EQ(w.QuickInput()->edtCode->text(), "D000001");
        // D000001 has two colours, so the quick entry lists two rows.
        ASSERT_EQ(w.QuickInput()->cdsDetail.RecordCount(), 2);
        // Blue gets 2 in the first size and 1 in the second, so the line will hold 3 pieces worth
        // 3 × the purchase price.
        TypeQuantity(*w.QuickInput(), "蓝色", 0, 2);
        TypeQuantity(*w.QuickInput(), "蓝色", 1, 1);
        w.QuickInput()->acSaveReturnExecute();
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        EXPECT_FALSE(w.QuickInput()->isVisible());
        ASSERT_EQ(w.cdsDetail.RecordCount(), 1) << "the colour without quantities makes no line";
        w.cdsDetail.First();
        EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), blue);
        EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "款式000001");
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 3);
        EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), 3 * Price("D000001"));
        EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 3);
        // A posted line that takes another goods code keeps the bill's own window.
        w.cdsDetail.Edit();
        // The line is already posted, so changing its code only refills the goods name and does
        // not open the quick entry.
        w.cdsDetail.FieldByName("CInvCode").SetAsString("D000002");
        EXPECT_FALSE(w.QuickInput()->isVisible());
        EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "款式000002");
        w.cdsDetail.Cancel();
        w.acCancelExecute();
    }
}

TEST_F(PurchaseCompanions, ColourNameIsCheckedBeforeItIsTaken)
{
    TfrmPurchase w;
    NewBill(w);
    w.cdsDetail.Append();
    w.cdsDetail.FieldByName("CInvCode").SetAsString("D000004");
    const std::string first = w.cdsDetail.FieldByName("ColorName").AsString();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), ColorId(first));
    try {
        // An unknown colour name throws, and the line keeps the colour it had before.
        w.cdsDetail.FieldByName("ColorName").SetAsString("h24 没有的颜色");
        ADD_FAILURE() << "an unknown colour was taken";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "无此颜色！");
    }
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorName").AsString(), first);
    // A known colour name also sets the matching ColorID.
    w.cdsDetail.FieldByName("ColorName").SetAsString("紫色");
    EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), ColorId("紫色"));
    w.cdsDetail.Cancel();
    w.acCancelExecute();
}

TEST_F(PurchaseCompanions, PopupMenuOfTheDetailGridOpensTheBillsQuickEntry)
{
    TfrmPurchase w;
    ASSERT_NE(w.PopupMenu(), nullptr);
    // The popup menu shares the bill's own quick entry, grid and detail dataset, so its input
    // lands in this bill.
    EXPECT_EQ(w.PopupMenu()->QuickInput, static_cast<IQuickInput*>(w.QuickInput()));
    EXPECT_EQ(w.PopupMenu()->Grid, w.DBGridEh1);
    EXPECT_EQ(w.PopupMenu()->DataSet, &w.cdsDetail);
    NewBill(w);
    w.PopupMenu()->acMutiColorInput->trigger();
    ASSERT_TRUE(w.QuickInput()->isVisible());
    w.QuickInput()->edtCode->setText("D000002");
    // Entering the code loads one row for each colour of the goods, two for D000002.
    w.QuickInput()->edtCodeEnter();
    ASSERT_EQ(w.QuickInput()->cdsDetail.RecordCount(), 2);
    w.QuickInput()->cdsDetail.First();
    const std::string first = w.QuickInput()->cdsDetail.FieldByName("ColorName").AsString();
    w.QuickInput()->cdsDetail.Last();
    const std::string last = w.QuickInput()->cdsDetail.FieldByName("ColorName").AsString();
    // The first colour gets 4 pieces in the third size and the last colour gets 1 in the first,
    // which makes two lines and a total of 5.
    TypeQuantity(*w.QuickInput(), first, 2, 4);
    TypeQuantity(*w.QuickInput(), last, 0, 1);
    w.QuickInput()->acSaveReturnExecute();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    for (w.cdsDetail.First(); !w.cdsDetail.Eof(); w.cdsDetail.Next()) {
        EXPECT_EQ(w.cdsDetail.FieldByName("CInvCode").AsString(), "D000002");
        EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "款式000002");
    }
    ASSERT_TRUE(w.cdsDetail.Locate("ColorName", Value(first)));
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName(SizeField(2)).AsFloat(), 4);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 5);
    w.acCancelExecute();
}

// A workbook in the grid export's layout: code, name, colour, one column per size, total, purchase price.
std::string WriteSizesAcross(const QTemporaryDir& dir,
                             const std::vector<std::tuple<std::string, std::string, std::string, std::map<int, double>, double>>& rows)
{
    // Row 0 holds the headers, with size names across columns 3 to 3 + sizes − 1. Data rows start
    // at row 1, leave the total column empty and put the price at column 4 + sizes.
    const std::string path = dir.filePath("采购明细.xlsx").toStdString();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    const int sizes = DalSize->SizeCount;
    worksheet_write_string(sheet, 0, 0, "款号", nullptr);
    worksheet_write_string(sheet, 0, 1, "名称", nullptr);
    worksheet_write_string(sheet, 0, 2, "颜色", nullptr);
    for (int i = 0; i < sizes; ++i)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(3 + i), DalSize->IdNameList.ValueFromIndex(i).c_str(), nullptr);
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(3 + sizes), "合计", nullptr);
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(4 + sizes), "进价", nullptr);
    lxw_row_t r = 1;
    for (const auto& [code, name, color, quantities, price] : rows) {
        worksheet_write_string(sheet, r, 0, code.c_str(), nullptr);
        worksheet_write_string(sheet, r, 1, name.c_str(), nullptr);
        worksheet_write_string(sheet, r, 2, color.c_str(), nullptr);
        // Only the sizes given are written; every other size cell is left blank.
        for (const auto& [position, quantity] : quantities)
            worksheet_write_number(sheet, r, static_cast<lxw_col_t>(3 + position), quantity, nullptr);
        worksheet_write_number(sheet, r, static_cast<lxw_col_t>(4 + sizes), price, nullptr);
        ++r;
    }
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// Reads one goods item and colour in a store line by line and returns that size's quantity, or 0
// when the size has no row.
double OnHand(const std::string& code, int color, int store, int sizeId)
{
    double total = 0;
    TDataPacket lines;
    TDalOnHand::GetLineStock(code, color, store, total, lines);
    TDataSet ds;
    ds.SetData(lines);
    if (!ds.Active() || !ds.Locate("SizeId", Value(sizeId))) return 0;
    return ds.FieldByName("INum").AsFloat();
}

TEST_F(PurchaseCompanions, ImportOnlyIntoANewBill)
{
    TfrmPurchase w;
    EXPECT_TRUE(w.acImport->isEnabled());
    // With no new bill started, import gives one box and no window.
    w.acImport->trigger();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().back(), "请先点新单，建立新单据，并填写表头数据后才能导入明细数据！");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PurchaseCompanions, ImportedWorkbookIsSavedAuditedAndBookedIntoStock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int black = ColorId("黑色"), white = ColorId("白色");
    // The two black H24-IMP rows merge into one line: the first size gets 2 + 3 = 5 and the second
    // 1, so 6 × 60 = 360. The white D000003 line adds 4, for 10 pieces in all.
    const std::string path = WriteSizesAcross(dir, {{"H24-IMP", "导入夹克", "黑色", {{0, 2}, {1, 1}}, 60},
                                                    {"D000003", "", "白色", {{2, 4}}, 45},
                                                    {"H24-IMP", "导入夹克", "黑色", {{0, 3}}, 60}});
    TfrmPurchase w;
    NewBill(w);
    const int store = static_cast<int>(w.adsMain.FieldByName("StoreID").AsInteger());
    // This stock is read before the import, so the audit must add exactly the 4 imported pieces.
    const double before = OnHand("D000003", white, store, SizeId(2));
    bool scanningDuringRun = false;
    OnModal<TfrmImportExcelToBill>([&](TfrmImportExcelToBill& import) {
        // Scanning is true while the import window is open and false again once it has closed.
        scanningDuringRun = w.Scanning;
        import.LoadFile(path);
        import.cbFormats->setCurrentIndex(TfrmImportExcelToBill::fmtSizesAcross);
        import.ExecuteImport();
        EXPECT_EQ(import.result(), QDialog::Accepted);
    });
    w.acImport->trigger();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    EXPECT_TRUE(scanningDuringRun);
    EXPECT_FALSE(w.Scanning);

    ASSERT_EQ(w.cdsDetail.RecordCount(), 2);
    ASSERT_TRUE(w.cdsDetail.Locate("CInvCode;ColorID", {Value("H24-IMP"), Value(black)}));
    EXPECT_EQ(w.cdsDetail.FieldByName("cInvName").AsString(), "导入夹克");
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName(SizeField(0)).AsFloat(), 5);   // two sheet rows of one code and colour
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName(SizeField(1)).AsFloat(), 1);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), 60);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iMoney").AsFloat(), 360);
    ASSERT_TRUE(w.cdsDetail.Locate("CInvCode;ColorID", {Value("D000003"), Value(white)}));
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName(SizeField(2)).AsFloat(), 4);
    EXPECT_DOUBLE_EQ(w.cdsDetail.FieldByName("iPrice").AsFloat(), 45);
    EXPECT_DOUBLE_EQ(w.FooterTotal("iNum"), 10);

    w.acSaveExecute();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    const int id = w.CurrentId();
    ASSERT_GT(id, 0);
    w.acCheckExecute();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    // The service holds the bill as audited, with the 10 imported pieces.
    EXPECT_EQ(ServerText("select iAuditing from purchase where PurchaseID=@p1", {{"@p1", std::to_string(id)}}), "1");
    EXPECT_EQ(ServerText("select iNum from purchase where PurchaseID=@p1", {{"@p1", std::to_string(id)}}), "10");
    // H24-IMP must stand at exactly the imported quantities after the audit.
    EXPECT_DOUBLE_EQ(OnHand("H24-IMP", black, store, SizeId(0)), 5);
    EXPECT_DOUBLE_EQ(OnHand("H24-IMP", black, store, SizeId(1)), 1);
    EXPECT_DOUBLE_EQ(OnHand("D000003", white, store, SizeId(2)), before + 4);
}

}  // namespace
