#pragma once
// TDumoSms: the binding to the SMS library. It loads libDumoSMS.so from the program's folder, takes the
// layouts of the recipient and group tables from it, hands it the history callbacks, lets the opening
// list window fill both tables and shows the library's main window. The history of sent messages is the
// local file "SmsHistory" beside the program (TSmsHistoryLocal).
#include <QWidget>
#include <functional>
#include <string>

#include "core/DataSet.h"
#include "sms/DumoSms.h"

// Appends one recipient row per person and one group row (SClass, SName, SField) per selectable group.
using TSmsFillEvent = std::function<void(TDataSet& contacts, TDataSet& groups)>;

class TDumoSms {
public:
    // Loads the library and runs InitEngine; EDumoError "初始化Sms发送引擎失败！..." when it cannot.
    explicit TDumoSms(QWidget* appWindow);
    ~TDumoSms();
    TDumoSms(const TDumoSms&) = delete;
    TDumoSms& operator=(const TDumoSms&) = delete;

    TDataSet Contacts;
    TDataSet Groups;
    TSmsFillEvent OnFillData;
    const std::string& LibraryPath() const { return LibraryPath_; }

    // Fills the tables (OnFillData), hands them over and shows the library's main window until it closes.
    void ShowSmsWindow();

private:
    void InitEngine();
    void LoadLayout(int kind, TDataSet& target);
    [[noreturn]] void Fail(const std::string& why) const;

    uintptr_t AppHandle_ = 0;
    std::string LibraryPath_;
    void* Handle_ = nullptr;
    using GetStructFn = int (*)(char*, int, int);
    using InitDataFn = int (*)(const char*, const char*);
    using ShowMainFn = int (*)(uintptr_t);
    using InitCallBackFn = int (*)(TSmsReadHistory, TSmsAppendHistory);
    using ShowLoginFn = unsigned char (*)(uintptr_t, const char*);
    using ShowBatchFn = unsigned char (*)(uintptr_t, const char*, const char*, const char*, const char*);
    ShowLoginFn ShowLoginSms_ = nullptr;      // resolved, not called
    GetStructFn DLLGetStruct_ = nullptr;
    InitDataFn DLLInitData_ = nullptr;
    ShowMainFn ShowDLLMainForm_ = nullptr;
    InitCallBackFn DLLInitCallBackFun_ = nullptr;
    ShowBatchFn ShowBatchSent_ = nullptr;     // resolved, not called
};

// The "发短信" of a list window: a binding for the window, its filler, the SMS window, the binding released.
void SendSmsFromList(QWidget* window, const TSmsFillEvent& fill);

// The local history of sent messages: DDate, Msg, MobileNumber, Num.
class TSmsHistoryLocal {
public:
    TSmsHistoryLocal();   // loads ProgramFolder() + "SmsHistory", or makes the empty table
    std::string GetXml() const;
    void Append(const std::string& msg, const std::string& mobiles, const std::string& date, int num);
    void Save();
    static std::string FileName();

private:
    TDataSet data_;
};

// The callbacks handed to the library (no error leaves them: it is shown here).
int SmsGetHistory(char* ABuffer, int ASize);
void SmsAddHistory(const char* AMsg, const char* AMobiles, const char* ADate, int ANum);
