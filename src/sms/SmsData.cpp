/*
 * Holds the SMS library's shared state and helpers. A data module with the recipient table
 * (cdsMain) and the group table (cdsGroup) lives in a function-local holder. CreateDM sets it,
 * FreeDM clears it, and DM() is null outside that span. The host's two history callbacks are kept
 * in globals and used by ReadHistoryXml and AppendHistory. TGroupMgr turns the group packet into
 * groupings with their values. TConfig maps number-field indexes to names stored in an ini file,
 * which CollectNumbers reads to collect the numbers of selected rows; the filters act on the
 * recipient table through OnFilterRecord.
 */
#include "sms/SmsData.h"

#include <unordered_set>

#include "core/Codec.h"
#include "core/IniFile.h"
#include "core/TextUtil.h"
#include "core/DelimitedText.h"
#include "sms/SmsService.h"

namespace {

std::unique_ptr<TDM>& DMHolder()
{
    // A function-local static is created on first use and destroyed with the library's other
    // statics, which frees any module still held.
    static std::unique_ptr<TDM> dm;
    return dm;
}

TSmsReadHistory gReadHistory = nullptr;
TSmsAppendHistory gAppendHistory = nullptr;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The result always has at least one item: empty text gives one empty string, and "a, b," gives
// "a", "b", "". On the last piece comma is npos, and substr clamps the oversized count to the end
// of the text.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        out.emplace_back(TrimBlanks(std::string_view(text).substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

// ---- data module

TDM::TDM()
{
    DefineMain(cdsMain);
    DefineGroup(cdsGroup);
}

void TDM::DefineMain(TDataSet& ds)
{
    // Closing the table and clearing its definitions first lets the same function redefine a table
    // that is already open.
    ds.Close();
    ds.FieldDefs().clear();
    ds.AddFieldDef("IsSel", FieldType::Boolean);
    ds.AddFieldDef("CCode", FieldType::String, 50);
    ds.AddFieldDef("CName", FieldType::String, 50);
    ds.AddFieldDef("NickName", FieldType::String, 50);
    ds.AddFieldDef("Mobile", FieldType::String, 20);
    ds.AddFieldDef("Telphone", FieldType::String, 20);
    ds.AddFieldDef("DBirthday", FieldType::Date);
    ds.AddFieldDef("CGroup", FieldType::String, 50);
    ds.AddFieldDef("CardType", FieldType::String, 20);
    ds.AddFieldDef("DBeginDate", FieldType::Date);
    ds.AddFieldDef("BirthdayMonth", FieldType::String, 10);
    ds.AddFieldDef("Group1", FieldType::String, 50);
    ds.AddFieldDef("Group2", FieldType::String, 50);
    ds.LogChanges = false;
    ds.CreateDataSet();
}

void TDM::DefineGroup(TDataSet& ds)
{
    ds.Close();
    ds.FieldDefs().clear();
    ds.AddFieldDef("SClass", FieldType::String, 50);
    ds.AddFieldDef("SName", FieldType::String, 50);
    ds.AddFieldDef("SField", FieldType::String, 50);
    ds.LogChanges = false;
    ds.CreateDataSet();
}

TDM* DM() { return DMHolder().get(); }
void CreateDM() { DMHolder() = std::make_unique<TDM>(); }
void FreeDM() { DMHolder().reset(); }

// ---- history callbacks

void SetHistoryCallbacks(TSmsReadHistory read, TSmsAppendHistory append)
{
    gReadHistory = read;
    gAppendHistory = append;
}

bool HasReadHistory() { return gReadHistory != nullptr; }
bool HasAppendHistory() { return gAppendHistory != nullptr; }

std::string ReadHistoryXml()
{
    if (!gReadHistory) return {};
    // The history may grow between the size call and the copy (another workstation's send): the host
    // then copies nothing and answers the new size, and the copy is asked again.
    int size = gReadHistory(nullptr, 0);
    // A 100-character history is first asked as size 101; the copy answers 100, which is below
    // 101, so the buffer is cut to 100, dropping the zero. An answer of at least size is the new
    // size needed and is tried again, five times at most. A zero or negative answer ends with an
    // empty result.
    for (int attempt = 0; attempt < 5 && size > 0; ++attempt) {
        std::string buffer(static_cast<size_t>(size), '\0');
        const int got = gReadHistory(buffer.data(), size);
        if (got >= 0 && got < size) {
            buffer.resize(static_cast<size_t>(got));
            return buffer;
        }
        size = got;
    }
    if (size <= 0) return {};
    throw EDumoError("发短信记录读取失败！");
}

void AppendHistory(const std::string& msg, const std::string& mobiles, const std::string& date, int num)
{
    if (gAppendHistory) gAppendHistory(msg.c_str(), mobiles.c_str(), date.c_str(), num);
}

// ---- groupings

TGroupMgr::TGroupMgr(const TDataPacket& groups)
{
    TDataSet ds;
    ds.SetData(groups);
    // An inactive set (for example, from an empty packet) leaves the manager with no groupings.
    if (!ds.Active()) return;
    TField& sclass = ds.FieldByName("SClass");
    TField& sname = ds.FieldByName("SName");
    TField& sfield = ds.FieldByName("SField");
    std::vector<std::pair<std::string, std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        rows.emplace_back(sclass.AsString(), sname.AsString());
        const std::string key = sclass.AsString() + "=" + sfield.AsString();
        // Groupings are unique by class and field compared without case and are kept in order of
        // first appearance, with the first spelling.
        bool known = false;
        for (const TGrouping& g : groupings_)
            if (EqualsNoCase(g.SClass + "=" + g.SField, key)) known = true;
        if (!known) groupings_.push_back({sclass.AsString(), sfield.AsString(), {}});
    }
    // Values by SClass alone, compared as they stand: a quote in a name is only a character.
    for (TGrouping& g : groupings_)
        for (const auto& [c, name] : rows)
            if (c == g.SClass) g.Values.push_back(name);
}

std::vector<std::string> TGroupMgr::GetGroupNames() const
{
    std::vector<std::string> out;
    for (const TGrouping& g : groupings_) out.push_back(g.SClass);
    return out;
}

// at() throws std::out_of_range for a bad index, and a negative index becomes a very large one
// through the cast.
std::string TGroupMgr::GetFilterField(int index) const { return groupings_.at(static_cast<size_t>(index)).SField; }

std::vector<std::string> TGroupMgr::GetGroupValues(int index) const
{
    return groupings_.at(static_cast<size_t>(index)).Values;
}

// ---- number fields

TConfig::TConfig() : path_(SmsConfigPath()) {}
TConfig::TConfig(std::string path) : path_(std::move(path)) {}

const std::vector<std::string>& TConfig::Choices()
{
    // The position in this list is the stored index: 0 Mobile, 1 CCode, 2 Telphone.
    static const std::vector<std::string> choices{"Mobile", "CCode", "Telphone"};
    return choices;
}

std::string TConfig::ReadMobileFrom() const { return TIniFile(path_).ReadString("RClient", "MobileFrom"); }

std::string TConfig::GetFieldIndexes() const
{
    std::string out;
    const std::string stored = ReadMobileFrom();
    if (TrimBlanks(stored).empty()) return out;
    // Names are matched without case, unknown names are dropped and the stored order is kept:
    // "telphone, Mobile, x" gives "2,0".
    for (const std::string& name : SplitAtCommas(stored)) {
        for (size_t i = 0; i < Choices().size(); ++i) {
            if (!EqualsNoCase(name, Choices()[i])) continue;
            if (!out.empty()) out += ',';
            out += std::to_string(i);
        }
    }
    return out;
}

void TConfig::SetFieldIndexes(const std::string& indexes)
{
    std::string names;
    if (!TrimBlanks(indexes).empty()) {
        for (const std::string& item : SplitAtCommas(indexes)) {
            // Items are already trimmed, so "0, 2" is stored as "Mobile,Telphone". Any item other
            // than one digit from 0 to 2 throws before the file is opened, and blank input stores
            // an empty value.
            if (item.size() != 1 || item[0] < '0' || item[0] > '2')
                throw EConvertError("'" + item + "' is not a valid integer value");
            if (!names.empty()) names += ',';
            names += Choices()[static_cast<size_t>(item[0] - '0')];
        }
    }
    TIniFile ini(path_);
    ini.WriteString("RClient", "MobileFrom", names);
    ini.UpdateFile();
}

// ---- filters

void FilterAll(TDataSet& main)
{
    // Filtering is switched off before the handler and the filter text are cleared, so no row is
    // tested against a half-cleared filter.
    main.SetFiltered(false);
    main.OnFilterRecord = nullptr;
    main.SetFilter("");
}

void FilterSelected(TDataSet& main)
{
    FilterAll(main);
    main.OnFilterRecord = [](TDataSet& ds) { return ds.FieldByName("IsSel").AsBoolean(); };
    main.SetFiltered(true);
}

void FilterGroupValue(TDataSet& main, const std::string& field, const std::string& value)
{
    FilterAll(main);
    main.FieldByName(field);   // an unknown field is reported now, not at every row
    // field and value are captured by value, and the test is exact and case-sensitive.
    main.OnFilterRecord = [field, value](TDataSet& ds) { return ds.FieldByName(field).AsString() == value; };
    main.SetFiltered(true);
}

void FilterSearch(TDataSet& main, const std::string& text)
{
    FilterAll(main);
    const std::string t(TrimBlanks(text));
    // Blank search text leaves the table unfiltered.
    if (t.empty()) return;
    main.OnFilterRecord = [t](TDataSet& ds) {
        // A row matches when any of the five fields contains the trimmed text as a case-sensitive
        // substring.
        for (const char* name : {"CCode", "CName", "NickName", "Mobile", "Telphone"})
            if (Contains(ds.FieldByName(name).AsString(), t)) return true;
        return false;
    };
    main.SetFiltered(true);
}

void SetSelection(TDataSet& main, bool invert)
{
    // A bookmark of 0 means none was taken, and the position is then not restored.
    const TDataSet::Bookmark mark = main.GetBookmark();
    const bool logging = main.LogChanges;
    main.LogChanges = false;
    main.DisableControls();
    try {
        TField& sel = main.FieldByName("IsSel");
        for (main.First(); !main.Eof(); main.Next()) {
            main.Edit();
            // Without invert every row is marked as selected; with invert each row is flipped.
            // Neither way clears all rows.
            sel.SetAsBoolean(invert ? !sel.AsBoolean() : true);
            main.Post();
        }
    } catch (...) {
        main.LogChanges = logging;
        main.EnableControls();
        throw;
    }
    if (mark != 0 && main.BookmarkValid(mark)) main.GotoBookmark(mark);
    main.LogChanges = logging;
    main.EnableControls();
}

std::string CollectNumbers(const TDataSet& main, const std::string& mobileFrom)
{
    TDataSet copy;
    // Filtering and walking the rows are done on copy, not on main.
    copy.CopyFrom(main);
    std::vector<std::string> fields =
        TrimBlanks(mobileFrom).empty() ? std::vector<std::string>{"Mobile"} : SplitAtCommas(mobileFrom);
    std::vector<TField*> numberFields;
    // Fields are looked up before any row is read, so an unknown configured name fails here.
    for (const std::string& f : fields) numberFields.push_back(&copy.FieldByName(f));
    FilterSelected(copy);
    std::vector<std::string> numbers;
    std::unordered_set<std::string> known;
    for (copy.First(); !copy.Eof(); copy.Next()) {
        for (TField* f : numberFields) {
            std::string n = f->AsString();
            // Only values that start with '1' and are exactly 11 bytes long by GbkByteLength are
            // kept, with no trimming. Duplicates are compared in lower case; the first spelling is
            // kept, in order of rows and then of fields.
            if (n.empty() || n[0] != '1' || GbkByteLength(n) != 11) continue;
            if (known.insert(LowerAscii(n)).second) numbers.push_back(std::move(n));
        }
    }
    return JoinNumbers(numbers);
}

// Unlike CollectNumbers, this trims the line before counting its bytes and does not test the first
// character.
bool IsSendableNumber(const std::string& line) { return GbkByteLength(TrimBlanks(line)) == 11; }

std::vector<std::string> SplitNumbers(const std::string& text) { return SplitDelimitedText(text, ','); }

std::string JoinNumbers(const std::vector<std::string>& items) { return JoinDelimitedText(items, ','); }
