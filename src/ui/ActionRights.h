#pragma once
// Rights carried by actions: an action's tag is the number of the right that enables it (0: always).
#include <QAction>
#include <QList>
#include <string>

void SetActionTag(QAction* action, int tag);
int ActionTag(const QAction* action);

// With an empty rights string nothing changes; else every action is enabled, and one whose tag n lies
// within the string only when character n (from 1) is '1'.
void EnableActionsByRights(const QList<QAction*>& actions, const std::string& rights);
