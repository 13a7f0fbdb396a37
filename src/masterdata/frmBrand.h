#pragma once
// "品牌资料": the brand list, typed in its grid; closing reloads the brand cache from the server.
#include "masterdata/ListWindow.h"

class TfrmBrand : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmBrand(QWidget* parent = nullptr);
};

TListMember BrandListMember();
