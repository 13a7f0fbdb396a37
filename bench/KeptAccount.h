#pragma once
// The large demo account with its history for the report benchmarks: made afresh for each run, or kept
// between runs where DUMO_BENCH_STORE names a folder (SQLite) or an existing database's URL (PostgreSQL), so
// that a profile of one report does not wait minutes for the seeding.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FreshDatabase.h"
#include "server/demo/Demo.h"
#include "server/demo/DemoHistory.h"

class TKeptAccount {
public:
    // One password for every benchmark's account, so that a kept account serves them all.
    static constexpr const char* kPassword = "bench-reports-1";

    explicit TKeptAccount(const std::string& scale)
    {
        const bool pg = std::getenv("DUMO_TEST_PG") != nullptr;
        const char* keep = std::getenv("DUMO_BENCH_STORE");
        if (keep) {
            if (!pg) std::filesystem::create_directories(keep);
            kept_ = pg ? db::OpenDatabase({}, keep, 16) : db::OpenDatabase(keep, {}, 16);
            kept_->Migrate();
            if (kept_->Acquire()->Query("select count(*) from sell").rows.at(0).at(0).AsInteger() > 0) return;
        } else {
            fresh_ = std::make_unique<testdb::FreshDatabase>(pg ? "postgresql" : "sqlite");
        }
        demo::Seed(database(), scale, kPassword);
        made = demo::SeedHistory(database(), scale);
        database().Acquire()->Execute("analyze");
    }
    db::Database& database() { return kept_ ? *kept_ : fresh_->database(); }
    demo::HistoryCounts made{};   // what the seeding made; zeros when a kept account was used as it was

private:
    std::unique_ptr<testdb::FreshDatabase> fresh_;
    std::unique_ptr<db::Database> kept_;
};
