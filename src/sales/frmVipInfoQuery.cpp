/*
 * Runs the member lookup window. Typed text goes through QueryMember, which reads the matching
 * members from the Vip table and asks each one's points. It then appends eight item/content rows
 * per member to the in-memory data set shown by the grid. A delegate marks each block's
 * card-number row. Nothing clears the set, so every query's rows pile up below the earlier ones.
 */
#include "sales/frmVipInfoQuery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "dal/DalVip.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "sales/ModalSeam.h"

namespace {

const char* const kItem = "项目名称";
const char* const kContent = "项目内容";

// The item cell of the first row of each member's block: bold red on yellow.
class TMarkedItemDelegate : public QStyledItemDelegate {
public:
    TMarkedItemDelegate(int itemColumn, QObject* parent) : QStyledItemDelegate(parent), itemColumn_(itemColumn) {}
    // Starts from the normal styling and changes it only for the item column of rows that
    // IsMarkedItem accepts.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != itemColumn_ ||
            !TfrmVipInfoQuery::IsMarkedItem(index.data(Qt::DisplayRole).toString().toStdString()))
            return;
        option->backgroundBrush = QBrush(Qt::yellow);
        option->font.setBold(true);
        option->palette.setColor(QPalette::Text, Qt::red);
        // The selected cell's text is also red, so a marked row keeps its colour when highlighted.
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }

private:
    int itemColumn_;
};

// A missing field and a NULL value both give an empty string, so a table without one of the read
// columns still fills its row.
std::string TextOf(TDataSet& ds, const char* field) {
    const TField* f = ds.FindField(field);
    return !f || f->IsNull() ? std::string() : f->AsString();
}

}  // namespace

TfrmVipInfoQuery::TfrmVipInfoQuery(QWidget* parent) : QDialog(parent) {
    setObjectName("frmVipInfoQuery");
    setWindowTitle("会员信息查询");
    resize(420, 480);
    adsMain.AddFieldDef(kItem, FieldType::String, 50);
    adsMain.AddFieldDef(kContent, FieldType::String, 50);
    // The data set must be created before the grid is bound to it, so the grid finds both columns.
    adsMain.CreateDataSet();

    edtText = new QLineEdit(this);
    btnQuery = new QPushButton("查询", this);
    // Keeps the button from acting as the dialog's Enter button, so Enter in the text box runs the
    // query only through returnPressed.
    btnQuery->setAutoDefault(false);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->SetDataSet(&adsMain);
    for (int c = 0; c < DBGridEh1->ColumnCount(); ++c) DBGridEh1->ColumnInfo(c).ReadOnly = true;
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->SetColumnWidth(0, 110);
    DBGridEh1->SetColumnWidth(1, 250);
    // The marked column is looked up by field name, so the delegate follows the item column
    // wherever the grid places it.
    DBGridEh1->View()->setItemDelegate(new TMarkedItemDelegate(DBGridEh1->ColumnOfField(kItem), DBGridEh1));
    StatusBar = new QLabel("可以按卡号、姓名、电话来查询！", this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("卡号/姓名/电话", this));
    top->addWidget(edtText, 1);
    top->addWidget(btnQuery);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(StatusBar);

    // Both the button and Enter run the same guarded query on the box's current text.
    auto query = [this] { RunGuarded([this] { QueryMember(edtText->text().toStdString()); }); };
    connect(btnQuery, &QPushButton::clicked, this, query);
    connect(edtText, &QLineEdit::returnPressed, this, query);
}

TfrmVipInfoQuery::~TfrmVipInfoQuery() = default;

bool TfrmVipInfoQuery::IsMarkedItem(const std::string& item) { return item == "卡号"; }

void TfrmVipInfoQuery::QueryMember(const std::string& text) {
    TDataSet members;
    // @p1 must match the card, telephone or mobile exactly, while @p2 matches any name containing
    // the text; for example "王" finds every member whose name has it.
    members.SetData(DalSelectSql(
        "select * from Vip where VipCardId = @p1 or VipName like @p2 or VipTelphone = @p1 or Mobile = @p1",
        {{"@p1", text}, {"@p2", "%" + text + "%"}}));
    // A query that yields no active set leaves the rows from earlier queries as they are.
    if (!members.Active()) return;
    // The points of every member are asked before a row is added, so a failed lookup adds nothing.
    std::vector<std::vector<std::pair<const char*, std::string>>> blocks;
    for (members.First(); !members.Eof(); members.Next()) {
        std::string pile;
        TDalVip::GetPileText(TextOf(members, "VipCardId"), pile);
        blocks.push_back({{"卡号", TextOf(members, "VipCardId")},
                          {"姓名", TextOf(members, "VipName")},
                          {"电话", TextOf(members, "VipTelphone")},
                          {"手机", TextOf(members, "Mobile")},
                          {"发卡日期", TextOf(members, "DBeginDate")},
                          {"生日", TextOf(members, "DBirthday")},
                          {"折扣", TextOf(members, "IDiscount")},
                          {"积分", pile}});
    }
    // Controls are disabled around the appends so the grid does not redraw once per row, and Last
    // then moves to the newest member's final row.
    adsMain.DisableControls();
    for (const auto& block : blocks)
        for (const auto& [item, content] : block) adsMain.AppendRecord({Value(item), Value(content)});
    adsMain.EnableControls();
    adsMain.Last();
}

void ShowVipInfoQuery() {
    TfrmVipInfoQuery dialog;
    ExecDialog(dialog);
}

#include "moc_frmVipInfoQuery.cpp"
