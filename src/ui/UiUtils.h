#pragma once
// The routines of the utility module that need the toolkit: dialogs, status-bar panels, cursors and
// the program's date formats.
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>
#include <string>
#include <vector>

// The program's formats in the toolkit's pattern letters: "yyyy-MM-dd" and "hh:nn:ss".
inline const QString kShortDateFormat = QStringLiteral("yyyy-MM-dd");
inline const QString kLongTimeFormat = QStringLiteral("HH:mm:ss");
// Sets the program's date and time formats (date edits and shown dates follow them). The machine's
// own locale settings are left alone.
void SetDateFormats();

// Status-bar panels of fixed widths, left to right, named "Panel0", "Panel1", ...
std::vector<QLabel*> AddStatusPanels(QStatusBar* statusBar, const std::vector<int>& widths);
// The bar inside the status bar over panel 1: left = width of panel 0 + 2, top 2, width of panel 1 - 2,
// height 17; shown.
void PlaceProgressBar(QProgressBar* bar, QStatusBar* statusBar);

// The busy cursor as the application's cursor until the caller restores it; always true.
bool LoadWaitCursor();

bool SelectFolder(QWidget* owner, std::string& folder);   // titled "请选择文件夹"
bool OpenExcelFileDialog(std::string& fileName);
bool OpenDatFileDialog(std::string& fileName);
// The name a DAT save dialog ends with: ".dat" appended unless the extension is ".DAT" in any case.
std::string EnsureDatExtension(const std::string& fileName);
// fileName is the initial name and receives the chosen one, ".dat" appended unless it ends in ".DAT".
bool SaveDatFileDialog(std::string& fileName);
