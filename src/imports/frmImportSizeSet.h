#pragma once
// "导入时尺码对应规则": which size of the system a column number or a size text of a foreign sheet stands for.
// Each row is stored as it is saved.
#include "imports/ImportGridWindow.h"
#include "domain/ImportKeyedTable.h"

class TfrmImportSizeSet : public TImportGridWindow {
    Q_OBJECT
public:
    explicit TfrmImportSizeSet(QWidget* parent = nullptr);
    ~TfrmImportSizeSet() override;

    TDataSet& cdsMain() { return table_.Data; }
    QAction* acNew = nullptr;      // "新增"
    QAction* acEdit = nullptr;     // "编辑"
    QAction* acSave = nullptr;     // "保存"
    QAction* acDelete = nullptr;   // "删除"
    QAction* acCancel = nullptr;   // "取消"
    QAction* acExit = nullptr;     // "退出"

private:
    void SetupColumns();
    TImportKeyedTable table_;
};
