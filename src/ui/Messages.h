#pragma once
// The message seam: every box of the program goes through here, so tests can answer boxes without a
// screen by installing their own handler.
#include <functional>
#include <string>

// The buttons of a box; a handler answers with one of them.
enum TMsgButton : int { mbNone = 0, mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };

enum class TMsgIcon { Information, Warning, Error, Question };

struct TMsgBox {
    std::string Title;
    std::string Text;
    TMsgIcon Icon = TMsgIcon::Information;
    int Buttons = mbOK;          // or-ed TMsgButton values
    TMsgButton Default = mbOK;
};

// Answers a box: returns the button chosen. An empty handler means real boxes on the screen.
using TMsgHandler = std::function<TMsgButton(const TMsgBox&)>;
// Installs a handler and returns the one it replaces.
TMsgHandler SetMsgHandler(TMsgHandler handler);
TMsgButton ShowMsgBox(const TMsgBox& box);

// Boxes with explicit titles.
void MsgInfo(const std::string& text);        // "信息", information icon, OK
void MsgErr(const std::string& text);         // "提示", error icon, OK

// The platform's message dialogs: title and captions come from the dialog type.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };
TMsgButton MessageDlg(const std::string& text, TMsgDlgType type, int buttons);

bool MsgConfirm(const std::string& text);     // confirmation with OK and Cancel; true on OK
bool MsgPrompt(const std::string& text);      // confirmation with OK only; true on OK

// The error box of the message loop, titled with the application's title.
void ShowErrorBox(const std::string& text);

// The application's title ("Application.Title"): the exit question and the error box use it.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();
