// Imported lines merged into the till's sale: the row of a goods code and colour is found without regard to
// case and its size cell added to; a new row takes the goods' prices and the line's discount, sale price,
// card and amount; a refused line leaves nothing behind; the import action needs a bill being entered; a
// workbook in the system's own sizes-across layout imported through the real window and saved.
#include <QAction>
#include <QComboBox>
#include <map>
#include <optional>

#include <QLineEdit>
#include <cstdlib>

#include "tests/imports/ExcelTestFiles.h"
#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "domain/ImportBill.h"
#include "TillFixture.h"
#include "sales/frmRcSell.h"

namespace {

// Builds an import line from the names of a colour and a size, looked up through ColorId and
// SizeId; discount, sale price, card and amount stay as TImportLine leaves them until With changes
// them.
TImportLine Line(const char* code, const char* color, const char* size, double num) {
    TImportLine l;
    l.CInvCode = code;
    l.ColorId = ColorId(color);
    l.SizeId = SizeId(size);
    l.Num = num;
    return l;
}
// The line comes in by value, so the change lambda edits a copy and the caller's line is left as
// it was; the cases use this to vary one field of a Line.
TImportLine With(TImportLine l, std::function<void(TImportLine&)> change) {
    change(l);
    return l;
}

// A missing field or a null cell reads as 0, so a size cell that was never filled compares equal
// to an expected 0 instead of failing the lookup.
double Cell(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? 0 : f->AsFloat();
}

// One row of the sale as expected after merging: any of the six checked sizes absent from sizes
// must read 0, money is the row's amount, and card defaults to "" for rows that expect VipCardId
// to equal that value.
struct Expected {
    const char* code;
    const char* color;
    std::map<std::string, double> sizes;   // by size short name; others empty
    double discount;
    double salePrice;
    double money;
    const char* card = "";
};

// The lines are lambdas, so each line is built only when the case runs inside the loop, not when
// the cases array is made.
struct MergeCase {
    const char* name;
    std::vector<std::function<TImportLine()>> lines;
    std::vector<Expected> rows;   // in the sale's order
};

class TillImportTest : public TillTest {
protected:
    // The goods' tag price from inventory; every merged row must carry it as iPrice, and the
    // expected amounts are built from it.
    double TagPrice(const char* code) {
        return Service().Number("select iInvOPrice from inventory where cInvCode = @c", {{"c", code}});
    }
};

TEST_F(TillImportTest, LinesMergeIntoTheSizeMatrix) {
    // Read once up front because the expected amounts use them, e.g. two S of D000001 expect an
    // amount of p1 * 2.
    const double p1 = TagPrice("D000001"), p2 = TagPrice("D000002");
    const MergeCase cases[] = {
        {"a new row takes the goods' prices",
         {[] { return Line("D000001", "黑色", "S", 2); }},
         {{"D000001", "黑色", {{"S", 2}}, 1, p1, p1 * 2}}},
        {"the same code and colour, any case, adds to the cells",
         {[] { return Line("D000001", "黑色", "S", 2); }, [] { return Line("d000001", "黑色", "M", 3); },
          [] { return Line("D000001", "黑色", "S", 1); }},
         {{"D000001", "黑色", {{"S", 3}, {"M", 3}}, 1, p1, p1 * 6}}},
        {"another colour is another row",
         {[] { return Line("D000001", "黑色", "S", 1); }, [] { return Line("D000001", "蓝色", "S", 1); }},
         {{"D000001", "黑色", {{"S", 1}}, 1, p1, p1}, {"D000001", "蓝色", {{"S", 1}}, 1, p1, p1}}},
        {"discount, sale price and card of a new row",
         {[] { return With(Line("D000002", "蓝色", "L", 2), [](TImportLine& l) {
               // A new row takes discount, sale price and card from its line, yet its amount is
               // tag price × quantity × discount, p2 * 2 * 0.8, not the sale price 50 × 2.
               l.Discount = 0.8;
               l.SPrice = 50;
               l.VipCardId = "V0000002";
           }); }},
         {{"D000002", "蓝色", {{"L", 2}}, 0.8, 50, p2 * 2 * 0.8, "V0000002"}}},
        {"an existing row keeps its discount and sale price",
         {[] { return Line("D000002", "蓝色", "L", 1); },
          [] { return With(Line("D000002", "蓝色", "L", 1), [](TImportLine& l) {
               // These reach an existing row and are not taken: the row keeps the discount 1 and
               // sale price p2 of its first line.
               l.Discount = 0.5;
               l.SPrice = 10;
           }); }},
         {{"D000002", "蓝色", {{"L", 2}}, 1, p2, p2 * 2}}},
        {"a given amount replaces the row's amount",
         {[] { return With(Line("D000001", "黑色", "S", 2), [](TImportLine& l) { l.Money = 123.45; }); }},
         {{"D000001", "黑色", {{"S", 2}}, 1, p1, 123.45}}},
        {"a quantity of 0 or an unknown size leaves the cells alone",
         {[] { return Line("D000001", "黑色", "S", 0); },
          [] { return With(Line("D000001", "黑色", "S", 4), [](TImportLine& l) { l.SizeId = 999999; }); },
          [] { return Line("D000001", "黑色", "M", 0); }},
         {{"D000001", "黑色", {}, 1, p1, 0}}},
    };
    // Each case gets its own window and new sale, so no row carries over to the next case;
    // acCancel at the end throws the sale away.
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmRcSell w;
        NewSale(w);
        // Lines go in through the IImportBill side of the window, the path an import takes, not
        // through the barcode box.
        IImportBill& bill = w;
        for (const auto& line : c.lines) bill.AddLine(line());
        // Asserted so the walk below never runs past the last row.
        ASSERT_EQ(w.cdsDetail.RecordCount(), static_cast<int>(c.rows.size()));
        // After every AddLine the detail set must be back in Browse, with no row left being
        // inserted or edited.
        EXPECT_EQ(w.cdsDetail.State(), DataSetState::Browse);
        w.cdsDetail.First();
        for (const Expected& e : c.rows) {
            EXPECT_EQ(w.cdsDetail.FieldByName("cInvCode").AsString(), e.code);
            EXPECT_EQ(w.cdsDetail.FieldByName("ColorID").AsInteger(), ColorId(e.color));
            EXPECT_EQ(w.cdsDetail.FieldByName("ColorName").AsString(), e.color);
            double total = 0;
            // The expected cells of the six sizes are summed and must equal iNum, so a quantity
            // put into any other size shows up as a wrong iNum.
            for (const char* size : {"S", "M", "L", "XL", "XXL", "XXXL"}) {
                const auto at = e.sizes.find(size);
                const double want = at == e.sizes.end() ? 0 : at->second;
                EXPECT_EQ(Cell(w.cdsDetail, ("S_" + std::to_string(SizeId(size))).c_str()), want) << size;
                total += want;
            }
            EXPECT_EQ(Cell(w.cdsDetail, "iNum"), total);
            EXPECT_DOUBLE_EQ(Cell(w.cdsDetail, "iPrice"), TagPrice(e.code));
            EXPECT_DOUBLE_EQ(Cell(w.cdsDetail, "iDiscount"), e.discount);
            EXPECT_DOUBLE_EQ(Cell(w.cdsDetail, "iSPrice"), e.salePrice);
            // A near comparison, as the amount is a product of prices and counts, e.g. p1 * 6
            // after 2 + 3 + 1 pieces.
            EXPECT_NEAR(Cell(w.cdsDetail, "iMoney"), e.money, 1e-9);
            EXPECT_EQ(w.cdsDetail.FieldByName("VipCardId").AsString(), e.card);
            w.cdsDetail.Next();
        }
        // Merging must raise no message box in any case.
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
        w.acCancel->trigger();
    }
}

TEST_F(TillImportTest, RefusedLinesLeaveNothingBehind) {
    TfrmRcSell w;
    IImportBill& bill = w;
    EXPECT_EQ(bill.BillKind(), 9);
    NewSale(w);
    // One accepted row first, so each refusal can be seen to leave the count at exactly 1.
    bill.AddLine(Line("D000003", "黑色", "S", 1));
    const struct {
        const char* name;
        std::function<TImportLine()> line;
        std::optional<std::string> message;   // none: a silent refusal
    } refused[] = {
        {"unknown goods", [] { return Line("NO-SUCH", "黑色", "S", 1); }, std::nullopt},
        {"unknown colour", [] { return With(Line("D000003", "黑色", "S", 1), [](TImportLine& l) { l.ColorId = 999999; }); },
         "无此颜色！"},
    };
    // Unknown goods must end in EAbort with no message, an unknown colour in EDumoError with its
    // text; an accepted line fails the case.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            bill.AddLine(r.line());
            ADD_FAILURE() << "accepted";
        } catch (const EAbort&) {
            EXPECT_FALSE(r.message);
        } catch (const EDumoError& e) {
            // value_or makes a case expected to be silent fail readably if a message comes.
            EXPECT_EQ(r.message.value_or("(silent)"), e.what());
        }
        // A refusal must not leave a half-made row being inserted or edited.
        EXPECT_EQ(w.cdsDetail.State(), DataSetState::Browse);
        EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    }
    // A line can be added again afterwards, to the row already there.
    bill.AddLine(Line("D000003", "黑色", "S", 1));
    // The same line is accepted again and adds to the existing row: iNum 1 + 1 = 2, still one row.
    EXPECT_EQ(w.cdsDetail.RecordCount(), 1);
    EXPECT_EQ(w.cdsDetail.FieldByName("iNum").AsFloat(), 2);
    w.acCancel->trigger();
}

TEST_F(TillImportTest, ImportNeedsANewBillWithItsHeader) {
    TfrmRcSell w;
    boxes.boxes.clear();
    // Before any new bill the import is refused with a message and no dialog is opened, which the
    // empty dialogs queue shows.
    w.acImport->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Text, "请先点新单，建立新单据，并填写表头数据后才能导入明细数据！");
    EXPECT_TRUE(dialogs.empty());
    // A new bill without its customer: the line is refused with the header's message.
    w.acAdd->trigger();
    // The customer is cleared both in the combo and in the header field, so the header check is
    // what refuses the line.
    w.dbcmbCustomer->setCurrentIndex(-1);
    w.adsMain.FieldByName("CustomerID").SetAsInteger(0);
    IImportBill& bill = w;
    try {
        bill.AddLine(Line("D000001", "黑色", "S", 1));
        ADD_FAILURE() << "accepted";
    } catch (const EDumoError& e) {
        EXPECT_STREQ(e.what(), "请先选择输入“客户名称”名称！");
    }
    // The refusal on the header leaves the detail set with no rows.
    EXPECT_TRUE(w.cdsDetail.IsEmpty());
    w.acCancel->trigger();
}

TEST_F(TillImportTest, WorkbookImportedIntoANewSaleAndSaved) {
    // The workbook uses size positions 0 to 2, so at least three sizes must exist.
    ASSERT_GE(DalSize->SizeCount, 3);
    TWorkbookFolder folder;
    // The row without a goods code is not entered and the last black row adds to the first, giving
    // three sale rows and four size cells: black 2 + 1 = 3 and 1, blue 3, red 1, eight pieces in
    // all.
    const std::string path = folder.Write("销售.xlsx", {{"明细", {SizesAcrossHeader(),
        SizesAcrossRow("D000001", "", "黑色", {{0, 2}, {1, 1}}),
        SizesAcrossRow("D000001", "", "蓝色", {{2, 3}}),
        SizesAcrossRow("H23-NEW", "导入新款", "红色", {{0, 1}}),
        SizesAcrossRow("", "无款号", "黑色", {{0, 9}}),
        SizesAcrossRow("D000001", "", "黑色", {{0, 1}})}}});

    TfrmRcSell w;
    w.show();
    NewSale(w);
    ASSERT_TRUE(ImportWorkbook(w, path));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().front();
    ASSERT_EQ(w.cdsDetail.RecordCount(), 3);
    // A screenshot is saved only when DUMO_SCREENSHOT_DIR is set.
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR")) w.grab().save(QString(dir) + "/till-import.png");

    w.acSave->trigger();
    // On a failed save the last message shown goes into the failure text.
    ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(w.adsMain.FieldByName("sellid").AsInteger());
    TTillService& s = Service();
    // The quantity of one size of one goods and colour, joining the line in selld to its size cell
    // in sellds on sellid and itemno.
    auto quantity = [&](const char* code, const char* color, int size) {
        return s.Number("select b.inum from selld a inner join sellds b on a.sellid = b.sellid and a.itemno = b.itemno "
                        "where a.sellid = @i and a.cinvcode = @c and a.colorid = @k and b.sizeid = @z",
                        {{"i", id}, {"c", code}, {"k", ColorId(color)}, {"z", size}});
    };
    EXPECT_EQ(s.Number("select count(*) from selld where sellid = @i", {{"i", id}}), 3);
    EXPECT_EQ(s.Number("select count(*) from sellds where sellid = @i", {{"i", id}}), 4);
    EXPECT_EQ(quantity("D000001", "黑色", SizeAtPosition(0)), 3) << "the last row adds to the first";
    EXPECT_EQ(quantity("D000001", "黑色", SizeAtPosition(1)), 1);
    EXPECT_EQ(quantity("D000001", "蓝色", SizeAtPosition(2)), 3);
    EXPECT_EQ(quantity("H23-NEW", "红色", SizeAtPosition(0)), 1);
    // The new goods were made by the import; the sale's lines priced as the till prices a typed code.
    EXPECT_EQ(s.Scalar("select cinvname from inventory where cinvcode = 'H23-NEW'").AsString(), "导入新款");
    const double tag = TagPrice("D000001");
    // The black row's amount is its tag price times its 4 pieces, the 3 of position 0 plus the 1
    // of position 1.
    EXPECT_NEAR(s.Number("select imoney from selld where sellid = @i and cinvcode = 'D000001' and colorid = @k",
                         {{"i", id}, {"k", ColorId("黑色")}}), tag * 4, 1e-6);
    EXPECT_NEAR(s.Number("select iNum from sell where sellid = @i", {{"i", id}}), 8, 1e-9);
}

}  // namespace
