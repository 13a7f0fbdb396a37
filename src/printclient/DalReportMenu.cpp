/*
 * Builds a bill window's print menu from the server's report list of one report class and wires
 * its clicks. Build reads the report rows and creates, for each row, a print item tagged with the
 * report id and a design item tagged with the negated id. The design items go into a submenu, and
 * an optional default item is put first. AssignHandlers then walks the built menu and picks a
 * handler for each item by its tag, so it only reaches items that Build has already added. Every
 * item is parented to the menu passed in.
 */
#include "printclient/DalReportMenu.h"

#include <QAction>
#include <QMenu>
#include <vector>

#include "printclient/DalFrxReport.h"
#include "core/DataSet.h"

namespace {

constexpr int kDefaultTag = -1;
constexpr int kDesignMenuTag = -2;

void SetHandler(QMenu* AMenu, QAction* AItem, const TDalReportMenu::TNotifyEvent& AHandler) {
    // One click handler per item, as assigning it again replaces the old one.
    QObject::disconnect(AItem, &QAction::triggered, nullptr, nullptr);
    // The connection uses AMenu as its context, so it ends when the menu is destroyed. An empty
    // handler leaves the item disconnected and doing nothing.
    if (AHandler) QObject::connect(AItem, &QAction::triggered, AMenu, [AItem, AHandler] { AHandler(AItem); });
}

}  // namespace

TDalReportMenu::TDalReportMenu(const std::string& AReportClass, int /*AReserved*/) : FReportClass(AReportClass) {}

int TDalReportMenu::Tag(const QAction* AItem) { return AItem->data().toInt(); }

QAction* TDalReportMenu::NewItem(QMenu* AMenu, const QString& ACaption, int ATag) {
    auto* item = new QAction(ACaption, AMenu);
    item->setData(ATag);
    return item;
}

void TDalReportMenu::Build(QMenu* AMenu, bool AWithDefault) {
    TDataPacket packet;
    TDalFrxReport::GetReportsOfClass(FReportClass, packet);
    TDataSet rows;
    rows.SetData(packet);
    std::vector<QAction*> reports, designs;
    if (rows.Active())
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString name = QString::fromStdString(rows.FieldByName("Name").AsString());
            const int id = static_cast<int>(rows.FieldByName("ReportId").AsInteger());
            reports.push_back(NewItem(AMenu, name, id));
            // A report with id 12 gives a print item tagged 12 and a design item tagged -12, both
            // parented to AMenu.
            designs.push_back(NewItem(AMenu, "[设计] " + name, -id));
        }
    // The submenu is only created when at least one report came back, so a class with no reports
    // leaves the menu without report items.
    if (!reports.empty()) {
        auto* designMenu = new QMenu("设计报表格式", AMenu);
        designMenu->menuAction()->setData(kDesignMenuTag);
        for (QAction* d : designs) designMenu->addAction(d);
        for (QAction* r : reports) AMenu->addAction(r);
        AMenu->addMenu(designMenu);
    }
    if (AWithDefault) {
        // insertAction with a null "before" appends, so the default item lands first in a filled
        // menu or alone in an empty one.
        QAction* first = AMenu->actions().isEmpty() ? nullptr : AMenu->actions().first();
        AMenu->insertAction(first, NewItem(AMenu, "默认格式打印", kDefaultTag));
    }
}

void TDalReportMenu::AssignHandlers(QMenu* AMenu, const TNotifyEvent& AOnReport, const TNotifyEvent& AOnDefault) {
    for (QAction* item : AMenu->actions()) {
        const int tag = Tag(item);
        if (tag == kDefaultTag) {
            SetHandler(AMenu, item, AOnDefault);
        } else if (tag == kDesignMenuTag && item->menu()) {
            for (QAction* sub : item->menu()->actions()) SetHandler(AMenu, sub, AOnReport);
        } else {
            SetHandler(AMenu, item, AOnReport);
        }
    }
}
