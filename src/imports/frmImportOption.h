#pragma once
// "定义Excel导入格式": the list of the user's import formats, kept in the dataset of its one editor, with the
// actions that add, edit and delete formats and open the two tables the import also reads: the size-name
// mapping and the code-to-name dictionary.
#include "imports/ImportGridWindow.h"

class TfrmImportOptionEdit;

class TfrmImportOption : public TImportGridWindow {
    Q_OBJECT
public:
    explicit TfrmImportOption(QWidget* parent = nullptr);
    ~TfrmImportOption() override;

    QAction* acNew = nullptr;        // "新增"
    QAction* acEdit = nullptr;       // "编辑"
    QAction* acDelete = nullptr;     // "删除"
    QAction* acSizeSet = nullptr;    // "尺码对照表"
    QAction* acDict = nullptr;       // "代码名称对照表", shown as "名称对照表"
    QAction* acExit = nullptr;       // "退出"

    TfrmImportOptionEdit* Editor() const { return editor_; }

private:
    // The editor shown modally for the current row.
    void ShowEditor();
    void Delete();
    void SetupColumns();
    TfrmImportOptionEdit* editor_;
};

// The format list, modal; it is freed when closed.
void ShowImportOptionWindow(QWidget* parent);
