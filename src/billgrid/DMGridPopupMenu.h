#pragma once
// The popup menu every bill grid shares: lines added and deleted, the goods photo, per-store stock, the
// colour x size quick entry, empty size columns hidden or all shown, the exports (as shown, sizes down, DAT)
// and a DAT file merged into the bill. The bill window makes one per grid and keeps it as long as it lives;
// grid, dataset and quick entry stay the window's.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "dal/StringList.h"
#include "ui/DumoGrid.h"
#include "billgrid/QuickInput.h"

class TSheetor;

class TDMGridPopupMenu : public QObject {
    Q_OBJECT
public:
    // Without grid and dataset; Bind attaches them (no quick entry then).
    TDMGridPopupMenu();
    // The menu becomes the grid's popup menu.
    TDMGridPopupMenu(TDataSet* dataSet, TDumoGrid* grid, IQuickInput* quickInput);
    ~TDMGridPopupMenu() override;

    void Bind(TDumoGrid* grid, TDataSet* dataSet);

    TDataSet* DataSet = nullptr;
    QPointer<TDumoGrid> Grid;
    IQuickInput* QuickInput = nullptr;
    // Where a DAT file's rows go; unset: merged into the dataset by MergeDatRows. A bill merges them itself.
    std::function<void(TDataSet& file, const TStringList& sizes)> MergeDat;

    QMenu* GridPopupMenu() const { return menu_.get(); }
    QAction* acDisplayPhoto;
    QAction* acAddLine;
    QAction* acDeleteLine;
    QAction* acMutiColorInput;
    QAction* acStoreStock;
    QAction* acHideNoNumSizeCol;
    QAction* acDisplayAllSizeCol;
    QAction* acExportExcel;
    QAction* acExportExcel_V;
    QAction* acExportDAT;
    QAction* acImportDAT;
    QAction* acImportStock;   // on no menu; does nothing

    // Asks for a DAT file and merges its cells into the bill.
    void ImportDatFile(TDataSet& dataSet);
    // The same with the file already chosen.
    void ImportDatFile(TDataSet& dataSet, const std::string& fileName);
    // One cell into the bill (see SizeGridRows.h), then pending window messages run.
    static void MergeDatCell(TDataSet& dataSet, const std::string& code, int colorId, int sizeId, double quantity,
                             double price, double costPrice, double salePrice, double discount,
                             const std::string& position, const std::string& vipCardId);
    // The bill's rows with sizes down, barcodes by the barcode rule, to a workbook; "数据导出成功！" when
    // written. Answers whether it was written. Report windows call it too.
    static bool ExportVerticalSizes(TDataSet& dataSet, TSheetor* sheetor = nullptr);
    static void BuildVerticalSizeRows(const TDataPacket& data, const std::string& rule, TDataPacket& result);
    static void CreateVerticalSizeDataSet(TDataSet& dataSet);

    // What the menu's items run.
    void DisplayPhoto();
    void ShowQuickInput();
    void ShowCurrentStoreStock();
    void HideEmptySizeColumns();
    void ShowAllSizeColumns();

private:
    void MakeActions();
    void AttachToGrid();
    void PopupAt(QWidget* viewport, const QPoint& pos);
    std::string CurrentText(const char* fieldName) const;

    std::unique_ptr<QMenu> menu_;
};

// Width of every size column the menu shows.
inline constexpr int kSizeColumnWidth = 30;
