/*
 * Builds the sales day/month report window. It has a criteria panel (store, date range, brand,
 * season, category) above five tabs, and each tab holds a read-only grid page and a chart page.
 * QueryTab reads the criteria and fetches the tab's rows through TDalSell into that tab's TDataSet
 * in data_. It then rebinds the tab's grid and redraws: bar charts for day and month, a pie for
 * store, size and colour. A tab change by the user queries the new tab; ShowTab switches tabs
 * without querying by raising querying_. The first query runs in the constructor.
 */
#include "reports/frmSellChart.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

#include "dal/DalBrand.h"
#include "dal/DalGlobals.h"
#include "dal/DalInventoryC.h"
#include "dal/DalSeason.h"
#include "dal/DalSell.h"
#include "dal/DalStore.h"
#include "dal/FieldAttrib.h"
#include "dal/FuncDb.h"
#include "dal/StringList.h"
#include "gateway/UserInfo.h"
#include "reports/ChartRules.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"
#include "core/Rights.h"

namespace {

// Tab indexes, in the order the tabs are added. Day and month come first, so "tab <= kMonth" picks
// the bar-chart tabs and "tab <= kStore" picks the tabs that get the DAT export menu.
enum Tab { kDay, kMonth, kStore, kSize, kColor };

QDate ToQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

// Formats to three decimals, then drops trailing zeros and a bare point: 12.5 becomes "12.500"
// then "12.5", and 25 becomes "25.000" then "25".
QString Number(double v) { return QString::number(v, 'f', 3).remove(QRegularExpression("\\.?0+$")); }

struct TTabDef {
    const char* caption;
    std::vector<TFieldAttrib> columns;
};

// One entry per tab, indexed by Tab: the outer tab caption, plus the column titles and widths that
// QueryTab applies to that tab's grid.
const TTabDef kTabDefs[TfrmSellReportForDay::kTabs] = {
    {"销售日报表", {{"sDate", "日期", 90}, {"ibmoney", "应收金额", 90}, {"imoney", "实收金额", 90}, {"inum", "数量", 70},
                    {"idiscount", "平均折扣", 70}}},
    {"销售月报表", {{"sDate", "日期", 90}, {"ibmoney", "应收金额", 90}, {"imoney", "实收金额", 90}, {"inum", "数量", 70},
                    {"idiscount", "平均折扣", 70}}},
    {"分店销售分析", {{"XLabel", "分店名称", 140}, {"ibmoney", "应收金额", 90}, {"imoney", "实收金额", 90},
                      {"inum", "数量", 70}, {"idiscount", "平均折扣", 70}}},
    {"尺码趋势分析", {{"XLabel", "尺码", 90}, {"inum", "数量", 70}}},
    {"颜色趋势分析", {{"XLabel", "颜色", 90}, {"inum", "数量", 70}}},
};

// Makes an antialiased view around a new chart. The view goes back through the reference for the
// caller's layout, and the returned chart is what the draw methods fill.
QChart* NewChart(QChartView*& view, QWidget* parent)
{
    auto* chart = new QChart;
    view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return chart;
}

}  // namespace

TfrmSellReportForDay::TfrmSellReportForDay(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("frmSellReportForDay");
    setProperty("layoutName", QString("SellReportForDay"));
    setWindowTitle("销售日报月报及综合分析");
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    BuildCriteria(panel);
    layout->addWidget(panel);
    tabs_ = new QTabWidget(this);
    // Each outer tab holds an inner tab widget: page 0 is the read-only grid and page 1 is the
    // chart page that ShowCharts opens.
    for (int t = 0; t < kTabs; ++t) {
        auto* pages = new QTabWidget(tabs_);
        pages->setDocumentMode(true);
        auto* grid = new TDumoGrid(pages);
        grid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grids_[static_cast<size_t>(t)] = grid;
        pages->addTab(grid, "数据表");
        auto* chartPage = new QWidget(pages);
        auto* chartLayout = new QHBoxLayout(chartPage);
        // Day and month get a money chart and a quantity chart; the other tabs get one pie, so
        // charts_[t][1] stays null for them.
        const int count = t <= kMonth ? 2 : 1;
        for (int c = 0; c < count; ++c) {
            QChartView* view = nullptr;
            charts_[static_cast<size_t>(t)][static_cast<size_t>(c)] = NewChart(view, chartPage);
            chartLayout->addWidget(view);
        }
        chartPages_[static_cast<size_t>(t)] = chartPage;
        pages_[static_cast<size_t>(t)] = pages;
        pages->addTab(chartPage, "图形分析");
        tabs_->addTab(pages, kTabDefs[t].caption);
        // Day, month and store grids offer the DAT export on right click. The export uses the
        // current tab, which is the tab whose grid was clicked.
        if (t <= kStore) {
            grid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid->View(), &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
                QMenu menu(this);
                menu.addAction("导出为DAT格式", this, [this] { RunGuarded([this] { ExportDatExecute(); }); });
                menu.exec(grid->View()->viewport()->mapToGlobal(at));
            });
        }
    }
    layout->addWidget(tabs_, 1);
    // Connected only after all tabs exist; the querying_ check lets ShowTab change tabs without
    // firing a query.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (!querying_) RunGuarded([this, tab] { QueryTab(tab); });
    });
    resize(1000, 640);
    // The first query runs while the window is made: a service that cannot be reached fails the opening.
    QueryTab(kDay);
}

// The grids are child widgets that the base destructor deletes after data_ is already destroyed,
// so each grid is detached from its set first.
TfrmSellReportForDay::~TfrmSellReportForDay()
{
    for (TDumoGrid* g : grids_)
        if (g) g->SetDataSet(nullptr);
}

void TfrmSellReportForDay::BuildCriteria(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    store_ = new QComboBox(panel);
    // Item data 0 stands for "all"; loaded items carry their ids as data, and QueryTab passes
    // those ids on.
    store_->addItem("所有仓库(商场)", 0);
    brand_ = new QComboBox(panel);
    brand_->addItem("所有品牌", 0);
    category_ = new QComboBox(panel);
    category_->addItem("所有类别", 0);
    TStringList items;
    if (DalStore) DalStore->GetItems(items);
    for (int i = 0; i < items.Count(); ++i) store_->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
    items.Clear();
    if (DalBrand) DalBrand->GetItems(items);
    for (int i = 0; i < items.Count(); ++i) brand_->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
    items.Clear();
    TDalInventoryC::LoadItems(items);
    for (int i = 0; i < items.Count(); ++i) category_->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
    season_ = new QComboBox(panel);
    // Editable with a blank first item, so any text can be typed; QueryTab uses the text as a
    // prefix pattern.
    season_->setEditable(true);
    season_->addItem(QString());
    items.Clear();
    TDalSeason::LoadItems(items);
    for (int i = 0; i < items.Count(); ++i) season_->addItem(QString::fromStdString(items.Strings(i)));
    categoryText_ = new QLineEdit(panel);
    categoryText_->setReadOnly(true);
    // The read-only box mirrors the chosen category's text, trimmed.
    connect(category_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { categoryText_->setText(text.trimmed()); });
    categoryText_->setText(category_->currentText().trimmed());
    const DateParts now = DecodeDate(Today());
    // The default period runs from the first day of the current month through today.
    begin_ = new QDateEdit(ToQDate(EncodeDate(now.year, now.month, 1)), panel);
    end_ = new QDateEdit(ToQDate(Today()), panel);
    for (QDateEdit* d : {begin_, end_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(kShortDateFormat);
    }
    int col = 0;
    // Places label/editor pairs in an eight-column grid, four pairs to a row. The six pairs fill
    // row 0 and the first half of row 1, leaving col at 12, so the category text box lands at row
    // 1, column 4.
    auto add = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(label, panel), col / 8, col % 8);
        grid->addWidget(w, col / 8, col % 8 + 1);
        col += 2;
    };
    add("仓库", store_);
    add("日期", begin_);
    add("到", end_);
    add("品牌", brand_);
    add("季节", season_);
    add("类别", category_);
    grid->addWidget(categoryText_, col / 8, col % 8);
    auto* query = new QPushButton("查询", panel);
    auto* exportButton = new QPushButton("导出Excel", panel);
    auto* quit = new QPushButton("退出", panel);
    auto* row = new QHBoxLayout;
    row->addWidget(query);
    row->addWidget(exportButton);
    row->addWidget(quit);
    row->addStretch(1);
    grid->addLayout(row, 2, 0, 1, 8);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { QueryTab(CurrentTab()); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { acExportExecute(); }); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
}

int TfrmSellReportForDay::CurrentTab() const { return tabs_->currentIndex(); }

void TfrmSellReportForDay::ExportDatExecute()
{
    // Nothing is exported before that tab's first query has made its set active.
    TDataSet& shown = Data(CurrentTab());
    if (shown.Active()) ExportDataSetToDat(shown, windowTitle().toStdString());
}

void TfrmSellReportForDay::ShowTab(int tab)
{
    // Raising the flag around the switch keeps the currentChanged handler from querying the new
    // tab.
    querying_ = true;
    tabs_->setCurrentIndex(tab);
    querying_ = false;
}

void TfrmSellReportForDay::SetDates(TDateTime begin, TDateTime end)
{
    begin_->setDate(ToQDate(begin));
    end_->setDate(ToQDate(end));
}

QChart* TfrmSellReportForDay::Chart(int tab, int which) const
{
    // at() throws for an index out of range; pie tabs return null for chart 1.
    return charts_.at(static_cast<size_t>(tab)).at(static_cast<size_t>(which));
}

QWidget* TfrmSellReportForDay::ChartPage(int tab) const { return chartPages_.at(static_cast<size_t>(tab)); }

void TfrmSellReportForDay::ShowCharts(int tab)
{
    ShowTab(tab);
    // Page 1 of the inner tab widget is the chart page.
    pages_.at(static_cast<size_t>(tab))->setCurrentIndex(1);
}

void TfrmSellReportForDay::QueryTab(int tab)
{
    const TDateTime begin = FromQDate(begin_->date()), end = FromQDate(end_->date());
    const int brand = brand_->currentData().toInt();
    // The season is a pattern: empty matches every season.
    const std::string season = season_->currentText().trimmed().toStdString() + "%";
    // Criteria are read fresh on every query. The season gets "%" appended, so "春" becomes "春%"
    // and a blank becomes "%". Category and store go as their combo ids, where 0 is the "all"
    // entry.
    const std::string category = std::to_string(category_->currentData().toInt());
    const int store = store_->currentData().toInt();
    TDataPacket data;
    switch (tab) {
    case kDay: TDalSell::SelectByDay(store, brand, begin, end, season, category, data); break;
    case kMonth: TDalSell::SelectByMonth(store, brand, begin, end, season, category, data); break;
    // The store tab groups by store, so it takes no store argument.
    case kStore: TDalSell::SelectByStore(brand, season, begin, end, category, data); break;
    // The size and colour pies cover all stores, whatever is chosen.
    case kSize: TDalSell::SelectBySize(0, brand, begin, end, season, category, data); break;
    case kColor: TDalSell::SelectByColor(0, brand, begin, end, season, category, data); break;
    // Any other index leaves the tab's data and charts as they were.
    default: return;
    }
    TDumoGrid* grid = grids_[static_cast<size_t>(tab)];
    TDataSet& ds = Data(tab);
    // The grid is detached while the set takes the new packet, index and formats, then attached
    // again so it sees the finished set.
    grid->SetDataSet(nullptr);
    ds.SetData(data);
    ds.LogChanges = false;
    // Size and colour rows are ordered by quantity; only an active set gets the index.
    if ((tab == kSize || tab == kColor) && ds.Active()) ds.SetIndexFieldNames("inum");
    for (const char* money : {"ibmoney", "imoney"})
        if (TField* f = ds.FindField(money)) f->DisplayFormat = "#.00";
    if (TField* f = ds.FindField("idiscount")) f->DisplayFormat = "0.00";
    grid->SetDataSet(&ds);
    ApplyFieldAttribs(*grid, kTabDefs[tab].columns, false, false);
    ShowValuesWhole(*grid);
    // A month reads as its year and month: each first day the reply holds is a key shown by that text.
    if (tab == kMonth)
        NameColumnValues(*grid, ds, "sDate",
                         [](const Value& day) { return QString::fromStdString(day.AsString().substr(0, 7)); });
    // Day and month draw bars; store, size and colour draw a pie.
    if (tab <= kMonth) DrawBars(tab);
    else DrawPie(tab);
}

void TfrmSellReportForDay::DrawBars(int tab)
{
    // With more than 16 bars, such as a long period shown by day, the value labels are hidden.
    constexpr qsizetype kLabelledBars = 16;
    const bool monthly = tab == kMonth;
    TDataSet& ds = Data(tab);
    const struct {
        const char* title;
        const char* field;
        QColor color;
    } kinds[2] = {{monthly ? "月销售额分析" : "日销售额分析", "imoney", QColor(0, 128, 0)},
                  {monthly ? "月销售量分析" : "日销售量分析", "inum", QColor(255, 0, 0)}};
    // Chart 0 plots imoney in green and chart 1 plots inum in red, both over the sDate rows.
    for (int c = 0; c < 2; ++c) {
        QChart* chart = Chart(tab, c);
        chart->removeAllSeries();
        // removeAxis hands the axis back to the caller, so each old axis is deleted here before
        // the new ones are added.
        for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis), delete axis;
        chart->setTitle(kinds[c].title);
        chart->legend()->hide();
        auto* set = new QBarSet(kinds[c].title);
        set->setColor(kinds[c].color);
        set->setLabelColor(Qt::black);   // over the bar, on the chart's white
        QStringList labels;
        // Both bounds start at 0, so the value axis always includes zero: values 200 and 500 leave
        // low at 0 and high at 500.
        double low = 0, high = 0;
        for (const TChartSlice& r : ChartRows(ds, "sDate", kinds[c].field)) {
            *set << r.Value;
            labels << QString::fromStdString(BarLabel(r.Label, monthly));
            low = std::min(low, r.Value);
            high = std::max(high, r.Value);
        }
        auto* series = new QBarSeries;
        series->append(set);
        // Each bar shows its value while the values fit over their bars; the days of a long period show
        // them in the table beside the chart instead of a row of overlapping numbers.
        series->setLabelsVisible(labels.size() <= kLabelledBars);
        series->setLabelsFormat("@value");
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        // Upright, so that neighbouring values do not run into each other over narrow bars.
        series->setLabelsAngle(-90);
        chart->addSeries(series);
        auto* x = new QBarCategoryAxis;
        x->append(labels);
        x->setLabelsAngle(-90);
        QFont small = x->labelsFont();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        x->setLabelsFont(small);
        // The axis leaves the upright day labels too little height and would cut them to an ellipsis.
        x->setTruncateLabels(false);
        // With low 0 and high 500 the range is 0 to 650 before applyNiceNumbers rounds it. Data
        // that is all zero gives 0 to 1, so the range is never empty. A deepest value of -100 sets
        // the bottom to -130.
        auto* y = new QValueAxis;
        y->setLabelFormat("%.0f");
        // Room beyond the tallest bar (and the deepest return) for the value standing on its end; without it
        // the biggest day's value ran into the chart's top edge.
        y->setRange(low < 0 ? low * 1.3 : 0, high > 0 ? high * 1.3 : 1);
        y->applyNiceNumbers();
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
    }
}

void TfrmSellReportForDay::DrawPie(int tab)
{
    QChart* chart = Chart(tab, 0);
    chart->removeAllSeries();
    const char* title = tab == kStore ? "月销售量分析" : tab == kSize ? "分尺码销售量分析" : "分颜色销售量分析(销量最大的前20种颜色)";
    chart->setTitle(title);
    chart->legend()->setVisible(true);
    // The colour pie puts its legend at the right; the others put it below.
    chart->legend()->setAlignment(tab == kColor ? Qt::AlignRight : Qt::AlignBottom);
    auto* series = new QPieSeries;
    // Only the colour pie merges the slices below 2 percent.
    const std::vector<TChartSlice> slices =
        PieSlices(ChartRows(Data(tab), "xlabel", tab == kStore ? "imoney" : "inum"), tab == kColor ? 2 : 0);
    // The store pie measures imoney, while the size and colour pies measure inum. Each label shows
    // the slice's share of the summed slices: values 30 and 90 give "25%" and "75%", 1 of 3 gives
    // "33.333%", and a zero total shows "0%" everywhere.
    double total = 0;
    for (const TChartSlice& s : slices) total += s.Value;
    for (const TChartSlice& s : slices) {
        QPieSlice* slice = series->append(QString::fromStdString(s.Label), s.Value);
        slice->setLabel(QString("%1 %2%").arg(QString::fromStdString(s.Label)).arg(Number(total > 0 ? s.Value * 100 / total : 0)));
        slice->setLabelVisible(true);
    }
    chart->addSeries(series);
}

void TfrmSellReportForDay::acExportExecute()
{
    // The day table, whatever tab is shown.
    ExportGridToExcel(*grids_[kDay]);
}

// Returns null, opening nothing, when the user lacks the sales-chart right.
TfrmSellReportForDay* ShowSellChart()
{
    if (!CurrentUser.CheckRight(rights::SalesChart)) return nullptr;
    // The static QPointer keeps the window across calls and becomes null once the window is
    // destroyed; it is handed to ShowMdiChild together with the form type.
    static QPointer<TfrmSellReportForDay> slot;
    return ShowMdiChild<TfrmSellReportForDay>(slot);
}

#include "moc_frmSellChart.cpp"
