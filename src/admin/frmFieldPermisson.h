#pragma once
// Field permissions ("字段权限设置"): for each window that supports it, the columns that must not be shown.
// Every tick is stored at once; the windows hide those columns when they load their data.
#include <QDialog>

#include "core/DataSet.h"

class QPushButton;
class TDumoGrid;

class TfrmFieldPermisson : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFieldPermisson(QWidget* parent = nullptr);
    ~TfrmFieldPermisson() override;

    TDataSet adsMain;     // the windows (cName, cNameCh)
    TDataSet adsDetail;   // their fields (cName, cFieldName, cFieldNameCh, bVisable)
    TDumoGrid* DBGridEh1 = nullptr;
    TDumoGrid* DBGridEh2 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The right grid shows the fields of the window chosen on the left.
    void ShowFieldsOfCurrent();

protected:
    void done(int result) override;

private:
    void StoreTick(TDataSet& ds);
};

// A tick as the service stores it: the values go as typed parameter rows, so "&", "=" and blanks in
// them arrive whole.
void StoreFieldPermission(const std::string& cName, const std::string& fieldName, bool hidden);
