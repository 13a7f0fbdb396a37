#pragma once
// The member list's and editor's modal dialogs: points adjustment and redemption, member types, card change,
// consumption password and top-up.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QLineEdit;
class QLabel;
class QPushButton;
class QTextEdit;
class TDumoGrid;

// "积分调整" (any number) or "积分兑换" (not above 0) for the member; true when a ledger row was saved.
class TfrmVipPileAdjust : public QDialog {
    Q_OBJECT
public:
    TfrmVipPileAdjust(QWidget* parent, int vipId, bool redeem);
    TDataSet cdsVip;
    TDataSet ads;
    QLineEdit* PileBox() const { return pile_; }
    QTextEdit* NoteBox() const { return note_; }
    QLineEdit* BalanceBox() const { return balance_; }
    void Confirm();

private:
    bool redeem_;
    QLineEdit* pile_;
    QLineEdit* balance_;
    QTextEdit* note_;
};
bool ShowPointsDialog(QWidget* parent, int vipId, bool redeem);

// The type editor over the type list's rows.
class TfrmVipTypeEdit : public QDialog {
    Q_OBJECT
public:
    TfrmVipTypeEdit(QWidget* parent, TDataSet& types);
    void Confirm();

private:
    TDataSet& types_;
    QLineEdit *name_, *pile_, *pile2_, *discount_, *memo_;
};

// The member types ("会员类型"), MDI.
class TfrmVipType : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmVipType(QWidget* parent = nullptr);
    ~TfrmVipType() override;
    TDataSet adsMain;
    TDumoGrid* Grid() const { return grid_; }
    void Load();
    // "新增" and "编辑": the editor on a new or the current row; "删除" asks first.
    void AddRow();
    void EditRow();
    void DeleteRow();
    // The editor as shown; tests answer it through the modal seam.
    int RunEditor();

private:
    void BeforePost(TDataSet& ds);
    TDumoGrid* grid_;
};
extern QPointer<TfrmVipType> frmVipType;

// "换新卡": the card change row for the member; OK means it was saved and NewCard holds the stored card.
class TfrmVipRenewalEdit : public QDialog {
    Q_OBJECT
public:
    TfrmVipRenewalEdit(QWidget* parent, int vipId);
    TDataSet cdsVip;
    TDataSet ads;
    std::string NewCard;
    QLineEdit* NewCardBox() const { return newCard_; }
    QLineEdit* DepositBox() const { return deposit_; }
    void Confirm();

private:
    QLineEdit *newCard_, *deposit_, *memo_;
};

// "修改会员消费密码".
class TfrmVipChangePwd : public QDialog {
    Q_OBJECT
public:
    TfrmVipChangePwd(QWidget* parent, int vipId);
    QLineEdit *edtNew, *edtRepeat, *edtOld;
    void Confirm();

private:
    int vipId_;
};
void ShowChangeVipPwd(QWidget* parent, int vipId);

// "储值充值": the top-up of the member with its receipt ("收款"); OK means both were saved.
class TfrmVipImprestEdit : public QDialog {
    Q_OBJECT
public:
    TfrmVipImprestEdit(QWidget* parent, int vipId);
    TDataSet cdsVip;
    TDataSet ads;
    QLineEdit *edtReal, *edtRebate, *edtMoney;
    QPushButton* btnOK;
    void Confirm();

private:
    void CalcImprestMoney();
    QLineEdit* memo_;
};
