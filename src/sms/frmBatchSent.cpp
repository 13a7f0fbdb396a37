/*
 * Sends one message to a list of numbers, one number per line of the lower memo. The constructor
 * builds the widgets and keeps two labels current as the user types: the remaining characters and
 * the number of lines. The flag busy_ is shared by QueryBalance and btnSentClick. While a service
 * call runs it blocks closing, Esc and a second command. A send first queries a fresh balance and
 * checks the message and numbers, then runs RunSendGroups on a worker thread with its progress
 * queued back to the window. Finally it appends what went out to the history, even when the
 * service refused part way.
 */
#include "sms/frmBatchSent.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/DateTime.h"
#include "sms/SmsData.h"
#include "sms/SmsSend.h"
#include "sms/SmsUi.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"

// The service object gets the credentials here; the same name and password are also kept as
// fields.
TfrmBatchSent::TfrmBatchSent(const std::string& userName, const std::string& password, const std::string& phones,
                             QWidget* parent)
    : QDialog(parent), FZeroDot(std::make_unique<TZeroDot>(userName, password)), FUserName(userName),
      FPassword(password)
{
    setObjectName("frmBatchSent");
    setWindowTitle("发短信");
    ApplyLibraryIcon(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("短信内容（最多70个汉字）", this));
    mContent = new QPlainTextEdit(this);
    mContent->setObjectName("mContent");
    mContent->setPlainText(kSmsInitialContent);
    mContent->setFixedHeight(90);
    layout->addWidget(mContent);
    lbContentLength = new QLabel(this);
    lbContentLength->setObjectName("lbContentLength");
    layout->addWidget(lbContentLength);

    auto* phonesRow = new QHBoxLayout;
    phonesRow->addWidget(new QLabel("准备接收短信的手机号码:", this));
    lbLines = new QLabel(this);
    lbLines->setObjectName("lbLines");
    phonesRow->addWidget(lbLines);
    phonesRow->addStretch();
    layout->addLayout(phonesRow);
    mMobilPhone = new QPlainTextEdit(this);
    mMobilPhone->setObjectName("mMobilPhone");
    mMobilPhone->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The numbers handed in are split and rewritten one per line, so the line count shown below
    // matches what MemoLines later reads back.
    mMobilPhone->setPlainText(LinesText(SplitNumbers(phones)));
    layout->addWidget(mMobilPhone, 1);

    auto* progressRow = new QHBoxLayout;
    pbSend = new QProgressBar(this);
    pbSend->setObjectName("pbSend");
    // A placeholder range; btnSentClick sets the real one to the group count before each send.
    pbSend->setRange(0, 1);
    pbSend->setValue(0);
    pbSend->setVisible(false);   // shown once a send starts
    lbProgress = new QLabel(this);
    lbProgress->setObjectName("lbProgress");
    progressRow->addWidget(pbSend, 1);
    progressRow->addWidget(lbProgress);
    layout->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel("剩余短信条数", this));
    lbBlance = new QLabel(this);
    lbBlance->setObjectName("lbBlance");
    lbBlance->setMinimumWidth(60);
    buttons->addWidget(lbBlance);
    btnGetBlance = new QPushButton("查余额", this);
    btnGetBlance->setObjectName("btnGetBlance");
    buttons->addWidget(btnGetBlance);
    buttons->addStretch();
    btnSent = new QPushButton("发送", this);
    btnSent->setObjectName("btnSent");
    btnExit = new QPushButton("退出", this);
    btnExit->setObjectName("btnExit");
    buttons->addWidget(btnSent);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);

    // Both labels are filled once here, because the textChanged handlers below only run on later
    // edits.
    lbContentLength->setText(QString::fromStdString(RemainingCharsText(mContent->toPlainText().toStdString())));
    lbLines->setText(QString::number(MemoLines(mMobilPhone->toPlainText()).size()));
    connect(mContent, &QPlainTextEdit::textChanged, this, [this] {
        lbContentLength->setText(QString::fromStdString(RemainingCharsText(mContent->toPlainText().toStdString())));
    });
    connect(mMobilPhone, &QPlainTextEdit::textChanged, this,
            [this] { lbLines->setText(QString::number(MemoLines(mMobilPhone->toPlainText()).size())); });
    // Errors thrown by the handlers, such as a refusal rethrown at the end of btnSentClick, are
    // passed to RunGuarded instead of leaving the slot.
    connect(btnSent, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSentClick(); }); });
    connect(btnGetBlance, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnGetBlanceClick(); }); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 520);
}

TfrmBatchSent::~TfrmBatchSent() = default;

void TfrmBatchSent::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows of the same window do not ask for the balance again.
    if (shownOnce_) return;
    shownOnce_ = true;
    // The balance is asked once the window is on the screen, so its loop runs while the service answers.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { btnGetBlanceClick(); }); });
}

void TfrmBatchSent::closeEvent(QCloseEvent* event)
{
    // Refusing to close while busy keeps the dialog alive, together with the locals its worker
    // lambdas use by reference, until RunOffUiThread returns.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmBatchSent::reject()
{
    // Esc reaches reject, so it is ignored while busy, like the close button.
    if (!busy_) QDialog::reject();
}

void TfrmBatchSent::ShowBalance(int balance) { lbBlance->setText(QString::number(balance)); }

int TfrmBatchSent::QueryBalance()
{
    // busy_ is cleared on both the normal and the throwing path; the error is rethrown so the
    // caller (RunGuarded, or btnSentClick) still sees it.
    busy_ = true;
    try {
        const int balance = RunOffUiThread<int>(this, [this] { return FZeroDot->QueryBalance(); });
        busy_ = false;
        ShowBalance(balance);
        return balance;
    } catch (...) {
        busy_ = false;
        throw;
    }
}

void TfrmBatchSent::btnGetBlanceClick()
{
    // This stops the balance query from the first show and a click from overlapping.
    if (!busy_) QueryBalance();
}

void TfrmBatchSent::btnSentClick()
{
    if (busy_) return;
    const std::vector<std::string> lines = MemoLines(mMobilPhone->toPlainText());
    const std::string message = mContent->toPlainText().toStdString();
    // All three arguments are evaluated before CheckSendable is called, so the balance is queried
    // and shown each time, and a failing query aborts the send before anything goes out.
    CheckSendable(static_cast<int>(lines.size()), QueryBalance(), message);
    if (!HasSignature(message)) {
        MessageDlg(kSmsUnsigned, TMsgDlgType::Warning, mbOK);
        return;
    }
    if (!AnySendableNumber(lines)) {
        MessageDlg(kSmsNoValidNumber, TMsgDlgType::Warning, mbOK);
        return;
    }

    // The bar's range is the number of groups, so each progress report moves it by whole groups.
    const int groups = GroupCount(static_cast<int>(lines.size()));
    pbSend->setVisible(true);
    pbSend->setRange(0, groups);
    pbSend->setValue(0);
    lbProgress->setText(QString("0/%1").arg(groups));
    // The progress callback runs on the worker thread. It posts a queued call to the window's
    // thread, and that call checks self again because the dialog may be gone by the time it runs.
    QPointer<TfrmBatchSent> self(this);
    auto progress = [self](int done, int total) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, done, total] {
                if (!self) return;
                self->pbSend->setValue(done);
                self->lbProgress->setText(QString("%1/%2").arg(done).arg(total));
            },
            Qt::QueuedConnection);
    };
    // run is declared outside the try so that it can be read after the worker has finished.
    TSendRun run;
    busy_ = true;
    try {
        // Capturing by reference works because RunOffUiThread does not return until the work has
        // ended; each group is sent through FZeroDot on the worker thread.
        run = RunOffUiThread<TSendRun>(this, [&] {
            return RunSendGroups(lines, message, [this](const std::string& numbers, const std::string& msg) {
                return FZeroDot->Send(numbers, msg);
            }, progress);
        });
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;

    // One timestamp serves whichever history row is written.
    const std::string now = DateTimeToStr(Now());
    if (run.Refused) {
        // What went out before the refusal is history too: the shop must not send it twice.
        if (run.GroupsSent > 0) {
            // Only the lines of the groups that went out are recorded, and their count goes into
            // the history row.
            const std::vector<std::string> sent = run.SentLines(lines);
            AppendHistory(message, JoinNumbers(sent), now, static_cast<int>(sent.size()));
        }
        // The worker's own exception is preferred; otherwise the service's refusal text is raised
        // as an EDumoError.
        if (run.Error) std::rethrow_exception(run.Error);
        throw EDumoError(run.RefusalText);
    }
    // On full success the row holds every memo line, and its count is the number of lines, not
    // only the numbers the service accepted.
    AppendHistory(message, JoinNumbers(lines), now, static_cast<int>(lines.size()));
    MessageDlg(run.LastResult, TMsgDlgType::Information, mbOK);
}

#include "moc_frmBatchSent.cpp"
