#pragma once
// Header controls bound to the fields of one dataset row. The controls show the row whenever it is loaded,
// scrolled or changed; a user's edit is written through one guarded runner, and a refused write (the field's
// validation raised, or the row may not be written now) puts the control back to what the field holds.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DataSet.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QWidget;

class TFieldBinder : private IDataSetObserver {
public:
    // Runs a write; false when it failed (the runner tells the user). RunGuarded by default.
    using TRunner = std::function<bool(const std::function<void()>&)>;
    // Writes one value into the row; false when the row may not be written now (for example while browsing).
    using TWriter = std::function<bool(TField& field, const Value& value)>;

    explicit TFieldBinder(TDataSet& dataSet);
    ~TFieldBinder() override;
    TFieldBinder(const TFieldBinder&) = delete;
    TFieldBinder& operator=(const TFieldBinder&) = delete;

    void SetRunner(TRunner runner) { runner_ = std::move(runner); }
    // By default the row enters editing when it is browsed and has a row.
    void SetWriter(TWriter writer) { writer_ = std::move(writer); }

    void Bind(QLineEdit* edit, const std::string& field);
    // Keyed combos hold the key in each item's data; the others hold the field's text.
    void Bind(QComboBox* combo, const std::string& field, bool keyed);
    // check, when given, judges a typed date before it is written (it raises to refuse, after telling why).
    void Bind(QDateEdit* edit, const std::string& field, std::function<void(TDateTime)> check = {});
    void Bind(QCheckBox* box, const std::string& field);

    QWidget* Control(const std::string& field) const;   // nullptr when the field is not bound
    void Refresh();                                       // every control from the row

private:
    enum class TKind { Line, KeyCombo, TextCombo, Date, Check };
    struct TBinding {
        QWidget* Widget;
        std::string Field;
        TKind Kind;
        std::function<void(const Value&)> Check;
    };
    void DataSetChanged(TDataSet&) override { Refresh(); }
    void RecordChanged(TDataSet&, int) override { Refresh(); }
    void Scrolled(TDataSet&) override { Refresh(); }
    void DataSetDestroyed(TDataSet&) override;
    void Show(const TBinding& b);
    void Write(const TBinding& b, const Value& value);
    bool HasRow() const;

    TDataSet* ds_;   // nullptr once the dataset is destroyed
    TRunner runner_;
    TWriter writer_;
    std::vector<TBinding> bindings_;
    const TBinding* writing_ = nullptr;   // the control whose edit is being written is not redrawn meanwhile
    std::unique_ptr<QObject> context_;     // the connections end with the binder
};
