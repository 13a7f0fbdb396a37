#pragma once
// "条码数据": every goods barcode, read-only (rows change only through the per-code window, the import and
// clearing), with search, export, clear-all and the sheet import.
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include "core/DataSet.h"
#include "ui/DumoForm.h"
#include "ui/DumoGrid.h"
#include "imports/ImportData.h"
#include "dal/ImportSizeSetDal.h"

class TfrmIBarcode2 : public TDumoForm, public IImportData {
    Q_OBJECT
public:
    explicit TfrmIBarcode2(QWidget* parent = nullptr);
    ~TfrmIBarcode2() override;
    TDataSet Data;
    TDumoGrid* grid;
    QLineEdit* edtSearch;
    QLabel* lblStatus;
    QAction *acImport, *acExport, *acClear, *acExit;
    void Search();
    void ExportAll();
    void ClearAll();   // asks first
    // The sheet's rows (barcode, goods code, colour name, size name) merged by barcode and sent in one call.
    TImportReport ImportData(const TDataPacket& sheet) override;
    // "导入": the Excel import window, modal, with this window as the importer.
    void Import();
    int ColorIdFor(const std::string& colorName);
    int SizeIdFor(const std::string& sizeName);   // by the size's name or the import's mapping; 0 when neither

private:
    void Reload(const std::string& searchText);
    void EnableGridTitles();
    TImportSizeSetDal sizes_;
};
