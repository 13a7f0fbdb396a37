/*
 * Keeps each action's right number as a Qt dynamic property, and enables a list of actions from a
 * rights string by reading that number back.
 */
#include "ui/ActionRights.h"

#include <QVariant>

namespace {
constexpr const char* kTagProperty = "dumoTag";
}

void SetActionTag(QAction* action, int tag)
{
    action->setProperty(kTagProperty, tag);
}

int ActionTag(const QAction* action)
{
    return action->property(kTagProperty).toInt();
}

void EnableActionsByRights(const QList<QAction*>& actions, const std::string& rights)
{
    if (rights.empty())
        return;
    for (QAction* action : actions) {
        const int tag = ActionTag(action);
        bool on = true;
        // With rights "110", tag 3 reads rights[2], which is '0', so the action is disabled; tag 4
        // lies beyond the string and stays enabled.
        if (tag >= 1 && static_cast<size_t>(tag) <= rights.size())
            on = rights[static_cast<size_t>(tag) - 1] == '1';
        action->setEnabled(on);
    }
}
