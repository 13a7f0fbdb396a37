// libDumoSMS.so as DumoNet2 uses it: loaded from the program folder by the binding, its exports called in
// DumoNet2's order and with buffers that are too short, the local history, and a send end to end
// against the provider's stand-in.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "ui/SmsBridge.h"
#include "SmsTestSupport.h"
#include "tests/ui/support/UiTestSupport.h"

namespace {

// Texts of the boxes the library showed through the hook, in order. SetUp clears the list after
// installing the hook, and the tests then read it.
std::vector<std::string> gLibraryBoxes;

// Takes the place of the library's message boxes. It records the text and answers OK when the
// buttons include OK, otherwise Yes, so no box waits for a user.
int RecordLibraryBox(const char*, const char* text, int buttons)
{
    gLibraryBoxes.push_back(text);
    return (buttons & mbOK) ? mbOK : mbYes;
}

// A program folder with the library and a settings file that points it at the stand-in.
class SmsLibrary : public ::testing::Test {
protected:
    // SetUp prepares a fresh program folder with a copy of the library and no history file. It
    // records the previous program folder and switches to the new one before loading the library;
    // TearDown restores the saved folder.
    void SetUp() override
    {
        folder_ = WriteSmsConfigFolder("program", f.standIn.Url());
        // A new file renamed over the old one: the copy loaded by an earlier test stays mapped intact.
        std::filesystem::copy_file(std::string(DUMO_BIN_DIR) + "/libDumoSMS.so", folder_ + "libDumoSMS.so.new",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(folder_ + "libDumoSMS.so.new", folder_ + "libDumoSMS.so");
        std::filesystem::remove(folder_ + "SmsHistory");
        saved_ = ProgramFolder();
        SetProgramFolder(folder_);
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror.
        // RTLD_NODELETE keeps the image mapped after dlclose, which is why SetUp renames a new
        // copy over the old one.
        handle_ = dlopen((folder_ + "libDumoSMS.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_TRUE(handle_) << dlerror();
        // The recording hook is installed before any test calls an export.
        reinterpret_cast<void (*)(TSmsMessageHook)>(dlsym(handle_, "DumoSmsSetMessageHook"))(RecordLibraryBox);
        gLibraryBoxes.clear();
    }
    void TearDown() override
    {
        if (handle_) dlclose(handle_);
        SetProgramFolder(saved_);
    }
    // Casts a symbol to the function type given; that type must match the export's real signature.
    template <class Fn>
    Fn Export(const char* name)
    {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }
    TSmsStandInFixture f{100};
    std::string folder_, saved_;
    void* handle_ = nullptr;
    TBoxRecorder hostBoxes;
};

TEST_F(SmsLibrary, LayoutsComeInTwoCallsAndAShortBufferIsNeverWrittenPast)
{
    auto getStruct = Export<int (*)(char*, int, int)>("DLLGetStruct");
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // DLLGetStruct works in two calls. A null buffer returns the size needed including the
        // terminator. A buffer one byte short gets nothing written and the same size back. A large
        // enough buffer gets the text and a '\0', and the call returns n-1. The '#' fill shows
        // that no byte past n is touched.
        const int n = getStruct(nullptr, 0, kind);
        ASSERT_GT(n, 1);
        std::string buffer(static_cast<size_t>(n) + 8, '#');
        // One byte short: nothing written, the size needed answered again.
        EXPECT_EQ(getStruct(buffer.data(), n - 1, kind), n);
        EXPECT_EQ(buffer, std::string(static_cast<size_t>(n) + 8, '#'));
        EXPECT_EQ(getStruct(buffer.data(), 0, kind), n);
        EXPECT_EQ(getStruct(buffer.data(), n, kind), n - 1);
        EXPECT_EQ(buffer[static_cast<size_t>(n) - 1], '\0');
        EXPECT_EQ(buffer[static_cast<size_t>(n)], '#');
        TDataSet t;
        // The text without its terminator is a packet with no rows: kind 1 gives the 13 recipient
        // fields and kind 2 the 3 group fields. The unknown kind 3 answers 0 and shows no box.
        t.SetData(TDataPacket(buffer.substr(0, static_cast<size_t>(n) - 1)));
        EXPECT_EQ(t.FieldCount(), kind == 1 ? 13 : 3);
        EXPECT_EQ(t.RecordCount(), 0);
    }
    EXPECT_EQ(getStruct(nullptr, 0, 3), 0);
    EXPECT_TRUE(gLibraryBoxes.empty());
}

TEST_F(SmsLibrary, BadDataIsRefusedAtTheBoundaryWithItsMessage)
{
    auto initData = Export<int (*)(const char*, const char*)>("DLLInitData");
    // Text that is not a packet returns 1 and shows one box. Empty and null input both return 0.
    EXPECT_EQ(initData("not a packet", ""), 1);
    ASSERT_EQ(gLibraryBoxes.size(), 1u);
    EXPECT_EQ(initData("", ""), 0);
    EXPECT_EQ(initData(nullptr, nullptr), 0);
    // Without a screen-less host window the main window still opens and its close answers 1.
    QTimer closer;
    // ShowDLLMainForm blocks while its modal dialog runs, so a 10 ms timer polls for it, checks
    // the title and rejects it; the call then returns 1 for host handle 0.
    QObject::connect(&closer, &QTimer::timeout, [&closer] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(d->windowTitle().toStdString(), "短信模块");
            closer.stop();
            d->reject();
        }
    });
    closer.start(10);
    EXPECT_EQ(Export<int (*)(uintptr_t)>("ShowDLLMainForm")(0), 1);
}

TEST_F(SmsLibrary, AMissingLibraryIsSaidByItsPath)
{
    // With the program folder moved to an empty directory, constructing TDumoSms throws a message
    // that names the full path where the library was expected.
    const std::string empty = (std::filesystem::temp_directory_path() / "dumo-sms-empty").string() + "/";
    std::filesystem::create_directories(empty);
    SetProgramFolder(empty);
    try {
        TDumoSms sms(nullptr);
        ADD_FAILURE();
    } catch (const EDumoError& e) {
        EXPECT_EQ(std::string(e.what()), "初始化Sms发送引擎失败！未找到" + empty + "libDumoSMS.so。");
    }
}

TEST_F(SmsLibrary, HistoryIsKeptBesideTheProgramAndReadWithinTheBuffer)
{
    EXPECT_FALSE(FileExists(TSmsHistoryLocal::FileName()));
    // SetUp removed the history, so the file is absent. The size asked with a null buffer fits a
    // buffer that then receives the text and returns one less than that size.
    const int emptySize = SmsGetHistory(nullptr, 0);
    std::string buffer(static_cast<size_t>(emptySize), '#');
    EXPECT_EQ(SmsGetHistory(buffer.data(), emptySize), emptySize - 1);
    SmsAddHistory("【店】hi", "13800000001,13800000002", "2026-12-13 10:00:00", 2);
    ASSERT_TRUE(FileExists(TSmsHistoryLocal::FileName()));
    // The history grew since its size was asked: the old buffer is not written past.
    std::string stale(static_cast<size_t>(emptySize), '#');
    // The size was asked before a record was added. Calling with that old size returns the new,
    // larger size and writes nothing into the buffer.
    const int grown = SmsGetHistory(stale.data(), emptySize);
    EXPECT_GT(grown, emptySize);
    EXPECT_EQ(stale, std::string(static_cast<size_t>(emptySize), '#'));
    TDataSet h;
    h.SetData(TDataPacket(TSmsHistoryLocal().GetXml()));
    ASSERT_EQ(h.RecordCount(), 1);
    EXPECT_EQ(h.FieldByName("Msg").AsString(), "【店】hi");
    EXPECT_EQ(h.FieldByName("MobileNumber").AsString(), "13800000001,13800000002");
    EXPECT_EQ(h.FieldByName("Num").AsInteger(), 2);
}

// Drives the library's windows by what the user sees (titles, captions), since their classes are the
// library's own: tick all, send, log in, write the message, send, close.
class TUserAtTheLibrary {
public:
    // The 10 ms polling timer starts when the object is constructed, so the object must exist
    // before the blocking ShowSmsWindow call.
    explicit TUserAtTheLibrary(const std::string& message) : message_(message)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
        timer_.start(10);
    }
    int step = 0;

private:
    template <class W>
    static W* Named(QWidget* d, const char* name) { return d->findChild<W*>(name); }
    // Clicks are deferred with a zero single-shot, so Step returns before the click opens the next
    // modal dialog's loop.
    static void Later(std::function<void()> f) { QTimer::singleShot(0, f); }
    static QAction* Action(QWidget* d, const QString& text)
    {
        for (QAction* a : d->findChildren<QAction*>())
            if (a->text() == text) return a;
        return nullptr;
    }
    // On each tick Step acts only when the active modal's title matches the current step. It then
    // moves to the next step, so later ticks that see the same dialog do nothing. After 20 seconds
    // it records the stuck step and rejects the dialog.
    void Step()
    {
        QWidget* d = QApplication::activeModalWidget();
        if (std::chrono::steady_clock::now() > deadline_) {
            ADD_FAILURE() << "stuck at step " << step;
            timer_.stop();
            if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
            return;
        }
        // No modal dialog, or a disabled one, means the library is busy, so this tick waits.
        if (!d || !d->isEnabled()) return;
        const QString title = d->windowTitle();
        if (step == 0 && title == "短信模块") {
            QAction* all = Action(d, "全选");
            QAction* send = Action(d, "发短信");
            Later([all, send] { all->trigger(); send->trigger(); });
            step = 1;
        } else if (step == 1 && title == "短信平台登录") {
            Named<QLineEdit>(d, "edtUserName")->setText(QString::fromStdString(kTestUser));
            Named<QLineEdit>(d, "edtPassword")->setText(QString::fromStdString(kTestPassword));
            QPushButton* ok = Named<QPushButton>(d, "btnOK");
            Later([ok] { ok->click(); });
            step = 2;
        } else if (step == 2 && title == "发短信" && !Named<QLabel>(d, "lbBlance")->text().isEmpty()) {
            Named<QPlainTextEdit>(d, "mContent")->setPlainText(QString::fromStdString(message_));
            QPushButton* send = Named<QPushButton>(d, "btnSent");
            Later([send] { send->click(); });
            step = 3;
        } else if (step == 3 && title == "发短信" && !gLibraryBoxes.empty()) {
            QPushButton* exit = Named<QPushButton>(d, "btnExit");
            Later([exit] { exit->click(); });
            step = 4;
        } else if (step == 4 && title == "短信模块") {
            QAction* close = Action(d, "退出");
            Later([close] { close->trigger(); });
            step = 5;
            timer_.stop();
        }
    }
    std::string message_;
    QTimer timer_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

TEST_F(SmsLibrary, AShopSendsToTheChosenMembersEndToEnd)
{
    TDumoSms sms(nullptr);
    EXPECT_EQ(sms.Contacts.FieldCount(), 13);
    EXPECT_EQ(sms.Groups.FieldCount(), 3);
    // Three members, none of them ticked; the third has no mobile number. The user ticks all, but
    // only two numbers can go out, as the checks below confirm.
    sms.OnFillData = [](TDataSet& contacts, TDataSet& groups) {
        for (const auto& [code, name, mobile] : std::vector<std::tuple<const char*, const char*, const char*>>{
                 {"V001", "张三", "13800000001"}, {"V002", "李四", "13800000002"}, {"V003", "王五", ""}}) {
            contacts.Append();
            contacts.FieldByName("IsSel").SetAsBoolean(false);
            contacts.FieldByName("CCode").SetAsString(code);
            contacts.FieldByName("CName").SetAsString(name);
            contacts.FieldByName("Mobile").SetAsString(mobile);
            contacts.FieldByName("CardType").SetAsString("金卡");
            contacts.Post();
        }
        groups.AppendRecord({Value("类型"), Value("金卡"), Value("CardType")});
    };
    TUserAtTheLibrary user("【Dumo服饰】周末新品到店");
    sms.ShowSmsWindow();
    // Step 5 means every stage ran before the main window closed.
    EXPECT_EQ(user.step, 5);
    // Exactly one library box was shown, the send's success text, which was also the reply
    // recorded in the history.
    EXPECT_EQ(gLibraryBoxes, (std::vector<std::string>{"发送成功"}));
    const auto sent = f.standIn.Requests("SendMessage");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Fields.at("Phone"), "13800000001,13800000002");
    EXPECT_EQ(sent[0].Fields.at("Message"), "【Dumo服饰】周末新品到店");
    TDataSet h;
    h.SetData(TDataPacket(TSmsHistoryLocal().GetXml()));
    ASSERT_EQ(h.RecordCount(), 1);
    EXPECT_EQ(h.FieldByName("MobileNumber").AsString(), "13800000001,13800000002");
    EXPECT_EQ(h.FieldByName("Num").AsInteger(), 2);
    // The host side showed no boxes during the whole run.
    EXPECT_TRUE(hostBoxes.boxes.empty());
}

}  // namespace
