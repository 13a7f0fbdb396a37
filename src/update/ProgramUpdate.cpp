/*
 * Binds the update check of UpdateClient to this program: CheckForUpdate makes the decisions and
 * calls back into these hooks for the question, the modal update window, the background download
 * into the update folder and the swapper.
 */
#include "update/ProgramUpdate.h"

#include <filesystem>

#include "core/AppPaths.h"
#include "ui/Messages.h"
#include "update/UpdateApply.h"
#include "update/UpdateClient.h"
#include "update/frmAupMain.h"

bool CheckForProgramUpdate()
{
    TUpdateCheckHooks hooks;
    hooks.AskMandatory = [] {
        return MessageDlg(kMandatoryUpdateQuestion, TMsgDlgType::Information, mbYes | mbNo) == mbYes;
    };
    // The modal window runs until it is closed, and its Succeeded flag becomes the hook's result.
    hooks.RunMandatory = [](const std::string& url) {
        TfrmAupMain window;
        window.DownloadUrl = url;
        window.exec();
        return window.Succeeded;
    };
    hooks.StartBackground = [](const std::string& url) {
        TAupThread thread;
        thread.DownloadUrl = url;
        thread.UpdateFolder = UpdateFolder();
        thread.PublicKey = UpdatePublicKey();
        thread.Start();
    };
    hooks.StartSwapper = [] {
        StartSwapperProcess(ProgramFolder(), kMainProgramFile,
                            std::filesystem::path(ProgramFile()).filename().string());
    };
    hooks.ShowError = [](const std::string& text) { MsgErr(text); };
    return CheckForUpdate(hooks);
}
