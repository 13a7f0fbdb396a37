#pragma once
// "供应商资料": the suppliers, edited in "供应商资料编辑"; closing reloads the supplier cache.
#include "masterdata/RecordListWindow.h"

class TfrmVendor : public TRecordListWindow {
    Q_OBJECT
public:
    explicit TfrmVendor(QWidget* parent = nullptr);
};
