#pragma once
// Dialogs whose size and position are kept in the layout store under a section name of their own.
#include <QWidget>
#include <string>

// The stored placement, when there is one, before the dialog is first shown; false when none is stored.
bool RestoreDialogPlacement(QWidget* dialog, const std::string& section);
void SaveDialogPlacement(const QWidget* dialog, const std::string& section);
