/*
 * Sets up the supplier list window. The list shape and the editor shape are handed to
 * TRecordListWindow, with the editor fields split across the "联系信息" and "其它信息" pages. Import uses
 * class "105" keyed on cVenCode, and closing reloads the supplier cache when it exists.
 */
#include "masterdata/frmVendor.h"

#include "dal/DalGlobals.h"

namespace {

TListMember VendorListMember()
{
    TListMember m;
    m.Kind = "Vendor";
    m.Caption = "供应商资料";
    m.IdField = "VendorID";
    m.NameField = "cVenShortName";
    m.ClosedField = "IsClosed";
    // These are the list grid's columns in display order; the editor's own field order is set
    // separately below.
    m.Columns = {{"cVenCode", "供应商代码"}, {"cVenShortName", "简称"}, {"cVenName", "全称"},   {"cVenPerson", "联系人"},
                 {"cVenBP", "手机"},         {"cVenPhone", "联系电话"}, {"IsClosed", "停用"},  {"cVenFax", "传真"},
                 {"cVenEmail", "Email"},      {"cVenPostCode", "邮编"},  {"cVenAddress", "地址"}, {"cVenHomepage", "主页"},
                 {"cVenBank", "开户行"},      {"cVenAccount", "账号"},   {"cVenTaxCode", "税号"}};
    m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "导入", "导出", "停用的", "退出"};
    m.EmptyNameMessage = "供应商简称不能为空！";
    m.ImportClassId = "105";
    return m;
}

TRecordShape VendorEditor()
{
    // Each editor field names its page, either contact or other.
    const std::string contact = "联系信息", other = "其它信息";
    TRecordShape s;
    s.Caption = "供应商资料编辑";
    s.ObjectName = "frmVendorEdit";
    s.Fields = {{"cVenCode", "供应商代码", contact},  {"cVenShortName", "简称", contact},
                {"cVenName", "全称", contact},        {"cVenPerson", "联系人", contact},
                {"cVenPhone", "电话", contact},       {"cVenFax", "传真", contact},
                {"cVenEmail", "Email", contact},      {"cVenBP", "手机", contact},
                {"cVenPostCode", "邮编", contact},    {"cVenAddress", "地址", contact},
                {"cVenHomepage", "网址", contact},    {"IsClosed", "停用", contact, TEditKind::Check},
                {"cVenBank", "开户行", other},        {"cVenAccount", "帐号", other},
                {"cVenTaxCode", "税号", other}};
    // The short name and the code must be filled before posting.
    s.Required = {{"cVenShortName", "供应商简称不能为空！"}, {"cVenCode", "供应商代码不能为空！"}};
    // An empty or null full name is filled from the short name just before posting. For example,
    // short name "华美" with an empty full name posts "华美" as both.
    s.BeforePost = [](TDataSet& ds) {
        TField& full = ds.FieldByName("cVenName");
        if (full.IsNull() || full.AsString().empty()) full.SetAsString(ds.FieldByName("cVenShortName").AsString());
    };
    return s;
}

}  // namespace

TfrmVendor::TfrmVendor(QWidget* parent) : TRecordListWindow(VendorListMember(), VendorEditor(), parent)
{
    // cVenCode is the field NewCodeField names for new rows.
    NewCodeField = "cVenCode";
    CaptionImport.ClassId = "105";
    CaptionImport.KeyField = "cVenCode";
    LoadRows(false);
    // Closing reloads the supplier cache only when DalVendor exists.
    OnClosed = [] {
        if (DalVendor) DalVendor->LoadData();
    };
}

#include "moc_frmVendor.cpp"
