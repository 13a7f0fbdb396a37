#pragma once
// The shop settings window ("系统设置"): member-card rules and the SMS account, read from and written to
// the session's settings, which are then posted whole. The two passwords are masked and write-only.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TfrmMySet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMySet(QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QLineEdit* edtVipPwd = nullptr;
    QCheckBox* cbVipNeedPwd = nullptr;
    QCheckBox* cbVipOnlyLocal = nullptr;
    QCheckBox* cbAllowInputCardId = nullptr;
    QCheckBox* cbAllowEditAll = nullptr;
    QLineEdit* EdtNewPass1 = nullptr;
    QLineEdit* EdtNewPass2 = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtSign = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void LoadSettings();
    // Writes the boxes into the settings; raises when the two passwords differ (nothing is sent then).
    void SaveSettings();
    void btnOKClick();
};

inline constexpr const char* kPasswordsDifferMessage = "两次输入密码不一致！";
