/*
 * Builds a yearly target report: a year spin box and a customer combo (item 0, with id 0, means
 * every customer) feed the stored procedure usp_CustomerTask. Query detaches the grid, loads the
 * rows, shows six read-only columns and sums the four plan and done columns in a yellow footer
 * row. Export writes the grid to Excel, and the "..." button picks a customer into the combo.
 */
#include "masterdata/frmCustomerTaskReport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DateTime.h"
#include "dal/DalGlobals.h"
#include "dal/SpCall.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/GridColumns.h"
#include "masterdata/frmSelCustomer.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"

TfrmCustomerTaskReport::TfrmCustomerTaskReport(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("CustomerTaskReport");
    setWindowTitle("客户销售任务完成情况");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    auto* criteria = new QHBoxLayout;
    edtYear = new QSpinBox(this);
    // Years outside 2008–2050 cannot be entered, and today's year is clamped into that range.
    edtYear->setRange(2008, 2050);
    edtYear->setGroupSeparatorShown(false);
    edtYear->setValue(std::clamp(DecodeDate(Today()).year, 2008, 2050));
    cmbCustomer = new QComboBox(this);
    cmbCustomer->addItem("所有客户", 0);
    TStringList names;
    if (DalCustomer) {
        DalCustomer->LoadData();
        DalCustomer->GetItems(names);
    }
    // Each customer's id is the item data, so Query and PickCustomerIntoBox work by id rather than
    // by text.
    for (int i = 0; i < names.Count(); ++i) cmbCustomer->addItem(QString::fromStdString(names.Strings(i)), names.Objects(i));
    auto* pick = new QPushButton("...", this);
    pick->setFixedWidth(24);
    criteria->addWidget(new QLabel("年度", this));
    criteria->addWidget(edtYear);
    criteria->addWidget(new QLabel("客户", this));
    criteria->addWidget(cmbCustomer, 1);
    criteria->addWidget(pick);
    layout->addLayout(criteria);
    grid = new TDumoGrid(this);
    layout->addWidget(grid, 1);
    StatusBar1 = new QStatusBar(this);
    layout->addWidget(StatusBar1);
    connect(grid, &TDumoGrid::statusTextChanged, StatusBar1, [this](const QString& t) { StatusBar1->showMessage(t); });
    connect(bar->addAction("查询"), &QAction::triggered, this, [this] { RunGuarded([this] { Query(); }); });
    connect(bar->addAction("导出"), &QAction::triggered, this, [this] { RunGuarded([this] { Export(); }); });
    connect(pick, &QPushButton::clicked, this, [this] { RunGuarded([this] { PickCustomerIntoBox(); }); });
}

TfrmCustomerTaskReport::~TfrmCustomerTaskReport() = default;

void TfrmCustomerTaskReport::Query()
{
    // The id of the chosen item; 0 for "所有客户".
    const int customer = cmbCustomer->currentData().toInt();
    const TDataPacket rows = TSpCall("usp_CustomerTask;1").Int("@CustomerId", customer).Int("@Year", edtYear->value()).Select();
    // The grid is detached before ClientDataSet1 gets the new rows and reattached afterwards.
    grid->SetDataSet(nullptr);
    ClientDataSet1.SetData(rows);
    grid->SetDataSet(&ClientDataSet1);
    ShowOnlyColumns(*grid, {{"CCusShortName", "客户名称"}, {"PlanMonth", "月份"}, {"PlanNum", "数量|计划"},
                            {"DoneNum", "数量|完成"}, {"PlanMoney", "金额|计划"}, {"DoneMoney", "金额|完成"}});
    for (int c = 0; c < grid->ColumnCount(); ++c) grid->ColumnInfo(c).ReadOnly = true;
    // The year's plan against what was done, summed under the months.
    grid->SetFooterRowCount(1);
    grid->SetFooterColor(Qt::yellow);
    // Fields missing from the result are skipped; their columns get no footer.
    if (const int name = grid->ColumnOfField("CCusShortName"); name >= 0) grid->SetFooterText(name, 0, "合计");
    for (const char* field : {"PlanNum", "DoneNum", "PlanMoney", "DoneMoney"})
        if (const int c = grid->ColumnOfField(field); c >= 0) grid->Footer(c, 0).Kind = TFooterKind::Sum;
    // Recomputed once after all footer kinds are set, then the status bar shows the new position
    // text.
    grid->UpdateFooters();
    StatusBar1->showMessage(grid->StatusText());
}

void TfrmCustomerTaskReport::Export()
{
    ExportGridToExcel(*grid);
}

void TfrmCustomerTaskReport::PickCustomerIntoBox()
{
    int id = 0;
    if (!PickCustomer(id)) return;
    // A picked customer that is not in the combo leaves the selection as it was.
    const int at = cmbCustomer->findData(id);
    if (at >= 0) cmbCustomer->setCurrentIndex(at);
}

#include "moc_frmCustomerTaskReport.cpp"
