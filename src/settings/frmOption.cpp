/*
 * Shows the option table in a grid and saves each edit as it is posted. LoadOptions fills adsMain
 * from the TOption GetAll route and shapes the columns. The AfterPost hook of adsMain sends each
 * posted row to SaveRow, which copies it into the one-row cdsTemp and posts that to TOption
 * InsertOrUpdate. "Save" only posts a pending edit, which goes through the same hook, then asks
 * DalOption to reload. "Refresh" runs TDalOption::UpdateOptions and loads the table again.
 */
#include "settings/frmOption.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QHeaderView>
#include <QVBoxLayout>

#include "dal/DalOption.h"
#include "dal/DalWeb.h"
#include "ui/DumoGrid.h"
#include "dal/FuncDb.h"
#include "ui/GridHelpers.h"

TfrmOption::TfrmOption(QWidget* parent) : QDialog(parent)
{
    setObjectName("TfrmOption");
    setWindowTitle(QStringLiteral("配置选项"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QHBoxLayout;
    btnUpdate = new QPushButton(QStringLiteral("刷新选项内容"), this);
    btnOK = new QPushButton(QStringLiteral("保存"), this);
    btnCancel = new QPushButton(QStringLiteral("退出"), this);
    panel->addWidget(btnUpdate);
    panel->addStretch();
    panel->addWidget(btnOK);
    panel->addWidget(btnCancel);
    layout->addLayout(panel);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    layout->addWidget(DBGridEh1);
    StatusBar1 = new QStatusBar(this);
    layout->addWidget(StatusBar1);
    resize(600, 480);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, StatusBar1,
            [this](const QString& text) { StatusBar1->showMessage(text); });

    // The hook is set before the grid is bound and the data loaded, so every later post is sent to
    // the server.
    adsMain.AfterPost = [this](TDataSet&) { SaveRow(); };
    DBGridEh1->SetDataSet(&adsMain);
    LoadOptions();
}

TfrmOption::~TfrmOption() = default;

void TfrmOption::LoadOptions()
{
    adsMain.SetData(DalSelectData(DalRoute("TOption", "GetAll")));
    SetupColumns();
}

void TfrmOption::SetupColumns()
{
    TDumoGrid& g = *DBGridEh1;
    g.View()->verticalHeader()->setDefaultSectionSize(21);
    struct Col { const char* field; const char* title; int width; bool readOnly; };
    // A field missing from the data is skipped. OptionID and cName are read-only, which leaves
    // bValue as the only editable column.
    for (const Col c : {Col{"OptionID", "选项编号", 57, true}, Col{"cName", "选项名称", 443, true},
                        Col{"bValue", "是/否", 57, false}}) {
        int column = g.ColumnOfField(c.field);
        if (column < 0) continue;
        g.ColumnInfo(column).Title = QString::fromUtf8(c.title);
        g.SetColumnWidth(column, c.width);
        if (c.readOnly) SetColumnsReadOnly(g, {c.field}, true);
    }
    // Every column other than these three is hidden.
    for (int column = 0; column < g.ColumnCount(); ++column)
        if (!IsNameInList(g.FieldNameOf(column), {"OptionID", "cName", "bValue"})) g.SetColumnVisible(column, false);
    g.SetAutoFit(true);
}

// Each posted row reaches the server on its own, at once.
void TfrmOption::SaveRow()
{
    // The first call builds cdsTemp from adsMain's field definitions with ReadOnly cleared, so the
    // copied read-only fields can be written into it. Later calls only empty it.
    if (cdsTemp.Active()) {
        cdsTemp.EmptyDataSet();
    } else {
        cdsTemp.FieldDefs() = adsMain.FieldDefs();
        for (auto& def : cdsTemp.FieldDefs()) def.ReadOnly = false;
        cdsTemp.CreateDataSet();
    }
    cdsTemp.Append();
    CopyFieldValues(adsMain, cdsTemp);
    cdsTemp.Post();
    // Each post sends exactly one row.
    DalPostData(DalRoute("TOption", "InsertOrUpdate"), cdsTemp.Data());
}

void TfrmOption::btnOKClick()
{
    // In any other state nothing is posted and only the reload runs.
    if (adsMain.State() == DataSetState::Edit || adsMain.State() == DataSetState::Insert) adsMain.Post();
    if (DalOption) DalOption->Reload();
}

void TfrmOption::btnUpdateClick()
{
    TDalOption::UpdateOptions();
    LoadOptions();
}

#include "moc_frmOption.cpp"
