/*
 * Three small modal dialogs, each with a Show helper that runs it and, only on acceptance, copies
 * its result out before it is destroyed. The history dialog loads the host's sent-message packet
 * into ClientDataSet1 and accepts on a double-click. The number-field dialog maps three checkable
 * rows to the indexes 0 to 2 stored through TConfig. The password dialog changes the password on a
 * worker thread and keeps the new name and password for its caller.
 */
#include "sms/frmSmsDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "sms/SmsService.h"
#include "sms/SmsUi.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"

// ---- history

TfrmHistory::TfrmHistory(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmHistory");
    setWindowTitle("发短信记录");
    ApplyLibraryIcon(*this);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    auto* pageLayout = new QVBoxLayout(page);
    DBGridEh1 = new TDumoGrid(page);
    pageLayout->addWidget(DBGridEh1);
    pages->addTab(page, "已发短信");
    layout->addWidget(pages, 1);
    auto* status = new QStatusBar(this);
    StatusPanel0 = new QLabel(status);
    StatusPanel0->setFixedWidth(150);
    StatusPanel1 = new QLabel("双击会把内容和手机号传送到短信发送窗口，但不会立即送出！", status);
    status->addWidget(StatusPanel0);
    status->addWidget(StatusPanel1, 1);
    layout->addWidget(status);

    // The host hands its history as packet text; without a read callback the grid stays empty.
    if (HasReadHistory()) {
        const std::string xml = ReadHistoryXml();
        // Empty packet text leaves the dataset inactive, so ShowPosition and the double-click
        // check Active before reading it.
        if (!xml.empty()) ClientDataSet1.SetData(TDataPacket(xml));
    }
    SetUpSmsGrid(*DBGridEh1, ClientDataSet1, {{"DDate", "日期", 143}, {"Msg", "内容", 495}, {"Num", "数量", 57}});
    // Rows can only be looked at and picked here, never edited.
    DBGridEh1->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { DBGridEh1DblClick(); });
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, this, [this] { ShowPosition(); });
    ShowPosition();
    resize(780, 420);
}

TfrmHistory::~TfrmHistory() = default;

void TfrmHistory::ShowPosition()
{
    // An inactive dataset shows as record 0 of 0.
    const int count = ClientDataSet1.Active() ? ClientDataSet1.RecordCount() : 0;
    const int recNo = ClientDataSet1.Active() ? ClientDataSet1.RecNo() : 0;
    StatusPanel0->setText(QString(kRecordPosition).arg(recNo).arg(count));
}

void TfrmHistory::DBGridEh1DblClick()
{
    // Accepting only with records ensures ShowHistoryPicker has a current record to read from.
    if (ClientDataSet1.Active() && ClientDataSet1.RecordCount() > 0) accept();
}

bool ShowHistoryPicker(QWidget* parent, std::string& msg, std::string& mobiles)
{
    TfrmHistory dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    msg = dialog.ClientDataSet1.FieldByName("Msg").AsString();
    // The numbers come from MobileNumber, a field the grid does not show.
    mobiles = dialog.ClientDataSet1.FieldByName("MobileNumber").AsString();
    return true;
}

// ---- number fields

TfrmMobileSet::TfrmMobileSet(QWidget* parent) : QDialog(parent), FConfig(std::make_unique<TConfig>())
{
    setObjectName("frmMobileSet");
    setWindowTitle("手机号位置设定");
    ApplyLibraryIcon(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("手机号码在哪列？", this));
    cListBox = new QListWidget(this);
    // The row order gives the stored indexes their meaning: 0 is the first row, 1 the second, 2
    // the third.
    for (const char* item : {"手机", "编号", "电话"}) {
        auto* it = new QListWidgetItem(item, cListBox);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    // Stored text such as "0,2" ticks rows 0 and 2; any piece that is not a single digit from 0 to
    // 2 is ignored.
    const std::vector<std::string> chosen = SplitNumbers(FConfig->GetFieldIndexes());
    for (const std::string& index : chosen)
        if (index.size() == 1 && index[0] >= '0' && index[0] <= '2')
            cListBox->item(index[0] - '0')->setCheckState(Qt::Checked);
    cListBox->setFixedHeight(80);
    layout->addWidget(cListBox);
    layout->addWidget(new QLabel("可以多选，程序会自动去除重复号码和错误号码！", this));
    // The OK click runs btnOKClick through the row's guarded call, and Cancel rejects.
    std::tie(btnOK, btnCancel) = AddOkCancelRow(*this, *layout, "确定", [this] { btnOKClick(); });
    btnOK->setDefault(true);
    setFixedSize(sizeHint());
}

void TfrmMobileSet::btnOKClick()
{
    // Ticked rows are joined in row order: rows 0 and 2 give "0,2", and no ticks store an empty
    // string.
    std::string indexes;
    for (int i = 0; i < cListBox->count(); ++i) {
        if (cListBox->item(i)->checkState() != Qt::Checked) continue;
        if (!indexes.empty()) indexes += ',';
        indexes += std::to_string(i);
    }
    FConfig->SetFieldIndexes(indexes);
    accept();
}

// ---- password

TfrmEditPass::TfrmEditPass(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmEditPass");
    setWindowTitle("密码修改");
    ApplyLibraryIcon(*this);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtUserName = new QLineEdit(this);
    EdtOldPass = new QLineEdit(this);
    EdtNewPass1 = new QLineEdit(this);
    EdtNewPass2 = new QLineEdit(this);
    for (QLineEdit* e : {EdtOldPass, EdtNewPass1, EdtNewPass2}) e->setEchoMode(QLineEdit::Password);
    form->addRow("用户名：", edtUserName);
    form->addRow("旧密码：", EdtOldPass);
    form->addRow("新密码：", EdtNewPass1);
    form->addRow("再次输入新密码：", EdtNewPass2);
    layout->addLayout(form);
    std::tie(btnOK, btnCancel) = AddOkCancelRow(*this, *layout, "登录(&O)", [this] { btnOKClick(); });
    setFixedSize(sizeHint());
}

void TfrmEditPass::btnOKClick()
{
    // The two new entries are compared as typed, before the trimming applied below.
    if (EdtNewPass1->text() != EdtNewPass2->text()) {
        MessageDlg("新密码与确认密码不一致！", TMsgDlgType::Warning, mbYes);
        return;
    }
    const std::string name = edtUserName->text().trimmed().toStdString();
    const std::string oldPsw = EdtOldPass->text().trimmed().toStdString();
    const std::string newPsw = EdtNewPass1->text().trimmed().toStdString();
    // A false answer leaves the dialog open without a message; a thrown error goes to the guarded
    // OK handler.
    const bool changed =
        RunOffUiThread<bool>(this, [&] { return TZeroDot::ChangePassword(name, oldPsw, newPsw); });
    if (!changed) return;
    // ShowEditPassword hands these to the main window, which takes the new password only when the
    // name is its own logged-in user.
    ChangedUser = name;
    ChangedPassword = newPsw;
    MessageDlg("密码修改成功！请重新登录，以使新密码升效！", TMsgDlgType::Warning, mbYes);
    accept();
}

bool ShowEditPassword(QWidget* parent, std::string& userName, std::string& newPassword)
{
    TfrmEditPass dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Filled only on acceptance, which happens only after a successful change.
    userName = dialog.ChangedUser;
    newPassword = dialog.ChangedPassword;
    return true;
}

#include "moc_frmSmsDialogs.cpp"
