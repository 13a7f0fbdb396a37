#pragma once
// The result grid of a picker dialog: whole rows selected, nothing typed, and below it the label that shows
// the record position.
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QWidget;
class TDumoGrid;

TDumoGrid* AddPickerGrid(QWidget* parent, QBoxLayout* layout, QLabel*& status);

// A picker's customer criterion: "所有客户" (0) first, then the customers by short name with their ids, and
// beside it the button of the customer picker, whose choice is selected when it is listed.
QHBoxLayout* NewCustomerFilter(QWidget* parent, QComboBox*& combo);
