#pragma once
// A text typed by hand into a money box that the box refuses, its message answered on the screen with Enter or
// with a click, as the clerk does; then the clerk presses Enter again, leaves the box with Tab and confirms the
// window. Shared by the window tests of the payment and receipt windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "ui/Messages.h"
#include "ui/WedgeScan.h"

namespace refused_entry {

enum class TAnswer { Enter, Click };

inline const char* Name(TAnswer a) { return a == TAnswer::Enter ? "Enter" : "click"; }

// The real message boxes on the screen, each recorded and answered as the clerk does: Enter, or a click on its
// button (yes to a question).
class TScreenBoxes {
public:
    explicit TScreenBoxes(TAnswer answer) : answer_(answer), previous_(SetMsgHandler({}))
    {
        QObject::connect(&watch_, &QTimer::timeout, [this] { AnswerOne(); });
        watch_.start(10);
    }
    ~TScreenBoxes()
    {
        watch_.stop();
        SetMsgHandler(previous_);
    }
    TScreenBoxes(const TScreenBoxes&) = delete;
    TScreenBoxes& operator=(const TScreenBoxes&) = delete;

    std::vector<std::string> texts;

private:
    void AnswerOne()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == seen_) return;
        seen_ = box;
        texts.push_back(box->text().toStdString());
        QAbstractButton* button = box->button(QMessageBox::Yes);
        if (!button) button = box->defaultButton() ? box->defaultButton() : box->buttons().front();
        if (answer_ == TAnswer::Click) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        box->activateWindow();
        if (button != box->defaultButton()) button->setFocus();
        QWidget* keys = box->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : box;
        QTest::keyClick(keys, Qt::Key_Return);
    }
    TAnswer answer_;
    TMsgHandler previous_;
    QTimer watch_;
    QPointer<QMessageBox> seen_;
};

// Typed by hand: the Enter comes later after the last key than a scanner's does.
inline void TypeByHand(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::qWait(2 * kWedgeKeyGapMs);
}

inline void PressKey(Qt::Key key)
{
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, key);
    else ADD_FAILURE() << "no widget has the focus";
}

inline constexpr const char* kTyped = "V0000004";
inline constexpr const char* kRefusal = "'V0000004' 不是有效的数值";

struct TWindowRoad {
    QWidget* window;
    std::function<void()> confirm;     // the clerk confirms the window (确定 clicked, 保存)
    std::function<bool()> confirmed;   // the window took it as confirmed
    std::function<double()> stored;    // the receipts stored for the event
};

// A member card typed into the box, Enter: the box's message once, the window open with the box selected, nothing
// stored; the same after Enter again, after Tab and after the window is confirmed.
inline void RefuseEverywhere(const TWindowRoad& road, QLineEdit* box, TAnswer answer)
{
    TScreenBoxes screen(answer);
    TypeByHand(box, kTyped);
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"Enter", [] { PressKey(Qt::Key_Return); }},
        {"Enter again", [] { PressKey(Qt::Key_Return); }},
        {"Tab", [] { PressKey(Qt::Key_Tab); }},
        {"confirmed", road.confirm},
    };
    size_t told = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.run();
        EXPECT_EQ(road.stored(), 0) << "a receipt was stored";
        ASSERT_TRUE(road.window->isVisible()) << "the window closed";
        EXPECT_FALSE(road.confirmed());
        // The window manager gives the window back its activation once the box is gone.
        if (!road.window->isActiveWindow()) road.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(road.window));
        EXPECT_EQ(screen.texts.size(), told + 1) << "the box's message, once";
        for (; told < screen.texts.size(); ++told) EXPECT_EQ(screen.texts[told], kRefusal);
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->text().toStdString(), kTyped);
        EXPECT_EQ(box->selectedText().toStdString(), kTyped);
    }
}

}  // namespace refused_entry
