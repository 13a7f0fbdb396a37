#pragma once
// Users and rights: the users list ("用户管理"), the user editor, the rights window and the password change.
// The service checks every write (right 1 for users and rights, the old password for a password change,
// the built-in "管理员" kept); passwords travel only as typed, to the service, which keeps their digests.
#include <QDialog>
#include <QPointer>
#include <string>

#include "core/DataSet.h"
#include "dal/StringList.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QToolBar;
class TDumoGrid;

class TfrmUsersEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUsersEdit(QWidget* parent = nullptr);
    ~TfrmUsersEdit() override;

    TDataSet adsMain;
    TDataSet cdsTemp;
    QLineEdit* edtcUseName = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* dbcmbCType = nullptr;
    QComboBox* dbcmbStoreName = nullptr;
    QPushButton* btnResetPwd = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Shows the editor on the current row (a new one while inserting); QDialog::Accepted once it is saved.
    int ShowEditor();
    void btnOkClick();
    void btnResetPwdClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void LoadOperators();
    void BeforePost(TDataSet& ds);
    void NewRecord(TDataSet& ds);
    void ShowRow();
    TStringList stores_;
    bool showing_ = false;
};

class TfrmUsers : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUsers(QWidget* parent = nullptr);
    ~TfrmUsers() override;

    TfrmUsersEdit* Editor() const { return frmUsersEdit; }
    TDumoGrid* DBGridEh1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction* Action(const QString& caption) const;

    void AddClick();
    void EditClick();
    void SaveClick();
    void CancelClick();
    void DeleteClick();
    void RightsClick();

private:
    TfrmUsersEdit* frmUsersEdit = nullptr;
};

class TfrmPurview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPurview(const std::string& userName, QWidget* parent = nullptr);
    ~TfrmPurview() override;

    TDataSet cdsRights;
    TDumoGrid* DBGridEh1 = nullptr;
    QListWidget* lbGroup = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;

    void LoadRights(const std::string& rights);
    void LoadGroups();
    void ChooseGroup(int index);
    // The given rights with the ticks of every listed right, whichever group is shown.
    std::string GetRights(const std::string& given);
};

class TfrmEditPass : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditPass(QWidget* parent = nullptr);

    QLineEdit* EdtOldPass = nullptr;
    QLineEdit* EdtNewPass1 = nullptr;
    QLineEdit* EdtNewPass2 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOKClick();
};

void ShowUsersWindow();
// The rights window for one user; true and rights replaced when the user saves.
bool EditUserRights(const std::string& userName, std::string& rights);
void ShowChangePasswordWindow();

inline constexpr const char* kUsersCaption = "用户管理";
inline constexpr const char* kNoDeleteAdminText = "不能删除内置“管理员”!";
inline constexpr const char* kNoAdminRightsText = "不能修改系统内置“管理员”的权限！";
inline constexpr const char* kPasswordsDifferText = "两次密码输入不一致，请重新输入！";
inline constexpr const char* kEmptyUserNameText = "用户名不能为空！请输入用户名！";
inline constexpr const char* kClerkNeedsStoreText = "营业员必需指定所属仓库（商场）名称！";
inline constexpr const char* kNewPasswordsDifferText = "两次输入新密码不一致！请重新输入！";
inline constexpr const char* kPasswordChangedText = "密码修改成功！";
inline constexpr const char* kAllGroups = "全部";
