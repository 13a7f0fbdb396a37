#pragma once
// "选择货品": the goods picker over the shared goods cache, narrowed by category and by part of the code. The
// cache is every window's, so the picker takes its filter (and any sort made by a title click) only while it
// is open and gives both back when it goes.
#include <QDialog>
#include <string>

#include "dal/StringList.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataSet;
class TDumoGrid;

class TfrmSelInventory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelInventory(QWidget* parent = nullptr);
    ~TfrmSelInventory() override;

    QComboBox* ComboBox1 = nullptr;   // categories, "<全部>" first
    QLineEdit* Edit1 = nullptr;       // echoes the chosen category
    QLineEdit* edtInvcode = nullptr;
    QPushButton* btnFilter = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QAction* acOK = nullptr;          // "确定并返回"
    QAction* acExit = nullptr;        // "退出"

    TDataSet& Goods() const { return goods_; }
    // The id behind each category entry, in the combo's order.
    TStringList CategoryIds;

    // A goods code passes when the code box text occurs in it, with regard to case; an empty box lets every
    // code pass, so a category chosen before any code is typed lists its goods.
    static bool CodePasses(const std::string& goodsCode, const std::string& typed);

    void ComboBox1Change();
    void btnFilterClick();
    // Closes with OK only when the list shows a row.
    void acOKExecute();

    static constexpr int kAllCategories = 999999;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadCategories();
    TDataSet& goods_;
    std::string savedIndexName_;
    std::string savedIndexFields_;
};

// Modal goods picker. A non-empty filter is put into the code box and applied before the window shows. On OK
// code := the chosen goods code and true; otherwise false and code unchanged.
bool PickGoods(std::string& code, const std::string& filter);
