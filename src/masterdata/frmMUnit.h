#pragma once
// "常用计量单位": the units of measure, typed in their grid.
#include "masterdata/ListWindow.h"

class TfrmMUnit : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmMUnit(QWidget* parent = nullptr);
};

TListMember MUnitListMember();
