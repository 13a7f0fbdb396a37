// A 2,000-line purchase receipt through the purchase window's own code paths against the demo service on
// loopback: open (load and matrix), one cell edit with the row maths and footer sums, save. Prints figures.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/masterdata/LoggedInService.h"
#include "dal/DalBillHelper.h"
#include "dal/DalWeb.h"
#include "dal/DataHelper.h"
#include "gateway/WebHelper.h"
#include "stock/frmPurchase.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from a to b.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes the vector by value so sorting leaves the caller's figures as they are; with an even count
// it picks the upper middle, so 100 edits give element 50.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bill stored as the window stores one: lines of demo goods and colours, two sizes each.
int StoreBill(int lineCount)
{
    TDataSet goods, colors, sizes, stores, vendors;
    goods.SetData(DalSelectSql("select cInvCode from inventory"));
    colors.SetData(DalSelectSql("select ColorId from color"));
    sizes.SetData(DalSelectSql("select SizeId from SizeTable"));
    stores.SetData(DalSelectSql("select StoreId from store"));
    vendors.SetData(DalSelectSql("select VendorId from vendor"));
    TDataSet header, matrix;
    // The reply for id -1 gives the header its fields; the one row is appended below.
    header.SetData(TWebHelper::GetByIdArray("DALURL_Purchase_GetById", -1).at(0));
    TDataHelper::BuildDictDataSet("Core_Purchase", matrix, true);
    header.Append();
    header.FieldByName("PurchaseID").SetAsInteger(0);
    header.FieldByName("cCode").SetAsString(TDataHelper::NewBillNo("CR"));
    header.FieldByName("dDate").SetAsDateTime(Today());
    stores.First();
    vendors.First();
    header.FieldByName("StoreID").SetValue(stores.Fields(0).AsValue());
    header.FieldByName("VendorID").SetValue(vendors.Fields(0).AsValue());
    header.FieldByName("iAuditing").SetAsInteger(0);
    header.FieldByName("iFlag").SetAsInteger(0);
    header.Post();
    for (int i = 0; i < lineCount; ++i) {
        goods.SetRecNo(1 + i % goods.RecordCount());
        colors.SetRecNo(1 + (i / goods.RecordCount()) % colors.RecordCount());
        matrix.Append();
        matrix.FieldByName("CInvCode").SetAsString(goods.Fields(0).AsString());
        matrix.FieldByName("ColorID").SetValue(colors.Fields(0).AsValue());
        for (int s = 1; s <= 2; ++s) {
            sizes.SetRecNo(s);
            matrix.FieldByName("S_" + sizes.Fields(0).AsString()).SetAsFloat(s + i % 3);
        }
        matrix.FieldByName("iPrice").SetAsFloat(40);
        matrix.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(matrix));
        matrix.FieldByName("iMoney").SetAsFloat(40 * matrix.FieldByName("iNum").AsFloat());
        matrix.Post();
    }
    TDataSet lines, sizeRows;
    lines.SetData(DalGetTableStruct("purchased"));
    sizeRows.SetData(DalGetTableStruct("purchaseds"));
    TDalBillHelper::SaveSizeMatrix(matrix, lines, sizeRows);
    // Posted in the order header, lines, size rows.
    const std::vector<TDataPacket> packets{header.Data(), lines.Data(), sizeRows.Data()};
    return TWebHelper::PostDataArray("DALURL_Purchase_InsertOrUpdate", &packets);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Logs in before StoreBill makes any service call.
    TLoggedInService::Get();
    constexpr int kLines = 2000;
    const int id = StoreBill(kLines);

    TfrmPurchase w;
    w.resize(1200, 800);
    w.show();
    std::vector<double> open, edit, sameRowEdit, save;
    // The first size column of the detail; every edit below changes it.
    const std::string sizeField = [&] {
        for (int i = 0; i < w.cdsDetail.FieldCount(); ++i)
            if (w.cdsDetail.Fields(i).FieldName().rfind("S_", 0) == 0) return w.cdsDetail.Fields(i).FieldName();
        return std::string();
    }();
    // Each round reloads the bill as the previous round saved it, so the edited cells keep
    // growing.
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        w.LoadBill(id);
        w.SetEditState(1);
        QApplication::processEvents();
        open.push_back(Ms(t0, Clock::now()));
        if (w.cdsDetail.RecordCount() != kLines) {
            std::fprintf(stderr, "loaded %d lines\n", w.cdsDetail.RecordCount());
            return 1;
        }
        w.acEditExecute();
        for (int e = 0; e < 20; ++e) {
            // Rows spread over the bill and shift per round: round 0 edit 1 is row 98, round 1
            // edit 0 is row 14.
            w.cdsDetail.SetRecNo(1 + (e * 97 + round * 13) % kLines);
            TField& cell = w.cdsDetail.FieldByName(sizeField);
            auto t1 = Clock::now();
            w.cdsDetail.Edit();
            cell.SetAsFloat(cell.AsFloat() + 1);   // row maths, stock footer of the new row, footer sums
            w.cdsDetail.Post();
            edit.push_back(Ms(t1, Clock::now()));
            // The second edit of the same row is timed apart from the first.
            auto t2 = Clock::now();
            w.cdsDetail.Edit();
            cell.SetAsFloat(cell.AsFloat() + 1);   // the same row: its stock footer is already shown
            w.cdsDetail.Post();
            sameRowEdit.push_back(Ms(t2, Clock::now()));
        }
        auto t3 = Clock::now();
        w.acSaveExecute();
        save.push_back(Ms(t3, Clock::now()));
    }
    std::printf("purchase receipt of %d lines on loopback (median of rounds)\n", kLines);
    std::printf("  open (load + size matrix + sums)   %8.1f ms   target < 500\n", Median(open));
    std::printf("  cell edit, new row (stock query)   %8.2f ms   target < 5\n", Median(edit));
    std::printf("  cell edit, same row                %8.2f ms   target < 5\n", Median(sameRowEdit));
    std::printf("  save (matrix to lines + post)      %8.1f ms   target < 500\n", Median(save));
    // The footer total after the last save, as a check that the sums ran over all rows.
    std::printf("  footer iNum = %.0f over %d rows\n", w.FooterTotal("iNum"), w.cdsDetail.RecordCount());
    return 0;
}
