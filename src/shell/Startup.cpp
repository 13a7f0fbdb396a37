#include "Startup.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "AppPaths.h"
#include "DalGlobals.h"
#include "DumoApplication.h"
#include "IniFile.h"
#include "Messages.h"
#include "UiUtils.h"
#include "UserInfo.h"
#include "frmLogin.h"
#include "frmMain.h"

extern char** environ;

std::string UpdateFolder()
{
    return ProgramFolder() + "update/";
}

void EnsureUpdateFolder()
{
    std::error_code ec;
    std::filesystem::create_directories(UpdateFolder(), ec);
}

bool StartUpdateSwapper()
{
    if (!FileExists(UpdateFolder() + kMainProgramFile))
        return false;
    const std::string swapper = ProgramFolder() + kSwapperProgram;
    std::string arg0 = swapper, arg1 = kMainProgramFile, arg2 = kMainProgramFile;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, swapper.c_str(), nullptr, nullptr, argv, environ) == 0;
}

namespace {
void InfoBox(const std::string& text)
{
    MsgInfo(text);
}
void ErrorBox(const std::string& text)
{
    MsgErr(text);
}
}  // namespace

void InstallSessionMessages()
{
    SetUserMessageHandlers(&InfoBox, &ErrorBox);
}

int RunDumoNet(int argc, char** argv)
{
    TDumoApplication app(argc, argv);
    InstallSessionMessages();
    EnsureUpdateFolder();
    if (StartUpdateSwapper())
        return 0;
    SetDateFormats();
    SetApplicationTitle(kProgramTitle);

    auto login = std::make_unique<TfrmLogin>();
    if (login->exec() != QDialog::Accepted)
        return 0;
    int code = 0;
    {
        TfrmMain main(login.get());
        main.showMaximized();
        code = app.exec();
    }
    login.reset();
    FreeGlobals();
    return code;
}
