#pragma once
// The maintenance tools: the check for wrongly deleted goods codes and colours, the About box, the server
// set-up of this computer and the take-over of data from the single-user edition.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "core/DataSet.h"
#include "ui/DumoForm.h"
#include "admin/MaintenanceSteps.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDumoGrid;

class TfrmCheckLostInvCode : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmCheckLostInvCode(QWidget* parent = nullptr);
    ~TfrmCheckLostInvCode() override;

    TDataSet ClientDataSet1;   // lost goods codes (cInvCode)
    TDataSet ClientDataSet2;   // lost colour ids (ColorId)
    QTabWidget* PageControl1 = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    TDumoGrid* DBGridEh2 = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* btnAdd = nullptr;

    void btnCheckClick();
    void btnAddClick();
};

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
};

class TfrmServerSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmServerSet(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnSetup = nullptr;
    // The steps the button runs; the window starts with this computer's.
    std::vector<TSetupStep> Steps;
    void btnSetupClick();
};
// Register the print library, check the data-service program, install and start it as a service.
std::vector<TSetupStep> ServerSetupSteps();

class TfrmUpdateToNet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdateToNet(QWidget* parent = nullptr);
    QLineEdit* edtFileName = nullptr;
};

extern QPointer<TfrmCheckLostInvCode> frmCheckLostInvCode;

inline constexpr const char* kLostGoodsName = "丢失的款号";
inline constexpr const char* kNoUpgradeText = "本版本不能从单机版数据库升级数据：请在单机版中导出数据后，用“导入”功能导入基础资料。";
