#include "ui/OptionalDateEdit.h"

#include <QCalendarWidget>
#include <QSignalBlocker>

namespace {
// Shown for the empty box: a date no row holds.
const QDate kNoDate(1900, 1, 1);
}  // namespace

TOptionalDateEdit::TOptionalDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat("yyyy-MM-dd");
    setCalendarPopup(true);
    setMinimumDate(kNoDate);
    setSpecialValueText(" ");
    setDate(kNoDate);
    connect(this, &QDateEdit::dateChanged, this, [this] { offered_ = false; });
}

void TOptionalDateEdit::focusInEvent(QFocusEvent* event)
{
    if (IsEmpty()) {
        const QSignalBlocker quiet(this);   // nothing is written until the user changes the date
        setDate(QDate::currentDate());
        offered_ = true;
    }
    QDateEdit::focusInEvent(event);
}

void TOptionalDateEdit::focusOutEvent(QFocusEvent* event)
{
    QDateEdit::focusOutEvent(event);
    // the calendar popup takes the focus while it is open: the box stays as it is meanwhile
    if (offered_ && !(calendarWidget() && calendarWidget()->isVisible())) {
        const QSignalBlocker quiet(this);
        Clear();
        offered_ = false;
    }
}

#include "moc_OptionalDateEdit.cpp"
