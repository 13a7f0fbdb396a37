#pragma once
// "货品资料": the goods by brand, category or season, searched, edited through the goods editor, imported by
// caption and exported whole, with the photo window following the current row.
#include <QPointer>
#include <string>

#include "imports/ImportData.h"
#include "ui/DumoForm.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QToolBar;
class TDataSet;
class TDumoGrid;
class TfrmInvPhoto;
class TfrmInventoryEdit;

class TfrmInventory : public TDumoForm, public IImportData {
    Q_OBJECT
public:
    explicit TfrmInventory(QWidget* parent = nullptr);
    ~TfrmInventory() override;

    TfrmInventoryEdit* Editor() const { return editor_; }
    TDataSet& Goods() const;
    QComboBox* cmbGroup;       // "品牌", "货品类别", "季节"
    QListWidget* lbGroups;
    QLineEdit* edtSearch;
    TDumoGrid* grid;
    QToolBar* toolbar;
    TfrmInvPhoto* Photo() const { return photo_; }

    void FillGroups(int kind);
    void ShowGroup(int row);   // a click on a group
    void Search();
    void AddRow();
    void EditRow();
    void DeleteRow();
    void ShowPhotoWindow();
    void Export();
    TImportReport ImportData(const TDataPacket& sheet) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyColumns();
    void FillPickLists();   // brands and categories by name
    void ShowNewChoices();
    void ShowListAfterImport();
    // The goods rows shown; with saveLayout the grid's layout is stored first and comes back after.
    void Replace(const TDataPacket& rows, bool saveLayout = true);
    TfrmInventoryEdit* editor_;
    TfrmInvPhoto* photo_;
};
