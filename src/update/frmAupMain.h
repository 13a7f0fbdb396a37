#pragma once
// The mandatory update's window: downloads the package with a progress bar about a second after it opens,
// verifies and unpacks it, installs the update list and closes.
#include <QDialog>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;

class TfrmAupMain : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAupMain(QWidget* parent = nullptr);

    std::string DownloadUrl;
    std::string UpdateFolder;   // empty: the program's
    std::string PublicKey;      // empty: the setting
    bool Succeeded = false;     // the package arrived, was verified and installed

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    // EDumoError "未初始化下载地址：DownloadUrl" without an address.
    void DownloadUpdate();

private:
    void Timer1Timer();
};
