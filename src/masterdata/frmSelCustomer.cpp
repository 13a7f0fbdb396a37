/*
 * A customer picker. The left list offers groups, either area types from TDalArea or fixed price
 * policies. Clicking a group loads that group's customers from dalCustomer_ into ClientDataSet1,
 * shown in the grid. LoadInShownOrder rebuilds the rows so the packet's first field stays first,
 * and PickCustomer reads that field once the dialog is accepted. Confirm or double-click accepts
 * only on a row with a nonzero customerid.
 */
#include "masterdata/frmSelCustomer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dal/DalArea.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "dal/FuncDb.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "core/TextUtil.h"

namespace {

const std::vector<TShownColumn> kColumns = {
    {"cCusCode", "客户代码"},   {"cCusShortName", "简称"}, {"cCusName", "全称"},     {"cCusPerson", "联系人"},
    {"cCusBP", "手机"},         {"cCusPhone", "电话"},     {"iCusDiscount", "折扣"}, {"IsClosed", "停用"},
    {"iPricePolicy", "价格策略"}, {"ICusFMoney", "信用额度"}, {"ICanBackRate", "可退换货比例"},
    {"ITaxRate", "税率"},       {"cCusPostCode", "邮编"},  {"cCusAddress", "地址"},  {"cCusFax", "传真"},
    {"cCusEmail", "Email"},     {"IsAllowLogin", "远程登录"}};

// Listed in the order of group values 1 to 6 in cmbCustomerTypeChange; value 0 is "全部客户".
const char* const kPricePolicies[] = {"吊牌价",   "预价价一", "预售价二", "预售价三",
                                      "预售价四", "吊牌价*默认折扣"};

void AddGroup(QListWidget* list, const QString& text, int value)
{
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, value);
    // A fixed height of 20 for every group row, matching setUniformItemSizes on the list.
    item->setSizeHint(QSize(0, 20));
}

// The rows with the id first, then the picker's columns in their order, then the rest: the grid shows fields
// in field order and freezes the leading ones.
void LoadInShownOrder(const TDataPacket& packet, TDataSet& out)
{
    TDataSet raw;
    raw.SetData(packet);
    // An inactive packet, or one with no fields, is loaded unchanged.
    if (!raw.Active() || raw.FieldCount() == 0) {
        out.SetData(packet);
        return;
    }
    // Field 0 always leads. For example, raw fields [customerid, cCusName, cCusCode, x] give the
    // order [0, 2, 1, 3].
    std::vector<int> order{0};
    auto take = [&order](int f) {
        // Skips a negative index and any field already taken, so each field appears exactly once.
        if (f >= 0 && std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
    };
    for (const TShownColumn& c : kColumns)
        if (TField* f = raw.FindField(c.Field)) take(f->Index());
    for (int f = 0; f < raw.FieldCount(); ++f) take(f);

    // The guard stays in force until the function returns, covering both the rebuild and the row
    // copy.
    const TControlsDisabled quiet(out);
    out.Close();
    out.FieldDefs().clear();
    for (int f : order) {
        const TField& field = raw.Fields(f);
        out.AddFieldDef(field.FieldName(), field.DataType(), field.Size());
    }
    out.CreateDataSet();
    // With change logging off, the copied rows are not recorded as changes; it is turned back on
    // afterwards.
    out.LogChanges = false;
    std::vector<Value> values(order.size());
    const int rows = raw.RecordCount();
    for (int r = 0; r < rows; ++r) {
        // Each output cell is taken from the raw column at the same position in order.
        for (size_t i = 0; i < order.size(); ++i) values[i] = raw.CellAt(r, order[i]);
        out.AppendRecord(values);
    }
    out.LogChanges = true;
    out.First();
}

}  // namespace

TfrmSelCustomer::TfrmSelCustomer(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("选择客户");
    auto* layout = new QVBoxLayout(this);
    cmbCustomerType = new QComboBox(this);
    cmbCustomerType->addItems({"按客户类型分组", "按价格策略分组"});
    cmbCustomerType->setMaxVisibleItems(20);
    auto* top = new QHBoxLayout;
    top->addWidget(cmbCustomerType);
    top->addStretch();
    layout->addLayout(top);

    auto* splitter = new QSplitter(this);
    lbLeft = new QListWidget(splitter);
    lbLeft->setUniformItemSizes(true);
    dbgCustomer = new TDumoGrid(splitter);
    dbgCustomer->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgCustomer->View()->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgCustomer->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgCustomer->View()->verticalHeader()->setDefaultSectionSize(21);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 640});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    Label1 = new QLabel(this);
    bottom->addWidget(Label1, 1);
    Button1 = new QPushButton("确定", this);
    Button1->setDefault(true);
    Button2 = new QPushButton("退出", this);
    Button2->setAutoDefault(false);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    layout->addLayout(bottom);

    // The grid is bound once here; each SelectGroup refills the same dataset.
    dbgCustomer->SetDataSet(&ClientDataSet1);
    SetStripedRows(*dbgCustomer, QColor(0xDA, 0xDE, 0xEB));   // $EBDEDA
    connect(dbgCustomer, &TDumoGrid::statusTextChanged, Label1, &QLabel::setText);
    connect(cmbCustomerType, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { cmbCustomerTypeChange(); }); });
    connect(lbLeft, &QListWidget::itemClicked, this, [this] { RunGuarded([this] { lbLeftClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(dbgCustomer->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { Button1Click(); }); });

    // A failed call leaves the picker open with what it could load.
    RunGuarded([this] { cmbCustomerTypeChange(); });
    // Group 0 with kind 0 loads all customers before any click.
    RunGuarded([this] { SelectGroup(0, 0); });
    setFixedSize(820, 500);
}

TfrmSelCustomer::~TfrmSelCustomer() = default;

void TfrmSelCustomer::cmbCustomerTypeChange()
{
    lbLeft->clear();
    // Index 1 groups by price policy, a fixed list; index 0 reads the area types.
    if (cmbCustomerType->currentIndex() == 1) {
        AddGroup(lbLeft, "全部客户", 0);
        int value = 0;
        for (const char* policy : kPricePolicies) AddGroup(lbLeft, policy, ++value);
        return;
    }
    TStringList types;
    {
        // TDalArea lives only in this block, so it is destroyed once the types are read.
        TDalArea areas;
        areas.GetItems(types);
    }
    AddGroup(lbLeft, "全部客户", 0);
    // Each type's object value becomes its group value, which SelectGroup then receives.
    for (int i = 0; i < types.Count(); ++i) AddGroup(lbLeft, QString::fromStdString(types.Strings(i)), types.Objects(i));
}

void TfrmSelCustomer::lbLeftClick()
{
    const QListWidgetItem* item = lbLeft->currentItem();
    if (!item) return;
    // The group value comes from the item and the group kind from the combo index.
    SelectGroup(item->data(Qt::UserRole).toInt(), cmbCustomerType->currentIndex());
}

void TfrmSelCustomer::SelectGroup(int groupValue, int groupKind)
{
    TDataPacket data;
    dalCustomer_.SelectByGroup(groupValue, groupKind, data);
    LoadInShownOrder(data, ClientDataSet1);
    ShowOnlyColumns(*dbgCustomer, kColumns);
    EnableGridSorting(*dbgCustomer, true);
    dbgCustomer->SetFrozenColumns(3);   // the hidden id, the code and the short name
}

void TfrmSelCustomer::Button1Click()
{
    if (!ClientDataSet1.Active() || ClientDataSet1.IsEmpty()) return;
    const TField* id = ClientDataSet1.FindField("customerid");
    // A row without a customerid field, or with an id of 0, leaves the dialog open.
    if (id && id->AsInteger() != 0) accept();
}

bool PickCustomer(int& customerId)
{
    TfrmSelCustomer picker;
    if (detail::ExecModal(&picker) != QDialog::Accepted) return false;
    // Fields(0) is the packet's first field, kept first by LoadInShownOrder, read from the row on
    // which accept was checked.
    customerId = static_cast<int>(picker.ClientDataSet1.Fields(0).AsInteger());
    return true;
}

#include "moc_frmSelCustomer.cpp"
