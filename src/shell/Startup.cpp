/*
 * Starts the program and runs it to the end. Before any window opens, it prepares the update
 * folder and applies a pending update. When a new main program is waiting, it hands over to the
 * swapper and ends. Otherwise it sets formats, title and icon, runs the login dialog, then shows
 * the main window and the message loop. The login dialog is created first and released after the
 * main window, which is given a pointer to it; the globals are freed last.
 */
#include "shell/Startup.h"

#include <sys/wait.h>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <filesystem>
#include <memory>

#include "core/AppPaths.h"
#include "core/HeapPolicy.h"
#include "dal/DalGlobals.h"
#include "ui/DumoApplication.h"
#include "core/IniFile.h"
#include "ui/Messages.h"
#include "ui/QtTranslations.h"
#include "ui/UiUtils.h"
#include "gateway/UserInfo.h"
#include "shell/frmLogin.h"
#include "ui/WindowRegistry.h"
#include "shell/frmMain.h"
#include "update/UpdateApply.h"
#include "update/UpdateClient.h"
#include "dal/DataHelper.h"


void EnsureUpdateFolder()
{
    std::error_code ec;
    std::filesystem::create_directories(UpdateFolder(), ec);
}

bool StartUpdateSwapper()
{
    // Only the presence of the main program's file in the update folder decides; without it,
    // startup goes on as usual.
    if (!FileExists(UpdateFolder() + kMainProgramFile))
        return false;
    return StartSwapperProcess(ProgramFolder(), kMainProgramFile, kMainProgramFile);
}

namespace {

// The program's icon: a "D" on the colour of the main window's background.
QIcon ProgramIcon()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x3a, 0x6e, 0xa5));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(44);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, "D");
    return QIcon(pm);
}

void InfoBox(const std::string& text)
{
    MsgInfo(text);
}
void ErrorBox(const std::string& text)
{
    MsgErr(text);
}
}  // namespace

void InstallSessionHooks()
{
    SetUserMessageHandlers(&InfoBox, &ErrorBox);
    SetOptionReader([](TShopOption option) { return TDataHelper::IsOptionOn(option); });
}

int RunDumoNet(int argc, char** argv)
{
    KeepLargeBuffersInHeap();
    TDumoApplication app(argc, argv);
    InstallQtChineseTranslations(app);
    // Installed before the update steps and the login, so the boxes and option questions raised
    // during them already reach the message seam.
    InstallSessionHooks();
    EnsureUpdateFolder();
    ApplyPendingUpdate();
    // With the swapper started, the process ends at once with 0, before any login or window.
    if (StartUpdateSwapper())
        return 0;
    SetDateFormats();
    SetApplicationTitle(kProgramTitle);
    QApplication::setWindowIcon(ProgramIcon());

    auto login = std::make_unique<TfrmLogin>();
    // A cancelled login ends the program with 0, without a main window ever being built.
    if (login->exec() != QDialog::Accepted)
        return 0;
    int code = 0;
    {
        // The block destroys the main window before the login dialog it holds a pointer to is
        // reset and before the globals are freed.
        TfrmMain main(login.get());
        // Without a window manager a maximise request does nothing: the window takes the screen itself.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
        main.showMaximized();
        // The first activation may come late or, on a bare display, never.
        RunGuarded([&main] { main.RefreshSession(); });
        code = app.exec();
    }
    login.reset();
    // Runs only after every window built on the globals is gone.
    FreeGlobals();
    return code;
}
