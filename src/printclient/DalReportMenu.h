#pragma once
// The print drop-down of a bill window: the server's reports of one report class, a submenu with a design
// item per report, and optionally the window's own default print. Items carry their tag in QAction::data():
// the report id, minus the report id for a design item, -1 for the default print, -2 for the submenu.
#include <QString>
#include <functional>
#include <string>

class QAction;
class QMenu;

class TDalReportMenu {
public:
    using TNotifyEvent = std::function<void(QAction* Sender)>;

    TDalReportMenu(const std::string& AReportClass, int AReserved);
    void Build(QMenu* AMenu, bool AWithDefault);
    void AssignHandlers(QMenu* AMenu, const TNotifyEvent& AOnReport, const TNotifyEvent& AOnDefault);
    QAction* NewItem(QMenu* AMenu, const QString& ACaption, int ATag);

    static int Tag(const QAction* AItem);

private:
    std::string FReportClass;
};
