#include "masterdata/PickerGrid.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTableView>

#include "ui/DumoGrid.h"

TDumoGrid* AddPickerGrid(QWidget* parent, QBoxLayout* layout, QLabel*& status) {
    auto* grid = new TDumoGrid(parent);
    grid->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
    status = new QLabel(parent);
    layout->addWidget(status);
    QObject::connect(grid, &TDumoGrid::statusTextChanged, status, &QLabel::setText);
    return grid;
}
