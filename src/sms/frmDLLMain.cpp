/*
 * Main SMS window over the data module's cdsMain. A toolbar holds the actions; the left panel
 * lists the values of the chosen grouping, beside a search box and a grid with a tick column. Each
 * filter (all, ticked, group value, search) acts on that shared dataset and is followed by a
 * refreshed record position in the status bar. The login state and credentials live here: sending
 * and history first ask for a login if none succeeded yet, then open the send window with them.
 * The destructor detaches the grid and removes the filter, leaving the host's dataset unfiltered.
 */
#include "sms/frmDLLMain.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "sms/SmsUi.h"
#include "sms/frmBatchSent.h"
#include "sms/frmLoginSms.h"
#include "sms/frmSmsDialogs.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"

std::string LoginStatusText(bool loggedIn) { return loggedIn ? "已登录到短信平台" : "未登录!"; }

namespace {

// Every filter, selection and position read in this window goes through this one dataset.
TDataSet& Main() { return DM()->cdsMain; }

}  // namespace

TfrmDLLMain::TfrmDLLMain(QWidget* parent) : QDialog(parent)
{
    // Without a data module the window is not built at all, since the grid, the groups and the
    // filters all need it.
    if (!DM()) throw EDumoError(kNoDataModule);
    setObjectName("frmDLLMain");
    setWindowTitle("短信模块");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ApplyLibraryIcon(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The caption is the action's text; the shorter button text is what shows under the icon.
    auto action = [this](const char* caption, const char* button, QStyle::StandardPixmap icon) {
        auto* a = new QAction(style()->standardIcon(icon), caption, this);
        a->setIconText(button);
        ToolBar1->addAction(a);
        return a;
    };
    acGroup = action("会员分组", "分组", QStyle::SP_FileDialogListView);
    // The grouping action starts checked because the left panel starts visible; toggling it shows
    // or hides Panel1.
    acGroup->setCheckable(true);
    acGroup->setChecked(true);
    ToolBar1->addSeparator();
    acSelectAll = action("全选", "全选", QStyle::SP_DialogApplyButton);
    acReSelect = action("反选", "反选", QStyle::SP_BrowserReload);
    ToolBar1->addSeparator();
    acLoginSms = action("登录短信平台", "登录短信平台", QStyle::SP_DialogYesButton);
    acEditPwd = action("修改密码", "修改密码", QStyle::SP_FileDialogDetailedView);
    acSentSms = action("发短信", "发短信", QStyle::SP_ArrowForward);
    acMobileSet = action("手机号码", "手机设定", QStyle::SP_FileDialogContentsView);
    ToolBar1->addSeparator();
    acHistory = action("历史记录", "历史记录", QStyle::SP_FileDialogBack);
    ToolBar1->addSeparator();
    acClose = action("退出", "退出", QStyle::SP_DialogCloseButton);
    layout->addWidget(ToolBar1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    Panel1 = new QWidget(splitter);
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(4, 4, 0, 4);
    cmbGroup = new QComboBox(Panel1);
    lbLeft = new QListWidget(Panel1);
    left->addWidget(cmbGroup);
    left->addWidget(lbLeft, 1);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 4, 4, 4);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel("搜索条件", right));
    edtSearchText = new QLineEdit(right);
    search->addWidget(edtSearchText, 1);
    btnSearch = new QPushButton("搜索", right);
    search->addWidget(btnSearch);
    lbLoginStatus = new QLabel(right);
    lbLoginStatus->setMinimumWidth(120);
    search->addWidget(lbLoginStatus);
    rightLayout->addLayout(search);
    DBGridEh1 = new TDumoGrid(right);
    rightLayout->addWidget(DBGridEh1, 1);
    splitter->addWidget(Panel1);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 840});
    layout->addWidget(splitter, 1);
    StatusBar2 = new QStatusBar(this);
    StatusPanel = new QLabel(StatusBar2);
    StatusBar2->addWidget(StatusPanel, 1);
    layout->addWidget(StatusBar2);

    DBGridEh1->AutoSortMarking = true;
    DBGridEh1->SortLocal = true;
    // SetUpSmsGrid answers one grid column per entry in this list, or -1 for a missing field.
    // Index i therefore follows the list, and i == 0 is the IsSel tick column.
    const std::vector<int> shown = SetUpSmsGrid(
        *DBGridEh1, Main(),
        {{"IsSel", "选择", 40}, {"CCode", "编号", 120}, {"CName", "姓名", 71}, {"Mobile", "手机", 127},
         {"Telphone", "电话", 127}, {"DBirthday", "生日", 106}, {"CGroup", "分组", 94}, {"CardType", "类型", 88},
         {"DBeginDate", "办卡日期", 104}});
    // Only the tick is typed in; every title sorts the rows.
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] < 0) continue;
        DBGridEh1->ColumnInfo(shown[i]).ReadOnly = i != 0;
        DBGridEh1->Column(shown[i]).TitleButton = true;
    }
    // Keeps the grid's first three columns in place while scrolling sideways.
    DBGridEh1->SetFrozenColumns(3);

    // The combo's indexes are the group manager's indexes; cmbGroupChange and lbLeftClick pass
    // them to GetGroupValues and GetFilterField.
    FGroupMgr = std::make_unique<TGroupMgr>(DM()->cdsGroup.Data());
    for (const std::string& name : FGroupMgr->GetGroupNames()) cmbGroup->addItem(QString::fromStdString(name));
    if (cmbGroup->count() > 0) {
        cmbGroup->setCurrentIndex(0);
        // activated only fires on a user's choice, so the first group is filled and filtered here
        // by hand. With no groups the list stays empty and the dataset is not filtered at start.
        cmbGroupChange();
    }
    lbLoginStatus->setText(QString::fromStdString(LoginStatusText(false)));

    auto guarded = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f] { RunGuarded(f); });
    };
    guarded(acGroup, [this] { Panel1->setVisible(acGroup->isChecked()); });
    // The flag picks inverting: false ticks every row, true flips each tick.
    guarded(acSelectAll, [] { SetSelection(Main(), false); });
    guarded(acReSelect, [] { SetSelection(Main(), true); });
    guarded(acLoginSms, [this] { acLoginSmsExecute(); });
    guarded(acEditPwd, [this] {
        std::string user, psw;
        // The window goes on with the new password when its own account's password was changed.
        if (ShowEditPassword(this, user, psw) && FLoggedIn && user == FUserName) FPassword = psw;
    });
    guarded(acSentSms, [this] { acSentSmsExecute(); });
    guarded(acMobileSet, [this] {
        TfrmMobileSet dialog(this);
        dialog.exec();
    });
    guarded(acHistory, [this] { acHistoryExecute(); });
    // Closing is not guarded and goes through reject.
    connect(acClose, &QAction::triggered, this, &QDialog::reject);
    connect(cmbGroup, &QComboBox::activated, this, [this] { RunGuarded([this] { cmbGroupChange(); }); });
    connect(lbLeft, &QListWidget::itemClicked, this, [this] { RunGuarded([this] { lbLeftClick(); }); });
    // Enter in the search box presses Search.
    connect(edtSearchText, &QLineEdit::returnPressed, btnSearch, &QPushButton::click);
    connect(btnSearch, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSearchClick(); }); });
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, this, [this] { ShowPosition(); });
    ShowPosition();
    // Without auto-default, focusing Search does not make it the dialog's default button.
    btnSearch->setAutoDefault(false);
    resize(1000, 600);
}

TfrmDLLMain::~TfrmDLLMain()
{
    disconnect(DBGridEh1, nullptr, this, nullptr);   // no status for a window half gone
    // The grid lets go of the dataset before the dataset is refiltered; DM() is checked again
    // because it may already be gone here.
    DBGridEh1->SetDataSet(nullptr);
    if (DM()) FilterAll(Main());
}

void TfrmDLLMain::ShowPosition()
{
    // For example, record 3 of 120 fills the position text with 3 and 120.
    StatusPanel->setText(QString(kRecordPosition).arg(Main().RecNo()).arg(Main().RecordCount()));
}

void TfrmDLLMain::cmbGroupChange()
{
    lbLeft->clear();
    const int index = cmbGroup->currentIndex();
    if (index >= 0)
        for (const std::string& v : FGroupMgr->GetGroupValues(index)) lbLeft->addItem(QString::fromStdString(v));
    // Two fixed rows are put before the group values: row 0 shows all records and row 1 the ticked
    // ones. Values A and B therefore end up in rows 2 and 3.
    lbLeft->insertItem(0, "已选择");
    lbLeft->insertItem(0, "全部");
    lbLeft->setCurrentRow(0);
    lbLeftClick();
}

void TfrmDLLMain::lbLeftClick()
{
    const int line = lbLeft->currentRow();
    // Row -1 (no current row) also falls back to all records.
    if (line <= 0) {
        FilterAll(Main());
    } else if (line == 1) {
        FilterSelected(Main());
    } else {
        const int index = cmbGroup->currentIndex();
        if (index < 0) return FilterAll(Main());
        // Filters on the current grouping's field with the clicked row's text as the value.
        FilterGroupValue(Main(), FGroupMgr->GetFilterField(index), lbLeft->item(line)->text().toStdString());
    }
    ShowPosition();
}

void TfrmDLLMain::btnSearchClick()
{
    FilterSearch(Main(), edtSearchText->text().toStdString());
    ShowPosition();
}

void TfrmDLLMain::acLoginSmsExecute()
{
    // The login dialog is shown only until one login succeeds; a cancelled dialog leaves FLoggedIn
    // false and the status unchanged.
    if (!FLoggedIn) FLoggedIn = ShowLoginDialog(this, FUserName, FPassword);
    lbLoginStatus->setText(QString::fromStdString(LoginStatusText(FLoggedIn)));
}

void TfrmDLLMain::OpenSendWindow(const std::string& phones, const std::string* content)
{
    // A modal window on the stack, made with the current credentials; it sends nothing until its
    // own send button is pressed.
    TfrmBatchSent send(FUserName, FPassword, phones, this);
    // Replacing the text before exec also refreshes the remaining-characters label through its
    // textChanged handler.
    if (content) send.mContent->setPlainText(QString::fromStdString(*content));
    send.exec();
}

void TfrmDLLMain::acSentSmsExecute()
{
    Main().CheckBrowseMode();
    const std::string numbers = CollectNumbers(Main(), TConfig().ReadMobileFrom());
    // With nothing collected the warning is shown and no login is asked for.
    if (numbers.empty()) {
        MessageDlg(kSmsNothingTicked, TMsgDlgType::Warning, mbOK);
        return;
    }
    // The login comes only after numbers exist; the send window opens only if it succeeded.
    acLoginSmsExecute();
    if (FLoggedIn) OpenSendWindow(numbers, nullptr);
}

void TfrmDLLMain::acHistoryExecute()
{
    std::string msg, mobiles;
    // A cancelled picker ends here; otherwise the chosen message and numbers prefill the send
    // window.
    if (!ShowHistoryPicker(this, msg, mobiles)) return;
    acLoginSmsExecute();
    if (FLoggedIn) OpenSendWindow(mobiles, &msg);
}

#include "moc_frmDLLMain.cpp"
