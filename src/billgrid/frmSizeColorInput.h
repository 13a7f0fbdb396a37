#pragma once
// "[...]快速录入窗口": colour x size quick entry for one goods code. The goods' colours are the rows, every size
// of the system a column; each colour with a quantity becomes one line of the calling bill's line dataset.
// A bill window makes one when it sets up its grid, shows it through IQuickInput (modeless, on top) and frees
// it with itself.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "dal/FieldAttrib.h"
#include "domain/SizeGridRows.h"
#include "billgrid/QuickInput.h"

class QAction;
class QLineEdit;
class QToolButton;
class TDumoGrid;

class TfrmSizeColorInput : public QDialog, public IQuickInput {
    Q_OBJECT
public:
    // Builds the colour x size grid; the window is not shown. The target is the bill's line dataset (not owned).
    TfrmSizeColorInput(QWidget* owner, TDataSet* target, const std::string& caption);
    ~TfrmSizeColorInput() override;

    // Shows the window; when the target's line is being edited, its goods code is loaded.
    void ShowQuickInput() override;

    TDataSet* TargetData;
    // Where the colours saved go; unset: written into TargetData (WriteColorLines). A bill takes them itself.
    std::function<void(const std::string& code, const std::vector<TColorLine>& colors)> SaveLines;
    std::string CaptionText;

    TDataSet cdsDetail;       // colorid, ColorName, S_<sizeid>..., iNum
    TDataSet ClientDataSet2;  // the goods' colours as the server lists them
    TFieldArr Attribs;

    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtPrice = nullptr;
    QToolButton* btnSelect = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    QAction* acSelect = nullptr;        // Ctrl+O
    QAction* acSaveContinue = nullptr;  // "保存并继续" Ctrl+S
    QAction* acSaveReturn = nullptr;    // "保存返回" Ctrl+W
    QAction* acClose = nullptr;         // "关闭窗口" Ctrl+Z

    // Enter in the code box: a known code is loaded, an unknown one opens the goods picker filtered by it.
    void edtCodeEnter();
    // The speed button: the goods picker without a filter, then the chosen code loaded.
    void acSelectExecute();
    // The goods' colours as rows; without colours the grid is emptied and read-only.
    void LoadColors(const std::string& code);
    // One target line per colour row with a size cell not 0 after rounding to a whole number. The target's
    // goods-code change handler is held back meanwhile; a failure keeps the lines already posted.
    void SaveRows();
    void acSaveContinueExecute();
    void acSaveReturnExecute();

    static constexpr const char* kLayoutSection = "ColorInput";

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildGrid();
    void LoadCode(const std::string& code);
    void FocusSizes();
    void ClearAfterSave();
    void PostGridEditor();
    bool placed_ = false;
};
