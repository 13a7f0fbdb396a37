#include "ui/WedgeScan.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <utility>

namespace {

// The scan target the widget belongs to. A dialog or window of its own over a target (the goods editor a bill
// opens, a picker) is not the target's: what is scanned into it stays there.
IWedgeScanTarget* TargetOf(QObject* o)
{
    for (; o && o->isWidgetType(); o = o->parent()) {
        auto* widget = static_cast<QWidget*>(o);
        if (auto* target = dynamic_cast<IWedgeScanTarget*>(widget)) return target;
        if (widget->isWindow()) return nullptr;
    }
    return nullptr;
}

// The field a key typed into this widget belongs to: a combo box or a date box types into a line of its own.
QWidget* FieldOf(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (parent && (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))) return parent;
    return w;
}

bool IsScanCharacter(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key.text();
    return text.size() == 1 && text[0].isPrint() && !text[0].isSpace();
}

bool IsEnter(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

bool IsModifierAlone(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

// What a field held before a burst, given back through the same signals a user's edit sends, so that what the
// field is bound to takes it back too.
struct TFieldState {
    QString text;
    bool modified = false;
    int cursor = 0;
    int index = -1;
    QDateTime when;

    static TFieldState Of(QWidget* field)
    {
        TFieldState s;
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            s.index = combo->currentIndex();
            s.text = combo->currentText();
        } else if (auto* date = qobject_cast<QDateTimeEdit*>(field)) {
            s.when = date->dateTime();
        } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            s.text = edit->text();
            s.modified = edit->isModified();
            s.cursor = edit->cursorPosition();
        }
        return s;
    }

    void GiveBack(QWidget* field) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            if (combo->currentIndex() != index) combo->setCurrentIndex(index);
            if (combo->isEditable() && combo->currentText() != text) combo->setEditText(text);
        } else if (auto* date = qobject_cast<QDateTimeEdit*>(field)) {
            date->setDateTime(when);
        } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            if (edit->text() != text) {
                edit->selectAll();
                edit->insert(text);
            }
            edit->setModified(modified);
            edit->setCursorPosition(cursor);
        }
    }
};

class TWedgeScanRouter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn) {
            // A message box takes the focus over the window it speaks for, which stays the last one.
            if (!qobject_cast<QMessageBox*>(widget->window())) lastTarget_ = dynamic_cast<QObject*>(TargetOf(widget));
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            burst_ = {};
            return InBox(*box, widget, key);
        }
        held_.clear();
        if (widget != QApplication::focusWidget()) return false;
        return InField(widget, key);
    }

private:
    static constexpr int kShortestBoxScan = 3;

    // Keys the box is sent: the characters of a burst are kept from its buttons, and the Enter that closes the
    // burst is the scanner's, not the user's answer. The scan is not taken.
    bool InBox(QMessageBox& box, QWidget* to, const QKeyEvent& key)
    {
        // A key the box's button passes on reaches the box itself next, already seen.
        if (!lastTarget_ || (to != &box && !box.isAncestorOf(to)) ||
            (to == &box && box.isAncestorOf(QApplication::focusWidget())))
            return false;
        if (IsScanCharacter(key)) {
            held_ += key.text();
            return true;
        }
        const bool scan = IsEnter(key) && held_.size() >= kShortestBoxScan;
        held_.clear();
        if (scan) QApplication::beep();
        return scan;
    }

    bool InField(QWidget* widget, const QKeyEvent& key)
    {
        IWedgeScanTarget* target = TargetOf(widget);
        QWidget* field = FieldOf(widget);
        if (!target || widget->property(kTakesScans).toBool() || field->property(kTakesScans).toBool() ||
            !target->MovesScanFrom(*field)) {
            burst_ = {};
            return false;
        }
        if (IsModifierAlone(key)) return false;
        if (!clock_.isValid()) clock_.start();
        const qint64 now = clock_.elapsed();
        if (IsScanCharacter(key) && !key.isAutoRepeat()) {
            if (burst_.field != field || burst_.text.isEmpty() || now - burst_.last > kWedgeKeyGapMs)
                burst_ = {field, {}, now, TFieldState::Of(field)};
            burst_.text += key.text();
            burst_.last = now;
            return false;
        }
        const TBurst burst = std::exchange(burst_, {});
        if (!IsEnter(key) || burst.field != field || burst.text.size() < kShortestWedgeScan ||
            now - burst.last > kWedgeKeyGapMs)
            return false;
        burst.before.GiveBack(field);
        // After this key: the scan may open windows of its own.
        QObject* receiver = dynamic_cast<QObject*>(target);
        QMetaObject::invokeMethod(
            receiver,
            [alive = QPointer<QObject>(receiver), target, text = burst.text] {
                if (alive) target->ScanTypedElsewhere(text);
            },
            Qt::QueuedConnection);
        return true;
    }

    struct TBurst {
        QPointer<QWidget> field;
        QString text;
        qint64 last = 0;
        TFieldState before;
    };
    TBurst burst_;
    QElapsedTimer clock_;
    QPointer<QObject> lastTarget_;
    QString held_;
};

}  // namespace

void InstallWedgeScanRouter()
{
    static QPointer<TWedgeScanRouter> router;
    if (router || !qApp) return;
    router = new TWedgeScanRouter(qApp);
    qApp->installEventFilter(router);
}
