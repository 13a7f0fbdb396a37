#pragma once
// The editor dialog of the lists whose rows are edited one at a time (stores, suppliers, customers,
// salespersons): pages of captioned controls bound to the fields of the list's current row, the required
// fields tested in order, "保存返回" that closes with OK only after the row was saved, "保存并新增" and "关闭".
// Password fields are masked and write-only: the box starts empty and an empty box keeps what is stored.
#include <QDialog>
#include <QHash>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TDataSet;

enum class TEditKind { Text, Number, Check, Date, Choice, Secret, Memo };

struct TEditField {
    TEditField(std::string field, std::string caption, std::string page = {}, TEditKind kind = TEditKind::Text,
               std::vector<std::pair<std::string, std::string>> choices = {})
        : Field(std::move(field)), Caption(std::move(caption)), Page(std::move(page)), Kind(kind),
          Choices(std::move(choices)) {}
    std::string Field;
    std::string Caption;
    std::string Page;                      // the tab; "" for the first page
    TEditKind Kind = TEditKind::Text;
    std::vector<std::pair<std::string, std::string>> Choices;   // stored value, text shown
    bool ReadOnly = false;
};

struct TRecordShape {
    std::string Caption;
    std::string ObjectName;                // the layout-store section
    std::vector<TEditField> Fields;
    std::vector<std::pair<std::string, std::string>> Required;   // field, message; tested in this order
    // Runs on the row before it is posted (the row is in edit or insert state).
    std::function<void(TDataSet&)> BeforePost;
    // Text boxes (follower, leader) in which the follower takes the leader's text as it is typed, while the
    // follower is empty or still holds what the leader held before (a full name after its short name).
    std::vector<std::pair<std::string, std::string>> FollowsAsTyped;
    std::vector<std::string> Buttons = {"保存返回", "保存并新增", "关闭"};
    std::vector<std::pair<std::string, std::string>> Shortcuts;   // button caption, key sequence ("Ctrl+S")
    bool Navigator = false;                // first, prior, next and last row buttons under the pages
};

class TRecordForm : public QDialog {
    Q_OBJECT
public:
    TRecordForm(TDataSet& data, TRecordShape shape, QWidget* parent = nullptr);

    // The current row into the controls.
    void ShowRow();
    // The controls into the row and the row posted (and so saved); false when refused or failed, the
    // row then stays in edit state and the dialog open.
    bool SaveRow();
    bool SaveAndReturn();
    bool SaveAndNew();
    void CloseEditor();
    // The row's required fields in their order (the first missing one told) and the shape's own step before a
    // post, for a post that does not come through the dialog (a row typed into the list's grid); false when a
    // required field is missing.
    bool CheckRow();
    // The navigator: a row being edited or typed into is saved first (and the move refused when that fails);
    // where is 0 first, -1 prior, 1 next, 2 last.
    void MoveTo(int where);
    // Appends a new row to the list (its defaults) and shows it.
    std::function<void()> AppendRow;

    QLineEdit* Edit(const std::string& field) const;
    QComboBox* Combo(const std::string& field) const;
    QCheckBox* Check(const std::string& field) const;
    QPlainTextEdit* Memo(const std::string& field) const;
    QTabWidget* Pages() const { return pages_; }
    // Replaces a choice field's items (the price lists, the stores).
    void SetChoices(const std::string& field, const std::vector<std::pair<std::string, std::string>>& choices);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ControlsToRow();
    bool RequiredMissing();
    TDataSet& data_;
    TRecordShape shape_;
    QTabWidget* pages_;
    QHash<QString, QWidget*> controls_;
    bool typed_ = false;   // the user changed a control since the row was shown
    QHash<QString, QString> leaderText_;   // each leader's text before its latest edit
};
