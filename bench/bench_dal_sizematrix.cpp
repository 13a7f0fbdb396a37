// The size-matrix work of one large document: build the matrix of a bill layout (30 sizes), fill 2,000
// lines and sum each row, convert it to the stored line and size rows, and load those back. Prints the
// median of several runs for each step and in total (target: the whole under 50 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"

namespace {

// 2,000 lines with the goods code taken as i / 4, so every four consecutive lines share one code
// and differ by colour (1 to 4), giving 500 goods.
constexpr int kLines = 2000;
constexpr int kSizes = 30;
// An odd run count gives the median a single middle value: with 7 runs it is the fourth after
// sorting.
constexpr int kRuns = 7;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Gives the line table and the size table the columns SaveSizeMatrix fills, then creates both so
// they can take rows; each run builds a fresh pair so stored rows never carry over between runs.
void MakeStored(TDataSet& lines, TDataSet& sizes)
{
    lines.AddFieldDef("sellid", FieldType::Integer);
    lines.AddFieldDef("itemno", FieldType::Integer);
    lines.AddFieldDef("cInvCode", FieldType::String, 20);
    lines.AddFieldDef("cInvName", FieldType::String, 60);
    lines.AddFieldDef("ColorID", FieldType::Integer);
    lines.AddFieldDef("iNum", FieldType::Float);
    lines.AddFieldDef("iPrice", FieldType::Float);
    lines.AddFieldDef("iMoney", FieldType::Float);
    lines.AddFieldDef("ColorName", FieldType::String, 20);
    lines.CreateDataSet();
    sizes.AddFieldDef("sellid", FieldType::Integer);
    sizes.AddFieldDef("itemno", FieldType::Integer);
    sizes.AddFieldDef("sizeid", FieldType::Integer);
    sizes.AddFieldDef("inum", FieldType::Float);
    sizes.CreateDataSet();
}

}  // namespace

int main()
{
    // A local size cache with 30 sizes (ids 1 to 30), installed as the global DalSize so
    // BuildBillDataSet lays out one matrix column per size; the pointer is cleared at the end
    // before this object goes out of scope.
    TDalSize sizeCache;
    sizeCache.SizeTableData.AddFieldDef("SizeId", FieldType::Integer);
    sizeCache.SizeTableData.AddFieldDef("Name", FieldType::String, 20);
    sizeCache.SizeTableData.CreateDataSet();
    for (int s = 1; s <= kSizes; ++s) {
        std::string name = "码";
        name += std::to_string(s);
        sizeCache.SizeTableData.AppendRecord({s, name});
    }
    // BuildLists runs only after every size row is appended, so the lists it derives see all 30
    // sizes.
    sizeCache.BuildLists();
    DalSize = &sizeCache;

    std::vector<double> build, fill, save, load, packets, total;
    size_t storedRows = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto t0 = Clock::now();
        TDataSet matrix;
        TFieldArr attribs;
        TDataHelper::BuildBillDataSet(matrix, attribs, 0);
        auto t1 = Clock::now();
        std::vector<TField*> cells;
        // Fields are looked up once, outside the fill loop; the size columns are named from the
        // size id, so id 7 is S_7.
        for (int s = 1; s <= kSizes; ++s) cells.push_back(&matrix.FieldByName("S_" + std::to_string(s)));
        TField& code = matrix.FieldByName("cInvCode");
        TField& name = matrix.FieldByName("cInvName");
        TField& color = matrix.FieldByName("ColorID");
        TField& num = matrix.FieldByName("iNum");
        TField& price = matrix.FieldByName("iPrice");
        TField& money = matrix.FieldByName("iMoney");
        // Controls stay disabled for the 2,000 appends and are enabled again only after the last
        // Post.
        matrix.DisableControls();
        for (int i = 0; i < kLines; ++i) {
            matrix.Append();
            code.SetAsInteger(i / 4);
            name.SetAsString("货品");
            color.SetAsInteger(i % 4 + 1);
            for (int s = 0; s < kSizes; ++s)
                if ((i + s) % 5 != 0) cells[static_cast<size_t>(s)]->SetAsFloat((i + s) % 7);
            // Sums the size cells of the record being appended, before Post, so iNum and the money
            // derived from it match the row.
            num.SetAsFloat(TDataHelper::SumSizeFields(matrix));
            price.SetAsFloat(99.5);
            money.SetAsFloat(99.5 * num.AsFloat());
            matrix.Post();
        }
        matrix.EnableControls();
        auto t2 = Clock::now();
        TDataSet lines, sizes;
        MakeStored(lines, sizes);
        TDalBillHelper::SaveSizeMatrix(matrix, lines, sizes);
        auto t3 = Clock::now();
        TDataSet loaded;
        // The empty copy has the matrix's fields, so LoadSizeMatrix can rebuild the rows into the
        // same layout.
        loaded.CopyStructure(matrix);
        TDalBillHelper::LoadSizeMatrix(loaded, lines, sizes);
        auto t4 = Clock::now();
        // The wire form on top: both packets written and read back as the service's reply would be.
        TDataSet fromWire;
        fromWire.CopyStructure(matrix);
        // The same load, this time from the tables' packets rather than the data sets themselves.
        TDalBillHelper::LoadSizeMatrix(fromWire, lines.Data(), sizes.Data());
        auto t5 = Clock::now();
        // The packet cost alone: the load from packets minus the load from the data sets.
        packets.push_back(Ms(t4, t5) - Ms(t3, t4));
        // A round trip that does not give back all 2,000 lines ends the bench with exit code 1.
        if (loaded.RecordCount() != kLines) {
            std::fprintf(stderr, "round trip lost rows: %d\n", loaded.RecordCount());
            return 1;
        }
        // Only the last run's count is kept for the report; every run stores the same rows.
        storedRows = static_cast<size_t>(sizes.RecordCount());
        build.push_back(Ms(t0, t1));
        fill.push_back(Ms(t1, t2));
        save.push_back(Ms(t2, t3));
        load.push_back(Ms(t3, t4));
        total.push_back(Ms(t0, t4));   // the matrix work, without the wire form
    }
    // Takes the vector by value, so sorting leaves the collected timings in run order.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("size matrix %d lines x %d sizes (%zu stored size rows), median of %d runs:\n", kLines, kSizes,
                storedRows, kRuns);
    std::printf("  build %.2f ms, fill and sum %.2f ms, to stored rows %.2f ms, back to the matrix %.2f ms\n",
                median(build), median(fill), median(save), median(load));
    std::printf("  matrix work total %.2f ms (target < 50 ms)\n", median(total));
    std::printf("  packets of the stored rows written and read on top: %.2f ms\n", median(packets));
    DalSize = nullptr;
    return 0;
}
