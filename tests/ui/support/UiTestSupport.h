#pragma once
// Test support for windows: one application object for the whole test program, and a message
// handler that records every box and answers from a queue (OK when the queue is empty).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "ui/Messages.h"

// A warning of the toolkit fails the test that caused it, so layout and object mistakes do not pass unseen.
inline void FailOnQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains("XDG_RUNTIME_DIR") ||
        message.contains("propagateSizeHints"))   // said by the offscreen platform itself
        return;
    ADD_FAILURE() << "Qt warning: " << message.toStdString();
}

// The offscreen platform cannot raise a window or a popup menu, nor grab the keyboard for it; it says so as a
// warning, which a test that raises one on purpose (a message box, a menu) lets pass while this lives.
class TPopupOffscreen {
public:
    TPopupOffscreen() { previous_ = qInstallMessageHandler(Handler); }
    ~TPopupOffscreen() { qInstallMessageHandler(previous_); }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains("does not support raise()") || message.contains("does not support grabbing the keyboard"))
            return;
        FailOnQtWarnings(type, context, message);
    }
    QtMessageHandler previous_;
};

class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qInstallMessageHandler(FailOnQtWarnings);
        static int argc = 1;
        static char name[] = "dumo_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app_ = std::make_unique<TDumoApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<TDumoApplication> app_;
};

inline ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

class TBoxRecorder {
public:
    TBoxRecorder()
    {
        previous_ = SetMsgHandler([this](const TMsgBox& box) {
            boxes.push_back(box);
            if (answers.empty())
                return (box.Buttons & mbOK) ? mbOK : mbYes;
            TMsgButton a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~TBoxRecorder() { SetMsgHandler(std::move(previous_)); }
    TBoxRecorder(const TBoxRecorder&) = delete;
    TBoxRecorder& operator=(const TBoxRecorder&) = delete;

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const TMsgBox& b : boxes)
            t.push_back(b.Text);
        return t;
    }

    std::vector<TMsgBox> boxes;
    std::deque<TMsgButton> answers;

private:
    TMsgHandler previous_;
};

// Runs action on the modal dialog of class T as soon as its loop runs; a dialog the action leaves open is
// cancelled, so a refused OK cannot hang the test.
template <class T>
void WhenModal(std::function<void(T&)> action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog of the expected class";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        action(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}

// Closes every modal window as soon as it shows, as a user dismissing it would, noting the class of each.
class TModalCloser : public QObject {
public:
    TModalCloser()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            opened.push_back(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
        });
        timer_.start();
    }
    std::vector<std::string> opened;

private:
    QTimer timer_;
};

// Success when the grid's column of the field shows its title and the values of every row whole, nothing cut
// short: a cell's text has its margins and the grid line beside it (eight pixels in all) to spare.
inline ::testing::AssertionResult ColumnShowsWhole(TDumoGrid& grid, const std::string& field)
{
    const int c = grid.ColumnOfField(field);
    if (c < 0 || !grid.ColumnVisible(c)) return ::testing::AssertionFailure() << "no column shows " << field;
    const int room = grid.ColumnWidth(c) - 8;
    const QFontMetrics titles(grid.View()->horizontalHeader()->font()), values(grid.View()->font());
    std::vector<std::pair<QString, int>> texts;
    for (const QString& line : grid.Model()->headerData(c, Qt::Horizontal).toString().split('\n'))
        texts.emplace_back(line, titles.horizontalAdvance(line));
    for (int r = 0; r < grid.Model()->rowCount(); ++r) {
        const QString text = grid.Model()->index(r, c).data().toString();
        texts.emplace_back(text, values.horizontalAdvance(text));
    }
    for (const auto& [text, width] : texts)
        if (width > room)
            return ::testing::AssertionFailure() << field << " shows \"" << text.toStdString() << "\" in " << room
                                                 << " pixels; it needs " << width;
    return ::testing::AssertionSuccess();
}
