#include "shell/frmMain.h"
#include "shell/frmNavigation.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <QApplication>
#include <QLineEdit>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

#include "ui/ActionRights.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "shell/ComRegistration.h"
#include "core/DateTime.h"
#include "ui/DumoApplication.h"
#include "ui/LayoutStore.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "dal/DalGlobals.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"
#include "ui/UiUtils.h"
#include "ui/WindowRegistry.h"
#include "shell/frmLogin.h"
#include "shell/WindowOpening.h"
#include "core/ShopOptions.h"
#include "core/Rights.h"

struct TfrmMain::TActionDef {
    const char* name;
    const char* caption;
    int tag;                        // the right that enables the action (0: always)
    int checks;                     // the right tested again before opening (0: none)
    const char* window;             // the window class it opens, or
    void (TfrmMain::*handler)();    // what it does itself
    const char* shortcut;
    QStyle::StandardPixmap icon;
};

namespace {

// Toolbar entries may carry their own caption: "acVIP=会员管理"; "-" is a separator.
const std::vector<const char*> kClerkToolBar = {
    "acSell", "acAdjust", "acCheckStore", "acVIP=会员管理", "-", "acSellReport=销售报表", "acStockReport",
    "acReportPSS", "-", "acEditPass", "-", "acExit"};
const std::vector<const char*> kBackEndToolBar = {
    "acPurchase", "acSell", "acSellBack", "acAdjust", "-", "acInventory", "acCustomer", "acVIP=会员管理", "-",
    "acEditPass", "-", "acNav", "acHelp", "acExit"};

const char* const kStatusNotice = "祝您生意兴隆！";

// The client area's background: a quiet tile, repeated from the top-left corner.
QPixmap BackgroundTile()
{
    QPixmap tile(64, 64);
    tile.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter p(&tile);
    p.setPen(QColor(0x44, 0x7a, 0xb2));
    p.drawLine(0, 63, 63, 0);
    p.drawLine(0, 31, 31, 0);
    p.drawLine(32, 63, 63, 32);
    return tile;
}

}  // namespace

TfrmMain::TfrmMain(TfrmLogin* loginForm, QWidget* parent) : QMainWindow(parent), loginForm_(loginForm)
{
    setObjectName("frmMain");
    const std::string caption = LoginAccount + " " + kProgramCaption;
    setWindowTitle(QString::fromStdString(caption));
    SetApplicationTitle(caption);

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setBackground(QBrush(BackgroundTile()));
    setCentralWidget(mdiArea_);
    SetMdiArea(mdiArea_);

    panels_ = AddStatusPanels(statusBar(), {150, 250, 150, 150});
    CreateActions();
    CreateMenus();
    CreateToolBars();
}

TfrmMain::~TfrmMain()
{
    if (::MdiArea() == mdiArea_)
        SetMdiArea(nullptr);
}

void TfrmMain::CreateActions()
{
    // Every action of the main window, in the order of the action list.
    static const TActionDef kActions[] = {
        {"acHelp", "帮助", 0, 0, nullptr, &TfrmMain::OpenHelp, "F1", QStyle::SP_DialogHelpButton},
        {"acHome", "Dumo软件网站", 0, 0, nullptr, &TfrmMain::OpenHomePage, nullptr, QStyle::SP_DriveNetIcon},
        {"acAbout", "关于...", 0, 0, "TfrmAbout", nullptr, nullptr, QStyle::SP_MessageBoxInformation},
        {"acEditPass", "修改密码", 0, 0, "ShowChangePasswordWindow", nullptr, nullptr, QStyle::SP_DialogApplyButton},
        {"acReLogin", "重新登录...", 0, 0, nullptr, &TfrmMain::ReLogin, nullptr, QStyle::SP_BrowserReload},
        {"acPurchase", "采购入库", rights::Purchase, rights::Purchase, "TfrmPurchase", nullptr, nullptr, QStyle::SP_ArrowDown},
        {"acPurBack", "采购退货", rights::PurchaseReturn, rights::PurchaseReturn, "TfrmPurBack", nullptr, nullptr, QStyle::SP_ArrowUp},
        {"acSell", "销售开单", rights::Sale, rights::Sale, nullptr, &TfrmMain::OpenSale, nullptr, QStyle::SP_FileDialogNewFolder},
        {"acSellBack", "销售退货", rights::SalesReturn, rights::SalesReturn, "TfrmSellBack", nullptr, nullptr, QStyle::SP_ArrowBack},
        {"acAdjust", "调拨开单", rights::Transfer, rights::Transfer, "TfrmAdjust", nullptr, nullptr, QStyle::SP_ArrowRight},
        {"acCheckInv", "盘 点 单", rights::GainLoss, rights::GainLoss, "TfrmCheckInv", nullptr, nullptr, QStyle::SP_FileDialogDetailedView},
        {"acCustomer", "客户资料", rights::Customers, 0, "TfrmCustomer", nullptr, nullptr, QStyle::SP_DirHomeIcon},
        {"acInventory", "货品资料", rights::Goods, 0, "TfrmInventory", nullptr, nullptr, QStyle::SP_DirIcon},
        {"acImport", "从单机版升级数据...", rights::Users, 0, "TfrmUpdateToNet", nullptr, nullptr, QStyle::SP_DialogOpenButton},
        {"acBugFix", "工具程序...", rights::Users, 0, "TfrmBugFix", nullptr, nullptr, QStyle::SP_FileDialogInfoView},
        {"acVIP", "VIP会员管理", rights::Members, 0, "TfrmVip", nullptr, nullptr, QStyle::SP_FileDialogContentsView},
        {"acNav", "业务导航", 0, 0, "TfrmNavigation", nullptr, nullptr, QStyle::SP_DesktopIcon},
        {"acBegin", "快速入门...", 0, 0, nullptr, &TfrmMain::OpenQuickStart, nullptr, QStyle::SP_FileIcon},
        {"acRestoreWidth", "所有窗口恢复默认大小", 0, 0, nullptr, &TfrmMain::RestoreWidth, nullptr, QStyle::SP_TitleBarNormalButton},
        {"acFieldPermission", "字段权限设置...", rights::FieldRightsAndDictionary, 0, "TfrmFieldPermisson", nullptr, nullptr, QStyle::SP_FileDialogListView},
        {"acServerSet", "服务器设置...", rights::ServerSettings, 0, "TfrmServerSet", nullptr, nullptr, QStyle::SP_ComputerIcon},
        {"acDictEdit", "字典数据编辑...", rights::FieldRightsAndDictionary, 0, "TfrmTblFieldAttrib", nullptr, nullptr, QStyle::SP_FileDialogListView},
        {"acCheckLostInvCode", "检查误删除款号、颜色", rights::Users, 0, "TfrmCheckLostInvCode", nullptr, nullptr, QStyle::SP_FileDialogStart},
        {"acReloadServerScript", "刷新缓存", rights::RefreshCache, 0, nullptr, &TfrmMain::ReloadServerScript, nullptr, QStyle::SP_BrowserReload},
        {"acAllot", "采购订单分配", rights::PurchaseOrderAllot, rights::PurchaseOrderAllot, "TfrmAllot", nullptr, nullptr, QStyle::SP_FileDialogToParent},
        {"acRegDumoPrint", "注册打印控件", 0, 0, nullptr, &TfrmMain::RegisterPrintLibraries, nullptr, QStyle::SP_DriveFDIcon},
        {"acExit", "退出系统", 0, 0, nullptr, &TfrmMain::CloseMain, "Ctrl+Q", QStyle::SP_DialogCloseButton},
        {"acStockReport", "库存报表", rights::StockSummary, rights::StockSummary, "TfrmRealtimeStock", nullptr, nullptr, QStyle::SP_FileDialogDetailedView},
        {"acSellReport", "销售综合报表", rights::SalesReport, rights::SalesReport, "TfrmSellReport", nullptr, nullptr, QStyle::SP_FileDialogContentsView},
        {"acCheckStore", "盘点单", rights::StockCount, rights::StockCount, "TfrmCheckStore", nullptr, nullptr, QStyle::SP_FileDialogDetailedView},
        {"acMySet", "选项...", rights::SystemOptions, 0, "TfrmMySet", nullptr, nullptr, QStyle::SP_FileDialogInfoView},
        {"acReportPSS", "进销存表", rights::PurchaseSellStock, rights::PurchaseSellStock, "TfrmReportPSS", nullptr, nullptr, QStyle::SP_FileDialogListView},
    };
    for (const TActionDef& a : kActions) {
        auto* action = new QAction(QString::fromUtf8(a.caption), this);
        action->setObjectName(a.name);
        action->setIcon(style()->standardIcon(a.icon));
        if (a.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(a.shortcut)));
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        SetActionTag(action, a.tag);
        connect(action, &QAction::triggered, this, [this, &a] { RunGuarded([&] { RunAction(a); }); });
        addAction(action);   // reachable by its shortcut even when on no menu or toolbar
        actions_.append(action);
        byName_.insert(a.name, action);
    }
}

void TfrmMain::CreateMenus()
{
    QMenu* file = menuBar()->addMenu("文件(&F)");
    for (const char* name : {"acReLogin", "-", "acFieldPermission", "acBugFix", "acCheckLostInvCode", "acImport", "-",
                             "acReloadServerScript", "acDictEdit", "acRegDumoPrint", "-", "acRestoreWidth", "acMySet", "-",
                             "acExit"}) {
        if (QString(name) == "-")
            file->addSeparator();
        else
            file->addAction(Action(name));
    }
    QMenu* window = menuBar()->addMenu("窗口(&W)");
    window->addAction("层叠窗口", mdiArea_, &QMdiArea::cascadeSubWindows);
    window->addAction("垂直平铺", this, [this] { TileSubWindows(Qt::Vertical); });
    window->addAction("水平平铺", this, [this] { TileSubWindows(Qt::Horizontal); });
    window->addSeparator();
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        // The list of open windows below the fixed entries.
        const QList<QAction*> all = window->actions();
        for (int i = 4; i < all.size(); ++i)
            window->removeAction(all[i]), all[i]->deleteLater();
        for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
            QAction* a = window->addAction(sub->windowTitle());
            a->setCheckable(true);
            a->setChecked(sub == mdiArea_->activeSubWindow());
            connect(a, &QAction::triggered, mdiArea_, [this, sub] { mdiArea_->setActiveSubWindow(sub); });
        }
    });
    QMenu* help = menuBar()->addMenu("帮助(&H)");
    help->addAction(Action("acHelp"));
    help->addAction(Action("acHome"));
    help->addAction(Action("acAbout"));
}

void TfrmMain::TileSubWindows(Qt::Orientation orientation)
{
    // Vertical tiling sets the windows side by side, horizontal tiling one above the other.
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (!sub->isMinimized() && sub->isVisible())
            subs.append(sub);
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea_->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        if (orientation == Qt::Vertical) {
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, w, area.height());
        } else {
            const int h = area.height() / n;
            subs[i]->setGeometry(0, i * h, area.width(), h);
        }
    }
}

QToolBar* TfrmMain::MakeToolBar(const QString& name, const std::vector<const char*>& entries)
{
    auto* bar = new QToolBar(name, this);
    bar->setObjectName(name);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    for (const char* entry : entries) {
        const QString text = QString::fromUtf8(entry);
        if (text == "-") {
            bar->addSeparator();
            continue;
        }
        const QStringList parts = text.split('=');
        QAction* action = Action(parts[0]);
        if (parts.size() == 1) {
            bar->addAction(action);
            continue;
        }
        // A button with a caption of its own follows its action's enabling and runs it.
        auto* proxy = new QAction(action->icon(), parts[1], bar);
        proxy->setObjectName(parts[0] + "_" + name);
        proxy->setEnabled(action->isEnabled());
        connect(action, &QAction::enabledChanged, proxy, &QAction::setEnabled);
        connect(proxy, &QAction::triggered, action, &QAction::trigger);
        bar->addAction(proxy);
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

void TfrmMain::CreateToolBars()
{
    tbEmploy_ = MakeToolBar("tbEmploy", kClerkToolBar);
    tbBackEnd_ = MakeToolBar("tbBackEnd", kBackEndToolBar);
    tbEmploy_->hide();
    tbBackEnd_->hide();
}

QAction* TfrmMain::Action(const QString& name) const
{
    return byName_.value(name, nullptr);
}

QString TfrmMain::PanelText(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < panels_.size() ? panels_[static_cast<size_t>(index)]->text()
                                                                        : QString();
}

void TfrmMain::RefreshSession()
{
    const TUserInfo& user = CurrentUser;
    std::string storeName;
    if (DalStore)
        DalStore->GetNameById(user.StoreId, storeName);
    panels_[0]->setText(QString::fromStdString("账号:" + LoginAccount));
    panels_[1]->setText(QString::fromStdString("操作员:" + user.UserName + " [" + storeName + "]"));
    panels_[2]->setText(QString::fromStdString("日期：" + DateToStr(user.ServerDate)));
    panels_[3]->setText(QString::fromUtf8(kStatusNotice));
    EnableActionsByRights(actions_, user.Rights);
    const bool backEnd = user.UserKind == 1;
    tbBackEnd_->setVisible(backEnd);
    tbEmploy_->setVisible(user.UserKind == 2);
    // Opened when it is not: one that is open stays where it is, since this runs at every activation of the main
    // window (a message box closed) and would otherwise put the page over the bill being entered.
    if (backEnd && !frmNavigation)
        OpenWindow("TfrmNavigation");
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !closing_)
        RunGuarded([this] {
            RefreshSession();
            RemindOncePerLogin();
        });
}

// The birthday reminder opens at the first activation after a login only: the main window is activated again
// after every message box and dialog, and a reminder closed by the clerk came back over the bill each time,
// taking the next scan or click. The member list's 生日提醒 opens it whenever asked.
void TfrmMain::RemindOncePerLogin()
{
    if (!reminderDue_) return;
    reminderDue_ = false;
    RunActivationReminder();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    const std::string question = "您确实要退出 " + ApplicationTitle() + " 吗？";
    if (MessageDlg(question, TMsgDlgType::Information, mbOK | mbCancel) != mbOK) {
        event->ignore();
        return;
    }
    closing_ = true;
    // A window that keeps unsaved work refused to close and said why: the program stays.
    if (!CloseChildWindows()) {
        closing_ = false;
        event->ignore();
        return;
    }
    event->accept();
}

// The window the user worked in last is asked first and the navigation page last: a window that keeps unsaved
// work stops the closing before the others go, so the windows stay as they were arranged (the page, closed
// first, came back at the next activation over them, un-maximising the bill), and the refusing window is
// brought to the front.
bool TfrmMain::CloseChildWindows()
{
    QList<QMdiSubWindow*> order = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(order.begin(), order.end());
    std::stable_partition(order.begin(), order.end(),
                          [](QMdiSubWindow* sub) { return !frmNavigation || sub->widget() != frmNavigation.data(); });
    for (const QPointer<QMdiSubWindow>& sub : QList<QPointer<QMdiSubWindow>>(order.begin(), order.end())) {
        if (!sub || sub->close()) continue;
        if (sub) mdiArea_->setActiveSubWindow(sub);
        return false;
    }
    return mdiArea_->subWindowList().isEmpty();
}

void TfrmMain::RunAction(const TActionDef& def)
{
    if (def.checks && !CurrentUser.CheckRight(def.checks))
        return;
    if (def.window)
        OpenOrSayNotBuilt(def.window);
    else
        (this->*def.handler)();
}

void TfrmMain::OpenSale()
{
    OpenOrSayNotBuilt(IsOptionOn(TShopOption::WholesaleSaleFirst) ? "TfrmSell" : "TfrmRcSell");
}

void TfrmMain::OpenHelp()
{
    OpenProgramFile("使用手册.chm");
}

void TfrmMain::OpenQuickStart()
{
    OpenProgramFile("快速入门.doc");
}

void TfrmMain::CloseMain()
{
    close();
}

void TfrmMain::ReLogin()
{
    // Every other window goes first: MDI children, the navigation page, dialogs left hidden.
    if (!CloseChildWindows()) return;   // a window kept its unsaved work: no re-login
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w != static_cast<QWidget*>(loginForm_) && w->isWindow() && w->isVisible())
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A shared till: the next user starts with an empty password.
    if (loginForm_) loginForm_->edtPassword->clear();
    if (loginForm_ && loginForm_->exec() == QDialog::Accepted) {
        RefreshSession();
        reminderDue_ = true;
        if (isActiveWindow()) RunGuarded([this] { RemindOncePerLogin(); });
    }
}

void TfrmMain::RestoreWidth()
{
    LayoutStore().DeleteFile();
    MsgInfo("当前账套所有窗口恢复默认大小 完成！");
}

void TfrmMain::ReloadServerScript()
{
    TWebHelper::Execute("DALURL_Admin_ReloadServerScript");
}

void TfrmMain::RegisterPrintLibraries()
{
    // The data-packet engine of the print library is built into it: only the library itself is registered.
    if (RegisterComServer(ProgramFolder() + "libDumoPrint.so"))
        MessageDlg("注册控件成功！", TMsgDlgType::Information, mbOK);
}

void TfrmMain::OpenProgramFile(const char* fileName)
{
    // F1 or a menu item that shows nothing leaves the user guessing: a file that is not there, or that nothing on
    // this machine opens, is said.
    const std::string path = ProgramFolder() + fileName;
    if (!FileExists(path)) {
        MsgInfo("找不到文件“" + path + "”！");
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        MsgInfo("无法打开文件“" + path + "”：本机没有能打开它的程序！");
}

void TfrmMain::OpenHomePage()
{
    const std::string url = TTextConfig::GetStr("HomePage");
    if (url.empty()) {
        MsgInfo("没有设置软件网站的地址（dumoconfig.txt 中的 HomePage）！");
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url))))
        MsgInfo("无法打开网址“" + url + "”：本机没有可用的浏览器！");
}

#include "moc_frmMain.cpp"
