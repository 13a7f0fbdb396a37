#pragma once
// The stock document editor: header, size-matrix detail with its sums and stock footer, barcode entry, the goods
// picker, colour x size quick entry and popup menu of the detail grid, and the document actions (save, cancel,
// delete, audit, un-audit, step, open, import, print). Every stock document is this window with its own
// TDocKind.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <string>

#include "DataSet.h"
#include "DumoForm.h"
#include "DumoGrid.h"
#include "documents/FooterTotals.h"
#include "ImportBill.h"
#include "documents/DocKind.h"
#include "StringList.h"

class TDMGridPopupMenu;
class TfrmPurchaseList;
class TfrmSizeColorInput;

class TfrmStockBill : public TDumoForm, public IImportBill {
    Q_OBJECT
public:
    TfrmStockBill(const TDocKind& kind, QWidget* parent = nullptr);
    ~TfrmStockBill() override;

    const TDocKind& Kind() const { return kind_; }
    TDataSet adsMain;
    TDataSet cdsDetail;
    TDataSet IdList;
    int EditState = 1;
    bool Scanning = false;

    // ---- controls
    QAction *acPre, *acNext, *acOpen, *acAdd, *acEdit, *acDelete, *acSave, *acCancel, *acCheck, *acUnCheck,
        *acImport, *acPrint, *acExit;
    QToolButton* btnPrint;
    QMenu* PrintMenu;
    QComboBox *dbcmbVendor, *cbcmbStore, *dbcmbPay, *dbcmbBillTypeId, *ComboBox1;
    QLineEdit *dbedtCCode, *dbedtCUserName, *dbedtOrderCode, *dbedtCMemo, *edtBarcode;
    QDateEdit* dtpDDate;
    QPushButton* btnOpenOrder;
    QLabel* imgCheck;
    QLabel* lblPosition;
    TDumoGrid* DBGridEh1;

    // ---- the editor
    void LoadBill(int id);
    void SetEditState(int state);
    bool CheckSaved();   // false after its box when unsaved changes exist
    void RecalcRow();
    void ScanBarcode(const std::string& barcode);
    double FooterTotal(const std::string& field) const { return totals_.Total(field); }
    // ---- the actions
    void acAddExecute();
    void acEditExecute();
    void acSaveExecute();
    int SaveBill();
    void acCancelExecute();
    void acDeleteExecute();
    void acCheckExecute();
    void acUnCheckExecute();
    void acPreExecute();
    void acNextExecute();
    void acOpenExecute();
    void btnOpenOrderClick();
    void acImportExecute();
    void acPrintExecute();
    // The edit button of the goods-code column: the goods picker, its choice typed into the row.
    void GoodsCodeButtonClick();
    // One imported line merged into the detail by goods code and colour.
    void AddLine(const TImportLine& line) override;
    int BillKind() const override { return kind_.ImportKind; }
    void PrintMenuItemClick(QAction* item);
    std::string PrintVariables() const;
    int CurrentId() const;

    // Owned for the window's lifetime: the colour x size quick entry on the detail, and the detail grid's
    // popup menu that opens it.
    TfrmSizeColorInput* QuickInput() const { return quickInput_.get(); }
    TDMGridPopupMenu* PopupMenu() const { return popupMenu_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildToolbar();
    void BuildHeader();
    void InitDetailGrid();
    void BuildPrintMenu();
    void LoadDetail(const TDataPacket& lines, const TDataPacket& sizes);
    void AttachDetailHandlers(bool attach);
    void ShowHeader();
    void WriteHeaderField(const char* field, const Value& value);
    void SetHeaderReadOnly(bool readOnly);
    void UpdateAuditMark();
    void UpdateSumFooter();
    void ShowStockFooter();
    void GoodsCodeValidate(TField& field);
    void GoodsCodeChange(TField& field);
    void ColorNameValidate(TField& field);
    void DetailBeforePost(TDataSet& ds);
    void HeaderBeforePost(TDataSet& ds);
    void HeaderNewRecord(TDataSet& ds);
    void ShowPosition();
    void StepTo(int delta);

    const TDocKind& kind_;
    TFooterTotals totals_;
    std::unique_ptr<TfrmSizeColorInput> quickInput_;
    std::unique_ptr<TDMGridPopupMenu> popupMenu_;
    std::unique_ptr<TfrmPurchaseList> picker_;
    TStringList vendorKeys_, storeKeys_, payKeys_, billTypeKeys_, ruleItems_;
    bool showingHeader_ = false;
    bool restoring_ = false;
    std::string stockShownCode_;
    int stockShownColor_ = -1;
    QDate shownDate_;
};
