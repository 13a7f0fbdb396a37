/*
 * Reads and writes a dialog's placement through the layout store; restoring sets only the
 * geometry, while saving also records whether the dialog is maximized.
 */
#include "ui/DialogPlacement.h"

#include "ui/LayoutStore.h"

bool RestoreDialogPlacement(QWidget* dialog, const std::string& section)
{
    const auto placement = LayoutStore().ReadPlacement(section);
    if (placement) dialog->setGeometry(placement->Geometry);
    return placement.has_value();
}

void SaveDialogPlacement(const QWidget* dialog, const std::string& section)
{
    LayoutStore().SavePlacement(section, {dialog->geometry(), dialog->isMaximized()});
}
