/*
 * A dialog that edits a text file as lines in a memo. The constructor reads the file at path_ as
 * UTF-8 into the editor. The save button writes the whole text back in UTF-8, and the dialog
 * closes with accept only when that write succeeded.
 */
#include "masterdata/frmInventoryNameEdit.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Messages.h"

TfrmInventoryNameEdit::TfrmInventoryNameEdit(const std::string& path, QWidget* parent) : QDialog(parent), path_(path)
{
    setWindowTitle("货品资料名称编辑");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("每行一个，回车换行", this));
    memo = new QPlainTextEdit(this);
    layout->addWidget(memo, 1);
    auto* ok = new QPushButton("保存返回", this);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (SaveAndReturn()) accept();
    });
    // A list never saved yet is simply empty.
    QFile file(QString::fromStdString(path_));
    if (file.open(QIODevice::ReadOnly)) memo->setPlainText(QString::fromUtf8(file.readAll()));
}

bool TfrmInventoryNameEdit::SaveAndReturn()
{
    QFile file(QString::fromStdString(path_));
    // A failed open, or a negative byte count from write, shows the path in an error box and
    // returns false, so the dialog stays open with the text unchanged.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(memo->toPlainText().toUtf8()) < 0) {
        MsgErr("保存文件失败：" + path_);
        return false;
    }
    return true;
}

#include "moc_frmInventoryNameEdit.cpp"
