/*
 * Builds the receipt-open picker: a customer filter, a date range, and Query, Export and OK
 * buttons above a grid. A query loads the matching receipts into ClientDataSet1, which the grid
 * shows and GetSelected reads. The dialog is accepted by OK, or by a double click on a row that
 * carries a receipt id. The caller then reads that id through GetSelected.
 */
#include "customers/frmRecieveList.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "customers/CustomerForms.h"
#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "dal/StringList.h"
#include "masterdata/GridColumns.h"
#include "masterdata/PickerGrid.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "ui/Messages.h"
#include "ui/UiUtils.h"

TfrmRecieveList::TfrmRecieveList(QWidget* parent) : QDialog(parent) {
    setObjectName("frmRecieveList");
    setWindowTitle("打开收款单");
    auto* layout = new QVBoxLayout(this);
    auto* criteria = new QGridLayout;
    dtpBegin = new QDateEdit(this);
    dtpEnd = new QDateEdit(this);
    for (QDateEdit* d : {dtpBegin, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(kShortDateFormat);
    }
    // The range defaults to the first of the current month through today: on the 15th of a month
    // it runs from that month's 1st to the 15th.
    const DateParts now = DecodeDate(Today());
    dtpBegin->setDate(ToQDate(EncodeDate(now.year, now.month, 1)));
    dtpEnd->setDate(ToQDate(Today()));
    criteria->addWidget(new QLabel("客户", this), 0, 0);
    criteria->addLayout(NewCustomerFilter(this, cmbCustomer), 0, 1, 1, 2);
    criteria->addWidget(new QLabel("日期", this), 1, 0);
    criteria->addWidget(dtpBegin, 1, 1);
    criteria->addWidget(new QLabel("到", this), 1, 2);
    criteria->addWidget(dtpEnd, 1, 3);
    auto* query = new QPushButton("查询", this);
    query->setObjectName("btnQuery");
    auto* exportButton = new QPushButton("导出", this);
    auto* ok = new QPushButton("确定", this);
    // QDialog makes push buttons auto-default, so Enter typed in a criteria field would press one
    // of them, possibly OK. Turning this off keeps Enter from querying or accepting by accident.
    for (QPushButton* b : {query, exportButton, ok}) b->setAutoDefault(false);
    criteria->addWidget(query, 0, 4);
    criteria->addWidget(exportButton, 0, 5);
    criteria->addWidget(ok, 1, 4);
    criteria->setColumnStretch(6, 1);
    layout->addLayout(criteria);
    DBGridEh1 = AddPickerGrid(this, layout, lblStatus);
    connect(query, &QPushButton::clicked, this, [this] { RunGuarded([this] { acQueryExecute(); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        RunGuarded([this] { ExportGridToExcel(*DBGridEh1); });
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // A double click accepts only when the current row has a nonzero RecieveId. The id found here
    // is discarded; the caller reads it again through GetSelected.
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] {
        int id = 0;
        if (GetSelected(id)) accept();
    });
    resize(760, 420);
}

TfrmRecieveList::~TfrmRecieveList() = default;

void TfrmRecieveList::SelectReceipts(int customerId, TDateTime begin, TDateTime end, TDataPacket& data) {
    // The end day counts whole, also for receipts stored with a time of day.
    const TNameValues days{{"@p1", FormatDateTime("yyyy-MM-dd", begin)}, {"@p2", FormatDateTime("yyyy-MM-dd 23:59:59", end)}};
    // With customer 0 the Customerid condition is dropped, and every customer's receipts in the
    // range are returned. The customer id is spliced in as decimal digits, while the two dates go
    // as the @p1/@p2 parameters. Receipts on the same date sort by code, descending.
    data = customerId != 0
               ? DalSelectSql("select * from Recieve where (Customerid=" + std::to_string(customerId) +
                                  ") and (ddate>=@p1) and (ddate<=@p2) order by DDate desc, CCode desc",
                              days)
               : DalSelectSql("select * from Recieve where (ddate>=@p1) and (ddate<=@p2) order by DDate desc, CCode desc", days);
}

void TfrmRecieveList::acQueryExecute() {
    TDataPacket data;
    SelectReceipts(cmbCustomer->currentData().toInt(), FromQDate(dtpBegin->date()), FromQDate(dtpEnd->date()), data);
    // The grid is detached while the dataset takes the new packet and reattached afterwards, so
    // the column setup below works on the new fields.
    DBGridEh1->SetDataSet(nullptr);
    ClientDataSet1.SetData(data);
    // These rows are only viewed and picked here, so no change log is kept.
    ClientDataSet1.LogChanges = false;
    DBGridEh1->SetDataSet(&ClientDataSet1);
    // Every other field of the select * result is hidden; only these seven show, with the given
    // captions and widths.
    ShowOnlyColumns(*DBGridEh1, {{"RecieveType", "单据类型", 60}, {"CCode", "单号", 110}, {"DDate", "日期", 80},
                                 {"CustomerId", "客户", 120}, {"IMoney", "金额", 80}, {"CUserName", "操作员", 70},
                                 {"CSummary", "摘要", 150}});
    // The CustomerId column shows customer names through a key pick list. When DalCustomer is not
    // loaded, both lists stay empty.
    TStringList keys, names;
    if (DalCustomer) DalCustomer->GetKeyItems(keys, names);
    SetKeyPickList(*DBGridEh1, "CustomerId", keys, names);
    if (const int column = DBGridEh1->ColumnOfField("CustomerId"); column >= 0)
        DBGridEh1->ColumnInfo(column).Color = QColor();
    WidenColumnsToValues(*DBGridEh1, {"CCode", "DDate"});
    DBGridEh1->View()->setFocus();
}

// Returns false with no query yet, an empty result, or a null or zero RecieveId on the current
// row; id is left untouched then.
bool TfrmRecieveList::GetSelected(int& id) {
    if (!ClientDataSet1.Active() || ClientDataSet1.IsEmpty()) return false;
    const TField& key = ClientDataSet1.FieldByName("RecieveId");
    if (key.IsNull() || key.AsInteger() == 0) return false;
    id = static_cast<int>(key.AsInteger());
    return true;
}

#include "moc_frmRecieveList.cpp"
