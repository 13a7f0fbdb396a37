#pragma once
// The field-attribute dictionary editor ("系统字典数据编辑") and its chooser ("打开字典数据"): the named column
// lists from which document and report grids build their datasets.
#include <QDialog>
#include <QPointer>
#include <string>

#include "core/DataSet.h"
#include "ui/DumoForm.h"

class QAction;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolBar;
class TDumoGrid;

class TfrmTblFieldAttribList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTblFieldAttribList(QWidget* parent = nullptr);
    ~TfrmTblFieldAttribList() override;

    TDataSet adsList;
    TDumoGrid* DBGridEh1 = nullptr;
    void LoadLists();
    // False when the list is closed or empty.
    bool GetSelectedId(int& id);
};

class TfrmTblFieldAttrib : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmTblFieldAttrib(QWidget* parent = nullptr);
    ~TfrmTblFieldAttrib() override;

    enum { kEditing = 0, kBrowsing = 1 };
    TDataSet adsMain;     // the list's header row (tblList)
    TDataSet cdsDetail;   // its fields (tblfa)
    int EditState = kBrowsing;
    TfrmTblFieldAttribList* Chooser() const { return frmTblFieldAttribList; }
    QLineEdit* edtListName = nullptr;
    QLineEdit* edtListDispName = nullptr;
    QLineEdit* edtSizePos = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction* Action(const QString& caption) const;

    void LoadList(int id);
    // With a list chosen (the chooser is shown when chooser is true).
    void OpenClick();
    void NewClick();
    void EditClick();
    void DeleteClick();
    void SaveClick();
    void CancelClick();
    // Exports every list and every field into two files in folder named after version; false when nothing
    // was written (an empty version, or one that is no plain file name).
    bool ExportAll(const std::string& version, const std::string& folder);
    void ImportFromOtherList(int id);
    void DeleteFieldRow();
    // True (after the box) when something is not saved.
    bool CheckUnsaved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadFields(int id);
    void SetEditState(int state);
    void ShowHeader();
    void WriteHeader();
    TfrmTblFieldAttribList* frmTblFieldAttribList = nullptr;
};

extern QPointer<TfrmTblFieldAttrib> frmTblFieldAttrib;

inline constexpr const char* kUnsavedText = "当前单据未保存，请“保存”或“放弃”当前修改后再操作！";
inline constexpr const char* kDeleteListQuestion = "单据删除后不能恢复，您确实要删除当前单据吗？";
inline constexpr const char* kEmptySizePosText = "尺码位置不能为空！";
inline constexpr const char* kBadVersionText = "版本号不能包含路径或特殊字符！";
// Whether text may serve as the start of a file name in a chosen folder: no folder separators, no ".."
// and no control characters.
bool IsPlainFileName(const std::string& text);
