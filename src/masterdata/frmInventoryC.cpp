/*
 * Builds the settings for the goods-category list and opens the list window on them. Only the
 * category name column is shown, and deleting a row does not ask first.
 */
#include "masterdata/frmInventoryC.h"

TListMember InventoryCListMember()
{
    TListMember m;
    m.Kind = "InventoryC";
    m.Caption = "货品分类资料";
    m.IdField = "InventoryCId";
    m.NameField = "cinvcname";
    m.Columns = {{"cinvcname", "类别名称"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "退出"};
    m.EmptyNameMessage = "类型名称不能为空!";
    m.EmptyNameWarns = true;
    m.AskBeforeDelete = false;
    m.Striped = false;
    return m;
}

TfrmInventoryC::TfrmInventoryC(QWidget* parent) : TListWindow(InventoryCListMember(), parent)
{
    LoadRows(false);
    // Each new row starts with an empty string as its cinvccode.
    adsMain.OnNewRecord = [](TDataSet& ds) { ds.FieldByName("cinvccode").SetAsString(""); };
}

#include "moc_frmInventoryC.cpp"
