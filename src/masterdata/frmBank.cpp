/*
 * Sets up the bank-account list as a grid that is typed into directly. A new row gets empty
 * user-name and bank-code fields after any earlier new-row handler has run. Closing the window
 * reloads the shared bank data.
 */
#include "masterdata/frmBank.h"

#include "dal/DalGlobals.h"

TfrmBank::TfrmBank(QWidget* parent) : TListWindow([] {
        TListMember m;
        m.Kind = "Bank";
        m.Caption = "帐号信息";
        m.IdField = "bankId";
        m.NameField = "cBankName";
        m.Columns = {{"cBankName", "帐号"}};
        m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "退出"};
        // Any row is saved as typed, and a delete asks nothing.
        m.AskBeforeDelete = false;
        return m;
    }(), parent)
{
    auto preset = adsMain.OnNewRecord;
    adsMain.OnNewRecord = [preset](TDataSet& ds) {
        if (preset) preset(ds);
        ds.FieldByName("cBankUserName").SetAsString("");
        ds.FieldByName("cBankCode").SetAsString("");
    };
    LoadRows(false);
    OnClosed = [] {
        if (DalBank) DalBank->LoadData();
    };
}

#include "moc_frmBank.cpp"
