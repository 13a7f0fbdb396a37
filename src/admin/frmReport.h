#pragma once
// Print-template management: the list of report rows ("报表管理") and their editor ("报表编辑"), which moves
// template files (".rpt") between the disk and the service. The service keeps one default receipt per
// report class and never takes a template back from a row save.
#include <QDialog>
#include <QPointer>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;
class TDumoGrid;

// In a namespace of its own: the report window of the reports library is a TfrmReport too.
namespace admin {

class TfrmReportEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportEdit(QWidget* parent = nullptr);
    ~TfrmReportEdit() override;

    TDataSet adsMain;
    TDataSet cdsTemp;
    QLineEdit* edtName = nullptr;
    QComboBox* cmbReportClass = nullptr;
    QCheckBox* cbIsTicket = nullptr;
    QCheckBox* cbIsDefaultTicket = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnSave = nullptr;

    int ShowEditor();
    int CurrentReportId();
    void ImportTemplate(const std::string& fileName);
    // Asks first; true when the template was cleared.
    void ClearTemplate();
    // Returns the file written: ".rpt" appended unless the name already ends so.
    std::string ExportTemplate(const std::string& fileName);
    void btnSaveClick();

protected:
    void done(int result) override;

private:
    void ShowRow();
    void WriteRow();
    void BeforePost(TDataSet& ds);
    bool showing_ = false;
};

class TfrmReport : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmReport(QWidget* parent = nullptr);
    ~TfrmReport() override;

    TfrmReportEdit* Editor() const { return editor_; }
    TDumoGrid* DBGridEh1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    void AddClick();
    void EditClick();
    void DeleteClick();
    void SaveClick();

private:
    TfrmReportEdit* editor_;
};

extern QPointer<TfrmReport> frmReport;

}  // namespace admin

// The template file's name: ".rpt" appended unless the extension is ".rpt" in any case.
std::string EnsureRptExtension(const std::string& fileName);

inline constexpr const char* kTemplateFilter = "报表模板文件(*.rpt)";
