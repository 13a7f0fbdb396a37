/*
 * Builds the modal goods picker over the shared goods dataset and narrows it in two ways: a
 * category choice sets a prefix filter expression on the category code, and the code box drives an
 * OnFilterRecord callback set in the constructor. The constructor records the dataset's index
 * before changing anything, and the destructor detaches the grid, drops filters and callback and
 * puts the index back. PickGoods opens it and reads the chosen code from the dataset's current
 * record.
 */
#include "billgrid/frmSelInventory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "dal/DalGlobals.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "core/TextUtil.h"
#include "ui/UiUtils.h"

namespace {

// Throws when the goods cache is not loaded, so a picker is never built without its dataset.
TDataSet& SharedGoods()
{
    if (!DalInventory) throw EDumoError("货品资料未加载！");
    return DalInventory->GetInventoryData();
}

// A category code inside the quoted text of a filter expression.
std::string Quoted(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'') out += c;
    }
    return out;
}

}  // namespace

TfrmSelInventory::TfrmSelInventory(QWidget* parent) : QDialog(parent), goods_(SharedGoods())
{
    setWindowTitle("选择货品");
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acOK = bar->addAction("确定并返回");
    acOK->setShortcut(QKeySequence("Ctrl+S"));
    acOK->setToolTip("Ctrl + S 确定并返回");
    acExit = bar->addAction("退出");
    acExit->setToolTip("ESC 退出");
    addAction(acOK);
    addAction(acExit);
    connect(acOK, &QAction::triggered, this, [this] { RunGuarded([this] { acOKExecute(); }); });
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    auto* panel = new QHBoxLayout;
    panel->addWidget(new QLabel("类别", this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setMinimumWidth(140);
    panel->addWidget(ComboBox1);
    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setFocusPolicy(Qt::NoFocus);
    panel->addWidget(Edit1);
    panel->addWidget(new QLabel("款号", this));
    edtInvcode = new QLineEdit(this);
    panel->addWidget(edtInvcode);
    btnFilter = new QPushButton("过滤", this);
    btnFilter->setAutoDefault(false);
    panel->addWidget(btnFilter);
    panel->addStretch();
    layout->addLayout(panel);

    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->View()->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's key presses go through eventFilter, where Enter confirms the choice.
    DBGridEh1->View()->installEventFilter(this);
    layout->addWidget(DBGridEh1, 1);

    auto* status = new QStatusBar(this);
    StatusPanel0 = AddStatusPanels(status, {200}).front();
    layout->addWidget(status);
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, StatusPanel0, &QLabel::setText);

    // Categories first: a failed call must not leave the shared cache holding this window's filter.
    LoadCategories();
    // Both the index name and the field list are kept, because the destructor restores whichever
    // of the two was in use.
    savedIndexName_ = goods_.IndexName();
    savedIndexFields_ = goods_.IndexFieldNames();
    TField& code = goods_.FieldByName("cInvCode");
    // The callback captures this and the code box, so it must not outlive the window; the
    // destructor clears it even when restoring fails.
    goods_.OnFilterRecord = [this, &code](TDataSet&) {
        return CodePasses(code.AsString(), edtInvcode->text().toStdString());
    };
    DBGridEh1->SetDataSet(&goods_);
    ApplyFieldAttribs(*DBGridEh1,
                      {{"cInvCode", "款号", 136}, {"cInvName", "名称", 198}, {"iInvOPrice", "单价", 103}},
                      false, false);
    StatusPanel0->setText(DBGridEh1->StatusText());

    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { ComboBox1Change(); }); });
    connect(btnFilter, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnFilterClick(); }); });
    connect(edtInvcode, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { btnFilterClick(); }); });
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { acOKExecute(); }); });
    resize(520, 460);
}

TfrmSelInventory::~TfrmSelInventory()
{
    // No other window may see the picker's narrowing or its order.
    DBGridEh1->SetDataSet(nullptr);
    try {
        goods_.SetFiltered(false);
        goods_.SetFilter("");
        goods_.OnFilterRecord = nullptr;
        goods_.FilterCaseInsensitive = false;
        // A saved index1 stays; otherwise an index1 made while the picker was open is deleted once
        // the saved order is back.
        const bool hadSortIndex = EqualsNoCase(savedIndexName_, "index1");
        if (!savedIndexName_.empty())
            goods_.SetIndexName(savedIndexName_);
        else
            goods_.SetIndexFieldNames(savedIndexFields_);
        const auto names = goods_.IndexNames();
        if (!hadSortIndex && std::any_of(names.begin(), names.end(),
                                         [](const std::string& n) { return EqualsNoCase(n, "index1"); }))
            goods_.DeleteIndex("index1");
    } catch (...) {
        // If restoring fails, at least the callback that points into this dying window is removed.
        goods_.OnFilterRecord = nullptr;
    }
}

bool TfrmSelInventory::CodePasses(const std::string& goodsCode, const std::string& typed)
{
    // The match is a plain substring search, so case counts: AB12 passes for B1 but not for b1.
    return typed.empty() || goodsCode.find(typed) != std::string::npos;
}

void TfrmSelInventory::LoadCategories()
{
    TStringList ids, names;
    TDalInventoryC::LoadKeyItems(ids, names);
    // Signals are blocked so clearing and refilling the combo does not run ComboBox1Change while
    // the ids are half built.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    CategoryIds.Clear();
    ComboBox1->addItem("<全部>");
    // Entry 0 carries the sentinel id that ComboBox1Change treats as no category; from then on
    // combo index i maps to CategoryIds entry i.
    CategoryIds.Add(std::to_string(kAllCategories));
    for (int i = 0; i < names.Count(); ++i) {
        ComboBox1->addItem(QString::fromStdString(names.Strings(i)));
        CategoryIds.Add(ids.Strings(i));
    }
    ComboBox1->setCurrentIndex(0);
}

void TfrmSelInventory::ComboBox1Change()
{
    const int index = ComboBox1->currentIndex();
    Edit1->setText(ComboBox1->currentText().trimmed());
    // Filtering goes off first, so the all entry or an index outside the ids leaves the list
    // unnarrowed.
    goods_.SetFiltered(false);
    if (index < 0 || index >= CategoryIds.Count()) return;
    const int id = std::stoi(CategoryIds.Strings(index));
    if (id == kAllCategories) return;
    std::string code;
    if (DalInventoryC) DalInventoryC->GetCodeById(id, code);
    // A prefix match on the category code: for example code 01 gives CInvCCode like '01%'.
    goods_.SetFilter("CInvCCode like '" + Quoted(code) + "%'");
    goods_.SetFiltered(true);
}

void TfrmSelInventory::btnFilterClick()
{
    if (!edtInvcode->text().trimmed().isEmpty()) {
        {
            // The combo goes back to the all entry with signals blocked, so ComboBox1Change does
            // not run and no category filter is set.
            const QSignalBlocker block(ComboBox1);
            ComboBox1->setCurrentIndex(0);
        }
        Edit1->setText(ComboBox1->currentText());
        goods_.SetFilter("");
        goods_.FilterCaseInsensitive = true;
        goods_.SetFiltered(false);
        // Turning filtering off and on again makes the dataset apply the callback to the new box
        // text even when it was already on.
        goods_.SetFiltered(true);
        // Focus moves only when shown, because PickGoods calls this before the dialog appears.
        if (isVisible()) DBGridEh1->View()->setFocus();
    } else {
        goods_.SetFiltered(false);
        goods_.SetFilter("");
    }
}

void TfrmSelInventory::acOKExecute()
{
    if (goods_.Active() && goods_.RecordCount() > 0) accept();
}

void TfrmSelInventory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Edit1->setText(ComboBox1->currentText().trimmed());
    // With a code already in the box the grid takes focus so Enter can confirm; otherwise typing
    // starts in the code box.
    if (!edtInvcode->text().trimmed().isEmpty())
        DBGridEh1->View()->setFocus();
    else
        edtInvcode->setFocus();
}

bool TfrmSelInventory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGridEh1->View() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { acOKExecute(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool PickGoods(std::string& code, const std::string& filter)
{
    // Over the window that asks, so that the quick entry, which stays on top, cannot hide it.
    TfrmSelInventory picker(QApplication::activeWindow());
    if (!filter.empty()) {
        picker.edtInvcode->setText(QString::fromStdString(filter));
        picker.btnFilterClick();
    }
    if (detail::ExecModal(&picker) != QDialog::Accepted) return false;
    // The code is read while the picker still exists; its destructor, at the end of this function,
    // clears the filter and restores the index.
    code = picker.Goods().FieldByName("cInvCode").AsString();
    return true;
}

#include "moc_frmSelInventory.cpp"
