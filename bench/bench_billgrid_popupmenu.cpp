// The bill grids' popup menu on large bills: a DAT file merged into a bill against merely loading the same
// file (the baseline), and the empty-size-column scan against summing the same cells. The merge of 20,000
// lines has a floor: it must take under 200 ms (the best of three), or the run fails.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "BenchTiming.h"
#include "domain/SizeGridRows.h"

namespace {

// Twelve size columns, S_1 to S_12; the layout, the size list handed to the merge and the summing
// benchmarks all loop over this same count, so changing it keeps them in step.
constexpr int kSizes = 12;

// Builds the bill's layout, with code, colour id, price and discount first and then one float
// column per size (fields 4 to 15), and appends `lines` rows. With lines = 0 it gives an empty
// bill of the same layout, which is what the merge benchmarks merge into.
void MakeLines(TDataSet& ds, int lines)
{
    ds.AddFieldDef("cInvCode", FieldType::String, 20);
    ds.AddFieldDef("ColorID", FieldType::Integer);
    ds.AddFieldDef("iPrice", FieldType::Float);
    ds.AddFieldDef("iDiscount", FieldType::Float);
    for (int s = 1; s <= kSizes; ++s) ds.AddFieldDef("S_" + std::to_string(s), FieldType::Float);
    ds.CreateDataSet();
    for (int i = 0; i < lines; ++i) {
        ds.Append();
        ds.Fields(0).SetAsString(std::string(1, 'G').append(std::to_string(i / 4)));
        ds.Fields(1).SetAsInteger(i % 4 + 1);
        ds.Fields(2).SetAsFloat(99);
        ds.Fields(3).SetAsFloat(0.9);
        // Fields(3 + s) puts S_1 at field 4. Every third size column (S_3, S_6, S_9, S_12) is
        // never set, so the empty-column scan has columns to find. The others get s % 5, which
        // makes S_5 and S_10 zero.
        for (int s = 1; s <= kSizes; ++s)
            if (s % 3 != 0) ds.Fields(3 + s).SetAsFloat(s % 5);
        ds.Post();
    }
}

// Pairs a name with each size number 1 to 12, kept as the entry's object, for MergeDatRows.
TStringList SizeList()
{
    TStringList sizes;
    for (int s = 1; s <= kSizes; ++s) sizes.AddObject("尺码" + std::to_string(s), s);
    return sizes;
}

// The path carries the process id and the line count, so concurrent runs never share a file. A
// file is written only when it is not there yet, so later calls for the same count reuse it.
std::string DatFile(int lines)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-dat-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(lines) + ".DAT"))
            .string();
    if (!std::filesystem::exists(path)) {
        TDataSet ds;
        MakeLines(ds, lines);
        ds.SaveToFile(path);
    }
    return path;
}

// The baseline: it only loads the file. The merge benchmark below loads it too, so the difference
// between the two is the merge itself.
void BM_LoadDatFile(benchmark::State& state)
{
    const std::string path = DatFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TDataSet file;
        file.LoadFromFile(path);
        benchmark::DoNotOptimize(file.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every iteration loads the file and makes a new empty bill, so each merge starts from nothing and
// includes the load that BM_LoadDatFile times alone.
void BM_MergeDatFile(benchmark::State& state)
{
    const std::string path = DatFile(static_cast<int>(state.range(0)));
    const TStringList sizes = SizeList();
    for (auto _ : state) {
        TDataSet file, bill;
        file.LoadFromFile(path);
        MakeLines(bill, 0);
        benchmark::DoNotOptimize(MergeDatRows(bill, file, sizes));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reference for the empty-column scan: the same 5,000 rows of twelve size cells, read through
// twelve Sum calls.
void BM_SumSizeCells(benchmark::State& state)
{
    TDataSet bill;
    MakeLines(bill, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double total = 0;
        for (int s = 1; s <= kSizes; ++s) total += bill.Sum("S_" + std::to_string(s));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EmptySizeColumns(benchmark::State& state)
{
    TDataSet bill;
    MakeLines(bill, static_cast<int>(state.range(0)));
    std::vector<std::string> fields;
    for (int s = 1; s <= kSizes; ++s) fields.push_back("S_" + std::to_string(s));
    for (auto _ : state) benchmark::DoNotOptimize(EmptySizeColumns(bill, fields));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// 20,000 lines run only for the merge, whose floor main checks at that size.
BENCHMARK(BM_LoadDatFile)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeDatFile)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumSizeCells)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptySizeColumns)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // At the smallest size only the small files, each for a moment.
    std::vector<char*> args(argv, argv + argc);
    // The regex keeps only benchmarks whose argument is 200 or 5,000, the smallest of each. The
    // flags sit in writable arrays because Initialize takes char** and may rearrange them.
    char filter[] = "--benchmark_filter=/(200|5000)$", minTime[] = "--benchmark_min_time=0.01";
    if (BenchSmallest()) {
        args.push_back(filter);
        args.push_back(minTime);
    }
    // Passed by pointer because Initialize removes the flags it has consumed from the count and
    // the array.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Checked after the registered benchmarks, with its own timing: 20,000 lines normally, 200 in
    // the smallest mode, against the same 200 ms.
    const int kFloorLines = BenchSize(20000, 200);
    constexpr double kFloorSeconds = 0.2;
    const std::string path = DatFile(kFloorLines);
    const TStringList sizes = SizeList();
    // The lambda returns a double, so BestSeconds keeps this self-measured time, which leaves out
    // the load and the empty bill's making.
    const double best = BestSeconds(3, [&] {
        TDataSet file, bill;
        file.LoadFromFile(path);
        MakeLines(bill, 0);
        const auto t0 = std::chrono::steady_clock::now();
        MergeDatRows(bill, file, sizes);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    std::printf("DAT merge of %d lines: %.1f ms (floor %.0f ms), load %s\n", kFloorLines, best * 1000,
                kFloorSeconds * 1000, LoadAverage().c_str());
    // DatFile writes any of these files that does not exist yet, including sizes the filter
    // skipped, before it is removed.
    for (int lines : {200, 2000, kFloorLines}) std::filesystem::remove(DatFile(lines));
    // A nonzero exit status fails the run when the best of three merges is not under the floor.
    return best < kFloorSeconds ? 0 : 1;
}
