// The library's C exports. No error leaves them: each is caught here, shown in the library's error box and
// answered with the export's failure value, never with success.
#include <QApplication>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstring>
#include <exception>

#include "sms/DumoSms.h"
#include "sms/SmsData.h"
#include "sms/frmBatchSent.h"
#include "sms/frmDLLMain.h"
#include "sms/frmLoginSms.h"
#include "ui/Messages.h"

namespace {

template <class R, class F>
R Guarded(R failure, F&& body)
{
    try {
        return body();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox("未知错误");
    }
    return failure;
}

void NeedApplication()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EDumoError("短信模块需要在窗口程序中运行！");
}

QWidget* HostWindow(uintptr_t handle)
{
    return handle ? QWidget::find(static_cast<WId>(handle)) : nullptr;
}

// The library's title for its error boxes while one of its windows is up; the previous one comes back.
class TLibraryTitle {
public:
    TLibraryTitle() : previous_(ApplicationTitle()) { SetApplicationTitle("短信模块"); }
    ~TLibraryTitle() { SetApplicationTitle(previous_); }
    TLibraryTitle(const TLibraryTitle&) = delete;
    TLibraryTitle& operator=(const TLibraryTitle&) = delete;

private:
    std::string previous_;
};

TSmsMessageHook gMessageHook = nullptr;

}  // namespace

// The data module is made when the library loads; the library's static objects free it when it unloads.
__attribute__((constructor)) static void DumoSmsLoaded() { CreateDM(); }

extern "C" {

DUMOSMS_API int DLLGetStruct(char* ABuffer, int ASize, int AKind)
{
    return Guarded(0, [&]() -> int {
        if (!DM()) throw EDumoError(kNoDataModule);
        TDataSet* table = AKind == 1 ? &DM()->cdsMain : AKind == 2 ? &DM()->cdsGroup : nullptr;
        if (!table) return 0;
        TDataSet layout;
        layout.CopyStructure(*table);   // the layout, without the rows of an earlier call
        const std::string xml = layout.XmlData();
        const int needed = static_cast<int>(xml.size()) + 1;
        if (!ABuffer || ASize < needed) return needed;
        std::memcpy(ABuffer, xml.c_str(), xml.size() + 1);
        return needed - 1;
    });
}

DUMOSMS_API int DLLInitCallBackFun(TSmsReadHistory AReadHistory, TSmsAppendHistory AAppendHistory)
{
    SetHistoryCallbacks(AReadHistory, AAppendHistory);
    return 0;
}

DUMOSMS_API int DLLInitData(const char* AContacts, const char* AGroups)
{
    return Guarded(1, [&] {
        if (!DM()) return 1;
        // Both texts are read before either table changes, so a bad second one leaves both as they were.
        TDataSet contacts, groups;
        const bool hasContacts = AContacts && *AContacts, hasGroups = AGroups && *AGroups;
        if (hasContacts) contacts.SetData(TDataPacket(AContacts));
        if (hasGroups) groups.SetData(TDataPacket(AGroups));
        if (hasContacts) {
            DM()->cdsMain.SetData(contacts.Data());
            DM()->cdsMain.LogChanges = false;
        }
        if (hasGroups) {
            DM()->cdsGroup.SetData(groups.Data());
            DM()->cdsGroup.LogChanges = false;
        }
        return 0;
    });
}

DUMOSMS_API int ShowDLLMainForm(uintptr_t AAppHandle)
{
    return Guarded(1, [&] {
        NeedApplication();
        TLibraryTitle title;
        TfrmDLLMain window(HostWindow(AAppHandle));
        return window.exec() == QDialog::Accepted ? 0 : 1;
    });
}

DUMOSMS_API unsigned char ShowLoginSms(uintptr_t AAppHandle, const char* APhones)
{
    return Guarded<unsigned char>(0, [&]() -> unsigned char {
        NeedApplication();
        TLibraryTitle title;
        TfrmLoginSms login(HostWindow(AAppHandle));
        login.FPhones = APhones ? APhones : "";
        if (login.exec() != QDialog::Accepted) return 0;
        login.hide();
        TfrmBatchSent send(login.UserName(), login.Password(), login.FPhones, HostWindow(AAppHandle));
        send.exec();
        return 1;
    });
}

DUMOSMS_API unsigned char ShowBatchSent(uintptr_t AAppHandle, const char* AUserName, const char* APassword,
                                        const char* APhones, const char* AContent)
{
    return Guarded<unsigned char>(0, [&]() -> unsigned char {
        NeedApplication();
        TLibraryTitle title;
        TfrmBatchSent send(AUserName ? AUserName : "", APassword ? APassword : "", APhones ? APhones : "",
                           HostWindow(AAppHandle));
        send.mContent->setPlainText(QString::fromUtf8(AContent ? AContent : ""));
        return send.exec() == QDialog::Accepted ? 1 : 0;
    });
}

DUMOSMS_API void DumoSmsSetMessageHook(TSmsMessageHook AHook)
{
    gMessageHook = AHook;
    if (!AHook) {
        SetMsgHandler(nullptr);
        return;
    }
    SetMsgHandler([](const TMsgBox& box) {
        return static_cast<TMsgButton>(gMessageHook(box.Title.c_str(), box.Text.c_str(), box.Buttons));
    });
}

}
