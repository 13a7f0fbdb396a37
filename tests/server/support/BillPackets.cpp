/*
 * Seeds a store with one goods item, colour and size, and builds the three packets of a new bill.
 * The header, lines and size rows start from the empty structures of the template, and the size
 * rows refer to the lines by their item number.
 */
#include "BillPackets.h"

#include "core/DataSet.h"
#include "core/DateTime.h"
#include "server/schema/Schema.h"

namespace testkit {

int64_t AddStoreWithGoods(db::Connection& c) {
    const int64_t store = c.Insert("insert into store (StoreCode, cStoName) values ('A', 'a')", {}, "StoreId");
    c.Execute("insert into inventory (cInvCode, cInvName) values ('G1', 'g')");
    c.Execute("insert into color (ColorId, Name, BarCode, IsClosed) values (7, 'red', '', 0)");
    c.Execute("insert into SizeTable (SizeId, ItemNo, Name) values (1, 1, 'S')");
    // Both tables were given explicit keys, 7 and 1, so their key sequences are synced once the
    // rows are in.
    for (const char* table : {"SizeTable", "color"}) schema::SyncKeySequence(c, table);
    return store;
}

std::vector<std::pair<std::string, TDataPacket>> NewBillPackets(const BillTemplate& empty, const std::string& code,
                                                                int64_t storeId, const std::vector<BillLine>& lines) {
    TDataSet h, d, s;
    h.SetData(empty.header);
    d.SetData(empty.lines);
    s.SetData(empty.sizes);
    // The header is one record filled on an empty copy of the template's header, so it keeps the
    // service's field layout.
    h.Append();
    h.FieldByName("cCode").SetValue(Value(code));
    h.FieldByName("StoreID").SetValue(Value(storeId));
    h.FieldByName("dDate").SetValue(Value::FromDateTime(Today()));
    h.Post();
    // Item numbers count from 1: for two lines, itemno is 1 and 2, and each size row names the
    // same number.
    int item = 0;
    for (const BillLine& l : lines) {
        ++item;
        d.Append();
        d.FieldByName("itemno").SetValue(Value(item));
        d.FieldByName("cInvCode").SetValue(Value(l.goods));
        d.FieldByName("ColorID").SetValue(Value(l.color));
        d.FieldByName("iMoney").SetValue(Value(l.money));
        d.Post();
        // Each size row carries its line's item number, the line's size and a quantity of one
        // piece.
        s.AppendRecord({Value(0), Value(item), Value(l.size), Value(1.0)});
    }
    // All three sets are merged before their data is taken, so the rows are plain rows rather than
    // pending changes.
    for (TDataSet* ds : {&h, &d, &s}) ds->MergeChangeLog();
    return {{"ds0", h.Data(false)}, {"ds1", d.Data(false)}, {"ds2", s.Data(false)}};
}

}  // namespace testkit
