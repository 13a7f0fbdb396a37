#pragma once
// The member-card question of the sale windows ("会员刷卡"): the card, whether it goes to every line, and
// whether the lines earn no points.
#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;

class TfrmVipCardId : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVipCardId(QWidget* parent = nullptr);
    QLineEdit* edtVipCardId;
    QCheckBox* cbIsAll;
    QCheckBox* cbNotPile;

protected:
    void showEvent(QShowEvent* event) override;
};

// Asks for a member card; false (outputs untouched) when the dialog is closed without "确定". The card
// comes back as typed.
bool InputVipCard(std::string& cardId, bool& allLines, bool& noPoints);
