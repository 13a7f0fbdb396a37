/*
 * Builds and runs a modal dialog that shows one goods code's stock store by store and size by
 * size. The constructor lays out a code box, a colour box, query and close buttons, a grid bound
 * to cdsDetail and a one-panel status bar, then fills the colour box from TDalColor and selects
 * the given colour. Query sends the code and colour id to two server routes and fills cdsDetail
 * with the store rows and then the size columns, emptying it first. Placement is restored when the
 * window is shown and saved when it closes, both under kLayoutSection. ShowStoreStock queries
 * before showing, so an empty code throws before any window appears.
 */
#include "billgrid/frmStoresStockDisp.h"

#include <QHBoxLayout>
#include <QStatusBar>
#include <QVBoxLayout>

#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"
#include "ui/DialogPlacement.h"
#include "ui/DumoApplication.h"
#include "dal/FuncDb.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "gateway/NameValueDataSet.h"
#include "ui/UiUtils.h"
#include "gateway/WebHelper.h"

namespace {
const char* const kLayoutSection = "StoresStockDisp";
}

TfrmStoresStockDisp::TfrmStoresStockDisp(QWidget* owner, const std::string& code, int colorId) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("分仓库存明细"));
    resize(640, 360);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("款号"), this));
    edtCode = new QLineEdit(this);
    bar->addWidget(edtCode);
    bar->addWidget(new QLabel(QStringLiteral("颜色"), this));
    cmbColor = new QComboBox(this);
    cmbColor->setEditable(false);
    bar->addWidget(cmbColor);
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    bar->addWidget(btnQuery);
    bar->addWidget(btnClose);
    bar->addStretch();
    layout->addLayout(bar);
    grid = new TDumoGrid(this);
    layout->addWidget(grid, 1);
    auto* status = new QStatusBar(this);
    Panel0 = AddStatusPanels(status, {200}).at(0);
    layout->addWidget(status);

    // The result fields come from the kStoreStockDict field list, so they exist before the grid is
    // bound and before any query fills them.
    TDataHelper::BuildDictDataSet(kStoreStockDict, cdsDetail, true);
    grid->SetDataSet(&cdsDetail);
    SetupGridFooter(*grid, {});
    connect(grid, &TDumoGrid::statusTextChanged, this, [this] { ShowRecordPos(); });

    TStringList colors;
    TDalColor::LoadItems(colors);
    // The all-colours entry goes first with item data 0, so choosing it makes SelectedColorId
    // return 0, the value ShowStoreStock takes as all colours.
    colors.InsertObject(0, kAllColorsEntry, 0);
    for (int i = 0; i < colors.Count(); ++i)
        cmbColor->addItem(QString::fromStdString(colors.Strings(i)), colors.Objects(i));
    cmbColor->setCurrentIndex(0);

    edtCode->setText(QString::fromStdString(code));
    // The list must be filled before this call, because SelectColor looks the id up in the combo
    // box's item data.
    SelectColor(colorId);
    // The button runs Query through RunGuarded, while ShowStoreStock calls Query directly so its
    // throw reaches that caller.
    connect(btnQuery, &QPushButton::clicked, this, [this] { RunGuarded([this] { Query(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmStoresStockDisp::~TfrmStoresStockDisp()
{
    // Members are destroyed after this body and before the QDialog base deletes its child widgets,
    // so cdsDetail dies before the grid; detaching it here leaves the grid holding no pointer to a
    // destroyed dataset.
    grid->SetDataSet(nullptr);
    cdsDetail.Close();
}

void TfrmStoresStockDisp::SelectColor(int colorId)
{
    // findData gives -1 when no entry carries this id. For example, colour 42 with no name from
    // DalColor is added as the entry "42" and then selected.
    int index = cmbColor->findData(colorId);
    if (index < 0) {
        // A colour taken out of use since the goods were entered still has stock worth showing.
        std::string name;
        if (DalColor) DalColor->GetNameById(colorId, name);
        cmbColor->addItem(QString::fromStdString(name.empty() ? std::to_string(colorId) : name), colorId);
        index = cmbColor->count() - 1;
    }
    cmbColor->setCurrentIndex(index);
}

int TfrmStoresStockDisp::SelectedColorId() const
{
    // Reads the selected entry's item data, which holds the colour id.
    return cmbColor->currentData().toInt();
}

void TfrmStoresStockDisp::Query()
{
    const std::string code = TrimText(edtCode->text().toStdString());
    if (code.empty()) throw EDumoError("分仓查询必需输入款号！");
    auto params = CreateNameValueDataSet();
    params->AppendRecord({Value("cinvcode"), Value(code)});
    // The colour id goes to the server as text, "0" for the all-colours entry.
    params->AppendRecord({Value("colorid"), Value(std::to_string(SelectedColorId()))});
    TDataSet stores, sizes;
    stores.SetData(TWebHelper::SelectData("DALURL_OnHand_GetMainGroupByStore", params.get()));
    sizes.SetData(TWebHelper::SelectData("DALURL_OnHand_GetSizeGroupByStore", params.get()));
    // Old results are cleared first, so a second query replaces the rows instead of adding to
    // them. A route that returns an inactive dataset leaves its part of the result empty.
    cdsDetail.EmptyDataSet();
    if (stores.Active()) {
        stores.First();
        AppendNonZeroRows(stores, cdsDetail);
    }
    if (sizes.Active()) {
        sizes.First();
        PivotSizeRows(sizes, cdsDetail, "0", {"StoreId"}, "INum");
    }
    // Goes back to the first row before footers and the position text are refreshed.
    cdsDetail.First();
    grid->UpdateFooters();
    ShowRecordPos();
}

void TfrmStoresStockDisp::ShowRecordPos()
{
    Panel0->setText(QString::fromStdString(RecordPosText(cdsDetail)));
}

void TfrmStoresStockDisp::showEvent(QShowEvent* event)
{
    RestoreDialogPlacement(this, kLayoutSection);
    QDialog::showEvent(event);
}

void TfrmStoresStockDisp::done(int result)
{
    SaveDialogPlacement(this, kLayoutSection);
    QDialog::done(result);
}

void ShowStoreStock(const std::string& code, int colorId)
{
    // Query runs before ExecModal, so an empty code throws before the dialog is ever shown.
    TfrmStoresStockDisp form(nullptr, code, colorId);
    form.Query();
    detail::ExecModal(&form);
}

#include "moc_frmStoresStockDisp.cpp"
