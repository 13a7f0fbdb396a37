/*
 * Looks up the caption of one import-dictionary entry by class and code, reading only the first
 * row returned.
 */
#include "dal/DalImportDict.h"

#include "dal/DalWeb.h"
#include "core/DataSet.h"

void TDalImportDict::GetCaption(const std::string& classId, const std::string& code, std::string& caption) {
    // The caption is cleared first, so a missing entry or an inactive answer leaves the caller
    // with empty text.
    caption.clear();
    TDataSet ds;
    ds.SetData(DalSelectSql("select refcaption from importdict where classid=@p1 and refcode=@p2",
                            {{"@p1", classId}, {"@p2", code}}));
    if (!ds.Active() || ds.IsEmpty()) return;
    ds.First();
    caption = ds.Fields(0).AsString();
}
