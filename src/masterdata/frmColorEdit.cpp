/*
 * Builds the "颜色编辑" dialog over the list's dataset: ShowRow copies the current row into the
 * controls, and Accept writes them back and posts. A new name is first checked against the colour
 * cache. The user either types again or cancels the pending row and jumps to the existing colour.
 * Enter moves the focus to the next control instead of pressing a button.
 */
#include "masterdata/frmColorEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "masterdata/ActionGuard.h"
#include "dal/DalGlobals.h"
#include "core/DataSet.h"
#include "ui/Messages.h"

TfrmColorEdit::TfrmColorEdit(TDataSet& data, QWidget* parent) : QDialog(parent), data_(data)
{
    setWindowTitle("颜色编辑");
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtBarcode = new QLineEdit(this);
    chkClosed = new QCheckBox("停用", this);
    form->addRow("名称", edtName);
    form->addRow("条码", edtBarcode);
    form->addRow("", chkClosed);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("确定", QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton("取消", QDialogButtonBox::RejectRole);
    // With auto-default off, Enter never presses 确定 or 取消; keyPressEvent turns it into a focus
    // move.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Accept()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // A pending insert or edit is dropped, so closing with 取消 leaves no half-filled row in the
        // grid.
        if (data_.State() != DataSetState::Browse) data_.Cancel();
        reject();
    });
}

void TfrmColorEdit::ShowRow()
{
    edtName->setText(QString::fromStdString(data_.FieldByName("Name").AsString()));
    edtBarcode->setText(QString::fromStdString(data_.FieldByName("BarCode").AsString()));
    chkClosed->setChecked(data_.FieldByName("IsClosed").AsBoolean());
    edtName->setFocus();
}

TfrmColorEdit::TNameAnswer TfrmColorEdit::AskNameDuplicate(const std::string& name)
{
    // Keep also applies when the colour cache is not loaded.
    if (!DalColor || !DalColor->NameExists(name)) return TNameAnswer::Keep;
    // 确定 in the message box means "type again" and 取消 means "open the existing record", so a false
    // answer leads to OpenExisting.
    if (MsgConfirm("颜色：" + name + " 已经存在，不能重复输入！\r\n按“确定”继续输入，按“取消”打开并编辑已存在的记录！"))
        return TNameAnswer::TypeAgain;
    return TNameAnswer::OpenExisting;
}

void TfrmColorEdit::OpenExisting(const std::string& name)
{
    // The pending row goes first; otherwise Locate would have to leave an unposted insert or edit.
    if (data_.State() != DataSetState::Browse) data_.Cancel();
    if (!name.empty()) {
        LocateOptions noCase;
        noCase.CaseInsensitive = true;
        data_.Locate("Name", Value(name), noCase);
    }
    ShowRow();
}

bool TfrmColorEdit::NameFieldChange(const std::string& name)
{
    const TNameAnswer answer = AskNameDuplicate(name);
    if (answer == TNameAnswer::OpenExisting) OpenExisting(name);
    return answer == TNameAnswer::Keep;
}

bool TfrmColorEdit::Accept()
{
    // Accept's result comes from RunGuarded, so an Abort or a refused post anywhere below gives
    // false and the dialog stays open.
    return RunGuarded([this] {
        const std::string name = edtName->text().toStdString();
        if (data_.State() == DataSetState::Browse) {
            // Browsing with nothing changed: no edit is started and nothing is posted.
            if (name == data_.FieldByName("Name").AsString() &&
                edtBarcode->text().toStdString() == data_.FieldByName("BarCode").AsString() &&
                chkClosed->isChecked() == data_.FieldByName("IsClosed").AsBoolean())
                return;
            data_.Edit();
        }
        // The question is asked only when the name really differs. Any answer but Keep aborts the
        // save, and OpenExisting has already swapped the row.
        if (name != data_.FieldByName("Name").AsString() && !NameFieldChange(name)) Abort();
        // While this flag is set, the grid's OnValidate for Name skips its own question; Done
        // clears it even when Post throws.
        writing_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{writing_};
        data_.FieldByName("Name").SetAsString(name);
        data_.FieldByName("BarCode").SetAsString(edtBarcode->text().toStdString());
        data_.FieldByName("IsClosed").SetAsBoolean(chkClosed->isChecked());
        data_.Post();
    });
}

void TfrmColorEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_frmColorEdit.cpp"
