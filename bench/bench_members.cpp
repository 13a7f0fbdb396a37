// The member windows with 100,000 members, against a dumoserver in this process: the member list opened (its
// editor loads every member), searches by card, phone and name, the birthday query for the next 7 days, one
// member's points recomputed, and one audited sale's points booked (the call the sale window makes after an
// audit) in a ledger of 10,000, 100,000 and 1,000,000 rows, beside its floor: the same two statements on a
// connection of the service's own, with no call around them. SQLite, and PostgreSQL when DUMO_TEST_PG is set.
//   bench_members [--runs N]
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/sales/TillService.h"
#include "BenchTiming.h"
#include "core/AppPaths.h"
#include "core/HeapPolicy.h"
#include "dal/DalVip.h"
#include "members/VipData.h"
#include "members/frmVip.h"
#include "members/frmVIPEdit.h"
#include "bills/BillKind.h"
#include "server/db/BulkInsert.h"
#include "server/documents/BillPoints.h"
#include "members/MemberReports.h"
#include "gateway/TextConfig.h"
#include "ui/DumoApplication.h"

namespace {

const int kMembers = BenchSize(100000, 500);

// The demo's members topped up to kMembers, birthdays on every day of the year, one opening points row each.
void AddMembers(TTillService& service) {
    db::Connection& c = service.Sql();
    const int have = static_cast<int>(service.Number("select count(*) from vip"));
    const TDateTime today = Today();
    std::vector<demo::Row> members;
    for (int i = have + 1; i <= kMembers; ++i) {
        char card[16], phone[16], name[32];
        std::snprintf(card, sizeof card, "V%07d", i);
        std::snprintf(phone, sizeof phone, "138%08d", i);
        std::snprintf(name, sizeof name, "会员%d", i);
        members.push_back({card, name, phone, Value::FromDateTime(EncodeDate(1960 + i % 40, 1, 1) + (i * 37) % 365),
                           Value::FromDateTime(today), 0.95, "积分卡"});
    }
    db::Transaction tx(c);
    db::InsertRows(c, "vip", {"vipcardid", "vipname", "Mobile", "dBirthDay", "dBeginDate", "iDiscount", "cCardType"},
                     members);
    std::vector<demo::Row> points;
    for (const auto& r : c.Query("select vipid, vipcardid from vip where vipid > @n", {{"n", have}}).rows)
        points.push_back({r[0], r[1], 5, 0, 0.0, 100.0, "期初积分", Value::FromDateTime(today), Value::FromDateTime(today), "管理员"});
    db::InsertRows(c, "vippile", {"vipmainid", "cardid", "sourcetype", "sourceid", "imoney", "pile", "summary", "opdate",
                                    "optime", "opname"},
                     points);
    tx.Commit();
    // A shop's database has its statistics and a vacuumed search index; a table filled a moment ago has neither
    // until the engine gets round to it (the index's list of pending entries is then scanned at every search).
    if (c.backend() == db::Backend::PostgreSQL) c.Execute("vacuum analyze vip");
}

double Load() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One audited sale of three lines for a member; its points booked as the sale window has them booked after the
// audit, while the ledger grows with other sales' rows.
void SalePoints(TTillService& service, bool postgres, int runs) {
    db::Connection& c = service.Sql();
    const bills::BillKind& sell = *bills::FindBillKind("sell");
    const int64_t sale = c.Insert("insert into sell (cCode, dDate, iAuditing) values ('BENCH', @d, 1)",
                                  {{"d", Value::FromDateTime(Today())}}, "SellId");
    for (int i = 1; i <= 3; ++i)
        c.Execute("insert into selld (SellId, itemno, cInvCode, VipCardId, iMoney, IsNotPile) values (@s, @i, 'A1', "
                  "'V0054321', @m, 0)", {{"s", sale}, {"i", i}, {"m", 100.0 * i}});
    std::printf("  one sale's points booked (best of %d), ledger rows: call / floor (same statements, no call), load\n",
                runs * 5);
    const std::vector<int64_t> ledgers = BenchSmallest() ? std::vector<int64_t>{1000}
                                                          : std::vector<int64_t>{10000, 100000, 1000000};
    for (const int64_t rows : ledgers) {
        const int64_t have = static_cast<int64_t>(service.Number("select count(*) from vippile"));
        if (have < rows)
            c.Execute("insert into vippile (vipmainid, cardid, sourcetype, sourceid, imoney, pile, summary) "
                      "select 1 + i % 100000, 'V', 1, 10000000 + i, 10, 10, '销售积分' from (with recursive n(i) as "
                      "(select cast(@from as integer) union all select i + 1 from n where i < @to) select i from n) s",
                      {{"from", have + 1}, {"to", rows}});
        if (postgres) c.Execute("vacuum analyze vippile");
        const double call = BestSeconds(runs * 5, [&] { TDalVip::UpdatePileBill(static_cast<int>(sale), "S"); });
        const double floor = BestSeconds(runs * 5, [&] {
            db::Transaction tx(c);
            documents::BillPoints::Recalc(c, sell, sale, "管理员");
            tx.Commit();
        });
        std::printf("    %9lld: %7.3f ms / %7.3f ms   (load %.1f)\n", static_cast<long long>(rows), call * 1000,
                    floor * 1000, Load());
    }
    const double points = service.Number("select sum(pile) from vippile where sourcetype = 1 and sourceid = @s", {{"s", sale}});
    if (points != 600) std::printf("    WRONG: the sale booked %.1f points, not 600\n", points);

    // The member's points recomputed (every sale of the member's booked again) with 1,000 sales of the member.
    const int64_t first = c.Insert("insert into sell (cCode, dDate, iAuditing) select 'BENCH', @d, 1 from (with "
                                   "recursive n(i) as (select 1 union all select i + 1 from n where i < 999) select i "
                                   "from n) s", {{"d", Value::FromDateTime(Today())}}, "SellId");
    c.Execute("insert into selld (SellId, itemno, cInvCode, VipCardId, iMoney, IsNotPile) select SellId, 1, 'A1', "
              "'V0054321', 10, 0 from sell where cCode = 'BENCH' and SellId <> @s", {{"s", sale}});
    const double member = BestSeconds(runs, [] { TDalVip::UpdatePile("V0054321"); });
    std::printf("  one member's points recomputed, 1,000 sales, 1,000,000 ledger rows: %.1f ms (load %.1f)\n",
                member * 1000, Load());
    const double all = service.Number("select sum(pile) from vippile p join vip v on v.vipid = p.vipmainid where "
                                      "v.vipcardid = 'V0054321' and p.sourcetype = 1");
    if (all != 600 + 9990 || first <= sale) std::printf("    WRONG: the member has %.1f points of sales\n", all);
}

int Rows(const TDataPacket& p) {
    TDataSet ds;
    ds.SetData(p);
    return ds.RecordCount();
}

void Run(bool postgres, int runs) {
    TTillService service(postgres, db::kSpareConnections);
    AddMembers(service);
    service.Login();
    std::printf("%s, %d members\n", postgres ? "PostgreSQL" : "SQLite",
                static_cast<int>(service.Number("select count(*) from vip")));
    int shown = 0;
    double cpu = 1e9;
    const auto openList = [&] {
        const double before = ProcessCpuSeconds();
        TfrmVip list;
        shown = list.Members().RecordCount();
        cpu = std::min(cpu, ProcessCpuSeconds() - before);
    };
    // The first list in the process takes its memory from the system; later ones reuse what it freed.
    const double first = BestSeconds(1, openList);
    std::printf("  member list, first open (%d rows): %8.1f ms (%.1f ms of processor time, service and window)\n",
                shown, first * 1000, cpu * 1000);
    cpu = 1e9;
    const double open = BestSeconds(runs, openList);
    std::printf("  member list opened (%d rows):      %8.1f ms (%.1f ms of processor time, service and window)\n",
                shown, open * 1000, cpu * 1000);
    for (const auto& [what, text] : {std::pair{"card", "V0054321"}, std::pair{"phone", "13800054321"},
                                     std::pair{"name", "会员54321"}}) {
        int found = 0;
        const double t = BestSeconds(runs, [&] { found = Rows(vipdata::LoadMembers({{"searchtext", text}})); });
        std::printf("  search by %-5s (%d rows):           %8.1f ms\n", what, found, t * 1000);
    }
    int birthdays = 0;
    const double b = BestSeconds(runs, [&] {
        TDataPacket data;
        TDalVip::SelectBirthdays(7, false, data);
        birthdays = Rows(data);
    });
    std::printf("  birthdays in the next 7 days (%d):  %8.1f ms\n", birthdays, b * 1000);
    const double p = BestSeconds(runs, [&] { TDalVip::UpdatePile("V0054321"); });
    std::printf("  one member's points recomputed:     %8.1f ms\n", p * 1000);
    SalePoints(service, postgres, runs);
    if (const char* shots = std::getenv("MEMBER_SHOTS"); shots && !postgres) {
        TfrmVip list;
        list.resize(1000, 600);
        list.show();
        QApplication::processEvents();
        list.grab().save(QString(shots) + "/member-list.png");
        list.SearchBox()->setText("5432");
        list.Search();
        QApplication::processEvents();
        list.grab().save(QString(shots) + "/member-search.png");
        list.Editor()->adsMain.Locate("vipcardid", Value("V0000004"));
        list.Editor()->show();
        QApplication::processEvents();
        list.Editor()->grab().save(QString(shots) + "/member-editor.png");
        list.Editor()->hide();
        TTextConfig::SetStr("RemindBirthdayRange", "7");
        TfrmRemindBirthDay birthdays;
        birthdays.resize(900, 500);
        birthdays.show();
        QApplication::processEvents();
        birthdays.grab().save(QString(shots) + "/birthday-reminder.png");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = BenchSize(3, 1);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    KeepLargeBuffersInHeap();   // as the client does at its start, before Qt
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDumoApplication app(argc, argv);
    QTemporaryDir folder;
    SetProgramFolder(folder.path().toStdString() + "/");
    Run(false, runs);
    const char* pg = std::getenv("DUMO_TEST_PG");
    if (pg && *pg) Run(true, runs);
    return 0;
}
