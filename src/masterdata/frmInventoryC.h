#pragma once
// "货品分类资料": the goods categories, typed in their grid.
#include "masterdata/ListWindow.h"

class TfrmInventoryC : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmInventoryC(QWidget* parent = nullptr);
};

TListMember InventoryCListMember();
