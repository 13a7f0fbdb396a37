/*
 * A dialog that starts the mandatory update once it is showing. A single-shot timer fires after
 * one second; the handler downloads, verifies and unpacks the package with a progress bar, applies
 * the pending update only when that succeeded, and then closes the dialog with accept. The public
 * fields DownloadUrl, UpdateFolder and PublicKey must be set before the timer fires.
 */
#include "update/frmAupMain.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Errors.h"
#include "ui/DumoApplication.h"
#include "ui/Messages.h"
#include "update/UpdateApply.h"
#include "update/UpdateClient.h"

TfrmAupMain::TfrmAupMain(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAupMain");
    setWindowTitle("系统升级");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Label1 = new QLabel("正在下载新版程序，请稍后...", this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    setFixedSize(360, sizeHint().height());
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // The download starts from the event loop, so it begins only after the constructor has
    // returned and the dialog has had a second to show.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
}

void TfrmAupMain::Timer1Timer()
{
    Timer1->stop();
    RunGuarded([this] { DownloadUpdate(); });
    // If DownloadUpdate throws before its last line, Succeeded keeps its false default and
    // ApplyPendingUpdate is skipped.
    if (Succeeded)
        ApplyPendingUpdate();
    accept();
}

void TfrmAupMain::DownloadUpdate()
{
    if (DownloadUrl.empty())
        throw EDumoError("未初始化下载地址：DownloadUrl");
    // The bar counts kilobytes, so that a large package fits its integer range.
    TAupDownFile downloader;
    downloader.OnWorkBegin = [this](int64_t total) {
        // Example: a total of 5,000,000 bytes gives a range of 0 to 4882. The floor of 1 keeps the
        // range non-empty for a total under 1 KB or of 0.
        ProgressBar1->setRange(0, static_cast<int>(std::max<int64_t>(1, total / 1024)));
        ProgressBar1->setValue(0);
        // This repaints the bar during the blocking download but leaves clicks and keys unhandled
        // until it finishes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    downloader.OnWork = [this](int64_t received) {
        ProgressBar1->setValue(static_cast<int>(received / 1024));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    downloader.OnWorkEnd = [this] { ProgressBar1->setValue(0); };
    // Empty members fall back to the program's folder and the configured key. "::" is needed
    // because the member UpdateFolder hides the free function.
    const TUpdateDownload result = DownloadAndUnzipUpdate(
        DownloadUrl, UpdateFolder.empty() ? ::UpdateFolder() : UpdateFolder,
        PublicKey.empty() ? UpdatePublicKey() : PublicKey, downloader);
    Succeeded = result.Ok();
}

#include "moc_frmAupMain.cpp"
