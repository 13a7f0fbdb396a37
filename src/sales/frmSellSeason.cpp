/*
 * Edits the sales seasons in a grid with a name box, sending each post and delete to the service
 * as it happens. adsMain's hooks drive it: OnNewRecord fills a new row, BeforePost checks the name
 * and posts a one-row copy through cdsTemp, and AfterScroll keeps the name box and status line on
 * the current row. Typing a name puts the current row into editing.
 */
#include "sales/frmSellSeason.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalWeb.h"
#include "dal/FuncDb.h"
#include "gateway/WebHelper.h"
#include "masterdata/GridColumns.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"

namespace {

long long CodeNumber(const std::string& text) {
    const std::string t(TrimBlanks(text));
    // Only trimmed text of 1 to 15 digits counts, which keeps stoll in range; " 0105 " gives 105,
    // "S12" or "" give 0.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 15) return 0;
    return std::stoll(t);
}

}  // namespace

TfrmSellSeason::TfrmSellSeason(QWidget* parent) : QDialog(parent) {
    setWindowTitle("销售季节");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const struct {
        const char* caption;
        void (TfrmSellSeason::*run)();
    } actions[] = {{"新增", &TfrmSellSeason::acAddExecute},
                   {"保存", &TfrmSellSeason::acSaveExecute},
                   {"删除", &TfrmSellSeason::acDeleteExecute},
                   {"放弃", &TfrmSellSeason::acCancelExecute}};
    for (const auto& a : actions)
        connect(bar->addAction(a.caption), &QAction::triggered, this, [this, run = a.run] { RunGuarded([this, run] { (this->*run)(); }); });
    connect(bar->addAction("退出"), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridEh1, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("销售季节名称", this));
    edtName = new QLineEdit(this);
    nameRow->addWidget(edtName, 1);
    layout->addLayout(nameRow);
    StatusBar1 = new QLabel(this);
    layout->addWidget(StatusBar1);
    // textEdited fires on typing but not on ShowRow's setText, so showing a row never starts
    // editing.
    connect(edtName, &QLineEdit::textEdited, this, [this](const QString& text) { RunGuarded([&] { SetSeasonName(text); }); });

    adsMain.SetData(TWebHelper::SelectDataByPairs("DALURL_RefDict_GetAll", "classid=sellseason"));
    cdsTemp.CopyStructure(adsMain);
    adsMain.OnNewRecord = [this](TDataSet&) { adsMainNewRecord(); };
    adsMain.BeforePost = [this](TDataSet&) { adsMainBeforePost(); };
    adsMain.AfterScroll = [this](TDataSet&) { ShowRow(); };
    DBGridEh1->SetDataSet(&adsMain);
    ShowOnlyColumns(*DBGridEh1, {{"Refcaption", "销售季节名称", 240}});
    ShowRow();
    resize(360, 400);
}

TfrmSellSeason::~TfrmSellSeason() {
    adsMain.BeforePost = nullptr;
    adsMain.AfterScroll = nullptr;
}

void TfrmSellSeason::ShowRow() {
    // The name shows for any row, including one being inserted into an empty list; otherwise the
    // box is cleared.
    const bool row = adsMain.Active() && (!adsMain.IsEmpty() || adsMain.State() == DataSetState::Insert);
    edtName->setText(row ? QString::fromStdString(adsMain.FieldByName("Refcaption").AsString()) : QString());
    std::string text;
    GetRecordPosText(adsMain, text);
    StatusBar1->setText(QString::fromStdString(text));
}

std::string TfrmSellSeason::GetNextCode() {
    TDataSet ds;
    ds.SetData(DalSelectSql("select max(Refcode) as f1 from Refdict where ClassId = @p1", {{"@p1", "sellseason"}}));
    // The floor is 100, so with no seasons the first code is 101; with the service's highest at
    // "105" and an unsaved "106", the next is 107.
    long long top = 100;
    if (ds.Active() && !ds.IsEmpty()) {
        ds.First();
        top = std::max(top, CodeNumber(ds.Fields(0).AsString()));
    }
    // Seasons added in this window and not saved yet count too.
    for (int i = 1; i <= adsMain.RecordCount(); ++i) {
        // The walk leaves adsMain on its last row.
        adsMain.SetRecNo(i);
        top = std::max(top, CodeNumber(adsMain.FieldByName("Refcode").AsString()));
    }
    return std::to_string(top + 1);
}

void TfrmSellSeason::acAddExecute() {
    // A row still being edited is posted first, which sends it to the service and throws on an
    // empty name.
    if (adsMain.State() != DataSetState::Browse) adsMain.Post();
    // Worked out before Append, because GetNextCode moves through the rows and adsMainNewRecord
    // reads pendingCode_ during the Append.
    pendingCode_ = GetNextCode();
    adsMain.Append();
    ShowRow();
    edtName->setFocus();
}

void TfrmSellSeason::adsMainNewRecord() {
    adsMain.FieldByName("Id").SetAsInteger(0);
    adsMain.FieldByName("ClassId").SetAsString("SellSeason");
    adsMain.FieldByName("Refcode").SetAsString(pendingCode_);
}

void TfrmSellSeason::SetSeasonName(const QString& name) {
    if (!adsMain.Active()) return;
    if (adsMain.State() == DataSetState::Browse) {
        if (adsMain.IsEmpty()) return;
        adsMain.Edit();
    }
    adsMain.FieldByName("Refcaption").SetAsString(name.trimmed().toStdString());
}

void TfrmSellSeason::acSaveExecute() {
    if (adsMain.State() != DataSetState::Browse) adsMain.Post();
}

void TfrmSellSeason::adsMainBeforePost() {
    // The throw stops the post, so the row stays in editing and nothing is sent.
    if (std::string(TrimBlanks(adsMain.FieldByName("Refcaption").AsString())).empty())
        throw EDumoError("季节名称不能为空！");
    cdsTemp.EmptyDataSet();
    cdsTemp.Append();
    CopyFieldValues(adsMain, cdsTemp);
    cdsTemp.Post();
    const int id = TWebHelper::PostData("DALURL_RefDict_InsertOrUpdate", cdsTemp.Data());
    // The id the service returns is written back to the row, so later saves and the delete of that
    // row use it.
    adsMain.FieldByName("id").SetAsInteger(id);
}

void TfrmSellSeason::acDeleteExecute() {
    if (!adsMain.Active() || adsMain.IsEmpty()) return;
    // An unsaved new row is only cancelled; nothing goes to the service.
    if (adsMain.State() == DataSetState::Insert) {
        adsMain.Cancel();
        return;
    }
    const int id = static_cast<int>(adsMain.FieldByName("id").AsInteger());
    // The service delete runs first, so if it throws the row stays in the list.
    TWebHelper::DeleteById("DALURL_RefDict_DeleteById", id);
    adsMain.Delete();
    ShowRow();
}

void TfrmSellSeason::acCancelExecute() {
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
    ShowRow();
}

#include "moc_frmSellSeason.cpp"
