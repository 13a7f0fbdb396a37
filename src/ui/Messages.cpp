#include "ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

TMsgHandler& Handler()
{
    static TMsgHandler handler;
    return handler;
}

std::string& TitleStore()
{
    static std::string title;
    return title;
}

QMessageBox::Icon ToQtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information: return QMessageBox::Information;
    case TMsgIcon::Warning: return QMessageBox::Warning;
    case TMsgIcon::Error: return QMessageBox::Critical;
    case TMsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The window a box belongs to: the modal dialog open now, else the active window, else the window of the focus.
QWidget* BoxOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->window() : nullptr;
}

// A box must never open under a window that stays on top (a photo, the quick entry): the box is app-modal, and
// hidden behind such a window it would leave the program looking frozen. So while one is shown, the box stays on
// top as well.
bool StayOnTopWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
    return false;
}

TMsgButton ShowOnScreen(const TMsgBox& box)
{
    QMessageBox mb(ToQtIcon(box.Icon), QString::fromStdString(box.Title), QString::fromStdString(box.Text),
                   QMessageBox::NoButton, BoxOwner());
    if (StayOnTopWindowShown()) mb.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Chinese captions whatever the machine's locale.
    struct Pair { TMsgButton button; const char* caption; QMessageBox::ButtonRole role; };
    static const Pair pairs[] = {{mbYes, "是", QMessageBox::YesRole}, {mbNo, "否", QMessageBox::NoRole},
                                 {mbOK, "确定", QMessageBox::AcceptRole},
                                 {mbCancel, "取消", QMessageBox::RejectRole}};
    std::vector<std::pair<QAbstractButton*, TMsgButton>> made;
    for (const Pair& p : pairs) {
        if (!(box.Buttons & p.button))
            continue;
        QPushButton* b = mb.addButton(QString::fromUtf8(p.caption), p.role);
        made.emplace_back(b, p.button);
        if (p.button == box.Default)
            mb.setDefaultButton(b);
    }
    mb.exec();
    for (auto& [b, button] : made)
        if (mb.clickedButton() == b)
            return button;
    // Closed with Escape or the title bar: the cancelling answer.
    if (box.Buttons & mbCancel)
        return mbCancel;
    if (box.Buttons & mbNo)
        return mbNo;
    return box.Buttons == mbOK ? mbOK : mbNone;
}

}  // namespace

TMsgHandler SetMsgHandler(TMsgHandler handler)
{
    TMsgHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

TMsgButton ShowMsgBox(const TMsgBox& box)
{
    if (Handler())
        return Handler()(box);
    return ShowOnScreen(box);
}

void MsgInfo(const std::string& text)
{
    ShowMsgBox({"信息", text, TMsgIcon::Information, mbOK, mbOK});
}

void MsgErr(const std::string& text)
{
    ShowMsgBox({"提示", text, TMsgIcon::Error, mbOK, mbOK});
}

TMsgButton MessageDlg(const std::string& text, TMsgDlgType type, int buttons)
{
    TMsgBox box;
    box.Text = text;
    box.Buttons = buttons;
    switch (type) {
    case TMsgDlgType::Warning: box.Title = "警告"; box.Icon = TMsgIcon::Warning; break;
    case TMsgDlgType::Error: box.Title = "错误"; box.Icon = TMsgIcon::Error; break;
    case TMsgDlgType::Information: box.Title = "信息提示"; box.Icon = TMsgIcon::Information; break;
    case TMsgDlgType::Confirmation: box.Title = "确认"; box.Icon = TMsgIcon::Question; break;
    }
    box.Default = (buttons & mbOK) ? mbOK : (buttons & mbYes) ? mbYes : mbNone;
    return ShowMsgBox(box);
}

bool MsgConfirm(const std::string& text)
{
    return MessageDlg(text, TMsgDlgType::Confirmation, mbOK | mbCancel) == mbOK;
}

bool MsgPrompt(const std::string& text)
{
    return MessageDlg(text, TMsgDlgType::Confirmation, mbOK) == mbOK;
}

void ShowErrorBox(const std::string& text)
{
    ShowMsgBox({ApplicationTitle(), text, TMsgIcon::Error, mbOK, mbOK});
}

void SetApplicationTitle(const std::string& title)
{
    TitleStore() = title;
}

std::string ApplicationTitle()
{
    return TitleStore();
}
