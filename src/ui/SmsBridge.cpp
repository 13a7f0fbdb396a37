/*
 * Binds the SMS library in the program folder and keeps its local send history. TDumoSms resolves
 * six exports and fills Contacts and Groups with the table layouts the library gives. It then
 * registers SmsGetHistory and SmsAddHistory as the library's callbacks. ShowSmsWindow lets
 * OnFillData fill both tables, when set, and hands them to the library as XML before showing its
 * main window. The callbacks work through TSmsHistoryLocal, an XML dataset file, and show their
 * failures in an error box so no exception reaches the library.
 */
#include "ui/SmsBridge.h"

#include <dlfcn.h>

#include <cstring>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "ui/Messages.h"

namespace {

constexpr const char* kLibraryName = "libDumoSMS.so";

template <class Fn>
Fn Resolve(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

TDumoSms::TDumoSms(QWidget* appWindow) : LibraryPath_(ProgramFolder() + kLibraryName)
{
    // The top-level window's native id, which ShowDLLMainForm_ is given later.
    if (appWindow) AppHandle_ = static_cast<uintptr_t>(appWindow->window()->winId());
    // By its full path in the program's folder, never by a search; kept in memory once loaded, as its
    // windows' code must outlive every Qt object it made.
    Handle_ = dlopen(LibraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!Handle_) Fail("未找到" + LibraryPath_ + "。");
    ShowLoginSms_ = Resolve<ShowLoginFn>(Handle_, "ShowLoginSms");
    DLLGetStruct_ = Resolve<GetStructFn>(Handle_, "DLLGetStruct");
    DLLInitData_ = Resolve<InitDataFn>(Handle_, "DLLInitData");
    ShowDLLMainForm_ = Resolve<ShowMainFn>(Handle_, "ShowDLLMainForm");
    DLLInitCallBackFun_ = Resolve<InitCallBackFn>(Handle_, "DLLInitCallBackFun");
    ShowBatchSent_ = Resolve<ShowBatchFn>(Handle_, "ShowBatchSent");
    // A throwing constructor gets no destructor call, so the handle is closed here before failing.
    if (!ShowLoginSms_ || !DLLGetStruct_ || !DLLInitData_ || !ShowDLLMainForm_ || !DLLInitCallBackFun_ ||
        !ShowBatchSent_) {
        dlclose(Handle_);
        Handle_ = nullptr;
        Fail(LibraryPath_ + " 不是可用的短信模块。");
    }
    InitEngine();
}

TDumoSms::~TDumoSms()
{
    Contacts.Close();
    Groups.Close();
    if (Handle_) dlclose(Handle_);
}

void TDumoSms::Fail(const std::string& why) const { throw EDumoError("初始化Sms发送引擎失败！" + why); }

void TDumoSms::LoadLayout(int kind, TDataSet& target)
{
    // Two calls: with no buffer for the size it needs, then with a buffer of that size. The answer
    // must be size − 1, so 101 gives 100 characters; the terminator is cut before the text becomes
    // the packet.
    const int size = DLLGetStruct_(nullptr, 0, kind);
    if (size <= 0) Fail("短信模块没有给出表结构。");
    std::string buffer(static_cast<size_t>(size), '\0');
    const int length = DLLGetStruct_(buffer.data(), size, kind);
    if (length != size - 1) Fail("短信模块没有给出表结构。");
    buffer.resize(static_cast<size_t>(length));
    target.SetData(TDataPacket(std::move(buffer)));
    target.LogChanges = false;
}

void TDumoSms::InitEngine()
{
    LoadLayout(1, Contacts);
    LoadLayout(2, Groups);
    DLLInitCallBackFun_(SmsGetHistory, SmsAddHistory);
}

void TDumoSms::ShowSmsWindow()
{
    if (OnFillData) OnFillData(Contacts, Groups);
    Contacts.CheckBrowseMode();
    Groups.CheckBrowseMode();
    if (DLLInitData_(Contacts.XmlData().c_str(), Groups.XmlData().c_str()) != 0) return;   // the library said why
    ShowDLLMainForm_(AppHandle_);
}

void SendSmsFromList(QWidget* window, const TSmsFillEvent& fill)
{
    // Lives for this call only; RTLD_NODELETE keeps the library's code in memory after the
    // destructor's dlclose.
    TDumoSms sms(window);
    sms.OnFillData = fill;
    sms.ShowSmsWindow();
}

// ---- history

std::string TSmsHistoryLocal::FileName() { return ProgramFolder() + "SmsHistory"; }

TSmsHistoryLocal::TSmsHistoryLocal()
{
    // An existing file is used as it stands; only the first time are the four fields defined, in
    // the order Append passes its values.
    if (FileExists(FileName())) {
        data_.LoadFromFile(FileName());
        return;
    }
    data_.AddFieldDef("DDate", FieldType::String, 20);
    data_.AddFieldDef("Msg", FieldType::String, 150);
    data_.AddFieldDef("MobileNumber", FieldType::Memo);
    data_.AddFieldDef("Num", FieldType::Integer);
    data_.CreateDataSet();
}

std::string TSmsHistoryLocal::GetXml() const { return data_.XmlData(); }

void TSmsHistoryLocal::Append(const std::string& msg, const std::string& mobiles, const std::string& date, int num)
{
    data_.AppendRecord({Value(date), Value(msg), Value(mobiles), Value(num)});
}

void TSmsHistoryLocal::Save()
{
    data_.MergeChangeLog();
    // Whole or not at all: a crash while saving keeps the earlier history.
    WriteFileAtomic(FileName(), data_.XmlData());
}

// Null or short buffer: answers the size with terminator (500 bytes of XML give 501). A big enough
// buffer gets the XML and answers 500. A failure answers 0.
int SmsGetHistory(char* ABuffer, int ASize)
{
    try {
        const std::string xml = TSmsHistoryLocal().GetXml();
        const int needed = static_cast<int>(xml.size()) + 1;
        // Never beyond the library's buffer: when the history grew since the size was asked, nothing
        // is copied and the new size is answered.
        if (!ABuffer || ASize < needed) return needed;
        std::memcpy(ABuffer, xml.c_str(), xml.size() + 1);
        return needed - 1;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    } catch (...) {
        ShowErrorBox("发短信记录读取失败！");
    }
    return 0;
}

void SmsAddHistory(const char* AMsg, const char* AMobiles, const char* ADate, int ANum)
{
    try {
        TSmsHistoryLocal history;
        // A null argument is stored as empty text.
        history.Append(AMsg ? AMsg : "", AMobiles ? AMobiles : "", ADate ? ADate : "", ANum);
        history.Save();
    } catch (const std::exception& e) {
        ShowErrorBox(std::string("发短信记录保存失败：") + e.what());
    } catch (...) {
        ShowErrorBox("发短信记录保存失败！");
    }
}
