/*
 * Builds the member-card dialog and reads it back. The constructor lays out the card box, the two
 * check boxes and the confirm button. InputVipCard runs the dialog modally and copies the three
 * answers out only when it was accepted.
 */
#include "sales/frmVipCardId.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "sales/ModalSeam.h"

TfrmVipCardId::TfrmVipCardId(QWidget* parent) : QDialog(parent) {
    setWindowTitle("会员刷卡");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("会员卡号", this), 0, 0);
    edtVipCardId = new QLineEdit(this);
    grid->addWidget(edtVipCardId, 0, 1);
    cbIsAll = new QCheckBox("以此会员卡号填充本单所有行", this);
    // Filling every line of the sale is on by default, while skipping points stays off unless
    // ticked.
    cbIsAll->setChecked(true);
    grid->addWidget(cbIsAll, 1, 1);
    cbNotPile = new QCheckBox("不计入积分", this);
    grid->addWidget(cbNotPile, 2, 1);
    auto* ok = new QPushButton("确定", this);
    ok->setDefault(true);
    grid->addWidget(ok, 3, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Locks the dialog at its laid-out size so it cannot be resized.
    setFixedSize(sizeHint());
}

void TfrmVipCardId::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is set after the base handler, once the dialog is visible, so a card reader's or
    // keyboard's input lands in the card box at once.
    edtVipCardId->setFocus();
}

bool InputVipCard(std::string& cardId, bool& allLines, bool& noPoints) {
    TfrmVipCardId dialog;
    // The dialog lives on the stack, so its widgets are still readable after ExecDialog returns.
    const bool ok = ExecDialog(dialog) == QDialog::Accepted;
    if (!ok) return false;
    cardId = dialog.edtVipCardId->text().toStdString();
    allLines = dialog.cbIsAll->isChecked();
    noPoints = dialog.cbNotPile->isChecked();
    return true;
}

#include "moc_frmVipCardId.cpp"
