#pragma once
// The program's file dialogs, also used by the print and spreadsheet libraries inside it. They are in
// Chinese whatever the desktop's language: the file list's titles, its dates and sizes; they open in the
// folder in which the user last chose a file or folder (else the documents folder, else the home folder)
// and remember the folder of what the user chooses.
#include <QString>

class QWidget;

// An empty title gives the dialog its usual one ("打开", "另存为", "选择文件夹").

// A file to open; empty when the user cancels.
QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter);

// A file to write, proposing `proposedName` (a file name, see ProposedFileName; empty proposes none);
// empty when the user cancels. Choosing an existing file asks before replacing it unless `askBeforeReplacing`
// is false.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& proposedName,
                        bool askBeforeReplacing = true);

// A folder; empty when the user cancels.
QString AskFolder(QWidget* parent, const QString& title);

// The folder the dialogs open in, and the one they remember: that of `path` (a file), or `path` itself
// when it is a folder. Shared by every dialog of the process.
QString StartFolder();
void RememberFolderOf(const QString& path);

// A name proposed for a file: `name` with the characters that a file name cannot hold replaced by '_',
// then `extension` (with its dot) unless `name` already ends in it.
QString ProposedFileName(const QString& name, const QString& extension);
