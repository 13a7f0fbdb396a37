#pragma once
// "销售单": the till's retail sale. Lines on the size matrix entered by goods code or by scanning, prices and
// discounts from the goods, the store and the member, the member card of the sale and of lines, stock
// flags; save, audit, delete, browse, payment and printing.
#include <QPointer>
#include <cstdint>
#include <map>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoForm.h"
#include "domain/HasList.h"
#include "domain/ImportBill.h"
#include "dal/StringList.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class TDumoGrid;
class TfrmSellList;
class TfrmSizeColorInput;
class TDMGridPopupMenu;
class QPushButton;

// The member of the last header card check, kept across windows until a save.
extern std::string RememberedVipCardId;
extern double RememberedVipDiscount;

class TfrmRcSell : public TDumoForm, public IImportBill {
    Q_OBJECT
public:
    explicit TfrmRcSell(QWidget* parent = nullptr);
    ~TfrmRcSell() override;

    void LoadBill(int id);   // -1: the empty structures of a new bill
    void LoadDetail(const TDataPacket& lines, const TDataPacket& sizes);
    int SaveBill();
    void SetEditState(uint8_t state);
    void SetControlsState(bool browsing);
    void CheckSaved();   // aborts after telling the user when changes are unsaved

    // The actions; each runs guarded when triggered from the window.
    void acOpenExecute();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acPreExecute();
    void acNextExecute();
    void acCheckExecute();
    void acUnCheckExecute();
    void acRecieveExecute();
    void acVIPCardIDExecute();
    void acQueryVipPileExecute();
    void acImportExecute();
    void edtBarcodeKeyPress();   // the scanner's Enter

    // Imported lines: a line of a goods code and colour already in the sale adds to its size cell.
    void AddLine(const TImportLine& line) override;
    int BillKind() const override { return 9; }

    // What an edited grid cell hands to its line (the cell's checks and handlers run); false when refused.
    bool SetCellText(int row, const std::string& fieldName, const QString& text);
    // The header's member card, checked as it is entered; false when refused.
    bool SetVipCardText(const QString& text);
    void DBGridEh1CellClick(int column);
    // The goods picker of the code column: the chosen code goes into the current line.
    void GoodsPickerClick();
    // The customer picker beside the customer box.
    void btnOpenCustomerClick();

    void BuildPrintMenu();
    void PrintMenuClick(int tag);
    bool PrintDefaultTicket();
    // The name=value lines a print job gets.
    std::string PrintVariables();

    uint8_t EditState = 1;
    bool Scanning = false;
    TDataSet adsMain;
    TDataSet cdsDetail;
    TDataSet IdList;
    THasList FlagList;
    TfrmSizeColorInput* QuickInput = nullptr;      // owned
    TDMGridPopupMenu* GridPopupMenu = nullptr;     // owned

    QComboBox* dbcmbCustomer;
    QComboBox* dbcmbStore;
    QComboBox* dbcmbEmployName;
    QComboBox* dbcmbCUserName;
    QDateEdit* dtpDDate;
    QLineEdit* dbedtCCode;
    QLineEdit* edtCMemo;
    QLineEdit* edtVipcardid;
    QLabel* lbVipName;
    QLineEdit* edtBarcode;
    QComboBox* cmbBarcodeRule;
    QLabel* imgCheck;
    QPushButton* btnOpenCustomer;
    TDumoGrid* DBGridEh1;
    QLabel* StatusPanel;
    QToolBar* ToolBar;
    QToolButton* btnPrint;
    QMenu* PrintMenu;
    QAction *acOpen, *acAdd, *acEdit, *acDelete, *acSave, *acCancel, *acPre, *acNext, *acCheck, *acUnCheck,
        *acRecieve, *acVIPCardID, *acQueryVipPile, *acImport, *acExit;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Setup();
    void SetupDetailGrid();
    void LoadRecentIds();
    void InstallDetailHandlers(bool install);
    void adsMainNewRecord();
    void adsMainBeforePost();
    void CustomerChange();
    void dsMainDataChange();
    void ShowHeader();
    void WriteHeader(const char* fieldName, const Value& value);
    void GoodsCodeValidate(TField& field);
    void GoodsCodeChange(TField& field);
    void ColorNameValidate(TField& field);
    void SizeValidate(TField& field);
    void RecalcRow();
    void cdsDetailNewRecord();
    void cdsDetailBeforePost();
    void cdsDetailBeforeEdit();
    void Audit(bool audit);
    void RefreshFooters();
    QAction* AddAction(const char* caption, const char* shortcut, void (TfrmRcSell::*run)());

    TfrmSellList* SellListDialog = nullptr;
    TStringList ruleItems_;
    TStringList colorPick_;
    TDataSet linesStruct_, sizesStruct_;
    int handlersInstalled_ = 0;
    bool showingHeader_ = false;
    // The goods code of a new line opened the quick entry, which takes the line over.
    bool quickInputOpened_ = false;
    // The colours of each goods code entered in the sale being written, as the service gave them.
    std::map<std::string, TDataPacket> colorGroups_;
};

extern QPointer<TfrmRcSell> frmRcSell;
