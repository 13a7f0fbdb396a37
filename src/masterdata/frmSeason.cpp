/*
 * Describes the seasons list to the generic list window, keeping it open while a row is being
 * edited, and shows a single shared instance modally.
 */
#include "masterdata/frmSeason.h"

#include <QPointer>

#include "ui/MdiForms.h"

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
    m.KeepOpenWhileEditing = true;
    return m;
}

TfrmSeason::TfrmSeason(QWidget* parent) : TListWindow(SeasonListMember(), parent)
{
    LoadRows(false);
}


TfrmSeason* ShowSeasonListModal()
{
    // The static QPointer keeps the window between calls and becomes null if the window is
    // deleted. The factory given to ShowFormModal builds the window.
    static QPointer<TfrmSeason> slot;
    ShowFormModal<TfrmSeason>(slot, [] {
        auto* w = new TfrmSeason;
        w->setWindowFlag(Qt::Window);
        // freed with the application, not on close
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, w, &QObject::deleteLater);
        return w;
    });
    return slot;
}

#include "moc_frmSeason.cpp"
