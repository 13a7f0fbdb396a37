/*
 * Restores a window's placement from the layout store the first time it is shown, and saves it
 * when a close goes through.
 */
#include "ui/DumoForm.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "ui/LayoutStore.h"

TDumoForm::TDumoForm(QWidget* parent) : QWidget(parent) {}

void TDumoForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!restored_) {
        restored_ = true;
        LayoutStore().RestoreWindow(this);
    }
}

void TDumoForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A close that was ignored leaves the window open, so its placement is saved only when the
    // close is accepted.
    if (event->isAccepted())
        LayoutStore().SaveWindow(this);
}

#include "moc_DumoForm.cpp"
