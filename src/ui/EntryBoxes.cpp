/*
 * Hands each added box's text to its field through the take callback when editingFinished fires,
 * on a focus-out after a refusal, and in TakeTyped. Hold keeps a refused text in its box, and
 * refused_ with refusedText_ marks it until a take succeeds or Forget runs.
 */
#include "ui/EntryBoxes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

TEntryBoxes::TEntryBoxes(QObject* parent, TTake take) : QObject(parent), take_(std::move(take)) {}

QLineEdit* TEntryBoxes::Add(const std::string& field, QLineEdit* box)
{
    boxes_.emplace_back(field, box);
    connect(box, &QLineEdit::editingFinished, this, [this, field, box] {
        // A message box shown by the take callback steals the focus and fires editingFinished
        // again; taking_ makes that a no-op.
        if (taking_ || !box->isModified() || LeftFreely(box)) return;
        Take(field, box);
    });
    box->installEventFilter(this);
    return box;
}

// A box left with the text it was refused, unchanged: the toolkit does not say its editing finished again.
bool TEntryBoxes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusOut || taking_ || !HoldsRefusal(static_cast<QWidget*>(watched))) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching windows or opening a popup does not leave the box, so the held text is not offered
    // again.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    if (LeftFreely(static_cast<QWidget*>(watched))) return false;
    for (const auto& [field, box] : boxes_)
        // Refused again: the box has the focus back, and the stale leave is not the box's to see.
        if (box == watched) return !Take(field, box);
    return false;
}

void TEntryBoxes::Show(QLineEdit* box, const QString& text)
{
    if (box == refused_ && box->isModified()) return;
    // A box whose text stays keeps its selection.
    if (box->text() != text) box->setText(text);
    box->setModified(false);
}

bool TEntryBoxes::LeftFreely(const QWidget* box) const
{
    return free_ && !box->hasFocus() && QApplication::focusWidget() == free_;
}

bool TEntryBoxes::HoldsRefusal(const QWidget* widget) const
{
    return refused_ && widget == refused_ && refused_->isModified() && refused_->text() == refusedText_;
}

bool TEntryBoxes::TakeTyped()
{
    for (const auto& [field, box] : boxes_) {
        if (!box->isEnabled() || !box->isModified()) continue;
        // This key or click already showed the refusal, so the box is selected again without a
        // second message, and the boxes after it wait.
        if (HoldsRefusal(box) && toldNow_) {
            box->setFocus();
            box->selectAll();
            return false;
        }
        if (!Take(field, box)) return false;
    }
    return true;
}

bool TEntryBoxes::Take(const std::string& field, QLineEdit* box)
{
    const QString text = box->text();
    taking_ = true;
    const bool taken = take_(field, text);
    taking_ = false;
    if (!taken) {
        Hold(box, text);
        return false;
    }
    if (box == refused_) refused_ = nullptr;
    box->setModified(false);
    return true;
}

void TEntryBoxes::Hold(QLineEdit* box, const QString& text)
{
    refused_ = box;
    refusedText_ = text;
    if (box->text() != text) box->setText(text);
    // Marked modified so that TakeTyped and the focus-out filter still treat the held text as
    // typed.
    box->setModified(true);
    box->setFocus();
    box->selectAll();
    toldNow_ = true;
    // The zero-delay timer clears toldNow_ once control returns to the event loop, after the
    // current key or click.
    QTimer::singleShot(0, this, [this] { toldNow_ = false; });
}
