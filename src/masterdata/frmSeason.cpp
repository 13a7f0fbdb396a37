#include "masterdata/frmSeason.h"

#include <QCloseEvent>

#include "ui/Messages.h"

TListMember SeasonListMember()
{
    TListMember m;
    m.Kind = "Season";
    m.Caption = "季节";
    m.IdField = "seasonid";
    m.NameField = "cName";
    m.Columns = {{"cName", "季节名称"}};
    m.Toolbar = {"新增", "保存", "删除", "取消", "关闭"};
    m.EmptyNameMessage = "名称不能为空！";
    m.PresetNewRow = false;
    return m;
}

TfrmSeason::TfrmSeason(QWidget* parent) : TListWindow(SeasonListMember(), parent)
{
    LoadRows(false);
}

void TfrmSeason::closeEvent(QCloseEvent* event)
{
    if (adsMain.State() != DataSetState::Browse) {
        event->ignore();
        MsgErr("数据已未保存，请保存或取消编辑后再退出！");
        return;
    }
    TListWindow::closeEvent(event);
}
