#pragma once
// One row of the table that drives the generic master-data routes (GetAll, GetById, InsertOrUpdate,
// DeleteById, GetNewCode) of an entity.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Value.h"

namespace entities {

enum Op : unsigned { GetAll = 1, GetById = 2, InsertOrUpdate = 4, DeleteById = 8, GetNewCode = 16 };

enum class Match {
    Exact,        // column = value
    IdOrAll,      // column = value; "0" or empty = no restriction
    TextOrAll,    // column = value; empty = no restriction
    Contains,     // any of the columns contains the value
    AreaTree,     // the area with that id and its sub-types (codes beginning with its code)
};

struct Filter {
    Filter(std::string p, std::vector<std::string> c, Match m, std::vector<std::string> all = {})
        : param(std::move(p)), columns(std::move(c)), match(m), allWords(std::move(all)) {}
    std::string param;                 // request row name, any case
    std::vector<std::string> columns;
    Match match = Match::Exact;
    std::vector<std::string> allWords; // values meaning "all" besides the empty text ("所有季节")
};

struct EntityDef {
    EntityDef(std::string n, std::string t, std::string k, unsigned o)
        : name(std::move(n)), table(std::move(t)), key(std::move(k)), ops(o) {}
    std::string name;                  // as in the route names: "Color" -> DALURL_Color_GetAll
    std::string table;
    std::string key;                   // server-assigned key column
    unsigned ops = 0;
    std::string closedColumn;          // flag of rows taken out of use; empty: every row is in use
    std::string orderBy;               // default: the key
    std::vector<Filter> filters;       // besides these, a row named like a column filters by equality
    std::string codeColumn;            // GetNewCode
    int codeWidth = 3;
    bool codeLevels = false;           // two characters per level: new codes are top-level two-digit codes
    std::vector<std::string> secretColumns;   // never answered; a posted empty value keeps the stored secret
    // Columns of other tables that name a row of this entity: a row still named there is not deleted.
    std::vector<std::string> usedByColumns;
    bool usedByCode = false;           // referencing columns hold codeColumn's value, not the key
    std::string codeFixedText;         // set: a stored codeColumn never changes, refused with this text
    // Columns whose values no two rows share, without regard to case, with the caption the refusal names.
    std::vector<std::pair<std::string, std::string>> uniqueColumns;
    // The rights of the windows that write the entity: any of writeRights allows every InsertOrUpdate and
    // DeleteById; any of insertRights besides allows adding new rows only (windows that create master data on
    // the way, such as a bill that meets an unknown goods code). Both empty: no window names a right.
    std::vector<int> writeRights;
    std::vector<int> insertRights;
    // A row holding keptValue (any case) in one of keptColumns is never deleted (salesperson "root").
    std::vector<std::string> keptColumns;
    std::string keptValue, keptText;
    // A new row's column posted empty or not at all takes this value.
    std::vector<std::pair<std::string, Value>> newRowDefaults;
    // Set: why a row cannot be kept (empty when it can), asked of every posted row with its number (from 1) and
    // the value each column holds once saved; a reason refuses the whole save.
    std::function<std::string(int row, const std::function<Value(const std::string& column)>& value)> rowRefusal;
};

const std::vector<EntityDef>& Definitions();
// The add and edit rights of every bill kind: bills add the goods and colours they meet.
const std::vector<int>& BillEntryRights();
const EntityDef* FindDefinition(const std::string& name);   // without regard to case

}  // namespace entities
