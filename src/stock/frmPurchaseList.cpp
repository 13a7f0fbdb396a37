#include "stock/frmPurchaseList.h"

#include <QDate>
#include <QGridLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "masterdata/ActionGuard.h"
#include "dal/CDSHelper.h"
#include "dal/DalGlobals.h"
#include "stock/DalPurchase.h"
#include "core/DateTime.h"
#include "masterdata/GridColumns.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "core/TextUtil.h"
#include "gateway/UserInfo.h"
#include "domain/Utils.h"

namespace {

TDateTime ToDateTime(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

void FillWithAll(QComboBox* combo, const char* all, const TStringList& items)
{
    combo->clear();
    combo->addItem(all, 0);
    for (int i = 0; i < items.Count(); ++i) combo->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
    combo->setCurrentIndex(0);
}

}  // namespace

TfrmPurchaseList::TfrmPurchaseList(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("打开单据");
    auto* layout = new QVBoxLayout(this);
    auto* criteria = new QGridLayout;
    dtpBegin = new QDateEdit(this);
    dtpEnd = new QDateEdit(this);
    for (QDateEdit* d : {dtpBegin, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
    }
    const QDate today = QDate::currentDate();
    dtpBegin->setDate(QDate(today.year(), today.month(), 1));
    dtpEnd->setDate(today);
    cmbStore = new QComboBox(this);
    cmbStore->setMaxVisibleItems(20);
    cmbVendor = new QComboBox(this);
    cmbVendor->setMaxVisibleItems(30);
    edtCCode = new QLineEdit(this);
    criteria->addWidget(new QLabel("日期", this), 0, 0);
    criteria->addWidget(dtpBegin, 0, 1);
    criteria->addWidget(new QLabel("到", this), 0, 2);
    criteria->addWidget(dtpEnd, 0, 3);
    criteria->addWidget(new QLabel("收货仓", this), 1, 0);
    criteria->addWidget(cmbStore, 1, 1);
    criteria->addWidget(new QLabel("供应商", this), 1, 2);
    criteria->addWidget(cmbVendor, 1, 3);
    criteria->addWidget(new QLabel("单号", this), 2, 0);
    criteria->addWidget(edtCCode, 2, 1);
    auto* query = new QPushButton("查询", this);
    auto* exportButton = new QPushButton("导出", this);
    auto* ok = new QPushButton("确定", this);
    for (QPushButton* b : {query, exportButton, ok}) b->setAutoDefault(false);
    criteria->addWidget(query, 2, 2);
    criteria->addWidget(exportButton, 2, 3);
    criteria->addWidget(ok, 2, 4);
    layout->addLayout(criteria);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridEh1, 1);
    lblStatus = new QLabel(this);
    layout->addWidget(lblStatus);
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, lblStatus, &QLabel::setText);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnQueryClick(); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnExportClick(); }); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, &QDialog::accept);

    TStringList stores, vendors;
    if (DalStore) DalStore->GetItems(stores);
    if (DalVendor) DalVendor->GetItems(vendors);
    FillWithAll(cmbStore, "所有仓库", stores);
    FillWithAll(cmbVendor, "所有供应商", vendors);
    SetStripedRows(*DBGridEh1, QColor(0xDA, 0xDE, 0xEB));
    resize(820, 460);
}

TfrmPurchaseList::~TfrmPurchaseList()
{
    DBGridEh1->SetDataSet(nullptr);
}

void TfrmPurchaseList::btnQueryClick()
{
    TDataPacket data;
    TDalPurchase::SelectList(cmbStore->currentData().toInt(), cmbVendor->currentData().toInt(),
                             ToDateTime(dtpBegin->date()), ToDateTime(dtpEnd->date()), edtCCode->text().toStdString(),
                             CurrentUser.StoreCode, data);
    DBGridEh1->SetDataSet(nullptr);
    ClientDataSet1.SetData(data);
    if (TField* f = ClientDataSet1.FindField("iAuditing"))
        f->OnGetText = [](const TField& field) { return field.AsInteger() == 1 ? std::string("已审核") : std::string(); };
    TCDSHelper::BeginGrouping(ClientDataSet1, "DDate;CStoName", "DDate", {"DDate"});
    DBGridEh1->SetDataSet(&ClientDataSet1);
    ShowOnlyColumns(*DBGridEh1, {{"DDate", "日期", 87},
                                 {"CVenName", "供应商名称", 150},
                                 {"CStoName", "收货仓库名称", 98},
                                 {"CCode", "单号", 107},
                                 {"INum", "数量", 49},
                                 {"IMoney", "金额", 69},
                                 {"CUserName", "操作员", 58},
                                 {"IAuditing", "审核", 53},
                                 {"CMemo", "备注", 101}});
    DBGridEh1->View()->setFocus();
}

void TfrmPurchaseList::btnExportClick()
{
    if (ExportGridToExcel(*DBGridEh1)) MsgInfo("数据导出成功！");
}

bool TfrmPurchaseList::GetSelected(int& id)
{
    if (!ClientDataSet1.Active() || ClientDataSet1.IsEmpty()) return false;
    id = static_cast<int>(ClientDataSet1.FieldByName("PurchaseId").AsInteger());
    return true;
}
