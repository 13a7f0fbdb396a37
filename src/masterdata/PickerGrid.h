#pragma once
// The result grid of a picker dialog: whole rows selected, nothing typed, and below it the label that shows
// the record position.
class QBoxLayout;
class QLabel;
class QWidget;
class TDumoGrid;

TDumoGrid* AddPickerGrid(QWidget* parent, QBoxLayout* layout, QLabel*& status);
