#pragma once
// "仓库(商场)资料": the stores and warehouses, edited in "仓库（商场）资料编辑"; closing reloads the store cache.
#include "masterdata/RecordListWindow.h"

class TfrmStore : public TRecordListWindow {
    Q_OBJECT
public:
    explicit TfrmStore(QWidget* parent = nullptr);
};

// The default prices a store's tills charge, by key.
const std::vector<std::pair<std::string, std::string>>& StorePriceTypes();
