#pragma once
// A date box for a date that may be unknown (a member's birthday): empty while the row holds no date, it offers
// today to start from when the user enters it, and goes back to empty when left untouched. The field binder
// writes its empty state as a null date.
#include <QDateEdit>

class TOptionalDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TOptionalDateEdit(QWidget* parent = nullptr);
    bool IsEmpty() const { return date() == minimumDate(); }
    void Clear() { setDate(minimumDate()); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool offered_ = false;   // today shown on entering an empty box, not yet changed by the user
};
