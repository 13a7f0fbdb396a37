#pragma once
// The one bill window: toolbar from a table, the header panel from the kind's header fields bound through the
// field binder, the size-matrix grid with its footer sums and stock row, the scan box, quick entry, popup menu
// and print menu, all on a TBillController. A document window is a TDocKind plus the overrides of what truly
// differs (its own header extras and actions); a line's goods, prices and maths are its kind's line rules.
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "domain/ImportBill.h"
#include "core/DataSet.h"
#include "dal/StringList.h"
#include "documents/BillController.h"
#include "documents/DocKind.h"
#include "bills/LineAmounts.h"
#include "documents/FooterTotals.h"
#include "ui/DumoForm.h"
#include "ui/WedgeScan.h"

class QAction;
class QComboBox;
class QDialog;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTimer;
class QToolButton;
class TDMGridPopupMenu;
class TDalFrxReport;
class TDumoGrid;
class TFieldBinder;
class TfrmSizeColorInput;

// The controller and its service, made before the window's members that name the controller's datasets.
struct TBillParts {
    TBillParts(const TDocKind& kind, std::unique_ptr<IBillService> service);
    std::unique_ptr<IBillService> service_;
    TBillController bill_;
};

class TBillWindow : public TDumoForm, public IImportBill, public IWedgeScanTarget, protected TBillParts {
    Q_OBJECT
public:
    ~TBillWindow() override;

    const TDocKind& Kind() const { return kind_; }
    TBillController& Bill() { return bill_; }

    // The controller's datasets and states under the names the windows always had.
    TDataSet& adsMain;
    TDataSet& cdsDetail;
    TDataSet& IdList;
    const TEditState& EditState;
    const bool& Scanning;

    // ---- controls
    QToolBar* ToolBar = nullptr;
    QAction *acPre = nullptr, *acNext = nullptr, *acOpen = nullptr, *acAdd = nullptr, *acEdit = nullptr,
            *acDelete = nullptr, *acSave = nullptr, *acCancel = nullptr, *acCheck = nullptr, *acUnCheck = nullptr,
            *acImport = nullptr, *acPrint = nullptr, *acExit = nullptr;
    QToolButton* btnPrint = nullptr;
    QMenu* PrintMenu = nullptr;
    QLineEdit* edtBarcode = nullptr;
    QComboBox* cmbBarcodeRule = nullptr;
    QLabel* imgCheck = nullptr;
    QLabel* StatusPanel = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    QWidget* HeaderControl(const std::string& field) const;   // the bound control of a header field
    std::string HeaderText(const std::string& field) const;   // what that control shows

    // ---- the bill
    void LoadBill(int id);   // -1: the empty structures; no unsaved-changes guard
    void SetEditState(int state);
    bool CheckSaved();       // false after its box when unsaved changes exist
    int CurrentId() const { return bill_.CurrentId(); }
    void ScanBarcode(const std::string& barcode);
    double FooterTotal(const std::string& field) const { return totals_.Total(field); }

    // ---- the actions; each runs guarded when triggered from the window
    virtual void acAddExecute();
    virtual void acEditExecute();
    virtual void acSaveExecute();
    void acCancelExecute();
    void acDeleteExecute();
    virtual void acCheckExecute();
    virtual void acUnCheckExecute();
    void acPreExecute();
    void acNextExecute();
    void acOpenExecute();
    void acImportExecute();
    void acPrintExecute();   // the grid print
    void edtBarcodeKeyPress();   // the scanner's Enter
    void PrintMenuItemClick(QAction* item);
    virtual std::string PrintVariables();
    // A print job of the window's report class filled with the bill shown: its variables and tables as the print
    // menu's reports get them.
    virtual void FillPrintJob(TDalFrxReport& job) { (void)job; }
    // The report of the print menu run on a job FillPrintJob filled (print, preview, or design for a negative tag).
    void RunFilledReport(int reportId, int tag);
    // The items of the grid print's header line, spread over the page width.
    virtual std::vector<std::string> GridPrintHeader();
    // The centre of the grid print's page footer.
    virtual std::string GridPrintFooter();
    // Columns the grid print leaves out though the grid shows them (what a customer's copy must not carry).
    virtual std::vector<std::string> GridPrintHiddenFields() { return {}; }

    // What an edited grid cell hands to its line, through the guarded runner; false when refused. Every cell
    // edit of the grid comes here, so no error reaches the grid's own commit.
    virtual bool SetCellText(int row, const std::string& fieldName, const QString& text);
    // A scan that reached the window elsewhere than its scan box: it goes through the scan box as if scanned there.
    void ScanArrived(const QString& text);
    // A scan typed into a header field goes to the scan box; the lines' cells take theirs as TakeScanFromCell says.
    bool MovesScanFrom(const QWidget& field) const override;
    void ScanTypedElsewhere(const QString& text) override;
    // Enter in a cell editor of the lines: a number cell holding what no quantity or price is (letters, or 8 or
    // more characters) was given a scan; it goes to the scan box and the cell keeps its value. False: the cell's.
    bool TakeScanFromCell(QLineEdit& editor);
    // 添加一行: a new line at the end, the cursor in its goods code.
    void AddNewLine();
    // The edit button of the goods-code column: the goods picker, its choice typed into the row.
    void GoodsCodeButtonClick();

    // Imported lines merge into the row of their goods code and colour.
    void AddLine(const TImportLine& line) override;
    void ImportStarting() override;
    void ImportFinished() override;
    int BillKind() const override { return kind_.ImportKind; }

    TfrmSizeColorInput* QuickInput() const { return quickInput_.get(); }
    TDMGridPopupMenu* PopupMenu() const { return popupMenu_.get(); }

protected:
    TBillWindow(const TDocKind& kind, std::unique_ptr<IBillService> service, QWidget* parent);
    // Second step of construction, once the derived window exists: the parts that call its overrides.
    void Build();

    // ---- what a kind may add or replace
    virtual void BuildHeaderExtras(QGridLayout* grid, int& nextRow) { (void)grid, (void)nextRow; }
    virtual void ShowHeaderExtras() {}
    virtual void SetControlsEditing(bool editing);
    virtual void SetupDetailGrid();
    virtual void InstallDetailHandlers();
    // A goods code entered into a line: the controller's line rules give the line its name, prices and colours,
    // the window shows them; a refused code keeps the cell as it was.
    void GoodsCodeValidate(TField& field);
    virtual void GoodsCodeChange(TField& field);
    // The line's maths by the controller (RecalcLine), the stock row as the kind has it follow, the footer sums
    // after them.
    void RecalcRow();
    virtual void DetailNewRecord();
    virtual void DetailBeforePost();
    virtual void HeaderNewRecord();
    // The defaults of a new header with the server's time (for DPrintTime) and the bill number taken.
    void FillNewHeader(TDateTime serverTime, const std::string& billNo);
    virtual void HeaderBeforePost();
    virtual void AttachHeaderHandlers();
    // After a save, before the controller runs what the kind has follow it (FollowSave).
    virtual void AfterSaved(int id) { (void)id; }
    virtual bool PickBill(int& id) = 0;   // the open picker
    // The report of the print menu run with the bill's data sets.
    virtual void RunReport(int reportId, int tag) = 0;
    virtual void NewBillStarted() {}
    // Whether an import runs as a scan does: the checks a typed cell runs are skipped for every imported line.
    // Runs a dialog of the window modally; a window whose tests drive its dialogs another way replaces it.
    virtual int RunModal(QDialog& dialog);

    void ColorNameValidate(TField& field);
    // The text a typed cell takes; "'x' 不是有效的数值" for a number cell that cannot take it.
    static std::string ColorNameOf(int colorId);   // the colour's name for a line that brings only its id
    static constexpr int kShortestNumericBarcode = 8;
    void ShowHeader();
    void ShowHeaderAfter(const std::function<void()>& step);
    void RefreshFooters();
    // The stock row under the lines is to show the current line (fresh: asked again even when it shows that
    // line, the stock having moved). It is asked once the window is idle, so that lines coming in bulk, or a
    // cursor run over many lines, cost one call.
    void StockRowWanted(bool fresh = false);
    void ShowStockFooter();
    void FillKeyCombo(QComboBox* combo, THeaderItems items);
    bool ColorGroupHasOne(const std::string& code, int& colorId, int& count);
    // The goods' colours become the colour column's pick list of dropDownRows rows; answers them in order.
    std::vector<std::string> FillColorPickList(const std::string& code, int dropDownRows);
    void ShowColorPickList(const std::vector<std::string>& colors, int dropDownRows);
    void OpenQuickInput();
    void FocusScanBox();

    const TDocKind& kind_;
    TFooterTotals totals_;
    TStringList ruleItems_;
    int rulesGeneration_ = 0;   // the load of the rules ruleItems_ was copied from
    // The rules loaded again since (a rule added, 刷新缓存) reach the scans and the rule box of this bill.
    void TakeNewRules();
    QGridLayout* headerGrid_ = nullptr;
    int importedLines_ = -1;   // lines of the running import; -1 when none runs

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void BuildHeader();
    void BuildPrintMenu();
    void UpdateActions();
    void UpdateAuditMark();
    void ShowPosition();

    std::unique_ptr<TFieldBinder> binder_;
    std::unique_ptr<TfrmSizeColorInput> quickInput_;
    std::unique_ptr<TDMGridPopupMenu> popupMenu_;
    QTimer* stockTimer_ = nullptr;
    std::optional<TStockLine> stockShown_;   // what the stock row shows; none: blank
    bool stockStale_ = true;                 // the stock shown may have moved: asked again
    void ClearStockFooter();
};
