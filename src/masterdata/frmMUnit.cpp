/*
 * Describes the units-of-measure list to the generic list window: one visible name column, no
 * prompt before delete and no preset values on a new row, then loads its rows.
 */
#include "masterdata/frmMUnit.h"

TListMember MUnitListMember()
{
    TListMember m;
    m.Kind = "Unit";
    m.Caption = "常用计量单位";
    m.IdField = "unitid";
    m.NameField = "cUnName";
    m.Columns = {{"cUnName", "名称"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "退出"};
    m.EmptyNameMessage = "名称不能为空！";
    m.AskBeforeDelete = false;
    m.PresetNewRow = false;
    return m;
}

TfrmMUnit::TfrmMUnit(QWidget* parent) : TListWindow(MUnitListMember(), parent)
{
    LoadRows(false);
}

#include "moc_frmMUnit.cpp"
