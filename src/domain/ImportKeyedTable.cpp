/*
 * Hooks the dataset's post and delete events to the server routes named by kind, so the grid's own
 * Post and Delete are what save. BeforePost checks the row and sends it as a one-row packet with
 * its old key. BeforeDelete sends only the key. The After handlers merge the change log. Load
 * fetches all rows again and returns to the previous row by its key.
 */
#include "domain/ImportKeyedTable.h"

#include <algorithm>

#include "dal/DalWeb.h"
#include "core/TextUtil.h"

TImportKeyedTable::TImportKeyedTable(std::string kind, std::vector<std::string> fields,
                                     std::vector<std::string> keyFields)
    : kind_(std::move(kind)), fields_(std::move(fields)), keyFields_(std::move(keyFields))
{
    Data.BeforePost = [this](TDataSet& ds) {
        if (CheckRow) CheckRow(ds);
        // If CheckRow or the server call throws, the post stops before the dataset commits, and
        // the row stays in edit or insert state.
        DalPostData(DalRoute(kind_, "InsertOrUpdate"), KeyedRowPacket(ds, fields_, keyFields_));
    };
    // What was stored is what the next change of the row starts from.
    Data.AfterPost = [this](TDataSet& ds) {
        ds.MergeChangeLog();
        if (AfterSave) AfterSave(ds);
    };
    Data.BeforeDelete = [this](TDataSet& ds) {
        TNameValues key;
        // Parameter names are lower-cased, so "ClassId" is sent as "classid". Values are always
        // sent as text.
        for (const auto& k : keyFields_) key.emplace_back(LowerAscii(k), ds.FieldByName(k).AsString());
        DalExecute(DalRoute(kind_, "DeleteById"), key);
    };
    Data.AfterDelete = [](TDataSet& ds) { ds.MergeChangeLog(); };
}

void TImportKeyedTable::Load()
{
    // The key is read before SetData replaces the rows. On an empty or closed dataset no key is
    // taken, and the cursor stays wherever SetData leaves it.
    std::vector<Value> key;
    if (Data.Active() && !Data.IsEmpty())
        for (const auto& k : keyFields_) key.push_back(Data.FieldByName(k).AsValue());
    std::string names;
    for (const auto& k : keyFields_) {
        if (!names.empty()) names += ';';
        names += k;
    }
    Data.SetData(DalSelectData(DalRoute(kind_, "GetAll")));
    if (!key.empty()) {
        LocateOptions noCase;
        noCase.CaseInsensitive = true;
        // The names are joined with ';', e.g. "ClassId;RefCode". The search ignores case, so a key
        // the server stored in another case is still found. A failed Locate is ignored.
        Data.Locate(names, key, noCase);
    }
    if (AfterLoad) AfterLoad();
}

namespace {
bool Editing(const TDataSet& ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }
}  // namespace

void TImportKeyedTable::PostPending()
{
    if (Editing(Data)) Data.Post();
}

void TImportKeyedTable::CancelPending()
{
    if (Editing(Data)) Data.Cancel();
}

void TImportKeyedTable::DeleteCurrent()
{
    // A row being inserted was never sent, so cancelling it is enough.
    if (Data.State() == DataSetState::Insert)
        Data.Cancel();
    else if (Data.Active() && !Data.IsEmpty())
        Data.Delete();
}

TDataPacket KeyedRowPacket(TDataSet& row, const std::vector<std::string>& fields,
                           const std::vector<std::string>& keyFields)
{
    TDataSet one;
    for (const auto& name : fields) {
        TField& f = row.FieldByName(name);
        one.AddFieldDef(f.FieldName(), f.DataType(), f.Size());
    }
    for (const auto& key : keyFields)
        one.AddFieldDef("Old" + key, FieldType::String, std::max(50, row.FieldByName(key).Size()));
    one.CreateDataSet();
    one.Append();
    for (const auto& name : fields) one.FieldByName(name).SetValue(row.FieldByName(name).AsValue());
    const bool inserting = row.State() == DataSetState::Insert;
    for (const auto& key : keyFields) {
        // While inserting there is no loaded key, so the Old fields go out empty.
        const Value old = inserting ? Value() : row.FieldByName(key).OldValue();
        one.FieldByName("Old" + key).SetAsString(old.IsNull() ? std::string() : old.AsString());
    }
    one.Post();
    one.MergeChangeLog();
    return one.Data(false);
}
