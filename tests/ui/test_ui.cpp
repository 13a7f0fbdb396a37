/*
 * Exercises the UI layer through a box-recording seam and live Qt widgets: message helpers, the
 * application-wide error handler, MDI child management, action rights, the layout store and small
 * utilities. TBoxRecorder takes over message display for its lifetime, records each box and hands
 * back queued answers, so tests check titles, icons, buttons and texts without showing real
 * dialogs. The MdiTest fixture registers a shown QMdiArea with SetMdiArea before each test and
 * unregisters it afterwards. Each test keeps its window in a static QPointer that ShowMdiChild
 * fills and reuses. LayoutTest points the layout store at an ini file inside a temporary
 * directory. Closed windows are deleted later, not at once, so many tests flush posted and
 * DeferredDelete events before checking that a pointer went null.
 */
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/ActionRights.h"
#include "ui/DumoForm.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "ui/LayoutStore.h"
#include "ui/MdiForms.h"
#include "ui/UiUtils.h"
#include "support/UiTestSupport.h"

// ---- message seam

TEST(MessageSeam, BoxesWithExplicitTitles)
{
    // Boxes are recorded in call order, so index 0 is the info box and index 1 the error box.
    // MsgErr's title is not the title MessageDlg gives the Error type below.
    TBoxRecorder rec;
    MsgInfo("已保存");
    MsgErr("用户名或密码错误，请重新输入！");
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].Title, "信息");
    EXPECT_EQ(rec.boxes[0].Icon, TMsgIcon::Information);
    EXPECT_EQ(rec.boxes[0].Buttons, mbOK);
    EXPECT_EQ(rec.boxes[0].Text, "已保存");
    EXPECT_EQ(rec.boxes[1].Title, "提示");
    EXPECT_EQ(rec.boxes[1].Icon, TMsgIcon::Error);
}

TEST(MessageSeam, DialogTitlesComeFromTheType)
{
    // Each dialog type maps to its own title and icon. The Information title here differs from
    // MsgInfo's, so the two paths are not interchangeable.
    const struct { TMsgDlgType type; const char* title; TMsgIcon icon; } cases[] = {
        {TMsgDlgType::Warning, "警告", TMsgIcon::Warning},
        {TMsgDlgType::Error, "错误", TMsgIcon::Error},
        {TMsgDlgType::Information, "信息提示", TMsgIcon::Information},
        {TMsgDlgType::Confirmation, "确认", TMsgIcon::Question},
    };
    for (const auto& c : cases) {
        TBoxRecorder rec;
        // MessageDlg returns whatever the recorder answers, here mbNo. The button set reaches the
        // box unchanged.
        rec.answers = {mbNo};
        EXPECT_EQ(MessageDlg("x", c.type, mbYes | mbNo), mbNo);
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].Title, c.title);
        EXPECT_EQ(rec.boxes[0].Icon, c.icon);
        EXPECT_EQ(rec.boxes[0].Buttons, mbYes | mbNo);
    }
}

TEST(MessageSeam, QuestionsAnswerByButton)
{
    // MsgConfirm offers OK and Cancel, MsgPrompt only OK. Both return true only for mbOK, so a
    // prompt answered with mbCancel, which was never offered, still reads as false.
    const struct { bool confirm; TMsgButton answer; bool expected; int buttons; } cases[] = {
        {true, mbOK, true, mbOK | mbCancel},
        {true, mbCancel, false, mbOK | mbCancel},
        {false, mbOK, true, mbOK},
        {false, mbCancel, false, mbOK},   // a prompt closed without OK
    };
    for (const auto& c : cases) {
        TBoxRecorder rec;
        rec.answers = {c.answer};
        bool got = c.confirm ? MsgConfirm("删除吗？") : MsgPrompt("继续吗？");
        EXPECT_EQ(got, c.expected);
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].Title, "确认");
        EXPECT_EQ(rec.boxes[0].Buttons, c.buttons);
    }
}

TEST(MessageSeam, HandlerIsRestoredWhenReplaced)
{
    // Recorders nest. The inner one takes over display and gives it back when destroyed, so the
    // later MsgInfo reaches only the outer recorder, which holds exactly that one box.
    TBoxRecorder outer;
    {
        TBoxRecorder inner;
        MsgInfo("inner");
        EXPECT_EQ(inner.boxes.size(), 1u);
    }
    MsgInfo("outer");
    ASSERT_EQ(outer.boxes.size(), 1u);
    EXPECT_EQ(outer.boxes[0].Text, "outer");
}

// ---- application-wide error handler

class ThrowingObject : public QObject {
public:
    // User, User+1 and User+2 throw an EDumoError with text, a plain std::runtime_error and one
    // with empty text. Every other event falls through to QObject.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw EDumoError("网络错误，连接服务器失败！");
        if (e->type() == QEvent::User + 1)
            throw std::runtime_error("plain");
        if (e->type() == QEvent::User + 2)
            throw std::runtime_error("");
        return QObject::event(e);
    }
};

TEST(ErrorHandler, UncaughtErrorInAnEventShowsTheErrorBoxAndGoesOn)
{
    TBoxRecorder rec;
    // The title set here becomes the title of boxes raised by the global handler, unlike the fixed
    // titles of the Msg helpers.
    SetApplicationTitle("Dumo服装管理网络版");
    ThrowingObject obj;
    QEvent first(QEvent::User);
    QEvent second(static_cast<QEvent::Type>(QEvent::User + 1));
    // The throw is caught during dispatch and reported. sendEvent returns false and the test goes
    // on to the second event.
    EXPECT_FALSE(QCoreApplication::sendEvent(&obj, &first));
    EXPECT_FALSE(QCoreApplication::sendEvent(&obj, &second));
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].Title, "Dumo服装管理网络版");
    EXPECT_EQ(rec.boxes[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(rec.boxes[0].Text, "网络错误，连接服务器失败！");
    // The text of a non-Dumo std::exception is shown too.
    EXPECT_EQ(rec.boxes[1].Text, "plain");
}

TEST(ErrorHandler, GuardedActionRestoresTheCursor)
{
    TBoxRecorder rec;
    // RunGuarded returns false when the action throws and true when it completes, as the empty
    // lambda below shows.
    bool ok = RunGuarded([] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        throw EDumoError("失败");
    });
    EXPECT_FALSE(ok);
    // The wait cursor set inside the failing action is gone afterwards, so an error does not leave
    // the application looking busy.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{"失败"});
    EXPECT_TRUE(RunGuarded([] {}));
}

TEST(ErrorHandler, ErrorWithoutTextIsASilentAbort)
{
    TBoxRecorder rec;
    // As a refused post in a grid: the check told the user, then the action is abandoned without text.
    EXPECT_FALSE(RunGuarded([] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        MsgInfo("请输入名称");
        // An empty-text error still makes RunGuarded return false but shows no box. The empty
        // std::runtime_error sent through event dispatch is silent as well, so only the MsgInfo
        // text is recorded.
        throw EDumoError("");
    }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ThrowingObject obj;
    QEvent silent(static_cast<QEvent::Type>(QEvent::User + 2));
    EXPECT_FALSE(QCoreApplication::sendEvent(&obj, &silent));
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{"请输入名称"});
}

// ---- MDI windows

class CountedForm : public QWidget {
public:
    // Shared across tests and reset by the test that counts, since earlier tests may already have
    // constructed instances.
    static inline int created = 0;
    CountedForm() { ++created; }
};

class FailingForm : public QWidget {
public:
    // Always throws, so the test can check that ShowMdiChild leaves no frame, pointer or cursor
    // behind.
    FailingForm() { throw EDumoError("窗口创建失败"); }
};

class MdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The area is sized and shown so that activation, maximising and geometry checks act on a
        // real visible viewport.
        area = std::make_unique<QMdiArea>();
        area->resize(800, 600);
        area->show();
        SetMdiArea(area.get());
    }
    void TearDown() override
    {
        // Unregister the area before destroying it, then flush deferred deletions so closed
        // windows are really gone before the next test.
        SetMdiArea(nullptr);
        area.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<QMdiArea> area;
};

TEST_F(MdiTest, OneWindowPerClassBroughtToFrontWhenOpenedAgain)
{
    // The static QPointer acts as the window variable. ShowMdiChild constructs a form only while
    // it is null and reuses the existing one otherwise.
    static QPointer<CountedForm> frm;
    CountedForm::created = 0;
    CountedForm* a = ShowMdiChild(frm);
    ASSERT_TRUE(a);
    // The form's parent is its QMdiSubWindow frame. It is minimised so the second call has to
    // restore and activate it rather than create a new one.
    a->parentWidget()->showMinimized();
    CountedForm* b = ShowMdiChild(frm);
    EXPECT_EQ(a, b);
    EXPECT_EQ(CountedForm::created, 1);
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_FALSE(b->parentWidget()->isMinimized());
    EXPECT_EQ(area->activeSubWindow(), b->parentWidget());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Closing frees it; the next opening makes a new one.
    frm->parentWidget()->close();
    // Closing the frame only schedules deletion. Flushing DeferredDelete destroys it, and that
    // nulls the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frm.isNull());
    ShowMdiChild(frm);
    EXPECT_EQ(CountedForm::created, 2);
    EXPECT_EQ(area->subWindowList().size(), 1);
}

TEST_F(MdiTest, AWindowClosedFromInsideTakesItsFrameWithIt)
{
    static QPointer<CountedForm> frm;
    CountedForm* form = ShowMdiChild(frm);
    ASSERT_TRUE(form);
    form->close();   // as a window's own 退出 does
    // Here the form closes itself rather than its frame. Posted and deferred events are pumped
    // three times so that deletions that post further work can finish.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(frm.isNull());
    EXPECT_EQ(area->subWindowList().size(), 0) << "no empty frame left behind";
}

class SizedForm : public QWidget {
public:
    SizedForm() { resize(500, 300); }
};

TEST_F(MdiTest, AWindowOpensInTheSizeItWasMadeInWithinTheArea)
{
    static QPointer<SizedForm> frm;
    SizedForm* form = ShowMdiChild(frm);
    ASSERT_TRUE(form);
    // The form keeps the 500x300 its constructor set.
    EXPECT_EQ(form->size(), QSize(500, 300));
    frm->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A second window where the first leaves no room: still wholly inside the area.
    static QPointer<CountedForm> other;
    // The other window's frame is enlarged to 450x280 in the 800x600 area, so a cascaded 500x300
    // frame would overrun unless ShowMdiChild fits or moves it.
    ShowMdiChild(other)->parentWidget()->resize(450, 280);
    form = ShowMdiChild(frm);
    EXPECT_TRUE(area->viewport()->rect().contains(form->parentWidget()->geometry())) << "placed inside the area";
    frm->parentWidget()->close();
    other->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // At 400x250 the area is smaller than the 500x300 the form makes itself, so the frame must be
    // shrunk to fit the viewport.
    area->resize(400, 250);
    form = ShowMdiChild(frm);
    EXPECT_TRUE(area->viewport()->rect().contains(form->parentWidget()->geometry())) << "smaller than made";
    frm->parentWidget()->close();
}

class OtherForm : public QWidget {};
class ThirdForm : public QWidget {};

// A clerk closes the window on top (the birthday reminder over the member list): the window used before it comes
// back, not whichever was opened first (the navigation page).
TEST_F(MdiTest, ClosingTheWindowInFrontBringsBackTheOneUsedBeforeIt)
{
    static QPointer<CountedForm> first;
    static QPointer<OtherForm> second;
    static QPointer<ThirdForm> third;
    // Activation order of use is first, second, third, second, third. When third closes, second,
    // the last used before it, must become active, not first.
    ShowMdiChild(first);
    ShowMdiChild(second);
    ShowMdiChild(third);
    ShowMdiChild(second);   // brought to the front again
    ShowMdiChild(third);
    ASSERT_EQ(area->activeSubWindow(), third->parentWidget());
    third->close();   // its own 退出
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(third.isNull());
    EXPECT_EQ(area->activeSubWindow(), second->parentWidget());
    second->parentWidget()->close();
    first->parentWidget()->close();
}

class PlacedForm : public QWidget {
public:
    // Moving to (0,0) in the constructor gives the form a place of its own that ShowMdiChild
    // keeps.
    PlacedForm() { resize(300, 200); move(0, 0); }
};

// A window made at a place of its own opens there, even where another window is; still inside the area.
TEST_F(MdiTest, AWindowMadeAtAPlaceOpensThere)
{
    static QPointer<CountedForm> other;
    static QPointer<PlacedForm> placed;
    ShowMdiChild(other)->parentWidget()->resize(400, 300);
    PlacedForm* form = ShowMdiChild(placed);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->parentWidget()->pos(), QPoint(0, 0));
    placed->parentWidget()->close();
    other->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MdiTest, CtrlWBelongsToTheWindowNotToItsFrame)
{
    static QPointer<CountedForm> frm;
    CountedForm* form = ShowMdiChild(frm);
    ASSERT_TRUE(form);
    // If both the frame and the form bound Ctrl+W, Qt would find the shortcut ambiguous and fire
    // nothing. One trigger with the frame still open shows only the form's action owns the key.
    auto* card = new QAction("会员卡", form);
    card->setShortcut(QKeySequence("Ctrl+W"));
    form->addAction(card);
    int triggered = 0;
    QObject::connect(card, &QAction::triggered, [&] { ++triggered; });
    // Shortcuts fire only in the active window, so activation is awaited before the key click.
    QApplication::setActiveWindow(area.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    form->setFocus();
    QTest::keyClick(form, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1) << "bound once: an ambiguous key triggers nothing";
    EXPECT_EQ(area->subWindowList().size(), 1) << "the frame did not close";
    frm->parentWidget()->close();
}

// Esc that no control used, and Ctrl+F4, close the window in front; an editor open in a grid takes its Esc first.
TEST_F(MdiTest, EscAndCtrlF4CloseTheWindowInFront)
{
    static QPointer<CountedForm> frm;
    // The body runs once for Esc and once for Ctrl+F4. Each pass closes the window, so frm is null
    // again when the next pass opens it.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_F4}) {
        QLineEdit* edit = nullptr;
        QTableWidget* table = nullptr;
        // The factory overload lets the test build the form with a line edit and a table, so focus
        // can be given to each.
        ShowMdiChild<CountedForm>(frm, [&] {
            auto* form = new CountedForm;
            auto* layout = new QVBoxLayout(form);
            layout->addWidget(edit = new QLineEdit(form));
            layout->addWidget(table = new QTableWidget(2, 2, form));
            return form;
        });
        QApplication::setActiveWindow(area.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
        // Esc ends the editing of a cell and leaves the window open.
        table->setItem(0, 0, new QTableWidgetItem("1"));
        table->setFocus();
        table->setCurrentCell(0, 0);
        table->editItem(table->item(0, 0));
        // editItem opens a separate editor that takes focus. Esc sent to it must end editing, not
        // close the window.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, table);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // ASSERT rather than EXPECT, since edit is a child of the form and would be gone if the
        // window had closed.
        ASSERT_TRUE(frm) << "Esc of a cell editor closed the window";
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit);
        // A line edit does not use these keys, so they reach the window-closing handling and the
        // frame is removed too.
        QTest::keyClick(edit, key.key(), key.keyboardModifiers());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frm.isNull()) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(area->subWindowList().size(), 0);
    }
}

class FixedPage : public QWidget {
public:
    FixedPage() { setFixedSize(300, 200); }
};

// Once the user maximised a window, the windows that come in front are maximised too, those behind stay so, and
// closing the one in front shows the next as it was; a window that cannot be maximised comes in front as it is.
// Putting the one in front back to its normal size does the same for the others.
TEST_F(MdiTest, MaximisedWindowsStayMaximisedUntilTheUserRestoresOne)
{
    static QPointer<CountedForm> first;
    static QPointer<OtherForm> second;
    static QPointer<ThirdForm> third;
    static QPointer<FixedPage> page;
    ShowMdiChild(page);
    auto* pageFrame = qobject_cast<QMdiSubWindow*>(page->parentWidget());
    // These flags drop the maximise button, so the page cannot be maximised. show() is needed
    // again because setWindowFlags hides a widget.
    pageFrame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    pageFrame->show();
    ShowMdiChild(first);
    QWidget* firstFrame = first->parentWidget();
    // Saved before any window is maximised, to check that restoring later puts first back exactly
    // here.
    const QRect firstPlace = firstFrame->geometry();
    // The user maximises second. Third, opened after it, comes in maximised, while first, opened
    // before, stays normal.
    ShowMdiChild(second)->parentWidget()->showMaximized();
    QWidget* secondFrame = second->parentWidget();
    ShowMdiChild(third);
    QWidget* thirdFrame = third->parentWidget();
    EXPECT_TRUE(thirdFrame->isMaximized());
    EXPECT_TRUE(secondFrame->isMaximized()) << "left maximised behind";
    EXPECT_FALSE(firstFrame->isMaximized());

    // The page comes in front over them as it is, and they stay as they are.
    std::vector<QString> changes;
    auto watch = std::make_unique<QObject>();
    for (QMdiSubWindow* sub : area->subWindowList())
        QObject::connect(sub, &QMdiSubWindow::windowStateChanged, watch.get(), [&changes, sub](Qt::WindowStates was, Qt::WindowStates now) {
            if ((was ^ now) & ~Qt::WindowStates(Qt::WindowActive)) changes.push_back(sub->widget()->metaObject()->className());
        });
    area->setActiveSubWindow(pageFrame);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pageFrame->isMaximized());
    // Googletest evaluates the streamed message only when the check fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(changes.empty()) << changes.front().toStdString();
    watch.reset();
    ShowMdiChild(second);   // opened again from a menu: in front, still maximised
    EXPECT_EQ(area->activeSubWindow(), secondFrame);
    EXPECT_TRUE(secondFrame->isMaximized());
    ShowMdiChild(third);

    third->close();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(area->activeSubWindow(), secondFrame);
    EXPECT_TRUE(secondFrame->isMaximized());
    // A maximised frame fills the whole viewport.
    EXPECT_EQ(secondFrame->geometry(), area->viewport()->rect());

    // The one used before comes in front maximised.
    ShowMdiChild(first);
    EXPECT_TRUE(firstFrame->isMaximized());
    // The user restores it: the others go back to their normal size, and a window opened now is not maximised.
    firstFrame->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(firstFrame->geometry(), firstPlace);
    EXPECT_FALSE(secondFrame->isMaximized());
    // Third was deleted, so this builds a new window, which must open normal now that the user has
    // restored one.
    EXPECT_FALSE(ShowMdiChild(third)->parentWidget()->isMaximized());
    area->closeAllSubWindows();
}

TEST_F(MdiTest, ConstructorErrorLeavesTheVariableEmpty)
{
    static QPointer<FailingForm> frm;
    // The constructor's exception passes through ShowMdiChild unchanged. The variable stays null,
    // no frame remains and no override cursor is left.
    EXPECT_THROW(ShowMdiChild(frm), EDumoError);
    EXPECT_TRUE(frm.isNull());
    EXPECT_EQ(area->subWindowList().size(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class SelfClosingDialog : public QDialog {
public:
    SelfClosingDialog()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        // The zero timer fires only once the modal loop runs, so the dialog accepts itself and
        // then deletes itself on close.
        QTimer::singleShot(0, this, [this] { accept(); });
    }
};

TEST_F(MdiTest, ModalFormRunsUntilClosedAndFreesItself)
{
    static QPointer<SelfClosingDialog> dlg;
    // ShowFormModal returns the dialog's result and nulls the pointer through the deletion.
    // Updates on the area must be on again afterwards.
    EXPECT_EQ(ShowFormModal(dlg), QDialog::Accepted);
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(area->updatesEnabled());
}

class SelfClosingForm : public QWidget {
public:
    SelfClosingForm()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, this, [this] {
            // Read when the timer fires, which is inside the modal run, so it records whether the
            // form was really modal then.
            wasModal = isModal();
            close();
        });
    }
    static inline bool wasModal = false;
};

TEST_F(MdiTest, OpenMdiWindowIsShownModallyOutsideTheArea)
{
    static QPointer<SelfClosingForm> frm;
    ShowMdiChild(frm);
    ASSERT_EQ(area->subWindowList().size(), 1);
    SelfClosingForm::wasModal = false;
    // A plain widget already open in the area is shown modally outside it. Closing it without
    // accept gives Rejected, and its empty frame is removed as well.
    EXPECT_EQ(ShowFormModal(frm), QDialog::Rejected);
    EXPECT_TRUE(SelfClosingForm::wasModal);
    EXPECT_TRUE(frm.isNull());
    EXPECT_EQ(area->subWindowList().size(), 0);
}

// ---- rights on actions

TEST(ActionRights, EnableActionsByRights)
{
    // a0 has no tag. A tag n reads character n-1 of the rights string, so "10" enables a1 and
    // disables a2. a3 is past the end and enabled, and untagged a0 is enabled too. An empty string
    // changes nothing at all.
    QAction a0, a1, a2, a3;
    SetActionTag(&a1, 1);
    SetActionTag(&a2, 2);
    SetActionTag(&a3, 3);
    QList<QAction*> all{&a0, &a1, &a2, &a3};
    for (QAction* a : all)
        a->setEnabled(false);

    EnableActionsByRights(all, "");   // nothing changes
    for (QAction* a : all)
        EXPECT_FALSE(a->isEnabled());

    EnableActionsByRights(all, "10");
    EXPECT_TRUE(a0.isEnabled());
    EXPECT_TRUE(a1.isEnabled());
    EXPECT_FALSE(a2.isEnabled());
    EXPECT_TRUE(a3.isEnabled());   // beyond the string

    EnableActionsByRights(all, "011");
    EXPECT_FALSE(a1.isEnabled());
    EXPECT_TRUE(a2.isEnabled());
    EXPECT_TRUE(a3.isEnabled());
}

// ---- layout store

class LayoutForm : public TDumoForm {
    Q_OBJECT
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The Report subdirectory is not created here, so saving must cope with a file in a
        // directory that does not exist yet.
        file = dir.path().toStdString() + "/Report/_DumoNet.ini";
        LayoutStore().SetFileName(file);
    }
    // An empty name switches storing off, so later tests do not write into the deleted temporary
    // directory.
    void TearDown() override { LayoutStore().SetFileName(""); }
    QTemporaryDir dir;
    std::string file;
};

TEST_F(LayoutTest, PlacementAndStateRoundTrip)
{
    LayoutStore().SavePlacement("TfrmSell", {QRect(10, 20, 640, 480), true});
    // The length 6 is explicit so the leading zero byte is kept. The round trip shows binary state
    // survives the ini file.
    LayoutStore().SaveState("TfrmSell", "DBGridEh1", QByteArray("\x00\x01grid", 6));
    auto p = LayoutStore().ReadPlacement("TfrmSell");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Geometry, QRect(10, 20, 640, 480));
    EXPECT_TRUE(p->Maximized);
    EXPECT_EQ(LayoutStore().ReadState("TfrmSell", "DBGridEh1"), QByteArray("\x00\x01grid", 6));
    EXPECT_FALSE(LayoutStore().ReadPlacement("TfrmOther").has_value());

    // After DeleteFile the file is gone and nothing saved before can be read back.
    LayoutStore().DeleteFile();
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(LayoutStore().ReadPlacement("TfrmSell").has_value());
}

TEST_F(LayoutTest, WithoutAFileNothingIsStored)
{
    // With no file name, saves are dropped and reads come back empty.
    LayoutStore().SetFileName("");
    LayoutStore().SavePlacement("TfrmSell", {QRect(1, 2, 300, 200), false});
    EXPECT_FALSE(LayoutStore().ReadPlacement("TfrmSell").has_value());
    EXPECT_FALSE(FileExists(file));
}

TEST_F(LayoutTest, WindowSavesOnCloseAndRestoresWhenOpenedAgain)
{
    {
        auto* form = new LayoutForm;
        // Delete-on-close lets close() save the placement and then free the form once deferred
        // deletions are flushed.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->setGeometry(40, 50, 420, 310);
        form->show();
        form->setGeometry(40, 50, 420, 310);
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The key is the class name, which is LayoutForm only because the class has Q_OBJECT and the
    // moc output is included at the end.
    auto p = LayoutStore().ReadPlacement("LayoutForm");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Geometry.size(), QSize(420, 310));

    LayoutForm again;
    again.resize(100, 100);
    // Showing applies the saved 420x310 over the 100x100 set just before.
    again.show();
    EXPECT_EQ(again.size(), QSize(420, 310));
}

// ---- small routines

TEST(UiUtils, DatExtension)
{
    // ".dat" is added unless the name already ends in dat in any letter case. A dot in a directory
    // name does not count as an extension.
    EXPECT_EQ(EnsureDatExtension("/tmp/a.txt"), "/tmp/a.txt.dat");
    EXPECT_EQ(EnsureDatExtension("/tmp/a.Dat"), "/tmp/a.Dat");
    EXPECT_EQ(EnsureDatExtension("/tmp/a.DAT"), "/tmp/a.DAT");
    EXPECT_EQ(EnsureDatExtension("/tmp/x.dir/a"), "/tmp/x.dir/a.dat");
}

TEST(UiUtils, ProgressBarSitsOverTheSecondPanel)
{
    QStatusBar status;
    // Panels are named from Panel0, so Panel1 is the second, 250 pixels wide, starting after the
    // first panel's 150.
    auto panels = AddStatusPanels(&status, {150, 250, 150});
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[1]->objectName(), "Panel1");
    status.resize(800, 24);
    status.show();
    QProgressBar bar;
    PlaceProgressBar(&bar, &status);
    EXPECT_EQ(bar.parentWidget(), &status);
    // x is 150 + 2 and width is 250 - 2, so the bar is inset 2 pixels inside the second panel, at
    // y 2 with height 17 in the 24-pixel bar.
    EXPECT_EQ(bar.geometry(), QRect(152, 2, 248, 17));
    EXPECT_TRUE(bar.isVisible());
    bar.setParent(nullptr);
}

#include "test_ui.moc"
