#pragma once
// "分仓库存明细": the stock of one goods code, for one colour or all, store by store and size by size.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoGrid.h"

class TfrmStoresStockDisp : public QDialog {
    Q_OBJECT
public:
    // The result table from the store-stock field list and the colour box from the server; the code box
    // takes code and the colour box the entry of colorId.
    TfrmStoresStockDisp(QWidget* owner, const std::string& code, int colorId);
    ~TfrmStoresStockDisp() override;

    TDataSet cdsDetail;
    TDumoGrid* grid;
    QLineEdit* edtCode;
    QComboBox* cmbColor;
    QPushButton* btnQuery;
    QPushButton* btnClose;
    QLabel* Panel0;

    // Reads the stock of the code and chosen colour; an empty code raises "分仓查询必需输入款号！".
    void Query();
    int SelectedColorId() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void SelectColor(int colorId);
    void ShowRecordPos();
};

// The window for code and colour (0: all colours), queried once and shown modally. An empty code raises
// before anything is shown.
void ShowStoreStock(const std::string& code, int colorId);

inline constexpr const char* kStoreStockDict = "Core_OnHandSimpleNoColor";
inline constexpr const char* kAllColorsEntry = "不分颜色";
