/*
 * Restores a dialog's geometry from a named section of the layout store, and saves it there.
 */
#include "DialogPlacement.h"

#include "LayoutStore.h"

void RestoreDialogPlacement(QWidget* dialog, const std::string& section)
{
    // When the section holds no placement, the dialog keeps its current geometry.
    if (auto placement = LayoutStore().ReadPlacement(section)) dialog->setGeometry(placement->Geometry);
}

void SaveDialogPlacement(const QWidget* dialog, const std::string& section)
{
    LayoutStore().SavePlacement(section, {dialog->geometry(), dialog->isMaximized()});
}
