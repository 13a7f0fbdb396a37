/*
 * Specialises the report window for the stock summary. The constructor adds a history-stock button
 * and rebuilds the export menu. It finds criterion widgets by their "crit<kind>" object names to
 * wire them, and puts two colour hooks on the current-stock grid. QueryTab sends the per-store tab
 * to the base query. It answers the single-code tab with two direct SQL queries shaped by store.
 * The current tab gets the base query followed by colour completion, recent sales, grouping and
 * cost-column rights. grouped_ is written only by SetGrouping and read by the cell-colour hook, so
 * grouping and row colouring stay in step.
 */
#include "reports/frmRealtimeStock.h"


#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "ui/DataSetModel.h"
#include "dal/CDSHelper.h"
#include "dal/DalColorGroup.h"
#include "dal/DalOnHand.h"
#include "dal/DalWeb.h"
#include "dal/FuncDb.h"
#include "dal/StringList.h"
#include "gateway/UserInfo.h"
#include "reports/StockReportRules.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridHelpers.h"
#include "ui/FieldPermissionColumns.h"
#include "ui/Messages.h"
#include "ui/SheetorBridge.h"
#include "core/Rights.h"

namespace {

// Indexes into the grids and data sets built from the stock summary's tabs, in their order.
constexpr int kCurrentTab = 0, kPerStoreTab = 1, kOneCodeTab = 2;
const QColor kStockStripe(0xDA, 0xDE, 0xEB);   // the report grids' even rows

// Lists the non-null colour ids of the colour group named by a goods code, for CompleteColors. A
// reply that does not open, or that has no id field, gives an empty list.
std::vector<int> GroupColors(const std::string& code)
{
    TDataPacket data;
    TDalColorGroup::GetByCode(code, data);
    TDataSet ds;
    ds.SetData(data);
    std::vector<int> colors;
    if (!ds.Active()) return colors;
    TField* id = ds.FindField(TDalColorGroup::IdField);
    if (!id) return colors;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (!id->IsNull()) colors.push_back(static_cast<int>(id->AsInteger()));
    return colors;
}

}  // namespace

TfrmRealtimeStock::TfrmRealtimeStock(QWidget* parent) : TfrmReport(*FindReportDef(kStockSummaryClass), parent)
{
    // The history button goes first in the button row, ahead of query, print and export.
    auto* history = new QPushButton("历史库存", this);
    history->setObjectName("btnQueryHistory");
    history->setToolTip("历史库存使用日期选项");
    buttons_->insertWidget(0, history);
    connect(history, &QPushButton::clicked, this, [this] { RunGuarded([this] { acQueryHistoryExecute(); }); });
    // The stock's own export menu: both layouts of the sizes, the price list, then the data file.
    exportMenu_->clear();
    acExport_->setText("导出为Excel（横排尺码）...");
    acExportV_->setText("导出为Excel（竖排尺码含条码）...");
    exportMenu_->addAction(acExport_);
    exportMenu_->addAction(acExportV_);
    exportMenu_->addAction("导出款号和价格（价格清单用）", this, [this] { RunGuarded([this] { ExportPriceList(); }); });
    exportMenu_->addSeparator();
    exportMenu_->addAction("导出为DAT格式...", this, [this] { RunGuarded([this] { ExportDat(); }); });
    // Ticking the Group box regroups the rows already shown through SetGrouping, without a new
    // query.
    if (auto* group = findChild<QCheckBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::Group)))) {
        group->setToolTip("同款不同色时款号只显示一次！");
        connect(group, &QCheckBox::toggled, this, [this](bool on) { RunGuarded([this, on] { SetGrouping(on); }); });
    }
    if (auto* quick = findChild<QCheckBox*>(QString("crit%1").arg(static_cast<int>(TCriterion::QuickFill))))
        quick->setToolTip("快速查询时，所有款号会转换成大写");
    // Enter in the goods code queries the tab in view.
    if (auto* code = findChild<QLineEdit*>(QString("crit%1").arg(static_cast<int>(TCriterion::Code))))
        connect(code, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { acQueryExecute(); }); });
    // Stock below zero in red; grouped, each goods' first row on the information colour instead of the stripes.
    TDumoGrid* grid = Grid(kCurrentTab);
    grid->SetCellTextColorHook([grid](int row, int column) -> QColor {
        // Only the stock column "iNum" is matched, by name and ignoring case; a null value keeps
        // the default colour.
        if (!EqualsNoCase(grid->FieldNameOf(column), "iNum")) return {};
        const Value v = grid->Model()->CellValue(row, column);
        return !v.IsNull() && v.AsFloat() < 0 ? QColor(Qt::red) : QColor();
    });
    // A row counts as a goods' first row when its code differs, ignoring case, from the row above;
    // row 0 always counts. For codes A, A, B, rows 0 and 2 get kInfoColor. When not grouped, or
    // with no code column, the default is returned.
    grid->SetCellColorHook([this, grid](int row, int) -> QColor {
        const int code = grid->ColumnOfField("CInvcode");
        if (!grouped_ || code < 0) return {};
        const TDataSetModel& m = *grid->Model();
        const bool first = row == 0 || !EqualsNoCase(m.CellValue(row, code).AsString(), m.CellValue(row - 1, code).AsString());
        return first ? kInfoColor : QColor();
    });
}

TCriteriaValues TfrmRealtimeStock::Values() const
{
    TCriteriaValues v = TfrmReport::Values();
    // The per-store and single-code tabs send the code as typed.
    if (CurrentTab() == kCurrentTab) v.Code = StockCodeCriterion(v.Code);
    return v;
}

void TfrmRealtimeStock::QueryTab(int tab)
{
    // The per-store tab, and any tab other than these two, takes the base query unchanged.
    if (tab != kCurrentTab && tab != kOneCodeTab) {
        TfrmReport::QueryTab(tab);
        return;
    }
    if (tab == kOneCodeTab) {
        // The base Values is called directly, so the code stays as typed rather than taking
        // StockCodeCriterion's form.
        const std::string code = TrimText(TfrmReport::Values().Code);
        if (code.empty()) throw EDumoError("分仓查询必需输入款号！");
        EnsureSummary(tab);
        TDataSet sizes, main;
        // Sums stock per store and size for the code. The second query keeps only stores whose
        // total is non-zero, ordered by store name. ShapeSummary then joins the two on StoreId.
        sizes.SetData(DalSelectSql("select StoreId, SizeId, sum(Inum) as Inum  from OnHand where CInvCode=@p1 group by "
                                   "StoreId, SizeId ",
                                   {{"@p1", code}}));
        main.SetData(DalSelectSql("select a.StoreId, CStoName, sum(b.INum) as INum  from Store a inner join OnHand b on "
                                  "a.StoreId = b.StoreId  where b.CInvCode = @p1  group by a.StoreId, CStoName  having "
                                  "sum(b.INum) <> 0  order by CStoName",
                                  {{"@p1", code}}));
        ShapeSummary(main, sizes, Data(tab), {"StoreId"});
        Grid(tab)->UpdateFooters();
        return;
    }
    // The base query fills the current tab, and this tab is shown first so the user sees it fill.
    ShowTab(kCurrentTab);
    TfrmReport::QueryTab(tab);
    const TCriteriaValues v = Values();
    TDataSet& summary = Data(tab);
    {
        TControlsDisabled quiet(summary);
        // Colours are completed from the code's colour group only when a code was typed.
        if (!TrimText(TfrmReport::Values().Code).empty()) CompleteColors(summary, GroupColors);
        // With Days at 0, no recent-sales figures are fetched or merged.
        if (v.Days != 0) {
            TDataSet sold;
            TDalOnHand::SelectLastSell(sold, v.Days, v.Store, v.Brand, v.Code, std::to_string(v.Category), v.Name, v.Season);
            MergeRecentSales(summary, sold);
        }
    }
    // After new rows arrive, grouping is applied again when the Group box is ticked.
    if (v.Group) SetGrouping(true);
    ShowCostColumnsByRight(*Grid(tab));
    Grid(tab)->UpdateFooters();
    Progress("完成！");
}

void TfrmRealtimeStock::acQueryHistoryExecute()
{
    ShowTab(kCurrentTab);
    // Goes straight to QuerySummary with the history call, so QueryTab's checks, column widening
    // and status update do not run for it.
    QuerySummary(kCurrentTab, StockHistoryTab());
    if (Values().Group) SetGrouping(true);
}

void TfrmRealtimeStock::Shape(int tab, TDataSet& lines, TDataSet& sizes)
{
    // On the current tab the QuickFill box decides the shaping. The per-store tab is always shaped
    // quickly, and every other tab takes the base shaping.
    const bool quick = tab == kCurrentTab ? Values().QuickFill : tab == kPerStoreTab;
    if (!quick) {
        TfrmReport::Shape(tab, lines, sizes);
        return;
    }
    TDataSet& summary = Data(tab);
    TControlsDisabled quiet(summary);
    // The summary is emptied first, then the lines are appended with their codes upper-cased. The
    // sizes are then pivoted per code and colour, and also per store on the per-store tab.
    summary.EmptyDataSet();
    if (lines.Active()) AppendRowsUpperCode(lines, summary);
    if (sizes.Active()) {
        if (tab == kCurrentTab) PivotByCodeColor(sizes, summary);
        else PivotByCodeColorStore(sizes, summary);
    }
    summary.First();
}

void TfrmRealtimeStock::SetGrouping(bool on)
{
    grouped_ = on;
    // Grouped rows keep the order of their goods: no sorting by the titles meanwhile.
    TDumoGrid* grid = Grid(kCurrentTab);
    grid->AutoSortMarking = !on;
    // Stripes are switched off while grouped so the first-row colour of the hook stands out.
    grid->SetEvenRowColor(on ? QColor() : kStockStripe);
    TDataSet& summary = Data(kCurrentTab);
    // With no rows yet, only the flag, sorting and stripes change; the next query applies the
    // grouping.
    if (!summary.Active()) return;
    if (on) TCDSHelper::BeginGrouping(summary, "CInvcode", "", {"CInvcode", "CInvname"});
    else TCDSHelper::EndGrouping(summary, {"CInvcode", "CInvname"});
    // Repaints so the colour hook runs again for every visible row.
    Grid(kCurrentTab)->View()->viewport()->update();
}

void TfrmRealtimeStock::ExportPriceList()
{
    TDataSet list;
    PriceListRows(Data(kCurrentTab), list);
    TSheetor sheetor;
    // The success message is shown only when the export reports success.
    if (sheetor.ExportDataSet(list)) MsgInfo("数据导出成功！");
}

void TfrmRealtimeStock::ExportDat()
{
    // Nothing is written while the current tab has no open data; the window title names the
    // export.
    if (Data(kCurrentTab).Active()) ExportDataSetToDat(Data(kCurrentTab), windowTitle().toStdString());
}

#include "moc_frmRealtimeStock.cpp"
