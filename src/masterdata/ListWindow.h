#pragma once
// The one model of the simple master-data lists: a toolbar, the grid over the table's rows and a status
// line. Each member (colours, brands, categories, seasons, units) describes its table, columns, toolbar and
// messages; rows are saved one per post through the kind's InsertOrUpdate and deleted on the server before
// they leave the list.
#include <QHash>
#include <QStatusBar>
#include <QToolBar>
#include <functional>
#include <string>
#include <vector>

#include "core/DataSet.h"
#include "ui/DumoForm.h"
#include "ui/DumoGrid.h"
#include "imports/ImportData.h"

class QAction;

struct TListMember {
    std::string Kind;                 // route kind: "Color", "Brand", ...
    std::string Caption;
    std::string IdField;
    std::string NameField;
    std::string ClosedField;          // "" when the table has no stopped flag
    std::vector<std::pair<std::string, std::string>> Columns;   // field, title; other fields hidden
    std::vector<std::string> Toolbar; // captions in order
    std::string EmptyNameMessage;     // "": a row without a name is saved as it is
    bool EmptyNameWarns = false;      // told in the warning box titled "提示", not the validation prompt
    bool AskBeforeDelete = true;
    std::string DeleteQuestion = "确实要删除当前记录吗？";
    // The toolbar follows the rows: adding and editing while browsing, deleting while there is a row,
    // saving and cancelling while a row is typed.
    bool ActionsFollowState = false;
    bool PresetNewRow = true;         // id 0 and not stopped on a new row
    bool Striped = true;
    bool GridEditable = true;         // variant B: rows typed into the grid
    bool KeepOpenWhileEditing = false;   // closing refused while a row is being typed
    std::string LayoutSection;        // placement and column widths kept under it; "" keeps only the placement
    std::string ImportClassId;        // given to the Excel import window ("导入")
    // The rows of the list, stopped ones or not; unset: the kind's GetAll.
    std::function<TDataPacket(bool stopped)> FetchRows;
};

class TListWindow : public TDumoForm, public IImportData {
    Q_OBJECT
public:
    explicit TListWindow(TListMember member, QWidget* parent = nullptr);
    ~TListWindow() override;

    TDataSet adsMain;
    TDataSet cdsTemp;
    bool ImportMode = false;
    TDumoGrid* Grid() const { return grid_; }
    QAction* Action(const std::string& caption) const;   // nullptr when the toolbar has none
    const TListMember& Member() const { return member_; }

    void LoadRows(bool stopped);
    bool ShowStopped() const { return showStopped_; }
    // The save step of a post: one row to the server, its returned id written into the row.
    void SaveCurrentRow();
    // The toolbar actions, as the buttons run them.
    virtual void AddRow();
    virtual void EditRow();
    void DeleteRow();
    void PostRow();
    void CancelRow();
    void ToggleStopped();
    // The sheet's rows by column position (name first) merged into every row the server has; in the grid-edited
    // lists each merged row is saved on its own as it is posted, and the list is not reloaded afterwards.
    TImportReport ImportData(const TDataPacket& sheet) override;

    // Called after a row was saved or deleted on the server (caches reloaded on close use it).
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The Excel import window, modal, with this list as the importer.
    virtual void Import();
    virtual void Export();
    TListMember member_;

private:
    void BeforePost(TDataSet& ds);
    void ApplyColumns();
    void UpdateActions();
    TDumoGrid* grid_;
    QToolBar* toolbar_;
    QStatusBar* status_;
    QHash<QString, QAction*> actions_;
    bool showStopped_ = false;
    bool columnsShown_ = false;
};
