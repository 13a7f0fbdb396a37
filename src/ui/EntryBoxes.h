#pragma once
// Edit boxes that hand their text to a field of a window's row when the user leaves them or presses Enter in
// them, and before the window confirms or saves. A text its field refuses (the field's message shown) stays in
// the box, selected, with the focus back on it, and the window confirms nothing until the box holds a text its
// field takes: a refused entry never leaves the row's older value to be stored in its place.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QWidget;

class TEntryBoxes : public QObject {
public:
    // Hands a box's text to its field: false when the field refused it (after telling the user why).
    using TTake = std::function<bool(const std::string& field, const QString& text)>;

    TEntryBoxes(QObject* parent, TTake take);

    QLineEdit* Add(const std::string& field, QLineEdit* box);
    // A control the focus goes to without the text of the box it leaves being handed over (a window's 取消).
    void LeaveFreelyTo(QWidget* control) { free_ = control; }
    const std::vector<std::pair<std::string, QLineEdit*>>& Boxes() const { return boxes_; }
    // The box shows its field's text, unless it holds a text of the user's that its field refused.
    void Show(QLineEdit* box, const QString& text);
    // A row shown afresh: no box holds a refused text any more.
    void Forget() { refused_ = nullptr; }
    // The widget is a box holding a text its field refused.
    bool HoldsRefusal(const QWidget* widget) const;
    // Before the window confirms: every text typed and not yet handed over goes to its field. False when one is
    // refused; that box is selected again, its message shown unless the same key or click has just shown it.
    bool TakeTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool LeftFreely(const QWidget* box) const;
    bool Take(const std::string& field, QLineEdit* box);
    void Hold(QLineEdit* box, const QString& text);

    TTake take_;
    std::vector<std::pair<std::string, QLineEdit*>> boxes_;
    QPointer<QWidget> free_;
    QPointer<QLineEdit> refused_;
    QString refusedText_;
    bool taking_ = false;   // a message box takes the focus from the box whose text is being handed over
    bool toldNow_ = false;  // the refusal was told by the key or click being handled
};
