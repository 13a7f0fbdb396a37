/*
 * Manages print-template rows. TfrmReportEdit owns the dataset of all report rows, and TfrmReport
 * shows that dataset in its grid and opens the editor for a new row or the current one. The editor
 * copies the row into its boxes and writes the boxes back before posting. Each post sends the
 * single row to the service through BeforePost, which stores the ReportId the service answers.
 * Template import, clearing and export work on the row's id, so an unsaved row is posted first.
 */
#include "admin/frmReport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include "ui/FileDialog.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "admin/AdminWidgets.h"
#include "printclient/DalFrxReport.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "masterdata/GridColumns.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"

namespace {

// The class names come from the report library as one comma-separated text. Empty pieces are
// dropped, so "a,,b" gives two classes.
QStringList ReportClasses()
{
    std::string text;
    TDalFrxReport::GetReportClasses(text);
    return QString::fromStdString(text).split(',', Qt::SkipEmptyParts);
}

// True while a row is being edited or inserted.
bool Editing(const TDataSet& ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

}  // namespace

std::string EnsureRptExtension(const std::string& fileName)
{
    // Compares the last four characters, lower-cased, with ".rpt". "A.RPT" stays as it is and
    // "a.txt" becomes "a.txt.rpt". A name shorter than four characters, such as "rpt", becomes
    // "rpt.rpt".
    std::string lower = fileName.size() >= 4 ? fileName.substr(fileName.size() - 4) : std::string();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".rpt" ? fileName : fileName + ".rpt";
}

namespace admin {

QPointer<TfrmReport> frmReport;

// ---- the editor

TfrmReportEdit::TfrmReportEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmReportEdit");
    setWindowTitle(QStringLiteral("报表编辑"));
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    cmbReportClass = new QComboBox(this);
    cmbReportClass->addItems(ReportClasses());
    cmbReportClass->setMaxVisibleItems(25);
    cbIsTicket = new QCheckBox(QStringLiteral("不显示打印预览窗口，直接打印！"), this);
    cbIsDefaultTicket = new QCheckBox(QStringLiteral("作为小票默认打印格式(只能设置一个默认格式)"), this);
    form->addRow(QStringLiteral("报表名称"), edtName);
    form->addRow(QStringLiteral("报表分类"), cmbReportClass);
    form->addRow(cbIsTicket);
    form->addRow(cbIsDefaultTicket);
    auto* buttons = new QHBoxLayout;
    btnImport = new QPushButton(QStringLiteral("导入模板"), this);
    btnClear = new QPushButton(QStringLiteral("清除模板"), this);
    btnExport = new QPushButton(QStringLiteral("导出模板"), this);
    btnSave = new QPushButton(QStringLiteral("保存返回"), this);
    for (QPushButton* b : {btnImport, btnClear, btnExport, btnSave}) buttons->addWidget(b);
    form->addRow(buttons);

    connect(btnImport, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            const QString file = AskOpenFileName(this, QString(), QString::fromUtf8(kTemplateFilter));
            if (!file.isEmpty()) ImportTemplate(file.toStdString());
        });
    });
    connect(btnExport, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            const QString file = AskSaveFileName(this, QString(), QString::fromUtf8(kTemplateFilter),
                                                 ProposedFileName(edtName->text(), ".rpt"));
            if (!file.isEmpty()) ExportTemplate(file.toStdString());
        });
    });
    connect(btnClear, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClearTemplate(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSaveClick(); }); });

    adsMain.SetData(DalSelectData("DALURL_Report_GetAll"));
    for (auto& def : adsMain.FieldDefs()) def.ReadOnly = false;
    // cdsTemp takes the same columns and serves as a one-row packet for each post.
    cdsTemp.CopyStructure(adsMain);
    // A new row starts with zero ids and flags and the class "销售单报表".
    adsMain.OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName("ReportCId").SetAsInteger(0);
        ds.FieldByName("IFlag").SetAsInteger(0);
        ds.FieldByName("ReportId").SetAsInteger(0);
        ds.FieldByName("IsTicket").SetAsBoolean(false);
        ds.FieldByName("IsDefaultTicket").SetAsBoolean(false);
        ds.FieldByName("ReportClass").SetAsString("销售单报表");
    };
    adsMain.BeforePost = [this](TDataSet& ds) { BeforePost(ds); };
    // A row is deleted on the service before it leaves the local dataset; the id is narrowed to
    // int.
    adsMain.BeforeDelete = [](TDataSet& ds) {
        DalDeleteById("DALURL_Report_DeleteById", static_cast<int>(ds.FieldByName("ReportId").AsInteger()));
    };
}

TfrmReportEdit::~TfrmReportEdit() { adsMain.Close(); }

void TfrmReportEdit::BeforePost(TDataSet& ds)
{
    // Only the row being posted is sent: it is copied into the emptied cdsTemp. The id the service
    // answers is written back, so a new row has its ReportId once the post completes.
    cdsTemp.EmptyDataSet();
    cdsTemp.Append();
    CopyFieldValues(ds, cdsTemp);
    cdsTemp.Post();
    ds.FieldByName("ReportId").SetAsInteger(DalPostData("DALURL_Report_InsertOrUpdate", cdsTemp.Data()));
}

int TfrmReportEdit::ShowEditor()
{
    // The boxes are filled from the current row, then the dialog runs modally.
    ShowRow();
    return detail::ExecModal(this);
}

void TfrmReportEdit::ShowRow()
{
    showing_ = true;
    // A freshly appended row counts as a row even though the dataset may still be empty. An empty
    // or closed dataset leaves the boxes as they were.
    if (adsMain.Active() && (adsMain.State() == DataSetState::Insert || !adsMain.IsEmpty())) {
        edtName->setText(QString::fromStdString(adsMain.FieldByName("Name").AsString()));
        cmbReportClass->setCurrentText(QString::fromStdString(adsMain.FieldByName("ReportClass").AsString()));
        cbIsTicket->setChecked(adsMain.FieldByName("IsTicket").AsBoolean());
        cbIsDefaultTicket->setChecked(adsMain.FieldByName("IsDefaultTicket").AsBoolean());
    }
    showing_ = false;
}

void TfrmReportEdit::WriteRow()
{
    // Puts the row into edit mode when it is not already being edited or inserted.
    if (!Editing(adsMain)) adsMain.Edit();
    adsMain.FieldByName("Name").SetAsString(edtName->text().toStdString());
    adsMain.FieldByName("ReportClass").SetAsString(cmbReportClass->currentText().toStdString());
    adsMain.FieldByName("IsTicket").SetAsBoolean(cbIsTicket->isChecked());
    adsMain.FieldByName("IsDefaultTicket").SetAsBoolean(cbIsDefaultTicket->isChecked());
}

int TfrmReportEdit::CurrentReportId()
{
    // A template belongs to a stored row: a new row is saved first.
    if (adsMain.State() == DataSetState::Insert || adsMain.FieldByName("ReportId").AsInteger() <= 0) {
        WriteRow();
        adsMain.Post();
    }
    return static_cast<int>(adsMain.FieldByName("ReportId").AsInteger());
}

void TfrmReportEdit::ImportTemplate(const std::string& fileName)
{
    TDalFrxReport::ImportTemplateFromFile(CurrentReportId(), fileName);
}

void TfrmReportEdit::ClearTemplate() { TDalFrxReport::ClearTemplate(CurrentReportId()); }

std::string TfrmReportEdit::ExportTemplate(const std::string& fileName)
{
    const std::string file = EnsureRptExtension(fileName);
    // The export goes to the adjusted name, which is returned so the caller learns the file
    // actually written.
    TDalFrxReport::ExportTemplateToFile(CurrentReportId(), file);
    return file;
}

void TfrmReportEdit::btnSaveClick()
{
    WriteRow();
    adsMain.Post();
    // The service may have taken the default receipt from another row of the class.
    const int id = static_cast<int>(adsMain.FieldByName("ReportId").AsInteger());
    if (adsMain.FieldByName("IsDefaultTicket").AsBoolean()) {
        // Only when this row is the default is the whole list reloaded. Each local row whose
        // IsDefaultTicket differs takes the service's value, and rows missing from the reload are
        // left alone.
        TDataSet fresh;
        fresh.SetData(DalSelectData("DALURL_Report_GetAll"));
        adsMain.DisableControls();
        for (adsMain.First(); !adsMain.Eof(); adsMain.Next()) {
            if (!fresh.Locate("ReportId", adsMain.FieldByName("ReportId").AsValue())) continue;
            const bool isDefault = fresh.FieldByName("IsDefaultTicket").AsBoolean();
            if (adsMain.FieldByName("IsDefaultTicket").AsBoolean() == isDefault) continue;
            // The value is set straight into the cell at the zero-based row rather than through
            // Edit and Post, so BeforePost does not send the row again.
            adsMain.SetCellAt(adsMain.RecNo() - 1, adsMain.FieldByName("IsDefaultTicket").Index(), Value(isDefault));
        }
        // The copied flags are merged so they are not left as pending changes; then the saved row
        // becomes current again.
        adsMain.MergeChangeLog();
        adsMain.Locate("ReportId", Value(id));
        adsMain.EnableControls();
    }
    accept();
}

void TfrmReportEdit::done(int result)
{
    // Closing any way but accept drops a row still being edited, including a freshly appended one.
    if (result != QDialog::Accepted && Editing(adsMain)) adsMain.Cancel();
    QDialog::done(result);
}

// ---- the list

TfrmReport::TfrmReport(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("frmReport");
    setWindowTitle(QStringLiteral("报表管理"));
    editor_ = new TfrmReportEdit(this);
    const TListFrame frame = MakeListFrame(this);
    ToolBar1 = frame.ToolBar;
    DBGridEh1 = frame.Grid;
    StatusBar1 = frame.Status;
    AddToolButtons(ToolBar1, {{"新增", [this] { AddClick(); }},    {"编辑", [this] { EditClick(); }},
                              {"删除", [this] { DeleteClick(); }}, {"保存", [this] { SaveClick(); }},
                              {"退出", [this] { close(); }}});
    connect(DBGridEh1->View(), &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EditClick(); }); });

    // The grid shares the editor's dataset, so the list and the editor work on the same rows.
    DBGridEh1->SetDataSet(&editor_->adsMain);
    ShowOnlyColumns(*DBGridEh1, {{"ReportClass", "报表分类"}, {"Name", "名称"}, {"IsTicket", "不预览"},
                                 {"IsDefaultTicket", "默认小票"}});
    // The class column offers the same names as the editor's combo box.
    SetColumnPickList(*DBGridEh1, "ReportClass", [] {
        std::vector<std::string> v;
        for (const QString& c : ReportClasses()) v.push_back(c.toStdString());
        return v;
    }(), false);
    StretchColumn(*DBGridEh1, "Name");
    resize(640, 420);
}

TfrmReport::~TfrmReport() = default;

void TfrmReport::AddClick()
{
    // A pending edit is posted before the new row is appended.
    editor_->adsMain.CheckBrowseMode();
    editor_->adsMain.Append();
    editor_->ShowEditor();
}

void TfrmReport::EditClick()
{
    // With no rows there is nothing to edit.
    if (editor_->adsMain.IsEmpty()) return;
    editor_->ShowEditor();
}

void TfrmReport::DeleteClick()
{
    // With no rows there is nothing to delete.
    if (editor_->adsMain.IsEmpty()) return;
    DeleteCurrentRecord(editor_->adsMain);
}

void TfrmReport::SaveClick() { PostDataSet(editor_->adsMain); }

}  // namespace admin

#include "moc_frmReport.cpp"
