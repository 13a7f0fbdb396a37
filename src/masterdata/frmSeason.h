#pragma once
// "季节": the seasons, typed in their grid; the window hides on close and refuses while a row is open.
#include "masterdata/ListWindow.h"

class TfrmSeason : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmSeason(QWidget* parent = nullptr);
};

TListMember SeasonListMember();
// The one season window, shown modally; closing only hides it, so the next opening shows the rows it held.
TfrmSeason* ShowSeasonListModal();
