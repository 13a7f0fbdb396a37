/*
 * Items live in one vector of text and tag. Every change except AddObject goes through Changed,
 * which drops both lookup indexes and either tells OnChange at once or, between BeginUpdate and
 * EndUpdate, leaves that to the outermost EndUpdate. IndexOf and IndexOfName rebuild their hash
 * index lazily on the next lookup after a change. Keys are the text as it stands or its LowerAscii
 * form, as CaseSensitive chooses, so letter case is ignored by default.
 */
#include "dal/StringList.h"

#include "core/DelimitedText.h"
#include "core/Errors.h"
#include "core/TextUtil.h"

// Any byte at or below ' ' counts as blank, so tabs, CR and LF are trimmed too; an all-blank input
// gives "".
std::string TrimText(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

const std::string& TStringList::Strings(int index) const {
    // Both -1 and Count() are out of bounds and throw.
    if (index < 0 || index >= Count())
        throw EDumoError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::SetStrings(int index, const std::string& text) {
    // Strings is called here only for its bounds check, so a bad index throws before anything
    // changes; Objects, SetObjects and Delete use it the same way.
    Strings(index);
    items_[static_cast<size_t>(index)].text = text;
    Changed();
}

int TStringList::Objects(int index) const {
    Strings(index);
    return items_[static_cast<size_t>(index)].tag;
}

void TStringList::SetObjects(int index, int tag) {
    Strings(index);
    items_[static_cast<size_t>(index)].tag = tag;
    Changed();
}

std::string TStringList::Text() const {
    std::string r;
    // Example: items "a" and "b" give "a\r\nb\r\n"; an empty list gives "".
    for (const auto& it : items_) r += it.text + "\r\n";
    return r;
}

int TStringList::AddObject(const std::string& text, int tag) {
    items_.push_back({text, tag});
    // Appending keeps existing first-wins entries valid: only a new name may join the indexes.
    const int at = Count() - 1;
    if (nameIndexValid_) {
        const auto eq = text.find('=');
        // emplace does not replace a key that is already present, so an earlier entry with the
        // same name keeps winning.
        if (eq != std::string::npos) nameIndex_.emplace(Key(std::string_view(text).substr(0, eq)), at);
    }
    if (textIndexValid_) textIndex_.emplace(Key(text), at);
    // Notifies without calling Changed, which would throw away the indexes that were just brought
    // up to date.
    if (updating_ > 0) changedWhileUpdating_ = true;
    else if (OnChange) OnChange(*this);
    return at;
}

void TStringList::InsertObject(int index, const std::string& text, int tag) {
    // Unlike Strings, this accepts index == Count(), which inserts at the end.
    if (index < 0 || index > Count())
        throw EDumoError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, Item{text, tag});
    Changed();
}

void TStringList::Delete(int index) {
    Strings(index);
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // An empty list stays silent: OnChange is not told.
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

void TStringList::Assign(const TStringList& other) {
    // The copy ends in one notification; OnChange is not copied, so the target keeps its own
    // listener.
    BeginUpdate();
    items_ = other.items_;
    CaseSensitive = other.CaseSensitive;
    Changed();
    EndUpdate();
}

void TStringList::AddStrings(const TStringList& other) {
    BeginUpdate();
    // Each AddObject only marks the change while updating, so listeners hear once, at EndUpdate,
    // and only when other had items.
    for (const auto& it : other.items_) AddObject(it.text, it.tag);
    EndUpdate();
}

void TStringList::EndUpdate() {
    // An EndUpdate with no open update does nothing, and the count never drops below zero.
    if (updating_ > 0 && --updating_ == 0 && changedWhileUpdating_) {
        changedWhileUpdating_ = false;
        if (OnChange) OnChange(*this);
    }
}

void TStringList::Changed() {
    nameIndexValid_ = textIndexValid_ = false;
    if (updating_ > 0) changedWhileUpdating_ = true;
    else if (OnChange) OnChange(*this);
}

std::string TStringList::Key(std::string_view s) const {
    return CaseSensitive ? std::string(s) : LowerAscii(s);
}

void TStringList::BuildTextIndex() const {
    textIndex_.clear();
    textIndex_.reserve(items_.size());
    // Rows are visited in ascending order and emplace keeps the first key, so a duplicate text
    // maps to its first row.
    for (size_t i = 0; i < items_.size(); ++i) textIndex_.emplace(Key(items_[i].text), static_cast<int>(i));
    textIndexValid_ = true;
}

void TStringList::BuildNameIndex() const {
    nameIndex_.clear();
    nameIndex_.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& t = items_[i].text;
        const auto eq = t.find('=');
        // Entries with no '=' are left out of the name index; "=x" is indexed under the empty
        // name.
        if (eq != std::string::npos) nameIndex_.emplace(Key(std::string_view(t).substr(0, eq)), static_cast<int>(i));
    }
    nameIndexValid_ = true;
}

int TStringList::IndexOf(std::string_view text) const {
    if (!textIndexValid_) BuildTextIndex();
    auto it = textIndex_.find(Key(text));
    return it == textIndex_.end() ? -1 : it->second;
}

int TStringList::IndexOfObject(int tag) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].tag == tag) return static_cast<int>(i);
    return -1;
}

std::string TStringList::Names(int index) const {
    const auto& t = Strings(index);
    const auto eq = t.find('=');
    // Example: "a=b=c" has name "a" and value "b=c"; text with no '=' gives "" for both.
    return eq == std::string::npos ? std::string() : t.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
    const auto& t = Strings(index);
    const auto eq = t.find('=');
    return eq == std::string::npos ? std::string() : t.substr(eq + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
    if (!nameIndexValid_) BuildNameIndex();
    auto it = nameIndex_.find(Key(name));
    return it == nameIndex_.end() ? -1 : it->second;
}

std::string TStringList::Values(std::string_view name) const {
    const int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(const std::string& name, const std::string& value) {
    const int i = IndexOfName(name);
    // An empty value deletes the first entry of that name, or does nothing when the name is
    // absent.
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i >= 0) {
        // The entry is rewritten with the name as passed, so its letter case replaces the stored
        // one.
        SetStrings(i, name + "=" + value);
    } else {
        Add(name + "=" + value);
    }
}

void TStringList::SetDelimitedText(std::string_view text, char delimiter) {
    BeginUpdate();
    // Clear and every Add share one update, so listeners hear of the whole replacement only once.
    Clear();
    for (const auto& item : SplitDelimitedText(text, delimiter)) Add(item);
    EndUpdate();
}

std::string TStringList::DelimitedText(char delimiter) const {
    std::vector<std::string> texts;
    texts.reserve(items_.size());
    for (const auto& it : items_) texts.push_back(it.text);
    return JoinDelimitedText(texts, delimiter);
}
