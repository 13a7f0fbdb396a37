// The grid over 100,000 sale-list rows grouped by day, with the audited state and the day shown through their
// fields' text hooks, against the same grid without hooks (the floor): a screenful painted at the top and at the
// end, and every row's text of both columns read as the print and the export read them.
//   bench_ui_grid [--runs N]
#include <QApplication>
#include <QTableView>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchTiming.h"
#include "dal/CDSHelper.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"

namespace {

const int kRows = BenchSize(100000, 2000);

void MakeRows(TDataSet& ds)
{
    ds.AddFieldDef("SellId", FieldType::Integer);
    ds.AddFieldDef("DDate", FieldType::DateTime);
    ds.AddFieldDef("CStoName", FieldType::String, 40);
    ds.AddFieldDef("CCode", FieldType::String, 20);
    ds.AddFieldDef("iAuditing", FieldType::Integer);
    ds.LogChanges = false;
    ds.CreateDataSet();
    const TDateTime first = EncodeDate(2025, 1, 1);
    for (int i = 1; i <= kRows; ++i)
        ds.AppendRecord({i, Value::FromDateTime(first + i / 150), "一号店", "XS" + std::to_string(i), i % 3 == 0 ? 0 : 1});
}

void Hook(TDataSet& ds)
{
    ds.FieldByName("iAuditing").OnGetText = [](const TField& f) {
        return !f.IsNull() && f.AsInteger() == 1 ? std::string("已审核") : std::string();
    };
    TCDSHelper::BeginGrouping(ds, "DDate;CStoName;SellId", "DDate;SellId", {"DDate"});
}

struct Figures {
    double top = 0, end = 0, all = 0;
};

Figures Measure(TDataSet& ds, int runs)
{
    TDumoGrid grid;
    grid.resize(1000, 700);
    grid.SetDataSet(&ds);
    grid.show();
    QCoreApplication::processEvents();
    Figures f;
    grid.View()->scrollToTop();
    f.top = BestSeconds(runs, [&] { grid.grab(); });
    grid.View()->scrollToBottom();
    f.end = BestSeconds(runs, [&] { grid.grab(); });
    const TDataSetModel& m = *grid.Model();
    const int date = m.ColumnOfField("DDate"), audited = m.ColumnOfField("iAuditing");
    size_t chars = 0;
    f.all = BestSeconds(runs, [&] {
        for (int r = 0; r < m.rowCount(); ++r) chars += m.DisplayText(r, date).size() + m.DisplayText(r, audited).size();
    });
    if (chars == 0) std::fprintf(stderr, "no texts read\n");
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = BenchSize(5, 1);
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDumoApplication app(argc, argv);
    TDataSet plain, hooked;
    MakeRows(plain);
    MakeRows(hooked);
    plain.SetIndexFieldNames("DDate;CStoName;SellId");   // the same order, without the texts
    Hook(hooked);
    const Figures floor = Measure(plain, runs), with = Measure(hooked, runs);
    std::printf("%d rows, best of %d (ms)        floor   hooks   ratio\n", kRows, runs);
    const auto line = [](const char* what, double a, double b) {
        std::printf("%-30s %7.2f %7.2f %7.2f\n", what, a * 1e3, b * 1e3, a > 0 ? b / a : 0);
    };
    line("screenful painted, top", floor.top, with.top);
    line("screenful painted, end", floor.end, with.end);
    line("every row's two texts", floor.all, with.all);
    return 0;
}
