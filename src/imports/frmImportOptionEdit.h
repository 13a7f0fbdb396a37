#pragma once
// The import-format editor ("定义Excel导入格式"): one format of the list's dataset, which this editor owns and
// loads, with the boxes its options call for. "保存" checks the format, stores it on the server and reloads
// the list; "关闭" drops what was not saved.
#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "core/DataSet.h"
#include "domain/ImportOptionRules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmImportOptionEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportOptionEdit(QWidget* parent = nullptr);
    ~TfrmImportOptionEdit() override;

    TDataSet cdsMain;   // every format, in Id order

    QLineEdit* edtItemName = nullptr;
    std::map<std::string, QComboBox*> Options;     // InvcodeType ... IBarcodeType
    std::map<std::string, QLineEdit*> Positions;   // the Pos* columns and DiscountValue
    QComboBox* cbColorValue = nullptr;             // colours of the cache, ColorId as item data
    QComboBox* cbSizeValue = nullptr;              // sizes of the cache, SizeId as item data
    QCheckBox* chkInsertInvcode = nullptr;
    QCheckBox* chkInsertColor = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    void LoadFormats();
    // Runs after every load of the formats (the list sets its columns up again).
    std::function<void()> AfterLoad;
    // The current format into the boxes.
    void ShowRow();
    // "保存": the boxes into the row, checked, stored and the list reloaded; false when refused (the editor
    // stays as it is).
    bool Save();
    // The box of a field the options rule (a number box or one of the two lists).
    QWidget* BoxOf(const std::string& field) const;
    TImportOptionKinds ChosenKinds() const;
    // Opens the boxes the chosen options call for and paints each open one in the window colour, each closed
    // one in the button colour.
    void UpdateEnabled();

public slots:
    void reject() override;   // "关闭": unsaved changes are dropped

private:
    void WriteRow();
    void SaveToServer(TDataSet& row);
    void DeleteOnServer(TDataSet& row);
    TDataSet scratch_;
};
