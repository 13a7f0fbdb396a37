#include "ui/MdiForms.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace {

QPointer<QMdiArea>& AreaStore()
{
    static QPointer<QMdiArea> area;
    return area;
}

// Ends a local event loop when the watched window is hidden or destroyed.
class ModalWatcher : public QObject {
public:
    ModalWatcher(QWidget* form, QEventLoop* loop) : QObject(form), loop_(loop) { form->installEventFilter(this); }
    ~ModalWatcher() override { Quit(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            Quit();
        return QObject::eventFilter(watched, event);
    }

private:
    // The window may outlive the loop (freed later): the loop is only told while it exists.
    void Quit()
    {
        if (loop_)
            loop_->quit();
    }
    QPointer<QEventLoop> loop_;
};

// Whether a window can be maximised: not of a fixed size, with the maximise button on its frame (the navigation
// page has neither).
bool CanMaximise(const QMdiSubWindow* sub)
{
    const Qt::WindowFlags flags = sub->windowFlags();
    const bool button = !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowMaximizeButtonHint);
    return button && sub->minimumSize() != sub->maximumSize();
}

// The area's windows are shown maximised or side by side, as the user had them last. Once one is maximised, every
// window that comes in front is maximised too and those behind stay so, so that closing the one in front shows
// the next as it was instead of the places they had before; putting the one in front back to its normal size
// (its frame's button, tiling) does the same for the others. A window that cannot be maximised (the navigation
// page) comes in front as it is, over the maximised ones. The area's own habit (restoring the window left and
// maximising the one that comes, at every activation) is switched off: it maximised the navigation page at the
// press of a click on one of its entries and put it back before the release, which then landed elsewhere.
class TMaximisedKeeper : public QObject {
public:
    explicit TMaximisedKeeper(QMdiArea* area) : QObject(area), area_(area)
    {
        setObjectName(kName);
        area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { CameInFront(sub); });
    }
    static constexpr const char* kName = "maximisedKeeper";

    static TMaximisedKeeper* Of(QMdiArea* area)
    {
        return dynamic_cast<TMaximisedKeeper*>(area->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
    }

    void Watch(QMdiSubWindow* sub)
    {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this, sub](Qt::WindowStates was, Qt::WindowStates now) { StateChanged(sub, was, now); });
    }
    bool ShouldMaximise(const QMdiSubWindow* sub) const { return maximising_ && CanMaximise(sub); }

    // Runs what moves windows on the keeper's behalf: their state changes are not the user's choice.
    template <class F>
    void Quietly(F&& f)
    {
        const bool was = quiet_;
        quiet_ = true;
        struct Back {
            bool& flag;
            bool value;
            ~Back() { flag = value; }
        } back{quiet_, was};
        f();
    }

private:
    void CameInFront(QMdiSubWindow* sub)
    {
        if (quiet_ || !sub || sub->isMinimized() || sub->isMaximized() || !ShouldMaximise(sub)) return;
        Quietly([sub] { sub->showMaximized(); });
    }

    void StateChanged(QMdiSubWindow* sub, Qt::WindowStates was, Qt::WindowStates now)
    {
        if (quiet_) return;
        if (now & Qt::WindowMaximized) {
            if (CanMaximise(sub)) {
                maximising_ = true;
                return;
            }
            // After whatever maximised it has finished.
            QMetaObject::invokeMethod(this, [this, page = QPointer(sub)] {
                if (page && page->isMaximized()) Quietly([&] { page->showNormal(); });
            }, Qt::QueuedConnection);
            return;
        }
        if (!(was & Qt::WindowMaximized) || (was & Qt::WindowMinimized) || (now & Qt::WindowMinimized)) return;
        if (sub != area_->activeSubWindow()) return;
        maximising_ = false;
        Quietly([&] {
            for (QMdiSubWindow* other : area_->subWindowList())
                if (other != sub && other->isMaximized()) other->showNormal();
        });
    }

    QMdiArea* area_;
    bool maximising_ = false;
    bool quiet_ = false;
};

// Closes the window whose controls left Esc unused (an editor in a grid or a drop-down list takes it first).
class TEscapeCloses : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) sub->close();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QObject* EscapeCloses()
{
    static TEscapeCloses filter;
    return &filter;
}

TMaximisedKeeper* KeeperOf(QMdiSubWindow* sub)
{
    return sub && sub->mdiArea() ? TMaximisedKeeper::Of(sub->mdiArea()) : nullptr;
}

}  // namespace

void SetMdiArea(QMdiArea* area)
{
    // A window closed hands the front to the one used before it; by creation order the first window opened
    // (the navigation page) came back over the one the clerk was working in.
    if (area) {
        area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
        if (!TMaximisedKeeper::Of(area)) new TMaximisedKeeper(area);
    }
    AreaStore() = area;
}

QMdiArea* MdiArea()
{
    return AreaStore();
}

namespace detail {

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void BringToFront(QWidget* form)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : form;
    // It comes in front as the windows are shown: maximised among maximised ones, else in its normal size.
    if (frame->isMinimized() || (frame->isMaximized() && !(KeeperOf(sub) && KeeperOf(sub)->ShouldMaximise(sub))))
        frame->showNormal();
    frame->show();
    frame->raise();
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        frame->activateWindow();
    form->setFocus();
}

void ShowAsMdiChild(QWidget* form)
{
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiArea* area = MdiArea();
    if (!area) {
        form->show();
        return;
    }
    // The size the window was made in; the area would otherwise give the frame the layout's smallest
    // size, which shows a list's first few columns only.
    const QSize designed = form->testAttribute(Qt::WA_Resized) ? form->size() : QSize();
    // A window made at a place of its own (the member list at the area's top left corner) opens there.
    const bool moved = form->testAttribute(Qt::WA_Moved);
    const QPoint asked = form->pos();
    QMdiSubWindow* sub = area->addSubWindow(form);
    if (designed.isValid()) {
        const QMargins frame = sub->contentsMargins();   // title bar and border
        sub->resize((designed + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
                        .boundedTo(area->viewport()->size()));
    }
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(form->windowIcon());
    // The frame's own Close would take Ctrl+W from the window inside it (the till's 会员卡): the window closes
    // at Ctrl+F4 from anywhere inside it, and at Esc that no control of the window used.
    if (QMenu* menu = sub->systemMenu())
        for (QAction* a : menu->actions())
            if (a->shortcut() == QKeySequence(QKeySequence::Close)) a->setShortcut(QKeySequence());
    auto* close = new QAction(sub);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(close, &QAction::triggered, sub, &QMdiSubWindow::close);
    sub->addAction(close);
    sub->installEventFilter(EscapeCloses());
    // A window closed from inside (its own 退出) takes its frame with it instead of leaving it empty. Queued:
    // the window also goes when the frame is deleted, and the frame is then no longer a whole object.
    QObject::connect(form, &QObject::destroyed, sub, &QMdiSubWindow::close, Qt::QueuedConnection);
    TMaximisedKeeper* keeper = TMaximisedKeeper::Of(area);
    if (!keeper) keeper = new TMaximisedKeeper(area);
    keeper->Watch(sub);
    keeper->Quietly([&] {
        // The window restores its saved place as it shows; its normal place is then made wholly inside the area:
        // the area sets a new frame where it overlaps the others least, which may leave part of it outside, and a
        // maximised window restored by the user comes back there.
        sub->show();
        const QRect room = area->viewport()->rect();
        QRect placed = sub->geometry();
        if (moved) placed.moveTopLeft(asked);
        placed.setSize(placed.size().boundedTo(room.size()));
        placed.moveRight(std::min(placed.right(), room.right()));
        placed.moveBottom(std::min(placed.bottom(), room.bottom()));
        placed.moveLeft(std::max(placed.left(), room.left()));
        placed.moveTop(std::max(placed.top(), room.top()));
        sub->setGeometry(placed);
        if (keeper->ShouldMaximise(sub)) sub->showMaximized();
    });
    area->setActiveSubWindow(sub);
}

int ExecModal(QWidget* form)
{
    {
        // Painting of the MDI area is held while the window leaves it, so it does not flicker.
        QMdiArea* area = MdiArea();
        struct Hold {
            QMdiArea* area;
            explicit Hold(QMdiArea* a) : area(a) { if (area) area->setUpdatesEnabled(false); }
            ~Hold()
            {
                if (area) {
                    area->setUpdatesEnabled(true);
                    area->update();
                }
            }
        } hold(area);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
            sub->setWidget(nullptr);
            form->setParent(nullptr);
            sub->deleteLater();
        }
        form->hide();
    }
    int result = QDialog::Rejected;
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        result = dialog->exec();
    } else {
        form->setWindowFlags(Qt::Dialog);
        form->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        new ModalWatcher(form, &loop);
        form->show();
        loop.exec();
    }
    // A window that frees itself on close goes now, not at some later turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

}  // namespace detail
