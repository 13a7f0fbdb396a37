#pragma once
// "季节": the seasons, typed in their grid; the window hides on close and refuses while a row is open.
#include "masterdata/ListWindow.h"

class TfrmSeason : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmSeason(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};

TListMember SeasonListMember();
