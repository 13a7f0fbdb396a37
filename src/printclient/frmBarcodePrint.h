#pragma once
// "打印条码": label counts per colour and size of one goods code, printed with a report of the class "打印条码"
// or copied to the clipboard as a list of barcodes.
#include <QDialog>
#include <string>

#include "core/DataSet.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TDumoGrid;

class TfrmBarcodePrint : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBarcodePrint(QWidget* parent = nullptr);
    ~TfrmBarcodePrint() override;

    // The grid of the goods' colours and the cached sizes, the goods' texts and the print menu.
    void Setup(const std::string& code, const std::string& name, const std::string& tagPrice);

    TDataSet cdsDetail;   // label counts: colorid, ColorName, S_<sizeid>..., iNum
    TDataSet LabelData;   // one row per label
    TDumoGrid* DBGridEh1;
    QLabel *lblCode, *lblName, *lblPrice;
    QPushButton *btnPrint, *btnCopy, *btnExit;
    QMenu* PrintMenu;

    // Fills LabelData from the counts; answers the number of labels.
    int BuildLabels();
    void btnPrintClick();   // "打印条码": the print menu below the button
    void btnCopyClick();    // "条码串并复制到剪贴板"
    void PrintMenuItemClick(QAction* item);
    // The print job's variables: 款号, 名称 and the caller's 吊牌价, one a line.
    std::string PrintVariables() const;
    void ShowPrice();       // the goods' tag price as the server has it now

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildPrintMenu();
    void RecalcRow();

    std::string code_, name_, tagPrice_;
};

// Shows the label window for one goods code modally; true when it closed with OK.
bool PrintBarcodes(const std::string& code, const std::string& name, const std::string& tagPrice,
                   QWidget* parent = nullptr);
