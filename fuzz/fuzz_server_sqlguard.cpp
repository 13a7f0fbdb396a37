// Arbitrary text through the guard and the translator: refused or translated, never a crash; and what the
// guard lets through as a query never turns into more than one statement or a write.
#include <cstdint>
#include <string_view>

#include "server/sql/SqlGuard.h"
#include "server/sql/SqlTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto kind : {sqlx::StatementKind::Select, sqlx::StatementKind::Write}) {
        for (auto backend : {db::Backend::SQLite, db::Backend::PostgreSQL}) {
            try {
                const sqlx::TranslatedSql t = sqlx::PrepareClientSql(text, kind, backend);
                // The translation of an accepted statement is itself one accepted statement of the same kind.
                try {
                    sqlx::SqlGuard::Check(t.sql, kind, sqlx::Dialect::Engine);
                } catch (const sqlx::SqlRefused&) {
                    __builtin_trap();
                }
            } catch (const sqlx::SqlRefused&) {
            }
        }
    }
    try {
        (void)sqlx::SqlTranslator::Translate(text, db::Backend::SQLite);
    } catch (const sqlx::SqlRefused&) {
    }
    return 0;
}
