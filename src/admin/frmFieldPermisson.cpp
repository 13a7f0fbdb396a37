/*
 * Lets the user tick, for each window listed on the left, which of its fields are not to be shown.
 * Each tick is sent to the service as soon as its row is posted. Both lists are loaded once in the
 * constructor. Scrolling the left list refilters the right one by that window's cName, and posting
 * a right row runs StoreTick. Closing the dialog posts a pending tick before the dialog goes.
 */
#include "admin/frmFieldPermisson.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "admin/AdminWidgets.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"

namespace {

// Shows only the given columns, then sets every grid column, shown or hidden, to the same
// read-only state.
void ShowReadOnly(TDumoGrid& grid, const std::vector<TShownColumn>& columns, bool readOnly)
{
    ShowOnlyColumns(grid, columns);
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.ColumnInfo(c).ReadOnly = readOnly;
}

}  // namespace

void StoreFieldPermission(const std::string& cName, const std::string& fieldName, bool hidden)
{
    // The bVisable parameter carries the tick: "1" when the field is to be hidden, "0" otherwise.
    DalExecute("DALURL_ServerScript_ExecuteSql", {{"cmdname", "dicts-update"},
                                                  {"@cname", cName},
                                                  {"@cfieldname", fieldName},
                                                  {"@bvisable", hidden ? "1" : "0"}});
}

TfrmFieldPermisson::TfrmFieldPermisson(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmFieldPermisson");
    setWindowTitle(QStringLiteral("字段权限设置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("是否公开显示相应项目，打勾的表示不显示"), this));
    auto* grids = new QHBoxLayout;
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh2 = new TDumoGrid(this);
    DBGridEh2->setObjectName("DBGridEh2");
    grids->addWidget(DBGridEh1, 1);
    grids->addWidget(DBGridEh2, 1);
    layout->addLayout(grids, 1);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    adsMain.SetData(DalSelectScript("dict-getall"));
    adsDetail.SetData(DalSelectScript("dicts-getall"));
    // The field definitions are made writable so the tick column can be edited; the name column is
    // locked again below.
    for (auto& def : adsDetail.FieldDefs()) def.ReadOnly = false;
    // Posting a right row stores its tick through StoreTick, whether the grid posts it or
    // CheckBrowseMode does.
    adsDetail.BeforePost = [this](TDataSet& ds) { StoreTick(ds); };
    adsMain.AfterScroll = [this](TDataSet&) { ShowFieldsOfCurrent(); };
    DBGridEh1->SetDataSet(&adsMain);
    DBGridEh2->SetDataSet(&adsDetail);
    ShowReadOnly(*DBGridEh1, {{"cNameCh", "单据或表格名称"}}, true);
    ShowReadOnly(*DBGridEh2, {{"cFieldNameCh", "表格项名称"}, {"bVisable", "不显示"}}, false);
    if (int c = DBGridEh2->ColumnOfField("cFieldNameCh"); c >= 0) DBGridEh2->ColumnInfo(c).ReadOnly = true;
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetAutoFit(true);
    StretchColumn(*DBGridEh2, "cFieldNameCh");
    // Filters the right list at once, so before any scroll it holds only the first window's
    // fields.
    ShowFieldsOfCurrent();
    resize(620, 460);
}

TfrmFieldPermisson::~TfrmFieldPermisson() = default;

void TfrmFieldPermisson::ShowFieldsOfCurrent()
{
    if (!adsDetail.Active()) return;
    // A pending tick is posted, and so stored, before the filter changes the rows.
    adsDetail.CheckBrowseMode();
    // With no window row the filter uses an empty name.
    const std::string name = adsMain.Active() && !adsMain.IsEmpty() ? adsMain.FieldByName("cName").AsString() : "";
    adsDetail.SetFilter("cName = " + QuotedFilterText(name));
    adsDetail.SetFiltered(true);
    adsDetail.First();
}

void TfrmFieldPermisson::StoreTick(TDataSet& ds)
{
    StoreFieldPermission(ds.FieldByName("cName").AsString(), ds.FieldByName("cFieldName").AsString(),
                         ds.FieldByName("bVisable").AsBoolean());
}

void TfrmFieldPermisson::done(int result)
{
    // A tick still being edited is stored too, whichever button closes the window.
    RunGuarded([this] { adsDetail.CheckBrowseMode(); });
    QDialog::done(result);
}

#include "moc_frmFieldPermisson.cpp"
