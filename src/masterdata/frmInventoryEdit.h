#pragma once
// "货品资料编辑": the goods editor. A saved goods code is read-only, so documents, stock, prices and barcodes
// never lose their goods; "保存返回" closes with OK only after the row was stored.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <string>

#include "core/DataSet.h"
#include "dal/StringList.h"

class TfrmInventoryEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInventoryEdit(QWidget* parent = nullptr);
    ~TfrmInventoryEdit() override;
    // A new row for a code the goods cache does not know.
    static TfrmInventoryEdit* CreateForCode(QWidget* parent, const std::string& code);

    TDataSet adsMain;
    TDataSet cdsTemp;
    bool ImportMode = false;
    std::string NameListPath;

    QLineEdit* edtCode;
    QComboBox* cmbName;
    QLineEdit* edtBarcode;
    QComboBox* cmbCategory;
    QComboBox* cmbBrand;
    QComboBox* cmbSeason;
    std::map<std::string, QLineEdit*> numberEdits;   // field name -> edit
    QLineEdit* edtPosition;
    QLineEdit* edtMemo;
    QDateEdit* dtPubDate;
    QCheckBox* chkClosed;
    QLabel* lblColors;
    QPushButton *btnOk, *btnAdd, *btnCancel, *btnIBarcode, *sbtnSelColor, *SpeedButton3, *Button1;
    QPushButton *sbtnAddInvC, *sbtnAddBrand, *sbtnAddColor, *SpeedButton2;
    QPushButton *btnFirst, *btnPrior, *btnNext, *btnLast;   // the navigator
    // The unit of measure with "新增计量单位" and the fabric: kept on the form, hidden, still saved with the row.
    QComboBox* cmbUnit;
    QPushButton* sbUnit;
    QLineEdit* edtStd;
    QLabel *lblUnit, *lblStd;

    void InitData();
    void AppendRow();
    // The controls into the row, the row posted; false when refused (the box was shown) or failed.
    bool PostRow();
    bool SaveAndReturn();      // "保存返回"
    bool SaveAndContinue();    // "保存并继续"
    void CancelAndClose();     // "关闭", Esc
    void ShowRow();
    void SelectColorsOfStyle();
    void PrintBarcodesClick();   // "打印条码": refused while the goods has no colours
    void EditNameList();
    void CodeFieldChange(const std::string& code);   // raises EAbort after its box
    void MoveTo(int where);   // 0 first, -1 prior, 1 next, 2 last; a pending row is posted first
    void ShowColors();        // the colours the service holds for the row's goods
    // The category, brand, season and unit choices afresh from the service (an import may have added some).
    void FillChoiceLists();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;   // every activation shows the colours afresh

private:
    void BeforePost(TDataSet& ds);
    void NewRecord(TDataSet& ds);
    void WriteRow();
    void LoadNameList();
    void SaveNameList();
    TStringList categoryKeys_, brandKeys_;
};
