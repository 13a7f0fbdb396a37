/*
 * Builds two parts of the picker dialogs. One is a read-only, row-selecting grid whose status text
 * feeds a label placed below it. The other is a customer combo with a button that opens the
 * customer picker. The created label and combo are handed back through the reference parameters.
 */
#include "masterdata/PickerGrid.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "dal/DalCustomer.h"
#include "dal/DalGlobals.h"
#include "dal/StringList.h"
#include "masterdata/frmSelCustomer.h"
#include "ui/DumoApplication.h"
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

QHBoxLayout* NewCustomerFilter(QWidget* parent, QComboBox*& combo) {
    combo = new QComboBox(parent);
    combo->setObjectName("cmbCustomer");
    combo->setMaxVisibleItems(30);
    combo->addItem("所有客户", 0);
    TStringList customers;
    // Without a customer data layer, only the all-customers entry with id 0 is listed.
    if (DalCustomer) DalCustomer->GetItems(customers);
    for (int i = 0; i < customers.Count(); ++i)
        combo->addItem(QString::fromStdString(customers.Strings(i)), customers.Objects(i));
    auto* pick = new QPushButton("...", parent);
    pick->setMaximumWidth(28);
    pick->setAutoDefault(false);
    QObject::connect(pick, &QPushButton::clicked, parent, [combo] {
        RunGuarded([combo] {
            int id = 0;
            if (!PickCustomer(id)) return;
            // A picked id that the combo does not list leaves the current choice as it was.
            if (const int at = combo->findData(id); at >= 0) combo->setCurrentIndex(at);
        });
    });
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    row->addWidget(pick);
    return row;
}
