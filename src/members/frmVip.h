#pragma once
// The member list "会员管理": finds, adds, edits, deletes, imports, exports and messages members, and reaches
// every other member function. Its grid shows the member editor's rows.
#include <QPointer>
#include <memory>
#include <string>

#include "core/DataSet.h"
#include "imports/ImportData.h"
#include "ui/DumoForm.h"

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QToolBar;
class QWidget;
class TDumoGrid;
class TfrmVIPEdit;

class TfrmVip : public TDumoForm, public IImportData {
    Q_OBJECT
public:
    explicit TfrmVip(QWidget* parent = nullptr);
    ~TfrmVip() override;

    TfrmVIPEdit* Editor() const { return editor_.get(); }
    TDataSet& Members();
    TDumoGrid* Grid() const { return grid_; }
    QAction* Action(const std::string& name) const;   // by object name ("acNew")
    QComboBox* ViewBox() const { return cmbVipType; }
    QListWidget* LeftList() const { return lbLeft; }
    QLineEdit* SearchBox() const { return edtSearch; }

    void FillLeftList();
    void LeftListClicked(int row);
    void Search();
    void NewMember();
    void EditMember();
    void DeleteMember();
    void ChangeCard();
    void TopUp();
    void ChangePassword();
    void ResetPassword();
    void ClearAllPoints();
    void ImportPoints();
    void Export();
    void SendSms();
    void FillSmsData(TDataSet& contacts, TDataSet& groups);
    // The member sheet (import class "101").
    TImportReport ImportData(const TDataPacket& sheet) override;

private:
    QAction* AddAction(const char* name, const char* caption, int tag, std::function<void()> run);
    int CurrentVipId();
    void ApplyColumns();
    void ShowTypeNames();   // the type column's names, as the service has the types now
    int ShowEditor();

    std::unique_ptr<TfrmVIPEdit> editor_;
    TDumoGrid* grid_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QWidget* left_ = nullptr;
    QComboBox* cmbVipType = nullptr;
    QListWidget* lbLeft = nullptr;
    QLineEdit* edtSearch = nullptr;
    QStatusBar* status_ = nullptr;
    std::vector<QAction*> actions_;
};
extern QPointer<TfrmVip> frmVip;
