#pragma once
// Bill numbers: a prefix of the document kind, the date part ("XS", "240315-") and a counter of at least four
// digits. One counter per prefix and date part, starting at 1; every call takes a number of its own, also when
// many tills ask at once, and never one that a stored document already has. One number names one document of
// a kind: a document saved, new or again, under a number another document of its kind holds is refused.
// Numbers are kept without surrounding blanks (of any script) and compared without regard to case; a number
// holding a character that prints nothing (zero-width, format and control characters) is refused.
#include <set>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace documents {

class BillNumbers {
public:
    // The number as the windows show it: prefix, date part and the counter padded to four digits.
    static std::string Format(const std::string& prefix, const std::string& datePart, int64_t counter);
    // Takes the next counter inside the caller's write transaction, passing over the counters whose number a
    // stored document has (the counters restarted by a restore, numbers brought by an import or the demo).
    static int64_t Next(db::Connection& c, const std::string& prefix, const std::string& datePart);
    // `count` counters taken at once, in their order, each passed over as Next passes one over: a number for
    // each of many documents made together, with one look per table instead of one per table and document.
    static std::vector<int64_t> NextMany(db::Connection& c, const std::string& prefix, const std::string& datePart,
                                         size_t count);
    // The last counter taken for the prefix and date part; 0 when none was.
    static int64_t Last(db::Connection& c, const std::string& prefix, const std::string& datePart);
    // Moves the counter up to `last` when it stands below: numbers given out without the counter (the demo's
    // documents) are not handed out again.
    static void Reserve(db::Connection& c, const std::string& prefix, const std::string& datePart, int64_t last);
    // Whether a document of this table (a table with a cCode column) holds the number; without regard to case.
    static bool Stored(db::Connection& c, const std::string& table, const std::string& number);
    // The number as it is kept: without the blanks around it (null stays null). Refuses (svc::Refusal) a number
    // holding a character that prints nothing.
    static Value Trimmed(const Value& number);
    // The numbers among these that documents of the table hold, in lower case.
    static std::set<std::string> StoredAmong(db::Connection& c, const std::string& table,
                                             const std::vector<std::string>& numbers);
    // Inside the write transaction that saves a document of the table (`self` its key, 0 for a new one):
    // refuses it (svc::Refusal) when another document of the table holds the number (compared trimmed and
    // without regard to case). Two saves of one number take turns, so that the second sees the first's. An
    // empty number is not checked.
    static void RefuseStored(db::Connection& c, const std::string& table, const Value& number, int64_t self = 0);
};

// The refusal of a new document whose number is stored already.
inline constexpr const char* kBillNumberTaken = "单据号重复";

}  // namespace documents
