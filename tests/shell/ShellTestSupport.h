#pragma once
// The fixture base of the shell tests: the program folder in a fresh temporary folder (so settings and
// layout files start empty), an empty session before and after each test, and the session's boxes
// recorded.
#include <QTemporaryDir>

#include "core/AppPaths.h"
#include "gateway/BaseUrl.h"
#include "dal/DalGlobals.h"
#include "ui/LayoutStore.h"
#include "shell/Startup.h"
#include "gateway/UserInfo.h"
#include "tests/ui/support/UiTestSupport.h"

// With DUMO_SCREENSHOT_DIR set, a window is saved as a picture there (to look at it by eye).
inline void SaveShot(QWidget& w, const char* name)
{
    if (const char* dir = std::getenv("DUMO_SCREENSHOT_DIR"))
        w.grab().save(QString(dir) + "/" + name + ".png");
}

class TShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        savedFolder_ = ProgramFolder();
        SetProgramFolder(folder.path().toStdString() + "/");
        InstallSessionHooks();
        ClearSession();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeGlobals();
        ClearSession();
        LayoutStore().SetFileName("");
        SetProgramFolder(savedFolder_);
    }
    static void ClearSession()
    {
        CurrentUser = TUserInfo();
        LoginAccount.clear();
        SetBaseUrl("");
    }

    QTemporaryDir folder;
    TBoxRecorder boxes;

private:
    std::string savedFolder_;
};
