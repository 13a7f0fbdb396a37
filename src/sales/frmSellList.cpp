/*
 * Lets the user find a sale bill by period, store, customer and code, and hands back its key.
 * btnQueryClick asks SelectBills for the rows, replaces the list's data, groups it and shows only
 * the listed columns. GetSelected then reads KeyField from the current row. A subclass changes the
 * bill kind by overriding SelectBills and KeyField, as the returns' list does.
 */
#include "sales/frmSellList.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "dal/CDSHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DalSell.h"
#include "masterdata/frmSelCustomer.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "core/TextUtil.h"
#include "domain/Utils.h"

namespace {

QDate ToQDate(TDateTime d) {
    const auto parts = DecodeDate(d);
    return QDate(parts.year, parts.month, parts.day);
}

TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

// Item 0 carries data 0 under the "all" caption; each item follows with its object as data, which
// btnQueryClick passes as the store or customer id.
void FillCombo(QComboBox* combo, const TStringList& items, const char* first) {
    combo->addItem(first, 0);
    for (int i = 0; i < items.Count(); ++i)
        combo->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
}

struct TListColumn {
    const char* Field;
    const char* Title;
    bool Centred = false;
    bool TitleButton = false;
};
// Only these fields are shown, with these titles; date, code, operator and audit are centred, and
// only the memo has a title button.
const TListColumn kColumns[] = {{"DDate", "日期", true},         {"CStoName", "仓库名称"}, {"CCusShortName", "客户名称"},
                                {"CCode", "单号", true},         {"INum", "数量"},         {"IMoney", "金额"},
                                {"EmployName", "营业员"},        {"CUserName", "操作员", true},
                                {"IAuditing", "审核", true},     {"CMemo", "备注", false, true}};

// The list is read-only: its centred columns only paint differently.
class TCentredColumn : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base fills the option first; only the text alignment is then changed.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
};

}  // namespace

TfrmSellList::TfrmSellList(QWidget* parent) : QDialog(parent) {
    setWindowTitle("打开单据");
    resize(820, 480);
    auto* top = new QHBoxLayout;
    dtpBegin = new QDateEdit(this);
    dtpEnd = new QDateEdit(this);
    for (QDateEdit* d : {dtpBegin, dtpEnd}) {
        d->setDisplayFormat("yyyy.MM.dd");
        d->setCalendarPopup(true);
    }
    // The period opens from the first of the current month to today.
    dtpBegin->setDate(ToQDate(FirstDayOfMonth(Today())));
    dtpEnd->setDate(ToQDate(Today()));
    cmbStore = new QComboBox(this);
    cmbCustomer = new QComboBox(this);
    btnOpenCustomer = new QPushButton("...", this);
    btnOpenCustomer->setFixedWidth(24);
    btnOpenCustomer->setToolTip("选择客户");
    edtCCode = new QLineEdit(this);
    btnQuery = new QPushButton("查询", this);
    btnExport = new QPushButton("导出", this);
    btnOK = new QPushButton("确定", this);
    top->addWidget(dtpBegin);
    top->addWidget(new QLabel("至", this));
    top->addWidget(dtpEnd);
    top->addWidget(new QLabel("出货仓", this));
    top->addWidget(cmbStore);
    top->addWidget(new QLabel("单号", this));
    top->addWidget(edtCCode);
    top->addWidget(new QLabel("客户", this));
    top->addWidget(cmbCustomer);
    top->addWidget(btnOpenCustomer);
    top->addWidget(btnQuery);
    top->addWidget(btnExport);
    top->addWidget(btnOK);
    grid = new TDumoGrid(this);
    centred_ = new TCentredColumn(grid);
    status = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    layout->addWidget(status);

    TStringList stores, customers;
    if (DalStore) DalStore->GetItems(stores);
    if (DalCustomer) DalCustomer->GetItems(customers);
    FillCombo(cmbStore, stores, "所有仓库");
    FillCombo(cmbCustomer, customers, "所有客户");
    // A kind 2 user has the store filter locked; it moves to their own store only if the list
    // holds it.
    if (CurrentUser.UserKind == 2) {
        const int at = cmbStore->findData(CurrentUser.StoreId);
        if (at >= 0) cmbStore->setCurrentIndex(at);
        cmbStore->setEnabled(false);
    }
    grid->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetStripedRows(*grid, QColor(0xDA, 0xDE, 0xEB));
    connect(btnQuery, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnQueryClick(); }); });
    connect(btnExport, &QPushButton::clicked, this, [this] { RunGuarded([this] { ExportGridToExcel(*grid); }); });
    connect(btnOpenCustomer, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOpenCustomerClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // A double click accepts the dialog; GetSelected then reads the data set's current row.
    connect(grid->View(), &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    connect(grid, &TDumoGrid::statusTextChanged, status, &QLabel::setText);
}

void TfrmSellList::SelectBills(int storeId, int customerId, TDateTime begin, TDateTime end, const std::string& code,
                               TDataPacket& data) {
    TDalSell::SelectList(storeId, customerId, begin, end, code, CurrentUser.StoreCode, data);
}

void TfrmSellList::btnQueryClick() {
    TDataPacket data;
    SelectBills(cmbStore->currentData().toInt(), cmbCustomer->currentData().toInt(), FromQDate(dtpBegin->date()),
                FromQDate(dtpEnd->date()), std::string(TrimBlanks(edtCCode->text().toStdString())), data);
    // The grid is detached while the data is replaced and grouped, then attached again.
    grid->SetDataSet(nullptr);
    ClientDataSet1.SetData(data);
    if (TField* f = ClientDataSet1.FindField("iAuditing"))
        f->OnGetText = [](const TField& field) { return !field.IsNull() && field.AsInteger() == 1 ? std::string("已审核") : std::string(); };
    TCDSHelper::BeginGrouping(ClientDataSet1, "DDate;CStoName;" + KeyField(), "DDate;" + KeyField(), {"DDate"});
    grid->SetDataSet(&ClientDataSet1);
    // All columns are hidden, then each listed field the result has is shown again; listed fields
    // missing from the result are skipped.
    for (int c = 0; c < grid->ColumnCount(); ++c) grid->SetColumnVisible(c, false);
    for (const TListColumn& column : kColumns) {
        const int c = grid->ColumnOfField(column.Field);
        if (c < 0) continue;
        grid->SetColumnVisible(c, true);
        grid->ColumnInfo(c).Title = column.Title;
        grid->Column(c).TitleButton = column.TitleButton;
        // Non-centred columns get the default delegate back, so a column centred by an earlier
        // query does not stay centred.
        grid->View()->setItemDelegateForColumn(c, column.Centred ? centred_ : nullptr);
    }
    WidenColumnsToValues(*grid, {"CCode", "DDate"});
    // The first row becomes current, so 确定 straight after a query takes it.
    ClientDataSet1.First();
}

void TfrmSellList::btnOpenCustomerClick() {
    int id = 0;
    if (!PickCustomer(id)) return;
    const int at = cmbCustomer->findData(id);
    // A customer not in the combo leaves the filter as it was.
    if (at >= 0) cmbCustomer->setCurrentIndex(at);
}

bool TfrmSellList::GetSelected(int& id) {
    if (!ClientDataSet1.Active() || ClientDataSet1.IsEmpty()) return false;
    // SellId here, or SellBackId for the returns' list.
    id = static_cast<int>(ClientDataSet1.FieldByName(KeyField()).AsInteger());
    return true;
}

#include "moc_frmSellList.cpp"
