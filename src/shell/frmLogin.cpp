/*
 * Runs the login dialog. Account and user boxes are filled from the settings file. OK first checks
 * for a program update, then logs in. After a good login it stores the names, builds the session
 * globals aside and commits them, starts the background cache loads and accepts. A snapshot of
 * user, base URL and account is taken before the login and put back if anything after it throws.
 * An event filter turns Enter in the fields into a move to the next control.
 */
#include "shell/frmLogin.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "gateway/BaseUrl.h"
#include "dal/BarcodeSearch.h"
#include "dal/DalDataTrasfer.h"
#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "dal/MySet.h"
#include "ui/DumoApplication.h"
#include "ui/LayoutStore.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "gateway/TextConfig.h"
#include "gateway/UserInfo.h"
#include "shell/frmMain.h"
#include "update/ProgramUpdate.h"
#include "update/frmRegisterAccount.h"

namespace {

std::string Trimmed(const QString& text)
{
    return text.trimmed().toStdString();
}

QStringList ToQt(const std::vector<std::string>& items)
{
    QStringList list;
    for (const std::string& s : items)
        list << QString::fromStdString(s);
    return list;
}

// The stored list fills the drop-down first, then the current text is set; a blank stored value
// falls back to the given text, which need not be in the list.
void FillFromSettings(QComboBox* box, const char* listKey, const char* textKey, const char* fallback)
{
    std::vector<std::string> items;
    TTextConfig::GetList(listKey, items);
    box->addItems(ToQt(items));
    QString text = QString::fromStdString(TTextConfig::GetStr(textKey));
    if (text.trimmed().isEmpty())
        text = QString::fromUtf8(fallback);
    box->setCurrentText(text);
}

// The picture beside the fields: a phone, for the mobile app.
QPixmap PhonePicture()
{
    QPixmap pm(72, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 3));
    p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    p.drawRoundedRect(QRectF(14, 4, 44, 86), 7, 7);
    p.setBrush(QColor(0x3a, 0x6e, 0xa5));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(19, 14, 34, 60));
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(QPointF(36, 82), 3.5, 3.5);
    return pm;
}

// What a login replaces, so a failed attempt can put it back.
struct TSessionState {
    // Each member is initialised from the current globals, so merely declaring a TSessionState
    // takes the snapshot that Restore puts back.
    TUserInfo User = CurrentUser;
    std::string Url = GetBaseUrl();
    std::string Account = LoginAccount;
    void Restore() const
    {
        CurrentUser = User;
        SetBaseUrl(Url);
        LoginAccount = Account;
    }
};

// The large caches load behind the main window; what has arrived is taken in between the user's events.
void StartBackgroundCacheLoads()
{
    StartCacheLoads();
    // Parented to the application, so the timer outlives the dialog; every 50 ms it takes in what
    // has arrived and deletes itself once AdoptLoadedCaches reports true.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (AdoptLoadedCaches()) timer->deleteLater();
    });
    timer->start(50);
}

// The process's barcode searcher; replaced whole by each login.
void SetBarcodeSearcher(std::unique_ptr<TBarcodeSearch> searcher)
{
    // The static owner keeps the searcher alive for the process; assigning a new one destroys the
    // previous one, and the global raw pointer is then pointed at the new one.
    static std::unique_ptr<TBarcodeSearch> owned;
    owned = std::move(searcher);
    BarcodeSearcher = owned.get();
}

}  // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmLogin");
    setWindowTitle(QString::fromUtf8(kProgramCaption));

    cmbAccount = new QComboBox(this);
    cmbAccount->setObjectName("cmbAccount");
    cmbAccount->setEditable(true);
    cmbUserName = new QComboBox(this);
    cmbUserName->setObjectName("cmbUserName");
    cmbUserName->setEditable(true);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet("lineedit-password-character: 42");
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    btnReg = new QPushButton("注册新账号", this);
    btnReg->setObjectName("btnReg");
    // Offered only where the settings name an account service.
    btnReg->setVisible(!AccountServiceUrl().empty());
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(6);
    ProgressBar1->setRange(0, 20);
    ProgressBar1->setValue(0);

    auto* picture = new QLabel(this);
    picture->setObjectName("Image1");
    picture->setPixmap(PhonePicture());
    picture->setAlignment(Qt::AlignCenter);
    auto* pictureCaption = new QLabel("扫码下载手机版APP", this);
    pictureCaption->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("账号", this), 0, 0);
    grid->addWidget(cmbAccount, 0, 1, 1, 2);
    grid->addWidget(new QLabel("用户", this), 1, 0);
    grid->addWidget(cmbUserName, 1, 1, 1, 2);
    grid->addWidget(new QLabel("密码", this), 2, 0);
    grid->addWidget(edtPassword, 2, 1, 1, 2);
    grid->addWidget(ProgressBar1, 3, 0, 1, 3);
    grid->addWidget(btnReg, 4, 0);
    grid->addWidget(btnOK, 4, 1);
    grid->addWidget(btnCancel, 4, 2);
    grid->addWidget(picture, 0, 3, 4, 1);
    grid->addWidget(pictureCaption, 4, 3);
    grid->setColumnMinimumWidth(1, 110);
    grid->setColumnMinimumWidth(2, 110);
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
    // Hidden only after the fixed size was computed, so the bar's row is already reserved and
    // showing it during loading does not change the dialog's size.
    ProgressBar1->setVisible(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    setTabOrder(cmbAccount, cmbUserName);
    setTabOrder(cmbUserName, edtPassword);
    setTabOrder(edtPassword, btnOK);
    setTabOrder(btnOK, btnCancel);
    // The editable combo boxes pass typed keys to their inner line edits, so those need the filter
    // too, or Enter there would reach the default button.
    for (QWidget* w : {static_cast<QWidget*>(cmbAccount), static_cast<QWidget*>(cmbUserName),
                       static_cast<QWidget*>(edtPassword)})
        w->installEventFilter(this);
    cmbAccount->lineEdit()->installEventFilter(this);
    cmbUserName->lineEdit()->installEventFilter(this);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnReg, &QPushButton::clicked, this, [this] { ShowRegisterAccount(this); });

    FillFromSettings(cmbAccount, "AccountList", "LastLoginAccountName", "测试账号");
    FillFromSettings(cmbUserName, "UserList", "UserName", "管理员");
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Deferred by a zero-time timer so the password focus is applied after the dialog has set its
    // own initial focus.
    if (!cmbAccount->currentText().trimmed().isEmpty())
        QTimer::singleShot(0, edtPassword, [this] { edtPassword->setFocus(); });
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in a field moves on to the next control, as Tab does: from the password to 确定, where Enter or Space
    // presses the button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Consuming the key keeps Enter from also pressing 确定, the default button, while the
            // cursor is still in a field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::btnOkClick()
{
    // The update check may not keep anybody from working: whatever goes wrong in it is left aside.
    bool mustEnd = false;
    try {
        // True means the program has to end: rejecting makes the dialog's exec return without
        // Accepted.
        mustEnd = CheckForProgramUpdate();
    } catch (...) {
    }
    if (mustEnd) {
        reject();
        return;
    }
    const std::string account = Trimmed(cmbAccount->currentText());
    const std::string userName = Trimmed(cmbUserName->currentText());
    const std::string password = Trimmed(edtPassword->text());
    // Loads still on their way were asked as the user logged in now.
    FinishCacheLoads();
    // Taken before Login, because Login itself changes the current user.
    const TSessionState before;
    bool ok = false;
    {
        // The wait cursor covers only the login call, so the error box after a failure appears
        // with the normal cursor.
        detail::WaitCursor wait;
        ok = CurrentUser.Login(userName, password, account);
    }
    if (!ok) {
        MsgErr(kLoginFailedMessage);
        // The fields keep their text; only the focus returns to the password for another try.
        edtPassword->setFocus();
        return;
    }
    // From here on a failure leaves the session of the last good login in place.
    try {
        LoginAccount = account;
        TTextConfig::SetStr("UserName", userName);
        TTextConfig::SetStr("LastLoginAccountName", account);
        TTextConfig::AddToList("UserList", userName);
        TTextConfig::AddToList("AccountList", account);
        LoadGlobals();
        LayoutStore().SetFileName(DefaultLayoutFile());
    } catch (...) {
        // Only user, base URL and account are put back; settings already written stay written. The
        // exception is rethrown, so the dialog stays open.
        before.Restore();
        throw;
    }
    // Started only after a fully successful login, so no loads run for a session that was rolled
    // back.
    StartBackgroundCacheLoads();
    accept();
}

void TfrmLogin::LoadGlobals()
{
    detail::WaitCursor wait;
    ProgressBar1->setRange(0, 20);
    ProgressBar1->setVisible(true);
    // The bar is hidden on every way out of LoadGlobals, including an exception from a load.
    struct HideBar {
        QProgressBar* bar;
        ~HideBar() { bar->setVisible(false); }
    } hide{ProgressBar1};
    // Each step advances the bar by one and lets pending paint events through, but no user input,
    // so nothing can be clicked mid-load; BuildGlobals also receives this step.
    auto step = [this] {
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Everything is built aside and replaces the session's objects only when all of them loaded.
    std::string closedMonth = TDalDataTrasfer::GetLastClosedMonth();
    auto settings = std::make_unique<TMySet>(0, CurrentUser.UserName);
    TDataPacket data;
    SelectMySetData(data);
    settings->SetData(data);
    auto searcher = std::make_unique<TBarcodeSearch>();
    step();
    auto options = std::make_unique<TDalOption>();
    step();
    auto caches = BuildGlobals(CurrentUser.StoreCode, CurrentUser.StoreId, step);

    // Reached only when every load above succeeded; from here on the session's objects are
    // replaced, with the caches committed last.
    ClosedMonth = std::move(closedMonth);
    SetMySettings(std::move(settings));
    SetBarcodeSearcher(std::move(searcher));
    SetDalOption(std::move(options));
    CommitGlobals(std::move(caches));
}

#include "moc_frmLogin.cpp"
