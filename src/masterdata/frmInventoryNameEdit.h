#pragma once
// "货品资料名称编辑": the goods-name list file, one name per line.
#include <QDialog>
#include <QPlainTextEdit>
#include <string>

class TfrmInventoryNameEdit : public QDialog {
    Q_OBJECT
public:
    TfrmInventoryNameEdit(const std::string& path, QWidget* parent = nullptr);
    QPlainTextEdit* memo;
    // "保存返回": the text written back to the file (created when missing), then OK.
    bool SaveAndReturn();

private:
    std::string path_;
};
