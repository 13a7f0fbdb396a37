/*
 * Applies the field-hiding rows stored in dicts for one window name to any dataset.
 */
#include "dal/DalFieldPermission.h"

#include "dal/DalWeb.h"

void TDalFieldPermission::HideFields(TDataSet& dataSet, const std::string& cName) {
    TDataSet rows;
    rows.SetData(DalSelectSql("select * from dicts where cname=@p1", {{"@p1", cName}}));
    if (!rows.Active()) return;
    TField& field = rows.FieldByName("cFieldName");
    TField& hidden = rows.FieldByName("bVisable");
    rows.First();
    while (!rows.Eof()) {
        // A row that names a field the dataset lacks is skipped. A true bVisable hides the field,
        // and a false one makes it visible again.
        if (TField* f = dataSet.FindField(field.AsString())) f->Visible = !hidden.AsBoolean();
        rows.Next();
    }
}
