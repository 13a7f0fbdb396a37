/*
 * Builds a tabbed dialog from a TRecordShape and moves values between its controls and the current
 * row of the dataset it is given. Controls are kept by field name in controls_, so ShowRow,
 * ControlsToRow and the typed accessors find each field's widget by that name. typed_ records a
 * user change since the last ShowRow. A save runs ControlsToRow, then the required test and the
 * shape's BeforePost, then Post, all inside RunGuarded, and the dialog stays open when the save
 * fails.
 */
#include "masterdata/RecordForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "core/TextUtil.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/Navigator.h"
#include "ui/Messages.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A field counts as blank when it is null, empty after trimming, or, for the integer types, zero.
// So a required integer field that holds 0 is reported as missing.
bool Blank(TField& f)
{
    if (f.IsNull()) return true;
    const std::string text(TrimBlanks(f.AsString()));
    if (f.DataType() == FieldType::Integer || f.DataType() == FieldType::LargeInt ||
        f.DataType() == FieldType::SmallInt)
        return text.empty() || f.AsInteger() == 0;
    return text.empty();
}

}  // namespace

TRecordForm::TRecordForm(TDataSet& data, TRecordShape shape, QWidget* parent)
    : QDialog(parent), data_(data), shape_(std::move(shape))
{
    setWindowTitle(Q(shape_.Caption));
    setObjectName(Q(shape_.ObjectName));
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_, 1);
    QHash<QString, QFormLayout*> forms;
    for (const TEditField& f : shape_.Fields) {
        // Fields go onto tabs by page name, in the order their pages first appear; an empty page
        // name goes to the 基本信息 tab.
        const QString page = Q(f.Page.empty() ? "基本信息" : f.Page);
        QFormLayout* form = forms.value(page, nullptr);
        if (!form) {
            auto* w = new QWidget(pages_);
            form = new QFormLayout(w);
            pages_->addTab(w, page);
            forms.insert(page, form);
        }
        QWidget* control = nullptr;
        switch (f.Kind) {
        case TEditKind::Check: {
            auto* c = new QCheckBox(Q(f.Caption), this);
            // clicked is emitted only for user clicks, not for setChecked, so ShowRow filling the
            // box does not mark the row typed.
            connect(c, &QCheckBox::clicked, this, [this] { typed_ = true; });
            form->addRow("", c);
            controls_.insert(Q(f.Field), c);
            c->setEnabled(!f.ReadOnly);
            // A checkbox shows its own caption, so it takes an empty form label and skips the
            // shared steps below. It is disabled rather than made read-only.
            continue;
        }
        case TEditKind::Choice: {
            auto* c = new QComboBox(this);
            for (const auto& [value, text] : f.Choices) c->addItem(Q(text), Q(value));
            // activated fires only for user choices, so ShowRow's setCurrentIndex does not mark
            // the row typed.
            connect(c, &QComboBox::activated, this, [this] { typed_ = true; });
            control = c;
            break;
        }
        case TEditKind::Memo: {
            auto* m = new QPlainTextEdit(this);
            connect(m, &QPlainTextEdit::textChanged, this, [this] { typed_ = true; });
            control = m;
            break;
        }
        default: {
            auto* e = new QLineEdit(this);
            if (f.Kind == TEditKind::Secret) e->setEchoMode(QLineEdit::Password);
            if (f.Kind == TEditKind::Date) e->setPlaceholderText("yyyy-mm-dd");
            e->setReadOnly(f.ReadOnly);
            // textEdited fires only for user edits, not for setText from ShowRow or from a leader.
            connect(e, &QLineEdit::textEdited, this, [this] { typed_ = true; });
            control = e;
        }
        }
        control->setObjectName(Q(f.Field));
        // A read-only field's control is also disabled, so even a line edit cannot take focus.
        if (f.ReadOnly) control->setEnabled(false);
        form->addRow(Q(f.Caption), control);
        controls_.insert(Q(f.Field), control);
    }
    // Example: the leader shows "ABC" and the follower "ABC". Typing "ABCD" in the leader copies
    // "ABCD" into the follower. Once the follower is typed to something else, it no longer matches
    // and stops following.
    for (const auto& [followerField, leaderField] : shape_.FollowsAsTyped) {
        QLineEdit* follower = Edit(followerField);
        QLineEdit* leader = Edit(leaderField);
        // A pair is skipped unless both fields have line edits, since Edit returns null for any
        // other control.
        if (!follower || !leader) continue;
        connect(leader, &QLineEdit::textEdited, this, [this, follower, leaderName = Q(leaderField)](const QString& text) {
            const QString before = leaderText_.value(leaderName);
            if (follower->text().isEmpty() || follower->text() == before) follower->setText(text);
            leaderText_.insert(leaderName, text);
        });
    }
    auto* buttons = new QHBoxLayout;
    if (shape_.Navigator) AddNavigator(buttons, this, [this](int where) { MoveTo(where); });
    buttons->addStretch(1);
    for (const std::string& caption : shape_.Buttons) {
        auto* b = new QPushButton(Q(caption), this);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        // Every matching shortcut entry is applied, so with two entries for one caption the last
        // one wins.
        for (const auto& [button, keys] : shape_.Shortcuts)
            if (button == caption) {
                b->setShortcut(QKeySequence(Q(keys)));
                b->setToolTip(Q(caption + " (" + keys + ")"));
            }
        // Buttons are wired by caption. The two OK captions save and close, the three save-and-add
        // captions save and append, and any other caption closes without saving.
        if (caption == "保存返回" || caption == "确定")
            connect(b, &QPushButton::clicked, this, [this] { SaveAndReturn(); });
        else if (caption == "保存并新增" || caption == "保存并增加" || caption == "保存继续")
            connect(b, &QPushButton::clicked, this, [this] { SaveAndNew(); });
        else
            connect(b, &QPushButton::clicked, this, [this] { CloseEditor(); });
    }
    layout->addLayout(buttons);
}

void TRecordForm::MoveTo(int where)
{
    if (!data_.Active()) return;
    // An unsaved change, or a row already in edit or insert state, is saved first; a failed save
    // keeps the row where it is.
    if ((typed_ || data_.State() != DataSetState::Browse) && !SaveRow()) return;
    MoveRow(data_, where);
    ShowRow();
}

QLineEdit* TRecordForm::Edit(const std::string& field) const { return qobject_cast<QLineEdit*>(controls_.value(Q(field))); }
QComboBox* TRecordForm::Combo(const std::string& field) const { return qobject_cast<QComboBox*>(controls_.value(Q(field))); }
QCheckBox* TRecordForm::Check(const std::string& field) const { return qobject_cast<QCheckBox*>(controls_.value(Q(field))); }
QPlainTextEdit* TRecordForm::Memo(const std::string& field) const
{
    return qobject_cast<QPlainTextEdit*>(controls_.value(Q(field)));
}

void TRecordForm::SetChoices(const std::string& field, const std::vector<std::pair<std::string, std::string>>& choices)
{
    QComboBox* c = Combo(field);
    if (!c) return;
    c->clear();
    for (const auto& [value, text] : choices) c->addItem(Q(text), Q(value));
}

void TRecordForm::ShowRow()
{
    for (const TEditField& f : shape_.Fields) {
        TField* field = data_.FindField(f.Field);
        if (!field) continue;
        // A field the dataset lacks is skipped, and its control keeps whatever it showed before.
        const QString text = field->IsNull() ? QString() : Q(field->AsString());
        switch (f.Kind) {
        case TEditKind::Check:
            Check(f.Field)->setChecked(!field->IsNull() && field->AsBoolean());
            break;
        case TEditKind::Choice: {
            QComboBox* c = Combo(f.Field);
            // A stored value that is not among the choices gives index -1, which leaves the combo
            // showing nothing.
            c->setCurrentIndex(c->findData(text));
            break;
        }
        case TEditKind::Memo:
            Memo(f.Field)->setPlainText(text);
            break;
        case TEditKind::Secret:
            // A secret is never shown; its box starts empty for every row.
            Edit(f.Field)->clear();
            break;
        case TEditKind::Date:
            Edit(f.Field)->setText(field->IsNull() ? QString() : Q(DateToStr(field->AsDateTime())));
            break;
        default:
            Edit(f.Field)->setText(text);
        }
    }
    pages_->setCurrentIndex(0);
    // Reset after filling, because setPlainText on a memo emits textChanged and would otherwise
    // mark the row typed.
    typed_ = false;
    for (const auto& [followerField, leaderField] : shape_.FollowsAsTyped)
        if (QLineEdit* leader = Edit(leaderField)) leaderText_.insert(Q(leaderField), leader->text());
}

void TRecordForm::ControlsToRow()
{
    for (const TEditField& f : shape_.Fields) {
        TField* field = data_.FindField(f.Field);
        // Read-only fields are never written back, so the row keeps whatever it already holds
        // there.
        if (!field || f.ReadOnly) continue;
        switch (f.Kind) {
        case TEditKind::Check:
            field->SetAsBoolean(Check(f.Field)->isChecked());
            break;
        case TEditKind::Choice: {
            const QVariant v = Combo(f.Field)->currentData();
            // A combo with no current item has no valid data, which clears the field.
            if (v.isValid()) field->SetAsString(v.toString().toStdString());
            else field->Clear();
            break;
        }
        case TEditKind::Memo:
            field->SetAsString(Memo(f.Field)->toPlainText().toStdString());
            break;
        case TEditKind::Secret:
            // an empty box keeps the stored secret (or a new row's default)
            if (!Edit(f.Field)->text().isEmpty()) field->SetAsString(Edit(f.Field)->text().toStdString());
            break;
        case TEditKind::Date: {
            const std::string text(TrimBlanks(Edit(f.Field)->text().toStdString()));
            if (text.empty()) field->Clear();
            else field->SetAsDateTime(StrToDate(text));
            break;
        }
        case TEditKind::Number: {
            const std::string text(TrimBlanks(Edit(f.Field)->text().toStdString()));
            if (text.empty()) field->Clear();
            else field->SetAsString(text);
            break;
        }
        default:
            field->SetAsString(Edit(f.Field)->text().toStdString());
        }
    }
}

bool TRecordForm::RequiredMissing()
{
    for (const auto& [field, message] : shape_.Required) {
        // Only the first missing field is reported; later ones are not tested until it is filled.
        if (!Blank(data_.FieldByName(field))) continue;
        MsgPrompt(message);
        return true;
    }
    return false;
}

bool TRecordForm::CheckRow()
{
    if (RequiredMissing()) return false;
    // Runs only after every required field has been found filled.
    if (shape_.BeforePost) shape_.BeforePost(data_);
    return true;
}

bool TRecordForm::SaveRow()
{
    return RunGuarded([this] {
        // A browsing row is put into edit state first. With no row at all, the lambda ends without
        // posting anything.
        if (data_.State() == DataSetState::Browse) {
            if (!data_.Active() || data_.IsEmpty()) return;
            data_.Edit();
        }
        ControlsToRow();
        // A failed check stops before Post, and the row stays in edit state for correction.
        if (!CheckRow()) Abort();
        data_.Post();
    });
}

bool TRecordForm::SaveAndReturn()
{
    if (!SaveRow()) return false;
    accept();
    return true;
}

bool TRecordForm::SaveAndNew()
{
    if (!SaveRow()) return false;
    // AppendRow is optional; without it, the saved row is shown again.
    if (AppendRow) RunGuarded([this] { AppendRow(); });
    ShowRow();
    return true;
}

void TRecordForm::CloseEditor()
{
    // Cancel discards an unposted edit or insert; a browsing row is left as it is.
    if (data_.State() != DataSetState::Browse) data_.Cancel();
    reject();
}

void TRecordForm::keyPressEvent(QKeyEvent* event)
{
    // Enter moves focus to the next control instead of pressing a button, and every button here
    // has autoDefault turned off.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // Escape goes through CloseEditor so that an unposted row is cancelled before the dialog
    // closes.
    if (event->key() == Qt::Key_Escape) {
        CloseEditor();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_RecordForm.cpp"
