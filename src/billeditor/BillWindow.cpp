/*
 * Runs the bill editor window that every bill kind shares. A TDocKind table decides the toolbar,
 * the header controls, the grid columns, the footers and printing, while bill_ (from TBillParts,
 * with its service) does the bill work. The window turns widget events into calls on bill_ and
 * redraws when bill_ reports through StateChanged and Loaded. The constructor only wires the bill
 * and installs the scan routers; Build must run afterwards to create the widgets, the datasets'
 * handlers and the print menu. Cell edits reach bill_ through TBillCellDelegate and a queued
 * SetCellText, and scans arrive in edtBarcode from the box itself, from number cells
 * (TCellScanRouter) or from other fields. The stock footer row is redrawn through a zero-interval
 * single-shot timer, so a burst of requests costs only one lookup.
 */
#include "billeditor/BillWindow.h"


#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMetaProperty>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "billgrid/DMGridPopupMenu.h"
#include "documents/LineRules.h"
#include "printclient/DalFrxReport.h"
#include "printclient/DalReportMenu.h"
#include "domain/Utils.h"
#include "imports/frmImportExcelToBill.h"
#include "masterdata/frmInventoryEdit.h"
#include "billgrid/frmSelInventory.h"
#include "billgrid/frmSizeColorInput.h"
#include "core/TextUtil.h"
#include "dal/BarcodeRule.h"
#include "ui/FieldPermissionColumns.h"
#include "ui/BarcodeRuleCombo.h"
#include "dal/DalBillHelper.h"
#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"
#include "dal/FieldAttrib.h"
#include "dal/FuncDb.h"
#include "dal/RefdictDal.h"
#include "gateway/SimpleValue.h"
#include "gateway/UserInfo.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/FieldBinder.h"
#include "ui/GridHelpers.h"
#include "ui/GridPrinter.h"
#include "ui/MdiForms.h"
#include "ui/WedgeScan.h"
#include "ui/Messages.h"
#include "core/ShopOptions.h"
#include "core/SizeColumn.h"

namespace {

// A refused scan stays in the scan box selected, so that the next scan replaces it. Coming back into the box (a
// click after choosing the customer) selects it again: a click alone leaves the cursor after the refused text and
// the next scan would run on from it, which the rule's cut reads as the refused barcode.
class TSelectRefusedScan : public QObject {
public:
    using QObject::QObject;

protected:
    // The event is never consumed, since it returns false. An empty box is left alone because
    // there is no refused text in it to replace.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->text().isEmpty())
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });   // after the click has set the cursor
        return false;
    }
};

// Every cell edit of the bill grid goes through the window's guarded runner, so a refused value never reaches
// the line and no error unwinds through the view's commit (which leaves the view refusing every later edit
// without a word). Editors stay those of the grid's own delegate (pick lists, the goods-code button).
class TBillCellDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the grid, which therefore deletes it. inner is the grid's
    // previous delegate, and every painting and editing call is forwarded to it.
    TBillCellDelegate(TBillWindow* window, TDumoGrid* grid, QAbstractItemDelegate* inner)
        : QStyledItemDelegate(grid), window_(window), grid_(grid), inner_(inner)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return inner_->createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override { inner_->setEditorData(editor, index); }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        inner_->updateEditorGeometry(editor, option, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return inner_->sizeHint(option, index);
    }
    // The model is never written here. The text is worked out from the editor and handed to the
    // window, which decides whether the line takes it.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        (void)model;
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // With a key list, the stored value is the key at the chosen index. For example, index
            // 2 of keys {"10","20","30"} gives "30". An index outside the list, such as -1 when
            // nothing is chosen, gives an empty text; without a key list the shown text is used.
            const TColumnInfo& info = grid_->ColumnInfo(index.column());
            const int at = combo->currentIndex();
            text = !info.KeyList.isEmpty() ? (at >= 0 && at < info.KeyList.size() ? info.KeyList[at] : QString())
                                           : combo->currentText();
        } else {
            // Other editors are read through their USER property, for example the text of a line
            // edit or the date of a date edit, converted to a string. When the editor declares no
            // such property, the "text" property is read instead.
            const QByteArray property = editor->metaObject()->userProperty().name();
            text = editor->property(property.isEmpty() ? "text" : property.constData()).toString();
        }
        // Queued, after the view has closed this editor: the line's checks may open windows of their own (the
        // goods editor), and the reload of the lines then must not free an editor the view is still committing.
        QMetaObject::invokeMethod(
            window_,
            [window = QPointer<TBillWindow>(window_), row = index.row(), field = grid_->FieldNameOf(index.column()),
             text] {
                if (window) window->SetCellText(row, field, text);
            },
            Qt::QueuedConnection);
    }

private:
    TBillWindow* window_;
    TDumoGrid* grid_;
    QAbstractItemDelegate* inner_;
};

// A scan typed into a number cell of the lines (the next cell after a typed quantity), which cannot hold the
// code, goes to the scan box of its bill window at once, the cell left as it was. (A scan typed into any other
// field of the window is moved by the wedge-scan router.)
class TCellScanRouter : public QObject {
public:
    // Only one router exists per application, kept in the static QPointer; nothing happens before
    // the application object exists. As an application-wide filter it sees each key press before
    // the target widget does.
    static void Install()
    {
        static QPointer<TCellScanRouter> router;
        if (router || !qApp) return;
        router = new TCellScanRouter(qApp);
        qApp->installEventFilter(router);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        // While a message box is the modal window, Enter belongs to its buttons.
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only Enter is judged, and only at the focused widget. A key the widget ignores is
        // delivered again to its parents, and this check keeps it from being judged a second time
        // there.
        if (!enter || watched != QApplication::focusWidget()) return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        TBillWindow* w = edit ? WindowOf(edit) : nullptr;
        // True swallows the Enter, so the cell editor never commits the scanned text.
        return w && w->TakeScanFromCell(*edit);
    }

private:
    using QObject::QObject;

    // Walks up the parent chain to the nearest bill window. An editor outside any bill window
    // gives null, and the key goes on as usual.
    static TBillWindow* WindowOf(QObject* o)
    {
        for (; o; o = o->parent())
            if (auto* w = qobject_cast<TBillWindow*>(o)) return w;
        return nullptr;
    }
};

// The standard actions of the toolbar table.
struct TStandardAction {
    // The object name of the action. The kind's Toolbar list finds the action by this name, and
    // BuildToolbar matches it to its acXxx member.
    const char* Name;
    const char* Caption;
    // Null means the action has no shortcut.
    const char* Shortcut;
    // The member function run through RunGuarded when the action triggers.
    void (TBillWindow::*Run)();
};

// The actions are created in this order; the order they appear on the toolbar comes from
// kind_.Toolbar instead.
constexpr TStandardAction kStandardActions[] = {
    {"acPre", "前单", nullptr, &TBillWindow::acPreExecute},
    {"acNext", "后单", nullptr, &TBillWindow::acNextExecute},
    {"acOpen", "打开", "Ctrl+O", &TBillWindow::acOpenExecute},
    {"acAdd", "新单", "Ctrl+N", &TBillWindow::acAddExecute},
    {"acEdit", "修改", "Ctrl+E", &TBillWindow::acEditExecute},
    {"acDelete", "删除", "Ctrl+D", &TBillWindow::acDeleteExecute},
    {"acSave", "保存", "Ctrl+S", &TBillWindow::acSaveExecute},
    {"acCancel", "放弃", nullptr, &TBillWindow::acCancelExecute},
    {"acCheck", "审核", nullptr, &TBillWindow::acCheckExecute},
    {"acUnCheck", "弃审", nullptr, &TBillWindow::acUnCheckExecute},
    {"acImport", "导入", nullptr, &TBillWindow::acImportExecute},
};

}  // namespace

namespace {

// Binds the bill's hooks to the logged-in user's rights, the shop options, the global ClosedMonth
// and the message boxes.
TBillEnvironment WindowEnvironment()
{
    TBillEnvironment env;
    env.HasRight = [](int right) { return CurrentUser.HasRight(right); };
    env.IsOptionOn = [](TShopOption option) { return TDataHelper::IsOptionOn(option); };
    // Reads ClosedMonth at each call rather than copying it here, so a later change is seen.
    env.ClosedMonth = [] { return ClosedMonth; };
    env.Inform = [](const std::string& text) { MsgInfo(text); };
    env.Warn = [](const std::string& text) { ShowMsgBox({"提示", text, TMsgIcon::Warning, mbOK, mbOK}); };
    return env;
}

}  // namespace

// bill_ is given *service_, so service_ must be declared, and therefore constructed, before bill_
// in TBillParts.
TBillParts::TBillParts(const TDocKind& kind, std::unique_ptr<IBillService> service)
    : service_(std::move(service)), bill_(kind, *service_, WindowEnvironment())
{
}

// adsMain, cdsDetail, IdList, EditState and Scanning are initialised from bill_'s own parts. These
// already exist because the TBillParts base is built before any member.
TBillWindow::TBillWindow(const TDocKind& kind, std::unique_ptr<IBillService> service, QWidget* parent)
    : TDumoForm(parent),
      TBillParts(kind, std::move(service)),
      adsMain(bill_.Header),
      cdsDetail(bill_.Detail),
      IdList(bill_.Ids),
      EditState(bill_.StateRef()),
      Scanning(bill_.ScanningRef()),
      kind_(kind)
{
    TCellScanRouter::Install();
    InstallWedgeScanRouter();
    // The user's answer decides the return value. No returns false. Yes opens the goods editor on
    // that code and returns true once the editor closes, whatever was done in it.
    bill_.Environment().AddUnknownGoods = [this](const std::string& code) {
        if (MessageDlg("“货品资料”中无此货号，需要现在添加此货号吗？", TMsgDlgType::Warning, mbYes | mbNo) != mbYes)
            return false;
        std::unique_ptr<TfrmInventoryEdit> editor(TfrmInventoryEdit::CreateForCode(this, code));
        detail::ExecModal(editor.get());
        return true;
    };
}

// binder_ is released first as well, since it is bound to adsMain and the header controls.
TBillWindow::~TBillWindow()
{
    // The popup and the quick entry hold on to the grid and the datasets: they go first.
    binder_.reset();
    popupMenu_.reset();
    quickInput_.reset();
}

void TBillWindow::Build()
{
    // The actions and the enabling of the controls follow every state change of the bill.
    bill_.StateChanged = [this] {
        UpdateActions();
        SetControlsEditing(EditState == esEditing);
    };
    // After each load, the totals are recomputed from the new lines, and then the footers and
    // header are redrawn. The stock row is also asked for afresh, because the same goods may now
    // belong to another bill and store.
    bill_.Loaded = [this] {
        AttachHeaderHandlers();
        totals_.Recalc();
        RefreshFooters();
        ShowHeader();
        StockRowWanted(true);
    };

    setObjectName(QString::fromStdString(kind_.LayoutSection));
    // Kinds that share a section (the till and the wholesale window) share their sizes and column widths.
    setProperty("layoutName", QString::fromStdString(kind_.LayoutSection));
    setWindowTitle(QString::fromStdString(kind_.Caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BuildToolbar();
    layout->addWidget(ToolBar);
    BuildHeader();
    layout->addWidget(findChild<QWidget*>("pnlHeader"));
    DBGridEh1 = new TDumoGrid(this);
    layout->addWidget(DBGridEh1, 1);
    StatusPanel = new QLabel(this);
    StatusPanel->setMinimumWidth(150);
    layout->addWidget(StatusPanel);
    // A restart within one pass of the event loop replaces the pending run. Many StockRowWanted
    // calls in a row therefore end in a single ShowStockFooter.
    stockTimer_ = new QTimer(this);
    stockTimer_->setSingleShot(true);
    stockTimer_->setInterval(0);
    connect(stockTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { ShowStockFooter(); }); });

    bill_.LoadIds();
    adsMain.OnNewRecord = [this](TDataSet&) { HeaderNewRecord(); };
    adsMain.BeforePost = [this](TDataSet&) { HeaderBeforePost(); };
    SetupDetailGrid();
    quickInput_ = std::make_unique<TfrmSizeColorInput>(this, &cdsDetail, "");
    // Lines entered in the size-and-colour window go into the bill through bill_, not straight
    // into the dataset.
    quickInput_->SaveLines = [this](const std::string& code, const std::vector<TColorLine>& colors) {
        bill_.EnterColorLines(code, colors);
        StockRowWanted();
    };
    popupMenu_ = std::make_unique<TDMGridPopupMenu>(&cdsDetail, DBGridEh1, quickInput_.get());
    // processEvents keeps the window answering while a large file is merged.
    popupMenu_->MergeDat = [this](TDataSet& file, const TStringList& sizes) {
        bill_.MergeDatFile(file, sizes, [] { QCoreApplication::processEvents(); });
        StockRowWanted();
    };
    // 添加一行 puts the cursor in the new line, as Enter at the end of the last line does.
    disconnect(popupMenu_->acAddLine, &QAction::triggered, nullptr, nullptr);
    connect(popupMenu_->acAddLine, &QAction::triggered, this, [this] { RunGuarded([this] { AddNewLine(); }); });
    BuildPrintMenu();
    // The window opens in browsing, so the header controls and the scan box start disabled.
    SetEditState(esBrowsing);
    // The saved layout is applied only after the columns exist.
    DBGridEh1->RestoreLayout(kind_.LayoutSection);
    // After the layout, which the last user of the computer saved.
    ShowCostColumnsByRight(*DBGridEh1);
}

// ---------------------------------------------------------------- construction

void TBillWindow::BuildToolbar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar1");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const TStandardAction& s : kStandardActions) {
        auto* a = new QAction(QString::fromUtf8(s.Caption), this);
        a->setObjectName(s.Name);
        if (s.Shortcut) a->setShortcut(QKeySequence(s.Shortcut));
        // The shortcuts only work while the focus is inside this window. Several open bill windows
        // therefore do not compete for Ctrl+S.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut works only for an action added to a widget, so the action is added here even
        // when it is not on the toolbar.
        addAction(a);
        connect(a, &QAction::triggered, this, [this, run = s.Run] { RunGuarded([this, run] { (this->*run)(); }); });
        QAction** slot = nullptr;
        const std::string name = s.Name;
        // Stores the new action in its acXxx member by matching the table's name.
        for (auto [n, p] : {std::pair{"acPre", &acPre}, {"acNext", &acNext}, {"acOpen", &acOpen}, {"acAdd", &acAdd},
                            {"acEdit", &acEdit}, {"acDelete", &acDelete}, {"acSave", &acSave}, {"acCancel", &acCancel},
                            {"acCheck", &acCheck}, {"acUnCheck", &acUnCheck}, {"acImport", &acImport}})
            if (name == n) slot = p;
        *slot = a;
    }
    btnPrint = new QToolButton(this);
    btnPrint->setText("打印");
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    // The close action is not in the table, so it has no shortcut and is reachable only when the
    // kind's toolbar lists "acExit".
    acExit = new QAction("关闭", this);
    acExit->setObjectName("acExit");
    // 关闭 closes the window's frame in the MDI area with it, not only the window inside it.
    connect(acExit, &QAction::triggered, this, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
        else close();
    });
    // Without a print title there is no grid print. In that case a click on the button's face runs
    // nothing itself, and printing goes only through the menu.
    if (!kind_.PrintTitle.empty()) {
        acPrint = new QAction("默认格式打印", this);
        acPrint->setShortcut(QKeySequence("Ctrl+P"));
        acPrint->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(acPrint);
        connect(acPrint, &QAction::triggered, this, [this] { RunGuarded([this] { acPrintExecute(); }); });
        connect(btnPrint, &QToolButton::clicked, this, [this] { RunGuarded([this] { acPrintExecute(); }); });
    }
    // Entries in kind_.Toolbar that match no action are skipped without notice.
    for (const std::string& item : kind_.Toolbar) {
        if (item == "|") {
            ToolBar->addSeparator();
        } else if (item == "btnPrint") {
            ToolBar->addWidget(btnPrint);
        } else if (item == "acExit") {
            ToolBar->addAction(acExit);
        } else if (auto* a = findChild<QAction*>(QString::fromStdString(item))) {
            ToolBar->addAction(a);
        }
    }
    // A bill without a print button on its toolbar would show it loose over the toolbar's corner.
    if (std::find(kind_.Toolbar.begin(), kind_.Toolbar.end(), "btnPrint") == kind_.Toolbar.end()) btnPrint->hide();
}

// The key of each item becomes the item's data as an int, and a list whose data object is absent
// leaves the combo empty.
void TBillWindow::FillKeyCombo(QComboBox* combo, THeaderItems items)
{
    TStringList keys, names;
    switch (items) {
    case THeaderItems::Vendors:
        if (DalVendor) DalVendor->GetKeyItems(keys, names);
        break;
    case THeaderItems::Customers:
        if (DalCustomer) DalCustomer->GetKeyItems(keys, names);
        break;
    case THeaderItems::Stores:
        if (DalStore) DalStore->GetKeyItems(keys, names);
        break;
    case THeaderItems::PurchaseBillTypes:
        TRefdictDal().GetPurchaseBillTypes(keys, names);
        break;
    case THeaderItems::PurBackBillTypes:
        TRefdictDal().GetPurBackBillTypes(keys, names);
        break;
    case THeaderItems::PayModes: {
        std::vector<std::string> payItems, payKeys;
        FillPayModeList(payItems, payKeys);
        for (size_t i = 0; i < payItems.size(); ++i) {
            names.Add(payItems[i]);
            keys.Add(payKeys[i]);
        }
        break;
    }
    case THeaderItems::Employees:
        if (DalEmploy) DalEmploy->GetItems(names);
        break;
    case THeaderItems::Operators:
        if (DalOperator) DalOperator->GetItems(names);
        break;
    case THeaderItems::SellSeasons:
        TRefdictDal().GetSellSeasons(keys, names);
        break;
    case THeaderItems::SellBillTypes:
        TRefdictDal().GetSellBillTypes(keys, names);
        break;
    case THeaderItems::SellBackBillTypes:
        TRefdictDal().GetSellBackBillTypes(keys, names);
        break;
    case THeaderItems::None:
        break;
    }
    // Names beyond the keys get no data. Employees and operators fill names only, so their combos
    // hold text alone. A key that is not a number becomes 0 through atoi.
    for (int i = 0; i < names.Count(); ++i) {
        if (i < keys.Count()) combo->addItem(QString::fromStdString(names.Strings(i)), std::atoi(keys.Strings(i).c_str()));
        else combo->addItem(QString::fromStdString(names.Strings(i)));
    }
}

void TBillWindow::BuildHeader()
{
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlHeader");
    panel->setAutoFillBackground(true);
    headerGrid_ = new QGridLayout(panel);
    auto* title = new QLabel(QString::fromStdString(kind_.Caption), panel);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    // The title spans grid columns 0 to 7 of row 0, and the audit mark sits at column 8.
    headerGrid_->addWidget(title, 0, 0, 1, 8, Qt::AlignHCenter);
    imgCheck = new QLabel("已审核", panel);
    imgCheck->setStyleSheet("color: red; font-weight: bold; border: 2px solid red; padding: 2px;");
    imgCheck->hide();
    headerGrid_->addWidget(imgCheck, 0, 8);

    binder_ = std::make_unique<TFieldBinder>(adsMain);
    // Every header write goes through bill_.WriteHeader, and its result tells the binder whether
    // the value was taken.
    binder_->SetWriter([this](TField& field, const Value& value) {
        const bool written = bill_.WriteHeader(field.FieldName(), value);
        if (written && EqualsNoCase(field.FieldName(), kind_.StoreField)) StockRowWanted(true);   // another store's stock
        return written;
    });
    int lastRow = 0;
    for (const THeaderField& h : kind_.HeaderFields) {
        QWidget* control = nullptr;
        switch (h.Control) {
        case THeaderControl::KeyCombo:
        case THeaderControl::TextCombo: {
            // Keyed combos are never editable, because typed text would have no key.
            const bool keyed = h.Control == THeaderControl::KeyCombo;
            auto* combo = new QComboBox(panel);
            combo->setMaxVisibleItems(20);
            combo->setEditable(!keyed && h.Editable);
            FillKeyCombo(combo, h.Items);
            binder_->Bind(combo, h.Field, keyed);
            control = combo;
            break;
        }
        case THeaderControl::Date: {
            auto* date = new QDateEdit(panel);
            date->setDisplayFormat("yyyy.MM.dd");
            date->setCalendarPopup(true);
            // The date is taken when its typing ends, not at each digit: a scan typed into it is moved to the
            // scan box before any part of it became the bill's date.
            date->setKeyboardTracking(false);
            // A typed bill date is judged before it is taken; a refused one goes back to the bill's.
            binder_->Bind(date, h.Field, [](TDateTime d) {
                // EAbort refuses the typed date.
                if (!ValidateBillDate(d)) throw EAbort();
            });
            control = date;
            break;
        }
        case THeaderControl::Text:
        case THeaderControl::ReadOnlyText: {
            auto* edit = new QLineEdit(panel);
            binder_->Bind(edit, h.Field);
            control = edit;
            break;
        }
        case THeaderControl::Check:
            // Check fields get no control here and are skipped below.
            break;
        }
        if (!control) continue;
        control->setObjectName(QString::fromStdString(h.Name));
        // The rows start under the title. Each header column takes two grid columns, the label at
        // 2×Column and the control at 2×Column+1, spanning Span. For example, Row 1 and Column 2
        // put the label at row 2, column 4 and the control at row 2, column 5.
        const int row = h.Row + 1;
        lastRow = std::max(lastRow, row);
        headerGrid_->addWidget(new QLabel(QString::fromStdString(h.Caption), panel), row, h.Column * 2);
        headerGrid_->addWidget(control, row, h.Column * 2 + 1, 1, h.Span);
    }
    int nextRow = lastRow + 1;
    BuildHeaderExtras(headerGrid_, nextRow);

    edtBarcode = new QLineEdit(panel);
    edtBarcode->setObjectName("edtBarcode");
    edtBarcode->setProperty(kTakesScans, true);
    cmbBarcodeRule = new QComboBox(panel);
    headerGrid_->addWidget(new QLabel(QString::fromStdString(kind_.ScanCaption), panel), nextRow, 0);
    headerGrid_->addWidget(edtBarcode, nextRow, 1);
    headerGrid_->addWidget(new QLabel("条码规则", panel), nextRow, 2);
    headerGrid_->addWidget(cmbBarcodeRule, nextRow, 3);
    // ruleItems_ and rulesGeneration_ are kept together; TakeNewRules compares the generation
    // before each scan and reloads only when it has moved.
    GetBarcodeRuleNames(ruleItems_);   // with their lengths, for the scans
    rulesGeneration_ = BarcodeRulesGeneration();
    InitBarcodeRuleCombo(cmbBarcodeRule);
    connect(edtBarcode, &QLineEdit::returnPressed, this, [this] { edtBarcodeKeyPress(); });
    // The filter is parented to the box, so it goes when the box does.
    edtBarcode->installEventFilter(new TSelectRefusedScan(edtBarcode));
}

QWidget* TBillWindow::HeaderControl(const std::string& field) const { return binder_->Control(field); }

void TBillWindow::SetupDetailGrid()
{
    // The lines' fields come from the kind's dictionary.
    TDataHelper::BuildDictDataSet(kind_.Dictionary, cdsDetail, true);
    DBGridEh1->SetDataSet(&cdsDetail);
    MarkDictReadOnlyColumns(*DBGridEh1, kind_.Dictionary);
    // A second footer row exists only for kinds that show stock.
    DBGridEh1->SetFooterRowCount(kind_.StockFooterRow ? 2 : 1);
    std::vector<std::string> sums;
    // Column 0 is never summed, because it carries the footer labels. A column is summed when its
    // field is numeric, not excluded by the kind and not marked as unsummed.
    for (int c = 1; c < DBGridEh1->ColumnCount(); ++c) {
        const std::string name = DBGridEh1->FieldNameOf(c);
        TField* f = cdsDetail.FindField(name);
        if (f && IsNumericSumField(f->DataType()) && !IsNameInList(name, kind_.FooterExcluded) &&
            !IsUnsummedColumn(*f, DBGridEh1->Model()->TitleOf(c)))
            sums.push_back(name);
    }
    DBGridEh1->SetFooterText(0, 0, kind_.StockFooterRow ? "合  计" : "合计", true);
    if (kind_.StockFooterRow) DBGridEh1->SetFooterText(0, 1, "库  存", true);
    // totals_ keeps one running total per summed field, in the order of sums; RefreshFooters
    // writes them into the footers.
    totals_.Attach(cdsDetail, sums);
    if (const int c = DBGridEh1->ColumnOfField("CInvCode"); c >= 0)
        SetupGoodsCodeColumn(*DBGridEh1, c, [this](TDumoGrid&, int) { RunGuarded([this] { GoodsCodeButtonClick(); }); });
    for (const std::string& ro : kind_.ReadOnlyColumns)
        if (const int c = DBGridEh1->ColumnOfField(ro); c >= 0) {
            DBGridEh1->ColumnInfo(c).ReadOnly = true;
            DBGridEh1->ColumnInfo(c).Color = kInfoColor;
        }
    if (const int c = DBGridEh1->ColumnOfField("ColorID"); c >= 0 && kind_.HideColorId) DBGridEh1->SetColumnVisible(c, false);
    // The new delegate wraps whatever delegate the view had, which stays in use for the editors
    // and painting.
    DBGridEh1->View()->setItemDelegate(new TBillCellDelegate(this, DBGridEh1, DBGridEh1->View()->itemDelegate()));
    // The window filters the view's keys for Enter and Down (see eventFilter).
    DBGridEh1->View()->installEventFilter(this);

    // totals_ is kept up to date line by line rather than recounted from all the lines.
    cdsDetail.AfterPost = [this](TDataSet&) {
        totals_.RowPosted();
        RefreshFooters();
    };
    // BeforeDelete rather than AfterDelete, so totals_ can still read the values of the line that
    // is going.
    cdsDetail.BeforeDelete = [this](TDataSet&) { totals_.RowRemoved(); };
    cdsDetail.AfterDelete = [this](TDataSet&) { RefreshFooters(); };
    cdsDetail.AfterCancel = [this](TDataSet&) {
        totals_.RowCancelled();
        RefreshFooters();
    };
    cdsDetail.OnNewRecord = [this](TDataSet&) { DetailNewRecord(); };
    cdsDetail.BeforePost = [this](TDataSet&) { DetailBeforePost(); };
    // A move to another line updates the position text and asks for that line's stock.
    connect(DBGridEh1->Model(), &TDataSetModel::currentRowChanged, this, [this] {
        ShowPosition();
        StockRowWanted();
    });
    connect(DBGridEh1->View(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!cdsDetail.Active() || cdsDetail.IsEmpty()) return;
        const std::string field = DBGridEh1->FieldNameOf(index.column());
        // A click on the name asks for the line's stock afresh, at once.
        if (EqualsNoCase(field, "cInvName")) {
            stockStale_ = true;
            RunGuarded([this] { ShowStockFooter(); });
        }
        // The colour pick list is filled with the colours of the clicked line's goods, with 30
        // rows dropped down.
        if (EqualsNoCase(field, "ColorName")) FillColorPickList(cdsDetail.FieldByName("CInvCode").AsString(), 30);
    });
    InstallDetailHandlers();
}

void TBillWindow::InstallDetailHandlers()
{
    for (int i = 0; i < cdsDetail.FieldCount(); ++i) {
        TField& f = cdsDetail.Fields(i);
        const std::string& n = f.FieldName();
        // A change to any size field or row-maths field recalculates the line and its totals.
        if (IsSizeField(n) || IsNameInList(n, kind_.RowMathsFields)) f.OnChange = [this](TField&) { RecalcRow(); };
    }
    if (TField* code = cdsDetail.FindField("CInvCode")) {
        code->OnValidate = [this](TField& f) { GoodsCodeValidate(f); };
        code->OnChange = [this](TField& f) { GoodsCodeChange(f); };
    }
    if (TField* color = cdsDetail.FindField("ColorName")) color->OnValidate = [this](TField& f) { ColorNameValidate(f); };
    // Line edits are checked only for kinds that name conditions for them.
    if (!kind_.EditNeeds.empty()) cdsDetail.BeforeEdit = [this](TDataSet&) { bill_.CheckLineEdit(); };
    bill_.InstallCellChecks();
}

void TBillWindow::BuildPrintMenu()
{
    PrintMenu = new QMenu(this);
    // A kind without a report class prints only the grid, and no menu is attached.
    if (kind_.ReportClass.empty()) {
        // Only the grid print: a plain button without a drop-down.
        btnPrint->setPopupMode(QToolButton::DelayedPopup);
        return;
    }
    btnPrint->setMenu(PrintMenu);
    // Without a grid print every print is an item of the menu: the button's face opens it as its arrow does.
    if (kind_.PrintTitle.empty()) btnPrint->setPopupMode(QToolButton::InstantPopup);
    TDalReportMenu menu(kind_.ReportClass, 0);
    // A failure while building the menu is caught by RunGuarded and does not stop Build.
    RunGuarded([&] {
        menu.Build(PrintMenu, !kind_.PrintTitle.empty());
        menu.AssignHandlers(
            PrintMenu, [this](QAction* item) { RunGuarded([&] { PrintMenuItemClick(item); }); },
            [this](QAction*) { RunGuarded([this] { acPrintExecute(); }); });
        const QList<QAction*> items = PrintMenu->actions();
        // The separator goes before the second item, after the default print when that print is
        // built in; with one item or none, it is appended at the end.
        PrintMenu->insertSeparator(items.size() > 1 ? items[1] : nullptr);
    });
}

// ---------------------------------------------------------------- loading and states

void TBillWindow::LoadBill(int id)
{
    // Redraw turns updates back on when it leaves scope, even if Load throws.
    setUpdatesEnabled(false);
    struct Redraw {
        QWidget* w;
        ~Redraw() { w->setUpdatesEnabled(true); }
    } redraw{this};
    bill_.Load(id);
}

void TBillWindow::SetEditState(int state)
{
    // Values other than editing and browsing are ignored.
    if (state == esEditing || state == esBrowsing) bill_.SetState(static_cast<TEditState>(state));
}

void TBillWindow::UpdateActions()
{
    // Previous, next and import are not switched here and stay enabled.
    const TBillActions a = bill_.Actions();
    acOpen->setEnabled(a.Open);
    acAdd->setEnabled(a.Add);
    acEdit->setEnabled(a.Edit);
    acDelete->setEnabled(a.Delete);
    acSave->setEnabled(a.Save);
    acCancel->setEnabled(a.Cancel);
    acCheck->setEnabled(a.Check);
    acUnCheck->setEnabled(a.UnCheck);
    UpdateAuditMark();
}

void TBillWindow::SetControlsEditing(bool editing)
{
    for (const THeaderField& h : kind_.HeaderFields)
        if (QWidget* w = binder_->Control(h.Field)) w->setEnabled(editing && h.Control != THeaderControl::ReadOnlyText && !h.ReadOnly);
    edtBarcode->setEnabled(editing);
    // The barcode rule can also be chosen while browsing, unless the kind allows it only while
    // editing.
    cmbBarcodeRule->setEnabled(editing || !kind_.RuleOnlyWhileEditing);
}

void TBillWindow::UpdateAuditMark()
{
    // The audit mark shows only for a loaded, non-empty bill whose iAuditing is 1.
    const bool audited = bill_.HasBill() && !adsMain.IsEmpty() && adsMain.FieldByName("iAuditing").AsInteger() == 1;
    imgCheck->setVisible(audited);
}

void TBillWindow::ShowHeader()
{
    binder_->Refresh();
    ShowHeaderExtras();
    UpdateAuditMark();
    ShowPosition();
}

// Runs after every load; it does nothing here.
void TBillWindow::AttachHeaderHandlers() {}

void TBillWindow::ShowPosition()
{
    std::string text;
    // The text stays empty while the lines dataset is inactive.
    if (cdsDetail.Active()) GetRecordPosText(cdsDetail, text);
    StatusPanel->setText(QString::fromStdString(text));
}

bool TBillWindow::CheckSaved() { return bill_.CheckSaved(); }

// ---------------------------------------------------------------- detail entry

void TBillWindow::RefreshFooters()
{
    // During an import importedLines_ is 0 or more, so footers are skipped. ImportFinished sets it
    // to -1 before refreshing once.
    if (importedLines_ >= 0) return;   // once, when the import is done
    for (size_t i = 0; i < totals_.Fields().size(); ++i) {
        const int c = DBGridEh1->ColumnOfField(totals_.Fields()[i]);
        if (c < 0) continue;
        TFooterItem& item = DBGridEh1->Footer(c, 0);
        item.Kind = TFooterKind::Static;
        const double v = totals_.Total(i);
        // iMoney is shown with two decimals, and the other fields are rounded to three. For
        // example, 2.34567 becomes round(2345.67) = 2346, divided by 1000, and is shown as
        // "2.346".
        item.Text = EqualsNoCase(totals_.Fields()[i], "iMoney") ? QString::number(v, 'f', 2)
                                                                : QString::number(std::round(v * 1000) / 1000);
    }
    DBGridEh1->UpdateFooters();
    ShowPosition();
}

void TBillWindow::StockRowWanted(bool fresh)
{
    // Nothing happens for kinds without a stock row, or before Build has created the timer. fresh
    // makes the next run query the stock even if the line is the same.
    if (!kind_.StockFooterRow || !stockTimer_) return;
    if (fresh) stockStale_ = true;
    stockTimer_->start();
}

void TBillWindow::ShowStockFooter()
{
    // Lines still coming in, or a grid print without the row: the end of either asks again.
    if (!kind_.StockFooterRow || bill_.Bulk() || DBGridEh1->FooterRowCount() < 2) return;
    const std::optional<TStockLine> line = bill_.StockRowLine();
    // If the same line is still shown and nothing marked it stale, the stock is not queried again.
    if (line == stockShown_ && !stockStale_) return;
    stockStale_ = false;
    stockShown_ = line;
    if (!line) {
        ClearStockFooter();
        return;
    }
    ShowStockInFooter(*DBGridEh1, line->Code, line->ColorId, line->StoreId);
}

void TBillWindow::ClearStockFooter()
{
    DBGridEh1->BeginColumnsUpdate();
    // Clears the stock row of every column and then puts its label back in column 0.
    for (int c = 0; c < DBGridEh1->ColumnCount(); ++c) DBGridEh1->Footer(c, 1) = {TFooterKind::Static, {}, false};
    DBGridEh1->EndColumnsUpdate();
    DBGridEh1->SetFooterText(0, 1, "库  存", true);
}

std::vector<std::string> TBillWindow::FillColorPickList(const std::string& code, int dropDownRows)
{
    // Without the colour-group data object, an empty list is returned and the pick list is left as
    // it was.
    if (!DalColorGroup) return {};
    std::vector<std::string> pick = service_->GoodsColors(code);
    ShowColorPickList(pick, dropDownRows);
    return pick;
}

void TBillWindow::ShowColorPickList(const std::vector<std::string>& colors, int dropDownRows)
{
    SetColumnPickList(*DBGridEh1, "ColorName", colors, false);
    if (const int c = DBGridEh1->ColumnOfField("ColorName"); c >= 0) DBGridEh1->Column(c).DropDownRows = dropDownRows;
}

void TBillWindow::GoodsCodeValidate(TField& field)
{
    const documents::TNewLine line = bill_.Goods(field.AsString());
    // A refused code throws EAbort, so the code is not taken and none of the line's fields change.
    if (!line.Accepted) throw EAbort();
    for (const auto& [name, value] : line.Fields)
        if (TField* f = cdsDetail.FindField(name)) f->SetValue(value);
    // Without a colour list the pick list is kept. An empty list clears it without choosing a
    // colour, and otherwise the first colour is chosen.
    if (!line.Colors) return;
    ShowColorPickList(*line.Colors, 30);
    if (!line.Colors->empty()) cdsDetail.FieldByName("ColorName").SetAsString(line.Colors->front());
}

void TBillWindow::RecalcRow()
{
    bill_.RecalcLine();
    totals_.RowChanged();
    // A scanned piece's line is posted at once, and the post shows the sums.
    if (!Scanning) RefreshFooters();
}

void TBillWindow::GoodsCodeChange(TField& field)
{
    // Passes whether a quick-input window exists; the window opens only when the bill asks for it.
    if (bill_.CodeEntered(field.AsString(), quickInput_ != nullptr)) quickInput_->ShowQuickInput();
}

void TBillWindow::ColorNameValidate(TField& field) { bill_.ColorNamed(field.AsString()); }

namespace {
// A new line starts in the first column shown.
void MoveToFirstColumn(QTableView* view)
{
    const QModelIndex at = view->currentIndex();
    if (!at.isValid()) return;
    // Finds the first column that is not hidden. If the current cell is already there nothing
    // moves, and with no current cell nothing happens.
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (!view->isColumnHidden(c)) {
            if (c != at.column()) view->setCurrentIndex(view->model()->index(at.row(), c));
            return;
        }
}
}  // namespace

void TBillWindow::DetailNewRecord()
{
    // A line added in the grid is typed there; a scan or an import keeps the focus where it is.
    if (!Scanning) DBGridEh1->View()->setFocus();
    MoveToFirstColumn(DBGridEh1->View());
    bill_.StartLine();
}

namespace {
void CheckRequired(TDataSet& ds, const std::vector<TRequiredField>& table)
{
    // An empty message means every required field is filled.
    const std::string message = MissingRequiredField(ds, table);
    if (message.empty()) return;
    MsgInfo(message);
    // The message is shown first; EAbort then stops the post.
    throw EAbort();
}
}  // namespace

void TBillWindow::DetailBeforePost() { bill_.CheckLine(); }

void TBillWindow::HeaderBeforePost() { CheckRequired(adsMain, kind_.HeaderRequired); }

void TBillWindow::HeaderNewRecord()
{
    // The server is asked for its date only when the header has a DPrintTime field; otherwise 0 is
    // passed and not used.
    const TDateTime printTime = adsMain.FindField("DPrintTime") ? TDataHelper::GetServerDate() : 0;
    FillNewHeader(printTime, TDataHelper::NewBillNo(kind_.Prefix));
}

void TBillWindow::FillNewHeader(TDateTime serverTime, const std::string& billNo)
{
    TDataSet& ds = adsMain;
    // The key is set to 0, and the date is today's on this computer, not the server's.
    ds.FieldByName(kind_.KeyField).SetAsInteger(0);
    ds.FieldByName("dDate").SetAsDateTime(Today());
    if (TField* f = ds.FindField("DPrintTime")) f->SetAsDateTime(serverTime);
    ds.FieldByName("cCode").SetAsString(billNo);
    ds.FieldByName("cUserName").SetAsString(CurrentUser.UserName);
    ds.FieldByName("iFlag").SetAsInteger(0);
    // Optional fields are filled only if the kind's header has them.
    for (const char* money : {"iMoney", "iCashMoney", "iTotalMoney"})
        if (TField* f = ds.FindField(money)) f->SetAsFloat(0);
    if (TField* f = ds.FindField("iPay")) f->SetAsInteger(1);
    if (TField* f = ds.FindField("BillTypeId")) f->SetAsInteger(kind_.DefaultBillType);
    if (TField* f = ds.FindField("iAuditing")) f->SetAsInteger(0);
}

void TBillWindow::FocusScanBox()
{
    // While browsing, the box is disabled and the focus stays where it is.
    if (edtBarcode->isEnabled()) edtBarcode->setFocus();
}

void TBillWindow::TakeNewRules()
{
    // An unchanged generation means the rules are the same, and the loaded list is kept.
    if (rulesGeneration_ == BarcodeRulesGeneration()) return;
    ruleItems_.Clear();
    GetBarcodeRuleNames(ruleItems_);
    rulesGeneration_ = BarcodeRulesGeneration();
    RefillBarcodeRuleCombo(cmbBarcodeRule);
}

void TBillWindow::ScanBarcode(const std::string& barcode)
{
    if (EditState != esEditing) return;
    TakeNewRules();
    int ruleIndex = cmbBarcodeRule->currentIndex();
    // Sets the combo to ruleIndex when it differs from the combo's current rule, with signals
    // blocked so no rule-change handler runs. It runs on both paths, so a refused scan shows the
    // same rule an accepted one would.
    const auto showRule = [&] {
        if (ruleIndex == cmbBarcodeRule->currentIndex()) return;
        const QSignalBlocker block(cmbBarcodeRule);
        cmbBarcodeRule->setCurrentIndex(ruleIndex);
    };
    try {
        bill_.EnterGoods(barcode, ruleItems_, ruleIndex, ColorNameOf);
    } catch (...) {
        showRule();
        throw;
    }
    showRule();
    StockRowWanted();
}

void TBillWindow::edtBarcodeKeyPress()
{
    // The text is trimmed of blanks before it is scanned. RunGuarded reports whether the scan went
    // through.
    const bool ok = RunGuarded([this] { ScanBarcode(std::string(TrimBlanks(edtBarcode->text().toStdString()))); });
    if (ok) edtBarcode->clear();
    else edtBarcode->selectAll();   // the next scan replaces the refused one
    // The footers are redrawn whether the scan was taken or refused.
    RefreshFooters();
    // Whatever the scan did, the next one goes to the scan box again.
    FocusScanBox();
}

bool TBillWindow::MovesScanFrom(const QWidget& field) const
{
    // The cells of the lines take scans their own way (TakeScanFromCell).
    return DBGridEh1 && &field != DBGridEh1->View() && !DBGridEh1->View()->isAncestorOf(&field);
}

void TBillWindow::ScanTypedElsewhere(const QString& text) { ScanArrived(text); }

void TBillWindow::ScanArrived(const QString& text)
{
    // Before BuildHeader there is no scan box, and the scan is dropped.
    if (!edtBarcode) return;
    edtBarcode->setText(text);
    edtBarcodeKeyPress();
}

bool TBillWindow::TakeScanFromCell(QLineEdit& editor)
{
    QTableView* view = DBGridEh1 ? DBGridEh1->View() : nullptr;
    // Only an editor inside this window's grid, and only while editing, can give up its text.
    if (!view || !view->isAncestorOf(&editor) || EditState != esEditing) return false;
    const QModelIndex at = view->currentIndex();
    const TField* field = at.isValid() ? cdsDetail.FindField(DBGridEh1->FieldNameOf(at.column())) : nullptr;
    // Only cells of integer or float fields hold a quantity or price; text cells keep what was
    // typed.
    if (!field || !(IsIntegerType(field->DataType()) || IsFloatType(field->DataType()))) return false;
    const QString text = editor.text().trimmed();
    double number = 0;
    // A quantity or a price the clerk typed stays the cell's; letters, or a run of digits no quantity or price
    // has, are a barcode.
    if (text.isEmpty() || (ParseDouble(text.toStdString(), number) && text.size() < kShortestNumericBarcode))
        return false;
    // The cell keeps what it held: the editor shows it again and closes with it.
    view->itemDelegate()->setEditorData(&editor, at);
    // Moving the focus to the view closes the editor with the restored value.
    view->setFocus();
    // After the closed editor's own commit, which is queued too.
    QMetaObject::invokeMethod(
        this, [w = QPointer<TBillWindow>(this), text] { if (w) w->ScanArrived(text); }, Qt::QueuedConnection);
    return true;
}

bool TBillWindow::SetCellText(int row, const std::string& fieldName, const QString& text)
{
    // A read-only lines dataset refuses without a message.
    if (cdsDetail.ReadOnly) return false;
    const bool ok = RunGuarded([&] { bill_.SetCell(row, fieldName, text.toStdString()); });
    // The footers and the stock are refreshed even when the cell was refused.
    RefreshFooters();
    StockRowWanted();
    return ok;
}

std::string TBillWindow::ColorNameOf(int colorId)
{
    std::string name;
    // The name is empty when the colour data object is absent.
    if (DalColor) DalColor->GetNameById(colorId, name);
    return name;
}

void TBillWindow::AddNewLine()
{
    if (!cdsDetail.Active() || cdsDetail.ReadOnly) return;
    // A failed append adds no line and moves nothing.
    if (!AppendNewRecord(cdsDetail)) return;
    QTableView* view = DBGridEh1->View();
    // The new line opens on the goods-code column, or on column 0 when the grid has none.
    const int column = std::max(0, DBGridEh1->ColumnOfField("CInvCode"));
    const QModelIndex at = view->model()->index(view->model()->rowCount() - 1, column);
    view->setFocus();
    view->setCurrentIndex(at);
    view->edit(at);
}

void TBillWindow::GoodsCodeButtonClick()
{
    if (EditState != esEditing) return;
    std::string code;
    if (!PickGoods(code, "")) return;
    const QModelIndex at = DBGridEh1->View()->currentIndex();
    // RecNo counts from 1, so record 3 becomes row 2. An empty dataset always gives row 0.
    int row = at.isValid() ? at.row() : cdsDetail.RecNo() - 1;
    if (cdsDetail.IsEmpty()) row = 0;
    SetCellText(row, "CInvCode", QString::fromStdString(code));
}

void TBillWindow::OpenQuickInput()
{
    if (quickInput_) quickInput_->ShowQuickInput();
}

// Enter in the lines moves on as Tab does; at the end of the last line it starts a new one.
bool TBillWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (DBGridEh1 && watched == DBGridEh1->View() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTableView* view = DBGridEh1->View();
        const auto moveOn = [this, view] {
            const QModelIndex at = view->currentIndex();
            // From an invalid index, the start is row 0, column 0. Hidden columns are skipped to
            // the right.
            int row = std::max(at.row(), 0), column = at.column() + 1;
            while (column < view->model()->columnCount() && view->isColumnHidden(column)) ++column;
            if (column >= view->model()->columnCount()) {
                // Past the last column of the last line a new line is added. Otherwise the move
                // wraps to column 0 of the next row; for example, with 3 rows, the last column of
                // row 0 leads to row 1, column 0.
                if (row + 1 >= view->model()->rowCount()) {
                    RunGuarded([this] { AddNewLine(); });
                    return;
                }
                column = 0;
                ++row;
            }
            view->setCurrentIndex(view->model()->index(row, column));
        };
        // In empty lines Enter and Down start the first line, as Enter at the end of the last one adds the next.
        const bool noLines = view->model()->rowCount() == 0;
        if (noLines && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
            RunGuarded([this] { AddNewLine(); });
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // An Enter that an open cell editor passed on is the editor's: its delegate commits the typed value
            // after this key, and the move follows that commit. Staying on the cell would let the next number
            // typed (3 Enter 2 Enter across the sizes) overwrite the one just entered.
            QWidget* focus = QApplication::focusWidget();
            // Returning false lets the open editor receive the Enter. The deferred check moves on
            // only once the editor has closed, and does nothing if another editor has taken the
            // focus.
            if (focus && focus != view && view->isAncestorOf(focus)) {
                QTimer::singleShot(0, view, [view, moveOn] {
                    QWidget* now = QApplication::focusWidget();
                    if (!(now && now != view && view->isAncestorOf(now))) moveOn();
                });
                return false;
            }
            moveOn();
            // An Enter on the view itself is consumed after the move.
            return true;
        }
    }
    return TDumoForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- actions

void TBillWindow::acAddExecute()
{
    // Runs before anything on screen changes.
    TDalBillHelper::CheckBaseData(kind_.BillName);   // raises when a purchase has no supplier or store to go to
    setUpdatesEnabled(false);
    struct Redraw {
        QWidget* w;
        ~Redraw() { w->setUpdatesEnabled(true); }
    } redraw{this};
    // If the bill does not start a new one, the window is left as it was.
    if (!bill_.New()) return;
    // Rules changed elsewhere since the last scan are loaded for the new bill.
    TakeNewRules();
    NewBillStarted();
    ShowHeader();
    FocusScanBox();
}

void TBillWindow::acEditExecute() { bill_.Edit(); }

void TBillWindow::acSaveExecute()
{
    // A date being typed is the bill's once its typing ends; a save from the toolbar or its key ends it.
    for (QDateEdit* date : findChild<QWidget*>("pnlHeader")->findChildren<QDateEdit*>())
        if (date->hasFocus()) date->interpretText();
    // The save returns the bill's id. The header, the stock, AfterSaved and FollowSave then run in
    // this order with that id.
    const int id = bill_.SaveAndBrowse();
    ShowHeader();
    StockRowWanted(true);   // audited at once with the option
    AfterSaved(id);
    bill_.FollowSave(id);
}

void TBillWindow::acCancelExecute() { bill_.Cancel(); }

// The header shows the bill's state afterwards even when the step fails half-way.
void TBillWindow::ShowHeaderAfter(const std::function<void()>& step)
{
    // The stock shown too: an audit moves it.
    struct Shown {
        TBillWindow* w;
        // The destructor runs when step returns and also when it throws.
        ~Shown()
        {
            w->ShowHeader();
            w->StockRowWanted(true);
        }
    } shown{this};
    step();
}

void TBillWindow::acDeleteExecute()
{
    if (!MsgConfirm("单据删除后不能恢复，您确实要删除当前单据吗？")) return;
    ShowHeaderAfter([this] { bill_.Delete(); });
}

void TBillWindow::acCheckExecute()
{
    // Without the right, EAbort ends the action before the bill changes.
    if (!CurrentUser.CheckRight(kind_.RightAudit)) throw EAbort();
    ShowHeaderAfter([this] { bill_.Audit(); });
}

void TBillWindow::acUnCheckExecute()
{
    if (!CurrentUser.CheckRight(kind_.RightUnaudit)) throw EAbort();
    ShowHeaderAfter([this] { bill_.Unaudit(); });
}

void TBillWindow::acPreExecute() { bill_.Step(-1); }
void TBillWindow::acNextExecute() { bill_.Step(1); }

void TBillWindow::acOpenExecute()
{
    // If the current bill's changes are not settled, nothing opens.
    if (!CheckSaved()) return;
    int id = 0;
    // Choosing no bill leaves the current one loaded.
    if (!PickBill(id)) return;
    LoadBill(id);
    SetEditState(esBrowsing);
}

void TBillWindow::acImportExecute()
{
    // A read-only lines dataset refuses with the kind's own text.
    if (cdsDetail.ReadOnly) throw EDumoError(kind_.ImportRefused);
    DBGridEh1->View()->setFocus();
    const auto run = [this] {
        TfrmImportExcelToBill window(this, this);
        RunModal(window);
    };
    // bill_ decides when the import window runs.
    bill_.RunImport(run);
    RefreshFooters();
    StockRowWanted();
}

int TBillWindow::RunModal(QDialog& dialog) { return detail::ExecModal(&dialog); }

void TBillWindow::AddLine(const TImportLine& line)
{
    bill_.ImportLine(line, ColorNameOf);
    // The window stays responsive through a long import without redrawing at every line.
    if (importedLines_ < 0 || ++importedLines_ % 500 == 0) QApplication::processEvents();
}

void TBillWindow::ImportStarting()
{
    bill_.BeginImport();
    // The counter at 0 also stops RefreshFooters until the import ends.
    importedLines_ = 0;
    // The grid is not redrawn line by line while the import runs.
    cdsDetail.DisableControls();
}

void TBillWindow::ImportFinished()
{
    // Set to -1 before the refresh, so RefreshFooters does run.
    importedLines_ = -1;
    bill_.EndImport();
    cdsDetail.EnableControls();
    RunGuarded([this] { RefreshFooters(); });
    StockRowWanted();
}

// No extra variables are added for the print here.
std::string TBillWindow::PrintVariables() { return {}; }

void TBillWindow::RunFilledReport(int reportId, int tag)
{
    auto job = TDalFrxReport::Create(reportId);
    FillPrintJob(*job);
    job->Run(tag);
}

void TBillWindow::PrintMenuItemClick(QAction* item)
{
    const int tag = TDalReportMenu::Tag(item);
    // Tag 0 means the item is not a report, and nothing runs.
    if (tag == 0) return;
    // The report id is the tag's absolute value, and the signed tag is passed along. For example,
    // -12 runs report 12 with tag -12.
    RunReport(std::abs(tag), tag);
}

void TBillWindow::acPrintExecute()
{
    // A bill being edited is not printed; the kind's message is shown instead.
    if (EditState == esEditing) {
        MsgInfo(kind_.PrintUnsaved);
        return;
    }
    int width = 0;
    try {
        // stoi throws for an empty or non-numeric value, which then gives width 0.
        width = std::stoi(GetSimpleValue("PageWidth"));
    } catch (const std::exception&) {
        width = 0;
    }
    const std::string header = JoinSpread(width, GridPrintHeader());
    TGridPrinter printer;
    printer.BeforeGridFile = kind_.PrintTopFile;
    printer.AfterGridFile = kind_.PrintBottomFile;
    if (kind_.PrintShopFont) {
        const std::string size = GetSimpleValue("FontSize"), height = GetSimpleValue("LineHeight");
        const std::string name = GetSimpleValue("FontName");
        // A numeric size is cut to an integer of at least 1, so "10.5" gives 10 and "0.5" gives 1.
        // A non-numeric size gives 9, and a non-numeric line height gives 0.
        printer.FontSize = IsNumeric(size) ? std::max(1, static_cast<int>(std::atof(size.c_str()))) : 9;
        printer.RowHeight = IsNumeric(height) ? static_cast<int>(std::atof(height.c_str())) : 0;
        if (!name.empty()) printer.FontName = QString::fromStdString(name);
    }
    // A stock row the kind does not print is removed for the preview. Footers puts the row, its
    // label and a fresh stock lookup back afterwards.
    const bool stockRow = kind_.StockFooterRow && !kind_.PrintStockRow;
    if (stockRow) DBGridEh1->SetFooterRowCount(1);
    struct Footers {
        TBillWindow* w;
        bool restore;
        ~Footers()
        {
            if (!restore) return;
            w->DBGridEh1->SetFooterRowCount(2);
            w->DBGridEh1->SetFooterText(0, 1, "库  存", true);
            w->StockRowWanted(true);
        }
    } footers{this, stockRow};
    // the columns left out come back when the preview closes, whatever it did
    struct Shown {
        TDumoGrid& grid;
        std::vector<int> columns;
        ~Shown()
        {
            for (int c : columns) grid.SetColumnVisible(c, true);
        }
    } shown{*DBGridEh1, {}};
    for (const std::string& field : GridPrintHiddenFields()) {
        const int c = DBGridEh1->ColumnOfField(field);
        // Only columns shown now are hidden and recorded, so columns the user had hidden stay
        // hidden afterwards.
        if (c < 0 || !DBGridEh1->ColumnVisible(c)) continue;
        DBGridEh1->SetColumnVisible(c, false);
        shown.columns.push_back(c);
    }
    // Titles and a text hook put on for the print go when the preview closes, whatever it did.
    struct Retitled {
        TDumoGrid& grid;
        std::vector<std::pair<int, QString>> titles;
        TField* hooked = nullptr;
        std::function<std::string(const TField&)> hook;
        ~Retitled()
        {
            for (const auto& [c, title] : titles) grid.ColumnInfo(c).Title = title;
            if (hooked) hooked->OnGetText = std::move(hook);
        }
    } retitled{*DBGridEh1, {}, nullptr, {}};
    // In this mode iPrice is titled as the tag price. iSPrice shows the charged price iMoney /
    // iNum, so 250 over 2 pieces shows 125 and 0 pieces shows blank. The field's previous text
    // hook is kept and restored.
    if (kind_.PrintChargedPrice) {
        const auto retitle = [&](const char* field, const char* title) {
            const int c = DBGridEh1->ColumnOfField(field);
            if (c < 0) return -1;
            retitled.titles.emplace_back(c, DBGridEh1->ColumnInfo(c).Title);
            DBGridEh1->ColumnInfo(c).Title = QString::fromUtf8(title);
            return c;
        };
        retitle("iPrice", "吊牌价");
        if (retitle("iSPrice", "单价") >= 0) {
            retitled.hooked = &cdsDetail.FieldByName("iSPrice");
            retitled.hook = retitled.hooked->OnGetText;
            retitled.hooked->OnGetText = [](const TField& f) {
                TDataSet& lines = f.DataSet();
                const double qty = lines.FieldByName("iNum").AsFloat();
                if (qty == 0) return std::string();
                return FormatDisplayDouble(Currency::FromDouble(lines.FieldByName("iMoney").AsFloat() / qty).ToDouble());
            };
        }
    }
    // The memo is printed only with a loaded, non-empty header that has a CMemo field.
    const TField* memo = bill_.HasBill() ? adsMain.FindField("CMemo") : nullptr;
    PreviewGridPrint(printer, *DBGridEh1, kind_.PrintTitle, header, GridPrintFooter(),
                     memo && !adsMain.IsEmpty() ? memo->AsString() : std::string());
}

std::string TBillWindow::HeaderText(const std::string& field) const
{
    // This returns the text the control shows, and an empty string for a missing or unknown
    // control.
    QWidget* w = HeaderControl(field);
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* date = qobject_cast<QDateEdit*>(w)) return date->text().toStdString();
    return std::string();
}

std::string TBillWindow::GridPrintFooter() { return GetSimpleValue("BtCenter"); }

std::vector<std::string> TBillWindow::GridPrintHeader()
{
    // The lines printed above the grid are the party, the store, the bill number and the date, as
    // their header controls show them.
    return {kind_.PartyCaption + "：" + HeaderText(kind_.PartyField), kind_.StoreCaption + "：" + HeaderText(kind_.StoreField),
            "单号：" + HeaderText("cCode"), "日期：" + HeaderText("dDate")};
}

void TBillWindow::closeEvent(QCloseEvent* event)
{
    // If closing would lose unsettled changes, the window stays open.
    if (!CheckSaved()) {
        event->ignore();
        return;
    }
    // The layout is saved only when the window really closes.
    DBGridEh1->SaveLayout(kind_.LayoutSection);
    TDumoForm::closeEvent(event);
}

#include "moc_BillWindow.cpp"
