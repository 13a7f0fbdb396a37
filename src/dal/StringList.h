#pragma once
// A list of strings, each with an integer tag (the item's "object": an id, or a barcode length), as combo boxes,
// list boxes and lookup columns take them. Also a name=value list: lookups by name ignore letter case, the first
// entry of a name wins, and are hashed so that a lookup does not scan the list.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList& other) { Assign(other); }
    TStringList& operator=(const TStringList& other) { if (this != &other) Assign(other); return *this; }

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Strings(int index) const;          // EDumoError "List index out of bounds (n)"
    void SetStrings(int index, const std::string& text);
    int Objects(int index) const;                          // the tag; 0 when none was given
    void SetObjects(int index, int tag);
    std::string Text() const;                              // the items, each followed by a line break

    int Add(const std::string& text) { return AddObject(text, 0); }
    int AddObject(const std::string& text, int tag);
    void Insert(int index, const std::string& text) { InsertObject(index, text, 0); }
    void InsertObject(int index, const std::string& text, int tag);
    void Delete(int index);
    void Clear();
    void Assign(const TStringList& other);                // text and tags
    void AddStrings(const TStringList& other);

    // Batched updates: OnChange is told once, when the outermost EndUpdate runs.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    int UpdateCount() const { return updating_; }
    std::function<void(TStringList&)> OnChange;

    bool CaseSensitive = false;
    int IndexOf(std::string_view text) const;             // first item equal to text; -1 when none
    int IndexOfObject(int tag) const;

    // name=value entries: the name is the text before the first "=".
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    int IndexOfName(std::string_view name) const;          // first entry of that name; -1 when none
    std::string Values(std::string_view name) const;      // "" when the name is absent
    void SetValues(const std::string& name, const std::string& value);   // "" deletes the entry

    // The delimited-text form of the platform's lists (quoted with double quotes; a blank also ends an item).
    void SetDelimitedText(std::string_view text, char delimiter = ',');
    std::string DelimitedText(char delimiter = ',') const;

    friend bool operator==(const TStringList& a, const TStringList& b) { return a.items_ == b.items_; }

private:
    struct Item {
        std::string text;
        int tag = 0;
        friend bool operator==(const Item&, const Item&) = default;
    };
    void Changed();
    std::string Key(std::string_view s) const;
    void BuildNameIndex() const;
    void BuildTextIndex() const;

    std::vector<Item> items_;
    int updating_ = 0;
    bool changedWhileUpdating_ = false;
    // Lookup indexes, built on first use after a change.
    mutable bool nameIndexValid_ = false, textIndexValid_ = false;
    mutable std::unordered_map<std::string, int> nameIndex_, textIndex_;
};

using TStrings = TStringList;

// BeginUpdate now, EndUpdate on every path out of the scope.
class TStringsUpdate {
public:
    explicit TStringsUpdate(TStringList& s) : s_(s) { s_.BeginUpdate(); }
    ~TStringsUpdate() { s_.EndUpdate(); }
    TStringsUpdate(const TStringsUpdate&) = delete;
    TStringsUpdate& operator=(const TStringsUpdate&) = delete;
private:
    TStringList& s_;
};
using THashedStringList = TStringList;

// Blanks and control characters off both ends, as the platform's Trim does.
std::string TrimText(std::string_view s);
