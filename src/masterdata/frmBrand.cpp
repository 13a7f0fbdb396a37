#include "masterdata/frmBrand.h"

#include "dal/DalGlobals.h"

TListMember BrandListMember()
{
    TListMember m;
    m.Kind = "Brand";
    m.LayoutSection = "Brand";
    m.Caption = "品牌资料";
    m.IdField = "BrandId";
    m.NameField = "cBraName";
    m.ClosedField = "IsClosed";
    m.Columns = {{"cBraName", "品牌名称"}, {"IsClosed", "停用"}};
    m.Toolbar = {"新建", "编辑", "删除", "保存", "取消", "导入", "导出", "停用的", "退出"};
    m.EmptyNameMessage = "名称不能为空！";
    return m;
}

TfrmBrand::TfrmBrand(QWidget* parent) : TListWindow(BrandListMember(), parent)
{
    LoadRows(false);
    // The cache takes the server's open brands, not the rows this window happened to show.
    OnClosed = [] {
        if (DalBrand) DalBrand->LoadData();
    };
}

#include "moc_frmBrand.cpp"
