#include "ui/MdiForms.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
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

// The area maximises the window that comes in front when the one before it was maximised, also a window that
// cannot be (the navigation page): it stayed small without its title bar while the others were put back side by
// side. Such a window comes in front as it is, and the window maximised before stays so behind it.
class TMaximisedKeeper : public QObject {
public:
    explicit TMaximisedKeeper(QMdiArea* area) : QObject(area) { setObjectName(kName); }
    static constexpr const char* kName = "maximisedKeeper";

    void Watch(QMdiSubWindow* sub)
    {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this, sub](Qt::WindowStates, Qt::WindowStates now) {
                    if (!(now & Qt::WindowMaximized)) return;
                    if (CanMaximise(sub)) {
                        maximised_ = sub;
                        return;
                    }
                    // After the area has finished bringing it in front.
                    QMetaObject::invokeMethod(this, [this, page = QPointer(sub)] { Restore(page); }, Qt::QueuedConnection);
                });
    }

private:
    void Restore(QMdiSubWindow* page)
    {
        if (!page || !page->isMaximized()) return;
        page->showNormal();
        if (maximised_ && maximised_ != page && !maximised_->isMaximized()) maximised_->showMaximized();
        page->raise();
    }

    QPointer<QMdiSubWindow> maximised_;
};

void KeepMaximised(QMdiArea* area, QMdiSubWindow* sub)
{
    auto* keeper = dynamic_cast<TMaximisedKeeper*>(area->findChild<QObject*>(TMaximisedKeeper::kName, Qt::FindDirectChildrenOnly));
    if (!keeper) keeper = new TMaximisedKeeper(area);
    keeper->Watch(sub);
}

}  // namespace

void SetMdiArea(QMdiArea* area)
{
    // A window closed hands the front to the one used before it; by creation order the first window opened
    // (the navigation page) came back over the one the clerk was working in.
    if (area)
        area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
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
    if (frame->isMinimized() || frame->isMaximized())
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
    const std::optional<QPoint> asked = form->testAttribute(Qt::WA_Moved) ? std::optional(form->pos()) : std::nullopt;
    QMdiSubWindow* sub = area->addSubWindow(form);
    if (designed.isValid()) {
        const QMargins frame = sub->contentsMargins();   // title bar and border
        sub->resize((designed + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
                        .boundedTo(area->viewport()->size()));
    }
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(form->windowIcon());
    // The frame's own Close would take Ctrl+W from the window inside it (the till's 会员卡): the
    // window's own 关闭 is there for closing.
    if (QMenu* menu = sub->systemMenu())
        for (QAction* a : menu->actions())
            if (a->shortcut() == QKeySequence(QKeySequence::Close)) a->setShortcut(QKeySequence());
    // A window closed from inside (its own 退出) takes its frame with it instead of leaving it empty. Queued:
    // the window also goes when the frame is deleted, and the frame is then no longer a whole object.
    QObject::connect(form, &QObject::destroyed, sub, &QMdiSubWindow::close, Qt::QueuedConnection);
    KeepMaximised(area, sub);
    // The area maximises a new window when the one in front is maximised, as it shows; the window restores its
    // saved place as it shows (kept for when it is restored).
    sub->show();
    // Its normal place wholly inside the area: the area sets a new frame where it overlaps the others least, which
    // may leave part of it outside, and a maximised window restored by the user comes back there.
    const bool maximised = sub->isMaximized();
    if (maximised) sub->showNormal();
    const QRect room = area->viewport()->rect();
    QRect placed = sub->geometry();
    if (asked) placed.moveTopLeft(*asked);
    placed.setSize(placed.size().boundedTo(room.size()));
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    sub->setGeometry(placed);
    if (maximised) sub->showMaximized();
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
