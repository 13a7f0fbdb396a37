/*
 * Binds header controls to the fields of one dataset row. Each Bind records its control in
 * bindings_, connects the control's user-edit signal to Write and shows the field once. Write runs
 * the optional check and the writer inside runner_, and redraws the control from the field when
 * either fails. As the dataset's observer, the binder redraws every control through Refresh,
 * except the one whose write is in progress. Show blocks the control's signals, so drawing never
 * writes back.
 */
#include "ui/FieldBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalBlocker>

#include "core/DateTime.h"
#include "ui/DumoApplication.h"

namespace {

QDate ToQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

}  // namespace

TFieldBinder::TFieldBinder(TDataSet& dataSet) : ds_(&dataSet), runner_(RunGuarded), context_(std::make_unique<QObject>())
{
    // The default writer refuses when the dataset is gone or closed, or when browsing an empty
    // dataset. Browsing a row starts Edit, and a row already being inserted or edited is written
    // directly.
    writer_ = [this](TField& field, const Value& value) {
        if (!ds_ || !ds_->Active()) return false;
        if (ds_->State() == DataSetState::Browse) {
            if (ds_->IsEmpty()) return false;
            ds_->Edit();
        }
        field.SetValue(value);
        return true;
    };
    ds_->AddObserver(this);
}

TFieldBinder::~TFieldBinder()
{
    // The connections are cut first, so no control's signal reaches the binder while it is being
    // destroyed.
    context_.reset();
    if (ds_) ds_->RemoveObserver(this);
}

// The row is gone with its dataset: the controls keep what they show and write nothing from now on.
void TFieldBinder::DataSetDestroyed(TDataSet&) { ds_ = nullptr; }

bool TFieldBinder::HasRow() const
{
    // A record being inserted counts as a row even when the dataset holds no others.
    return ds_ && ds_->Active() && (ds_->State() == DataSetState::Insert || !ds_->IsEmpty());
}

QWidget* TFieldBinder::Control(const std::string& field) const
{
    for (const TBinding& b : bindings_)
        if (b.Field == field) return b.Widget;
    return nullptr;
}

void TFieldBinder::Bind(QLineEdit* edit, const std::string& field)
{
    bindings_.push_back({edit, field, TKind::Line, {}});
    const size_t at = bindings_.size() - 1;
    QObject::connect(edit, &QLineEdit::textEdited, context_.get(),
                     [this, at](const QString& text) { Write(bindings_[at], Value(text.toStdString())); });
    Show(bindings_[at]);
}

void TFieldBinder::Bind(QComboBox* combo, const std::string& field, bool keyed)
{
    bindings_.push_back({combo, field, keyed ? TKind::KeyCombo : TKind::TextCombo, {}});
    const size_t at = bindings_.size() - 1;
    if (keyed) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, context_.get(), [this, at, combo](int i) {
            if (i >= 0) Write(bindings_[at], Value(combo->itemData(i).toInt()));
        });
    } else {
        QObject::connect(combo, &QComboBox::currentTextChanged, context_.get(),
                         [this, at](const QString& text) { Write(bindings_[at], Value(text.toStdString())); });
    }
    Show(bindings_[at]);
}

void TFieldBinder::Bind(QDateEdit* edit, const std::string& field, std::function<void(TDateTime)> check)
{
    bindings_.push_back({edit, field, TKind::Date, {}});
    if (check) bindings_.back().Check = [check = std::move(check)](const Value& v) { check(v.AsDateTime()); };
    const size_t at = bindings_.size() - 1;
    QObject::connect(edit, &QDateEdit::dateChanged, context_.get(), [this, at](const QDate& d) {
        Write(bindings_[at], Value::FromDateTime(EncodeDate(d.year(), d.month(), d.day())));
    });
    Show(bindings_[at]);
}

void TFieldBinder::Bind(QCheckBox* box, const std::string& field)
{
    bindings_.push_back({box, field, TKind::Check, {}});
    const size_t at = bindings_.size() - 1;
    QObject::connect(box, &QCheckBox::toggled, context_.get(), [this, at](bool on) { Write(bindings_[at], Value(on)); });
    Show(bindings_[at]);
}

void TFieldBinder::Refresh()
{
    for (const TBinding& b : bindings_)
        if (&b != writing_) Show(b);
}

void TFieldBinder::Show(const TBinding& b)
{
    const QSignalBlocker block(b.Widget);
    TField* f = HasRow() ? ds_->FindField(b.Field) : nullptr;
    const bool null = !f || f->IsNull();
    switch (b.Kind) {
    case TKind::Line: {
        auto* edit = static_cast<QLineEdit*>(b.Widget);
        const QString text = null ? QString() : QString::fromStdString(f->AsString());
        if (edit->text() != text) edit->setText(text);
        break;
    }
    case TKind::KeyCombo: {
        auto* combo = static_cast<QComboBox*>(b.Widget);
        // findData gives -1 for a key that no item holds, so an unknown key, like a null, leaves
        // no item selected.
        const int at = null ? -1 : combo->findData(static_cast<int>(f->AsInteger()));
        if (combo->currentIndex() != at) combo->setCurrentIndex(at);
        break;
    }
    case TKind::TextCombo: {
        auto* combo = static_cast<QComboBox*>(b.Widget);
        const QString text = null ? QString() : QString::fromStdString(f->AsString());
        if (combo->isEditable()) {
            if (combo->currentText() != text) combo->setCurrentText(text);
        } else if (combo->currentText() != text || combo->currentIndex() < 0) {
            combo->setCurrentIndex(combo->findText(text));
        }
        break;
    }
    case TKind::Date: {
        auto* edit = static_cast<QDateEdit*>(b.Widget);
        // A date edit cannot show an empty date, so a null or missing field shows today's date.
        const QDate date = null ? QDate::currentDate() : ToQDate(f->AsDateTime());
        if (edit->date() != date) edit->setDate(date);
        break;
    }
    case TKind::Check: {
        auto* box = static_cast<QCheckBox*>(b.Widget);
        const bool on = !null && f->AsBoolean();
        if (box->isChecked() != on) box->setChecked(on);
        break;
    }
    }
}

void TFieldBinder::Write(const TBinding& b, const Value& value)
{
    bool written = false;
    // The outer marker is restored afterwards, so a write that sets off another control's write
    // leaves the outer control still marked.
    const TBinding* was = writing_;
    writing_ = &b;
    const bool ok = runner_([&] {
        if (b.Check) b.Check(value);
        TField* f = ds_ ? ds_->FindField(b.Field) : nullptr;
        written = f && writer_(*f, value);
    });
    writing_ = was;
    // A raised check or field error, a missing field or a refusing writer puts the control back to
    // what the field holds.
    if (!ok || !written) Show(b);
}
