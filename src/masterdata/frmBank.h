#pragma once
// "帐号信息": the bank accounts, typed into a one-column grid; closing reloads the account cache.
#include "masterdata/ListWindow.h"

class TfrmBank : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmBank(QWidget* parent = nullptr);
};
