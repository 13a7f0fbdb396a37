/*
 * Customer-shop reports built on the generic report window. A radio group stands in for the hidden
 * tab bar, and each button id is a tab index. SetKind shows that tab with its rows emptied and
 * enables the customer box and its picker only for kinds that take a customer; Values then reports
 * customer 0 for the other kinds. Profit reports add an @Flag parameter, sales analysis runs its
 * own line and size queries, and the Shape override hides the unused size block, adds
 * report-specific sums and prices and shows customers by name.
 */
#include "reports/frmCusReport.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "dal/FuncDb.h"
#include "dal/StringList.h"
#include "masterdata/frmSelCustomer.h"
#include "reports/CusReportRules.h"
#include "ui/GridHelpers.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/SizeColumn.h"

namespace {

QComboBox* CustomerBox(const QWidget& w)
{
    // Returns nullptr when no combo is named "crit" plus the number of TCriterion::Customer.
    return w.findChild<QComboBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Customer)));
}

}  // namespace

TfrmCusReport::TfrmCusReport(const TReportDef& reportDef, QWidget* parent) : TfrmReport(reportDef, parent)
{
    if (auto* pages = findChild<QTabWidget*>()) pages->tabBar()->hide();
    auto* group = new QGroupBox(this);
    auto* row = new QHBoxLayout(group);
    kinds_ = new QButtonGroup(group);
    for (size_t i = 0; i < Def.Tabs.size(); ++i) {
        auto* r = new QRadioButton(QString::fromStdString(Def.Tabs[i].Caption), group);
        r->setObjectName(QString("rbKind%1").arg(i));
        kinds_->addButton(r, static_cast<int>(i));
        row->addWidget(r);
    }
    row->addStretch(1);
    kinds_->button(0)->setChecked(true);
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { RunGuarded([this, id] { SetKind(id); }); });
    // The radio group goes in at index 1 of the window's vertical layout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, group);
    if (QComboBox* customers = CustomerBox(*this)) {
        pickCustomer_ = new QPushButton("...", this);
        pickCustomer_->setObjectName("btnOpenCustomer");
        pickCustomer_->setMaximumWidth(28);
        // The picker sits beside the box in its grid cell.
        auto* cell = new QWidget(this);
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        // replaceWidget hands back the layout item that held the box; that item is deleted, while
        // the box itself moves into the new cell's row.
        delete customers->parentWidget()->layout()->replaceWidget(customers, cell);
        line->addWidget(customers, 1);
        line->addWidget(pickCustomer_);
        // A cancelled pick, or an id the box does not list, leaves the selection as it was.
        connect(pickCustomer_, &QPushButton::clicked, this, [this, customers] {
            RunGuarded([customers] {
                int id = 0;
                if (!PickCustomer(id)) return;
                const int at = customers->findData(id);
                if (at >= 0) customers->setCurrentIndex(at);
            });
        });
    }
    // This call comes after the picker exists, so the first kind also sets the picker's enabled
    // state.
    SetKind(0);
}

bool TfrmCusReport::CustomerEnabled() const
{
    const QComboBox* customers = CustomerBox(*this);
    return customers && customers->isEnabled();
}

void TfrmCusReport::SetKind(int kind)
{
    // The button is checked only when it differs, so calls from code move the radio group too,
    // while a click leaves it alone.
    if (kinds_->checkedId() != kind) kinds_->button(kind)->setChecked(true);
    // Each kind shows its own rows; a change of kind starts empty.
    if (Data(kind).Active()) Data(kind).EmptyDataSet();
    ShowTab(kind);
    const bool customer = CusKindTakesCustomer(Def.ClassName, kind);
    if (QComboBox* customers = CustomerBox(*this)) customers->setEnabled(customer);
    if (pickCustomer_) pickCustomer_->setEnabled(customer);
}

TCriteriaValues TfrmCusReport::Values() const
{
    TCriteriaValues v = TfrmReport::Values();
    // A kind that disables the customer box reports on every customer.
    if (!CusKindTakesCustomer(Def.ClassName, Kind())) v.Customer = 0;
    return v;
}

void TfrmCusReport::QueryTab(int tab)
{
    if (Def.ClassName == kCusProfitClass) {
        // The tab is copied so the added @Flag never stays in Def; the flag comes from the tab and
        // from the customer after Values has zeroed it for kinds without one.
        TReportTab call = Def.Tabs.at(static_cast<size_t>(tab));
        call.Params = Def.Params;
        const TCriteriaValues v = Values();
        call.Params.push_back({"@Flag", TCriterion::Summary, TParamForm::Int, std::to_string(CusProfitFlag(tab, v.Customer)), true});
        QuerySummary(tab, call);
        ShowValuesWhole(*Grid(tab));
    } else if (Def.ClassName == kCusSellClass) {
        EnsureSummary(tab);
        LetGoOfRows(Data(tab));
        Progress("正在查询数据...");
        const TCriteriaValues v = Values();
        // Lines and sizes are fetched as two queries before Shape merges them; the progress texts
        // mark fetching, filling and done.
        const TCusSaleQuery linesQuery = CusSaleLines(tab, v), sizesQuery = CusSaleSizes(tab, v);
        TDataSet lines, sizes;
        lines.SetData(DalSelectSql(linesQuery.Sql, linesQuery.Params));
        sizes.SetData(DalSelectSql(sizesQuery.Sql, sizesQuery.Params));
        Progress("正在填充数据...");
        Shape(tab, lines, sizes);
        Grid(tab)->UpdateFooters();
        ShowValuesWhole(*Grid(tab));
        Progress("完成！");
    } else {
        TfrmReport::QueryTab(tab);
    }
}

void TfrmCusReport::Shape(int tab, TDataSet& lines, TDataSet& sizes)
{
    // The unused block is hidden before the base shaping, and the report extras run on the shaped
    // rows before the cursor returns to the first row.
    HideOtherBlock(tab);
    TfrmReport::Shape(tab, lines, sizes);
    if (Def.ClassName == kCusStockClass) SumCusStockCells(Data(tab));
    if (Def.ClassName == kCusSellClass && tab == 0) SetCusSalePrices(Data(tab));
    ShowCustomerNames(tab);
    Data(tab).First();
}

// The customers' dictionary holds two size blocks, one for each report that uses it: the other stays hidden.
void TfrmCusReport::HideOtherBlock(int tab)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    if (t.Blocks.empty()) return;
    TDumoGrid* grid = Grid(tab);
    TDataSet& ds = Data(tab);
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const std::string& name = ds.Fields(i).FieldName();
        const auto sizeColumn = ParseSizeColumn(name);
        // Non-size fields and the size columns of the tab's first block stay visible; every other
        // size column is hidden.
        if (!sizeColumn || sizeColumn->Block == t.Blocks.front().first) continue;
        const int column = grid->ColumnOfField(name);
        if (column >= 0) grid->SetColumnVisible(column, false);
    }
}

void TfrmCusReport::ShowCustomerNames(int tab)
{
    TDumoGrid* grid = Grid(tab);
    const int column = grid->ColumnOfField("customerid");
    if (column < 0 || !DalCustomer) return;
    TStringList names;
    DalCustomer->GetItems(names);
    TColumnInfo& info = grid->ColumnInfo(column);
    // An already filled KeyList is kept, so repeated queries don't append the customers again;
    // each key and name pair comes from an item's object and string.
    if (!info.KeyList.isEmpty()) return;
    for (int i = 0; i < names.Count(); ++i) {
        info.KeyList << QString::number(names.Objects(i));
        info.PickList << QString::fromStdString(names.Strings(i));
    }
}

#include "moc_frmCusReport.cpp"
