/*
 * Holds the user's settings table in memory and reads or writes items by group and item code,
 * matching both without regard to case. One process-wide instance is published through MySettings,
 * while a static unique_ptr owns it. CreateMySettings loads the table from the server and installs
 * a new instance, destroying the previous one.
 */
#include "dal/MySet.h"

#include "dal/DalWeb.h"

TMySet* MySettings = nullptr;

namespace {
std::unique_ptr<TMySet>& OwnedSettings()
{
    // A function-local static, so the owner exists on first use; MySettings only borrows its
    // pointer.
    static std::unique_ptr<TMySet> owned;
    return owned;
}
}  // namespace

TMySet::TMySet(int userId, const std::string& opName) : UserId(userId), OpName(opName) {}

void TMySet::SetData(const TDataPacket& data) { MySetData.SetData(data); }

void TMySet::GetData(TDataPacket& data)
{
    // Posting a pending edit first puts it into the packet handed back.
    if (MySetData.Active()) MySetData.CheckBrowseMode();
    data = MySetData.Data();
}

void TMySet::GetValue(const std::string& gpCode, const std::string& itemCode, std::string& value)
{
    value.clear();
    if (!MySetData.Active()) return;
    // No match leaves value empty, the same as an empty stored value.
    if (MySetData.Locate("gpcode;itemcode", {::Value(gpCode), ::Value(itemCode)}, {.CaseInsensitive = true}))
        value = MySetData.FieldByName("itemvalue").AsString();
}

std::string TMySet::ItemValue(const std::string& gpCode, const std::string& itemCode)
{
    std::string v;
    GetValue(gpCode, itemCode, v);
    return v;
}

void TMySet::SetValue(const std::string& gpCode, const std::string& itemCode, const std::string& value)
{
    // An existing item is edited in place. Otherwise a new row is appended with the user, operator
    // and both codes filled in.
    if (MySetData.Locate("gpcode;itemcode", {::Value(gpCode), ::Value(itemCode)}, {.CaseInsensitive = true})) {
        MySetData.Edit();
        MySetData.FieldByName("itemvalue").SetAsString(value);
        MySetData.Post();
        return;
    }
    MySetData.Append();
    MySetData.FieldByName("userid").SetAsInteger(UserId);
    MySetData.FieldByName("gpcode").SetAsString(gpCode);
    MySetData.FieldByName("itemcode").SetAsString(itemCode);
    MySetData.FieldByName("itemvalue").SetAsString(value);
    // optime and cmemo are set only when the table has those columns.
    if (TField* f = MySetData.FindField("optime")) f->Clear();
    MySetData.FieldByName("opname").SetAsString(OpName);
    if (TField* f = MySetData.FindField("cmemo")) f->SetAsString("");
    MySetData.Post();
}

void SelectMySetData(TDataPacket& data) { data = DalSelectSql("select * from myset"); }

void SetMySettings(std::unique_ptr<TMySet> settings)
{
    // The previous instance is destroyed here, so a pointer taken from MySettings before this call
    // no longer points at a live object.
    OwnedSettings() = std::move(settings);
    MySettings = OwnedSettings().get();
}

void CreateMySettings(const std::string& opName)
{
    auto settings = std::make_unique<TMySet>(0, opName);
    TDataPacket data;
    SelectMySetData(data);
    settings->SetData(data);
    SetMySettings(std::move(settings));
}
