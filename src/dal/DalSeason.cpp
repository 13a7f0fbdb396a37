/*
 * Keeps the season table in step with the season texts of goods. Both methods read the table
 * through TDalKind::GetAll; SyncFromInventory writes back only new names through InsertOrUpdate.
 */
#include "dal/DalSeason.h"

#include "dal/CDSHelper.h"

void TDalSeason::LoadItems(TStrings& strings) {
    TDataPacket data;
    GetAll(false, nullptr, data);
    TDataSet ds;
    ds.SetData(data);
    if (!ds.Active()) { strings.Clear(); return; }
    // Sorting on cname before FillNames gives the list in name order.
    ds.AddIndex("indexName", "cname");
    ds.SetIndexName("indexName");
    TCDSHelper::FillNames("cname", ds, strings);
}

void TDalSeason::SyncFromInventory() {
    TDataPacket data;
    GetAll(false, nullptr, data);
    TDataSet seasons;
    seasons.SetData(data);
    TStringList names;   // its lookups ignore letter case
    TCDSHelper::FillNames("cname", seasons, names);
    // Emptied after the names are taken, so only the rows appended below are sent to
    // InsertOrUpdate.
    seasons.EmptyDataSet();
    TDataSet goods;
    goods.SetData(DalSelectSql("select cseason from inventory group by cseason"));
    if (goods.Active()) {
        for (int r = 0, n = goods.RecordCount(); r < n; ++r) {
            const std::string s = TrimText(goods.CellAt(r, 0).AsString());
            if (s.empty() || names.IndexOf(s) >= 0) continue;
            seasons.Append();
            // A seasonid of 0 is written into each appended row.
            seasons.FieldByName("seasonid").SetAsInteger(0);
            seasons.FieldByName("cname").SetAsString(s);
            seasons.Post();
            // Recording each added name keeps a season that appears in several spellings of case
            // from being added twice.
            names.Add(s);
        }
    }
    InsertOrUpdate(seasons.Data());
}
