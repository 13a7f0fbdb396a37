/*
 * Holds the flagged cells in an in-memory dataset indexed on all three key fields. SetFlag appends
 * only when Locate finds no match, so each cell appears at most once. Clearing a flag deletes the
 * matching record.
 */
#include "domain/HasList.h"

THasList::THasList() {
    Items.AddFieldDef("cinvcode", FieldType::String, 20, true);
    Items.AddFieldDef("colorid", FieldType::Integer, 0, true);
    Items.AddFieldDef("sizeid", FieldType::Integer, 0, true);
    Items.CreateDataSet();
    Items.AddIndex("key", "cinvcode;colorid;sizeid", {}, "cinvcode");
    Items.SetIndexName("key");
    Items.LogChanges = false;
}

bool THasList::Find(const std::string& code, int colorId, int sizeId) {
    LocateOptions ci;
    ci.CaseInsensitive = true;
    return Items.Locate("cinvcode;colorid;sizeid", {Value(code), Value(colorId), Value(sizeId)}, ci);
}

bool THasList::Contains(const std::string& code, int colorId, int sizeId) { return Find(code, colorId, sizeId); }

void THasList::SetFlag(const std::string& code, int colorId, int sizeId, int mode) {
    // A size id of 0 is still accepted; only an empty code or colour 0 is ignored.
    if (code.empty() || colorId == 0) return;
    if (mode == 1) {
        if (!Find(code, colorId, sizeId)) Items.AppendRecord({Value(code), Value(colorId), Value(sizeId)});
    } else if (mode == 0) {
        // Delete acts on the record that Locate made current, which is why Find must run first.
        if (Find(code, colorId, sizeId)) Items.Delete();
    }
}

void THasList::Clear() { Items.EmptyDataSet(); }
