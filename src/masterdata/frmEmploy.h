#pragma once
// "营业员资料": the salespersons (a clerk sees those of his store), edited in "营业员资料编辑" with their till
// rights in "营业员操作授权"; closing reloads the salesperson cache.
#include <QDialog>
#include <map>

#include "masterdata/RecordListWindow.h"

class QCheckBox;

class TfrmEmploy : public TRecordListWindow {
    Q_OBJECT
public:
    explicit TfrmEmploy(QWidget* parent = nullptr);
    // "设置操作权限": the current row's rights through the dialog, saved with the row on OK.
    void EditRights();
};

// "营业员操作授权": one box per till function of the rights string.
class TfrmEmployPermision : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEmployPermision(const std::string& rights, QWidget* parent = nullptr);
    std::map<int, QCheckBox*> Boxes;   // by character number
    std::string Rights() const;        // the given string with the boxes' characters set

private:
    std::string rights_;
};

// The dialog modally; on OK rights takes the boxes and the result is true, otherwise rights is unchanged.
bool EditEmployRights(const std::string& employNo, std::string& rights, QWidget* parent = nullptr);
// The password a new salesperson, customer clerk or customer manager starts with, from the settings file
// (dumoconfig.txt) where the shop set one.
std::string NewRowPassword(const char* setting, const char* standard);
