// A 500-line bill prepared over many pages and exported to PDF. Target: under 1 s for both together.
// Baseline in the same run: a PDF of as many empty pages, which is what the PDF writer costs alone.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/BenchTiming.h"
#include "core/DataSet.h"
#include "printserver/DumoReport.h"
#include "printserver/ReportOutput.h"

namespace {
using Clock = std::chrono::steady_clock;
// Milliseconds from a to b as a double, so fractions of a millisecond survive; each round is split
// by it into prepare, export and baseline.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The whole file is read as raw bytes; a missing or unreadable file gives an empty string, which
// main reports as a template not found.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, so Qt uses the offscreen platform and the bench runs
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Default: the starter sale bill of the checkout this was built from, wherever the build tree is.
    const std::string templatePath = argc > 1 ? argv[1] : std::string(DUMO_STARTER_TEMPLATE_DIR "/sale-bill.xml");
    const std::string bytes = ReadFile(templatePath);
    if (bytes.empty()) {
        std::fprintf(stderr, "template not found: %s (pass its path)\n", templatePath.c_str());
        return 1;
    }

    // The bill's head is one record of six string fields, given to the report as dataset M below.
    TDataSet head;
    for (const char* f : {"CCode", "DDate", "CCusName", "CStoName", "CMemo", "CUserName"}) head.AddFieldDef(f, FieldType::String, 50);
    head.CreateDataSet();
    head.AppendRecord({Value("XS2026-000123"), Value("2026-03-08"), Value("客户甲"), Value("一号店"), Value(""), Value("王店长")});
    TDataSet lines;
    lines.AddFieldDef("CInvCode", FieldType::String, 30);
    lines.AddFieldDef("CInvName", FieldType::String, 60);
    lines.AddFieldDef("ColorName", FieldType::String, 20);
    lines.AddFieldDef("INum", FieldType::Integer);
    lines.AddFieldDef("IPrice", FieldType::Currency);
    lines.AddFieldDef("IDiscount", FieldType::Float);
    lines.AddFieldDef("IRealPrice", FieldType::Currency);
    lines.AddFieldDef("IMoney", FieldType::Currency);
    lines.CreateDataSet();
    for (int i = 1; i <= BenchSize(500, 20); ++i)
        lines.AppendRecord({Value(std::string("K").append(std::to_string(10000 + i))),
                            Value(std::string("纯棉长袖衬衫 ").append(std::to_string(i))), Value("藏青"),
                            Value(int64_t(i % 7 + 1)), Value(Currency::FromUnits(1990000)), Value(0.9),
                            Value(Currency::FromUnits(1791000)), Value(Currency::FromUnits(1791000LL * (i % 7 + 1)))});

    TDumoReport report(nullptr);
    // Each dataset gets the name the template uses and field=caption pairs. Head and lines are
    // passed by address and stay alive to the end of main, past every PrepareReport.
    report.SetDataSets({{"M", &head, "CCode=单号,DDate=日期,CCusName=客户全称,CStoName=仓库商场,CMemo=备注,CUserName=操作员"},
                        {"M1", &lines, "CInvCode=款号,CInvName=货品名称,ColorName=颜色名称,INum=数量合计,IPrice=价格,IDiscount=折扣,IRealPrice=实收单价,IMoney=金额"}});
    report.LoadTemplate(bytes);
    report.SetVariables({"大写金额=壹拾万元整", "会员卡号=V0001", "会员积分=100"});

    const QString pdf = QDir::temp().filePath("bench_printserver_pdf.pdf");
    const QString blank = QDir::temp().filePath("bench_printserver_blank.pdf");
    const int rounds = 5;
    // Each timing starts high and keeps the least value over the rounds, so the printed figures
    // are the best of five.
    double prepare = 1e9, exportMs = 1e9, baseline = 1e9;
    size_t pages = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        const TPreparedReport prepared = report.PrepareReport();
        const auto t1 = Clock::now();
        TReportOutput::ExportPdf(prepared, pdf);
        const auto t2 = Clock::now();
        pages = prepared.Pages.size();
        {
            // The baseline writes as many pages as the report at the first page's size, with
            // nothing drawn. The inner scope destroys the painter, then the writer, so the file is
            // finished before t3 is taken.
            QPdfWriter writer(blank);
            writer.setResolution(300);
            writer.setPageSize(QPageSize(QSizeF(prepared.Pages[0].Width, prepared.Pages[0].Height), QPageSize::Millimeter));
            QPainter p(&writer);
            // The count starts at 1 because the writer already holds its first page.
            for (size_t i = 1; i < pages; ++i) writer.newPage();
        }
        const auto t3 = Clock::now();
        prepare = std::min(prepare, Ms(t0, t1));
        exportMs = std::min(exportMs, Ms(t1, t2));
        baseline = std::min(baseline, Ms(t2, t3));
    }
    std::printf("500-line bill, %zu pages (best of %d)\n", pages, rounds);
    std::printf("  prepare          %8.1f ms\n", prepare);
    std::printf("  export to PDF    %8.1f ms\n", exportMs);
    std::printf("  total            %8.1f ms  (target < 1000 ms)\n", prepare + exportMs);
    // The baseline is clamped to 0.001 ms so the ratio never divides by zero.
    std::printf("  empty-page PDF   %8.1f ms  (baseline; export is %.1fx it)\n", baseline, exportMs / std::max(0.001, baseline));
    QFile::remove(pdf);
    QFile::remove(blank);
    return 0;
}
