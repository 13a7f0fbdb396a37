#pragma once
// What the administration windows share: a list frame (toolbar, grid, status line), toolbar buttons that run
// guarded, and quoting of a text inside a dataset filter.
#include <QToolBar>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QStatusBar;
class QVBoxLayout;
class QWidget;
class TDumoGrid;

struct TListFrame {
    QVBoxLayout* Layout;
    QToolBar* ToolBar;
    TDumoGrid* Grid;        // named "DBGridEh1"; the status line shows its record position
    QStatusBar* Status;
};
// The toolbar at the top, the grid under it, the status line at the bottom; other widgets may be put between
// toolbar and grid (Layout index 1).
TListFrame MakeListFrame(QWidget* owner);

using TToolButtons = std::vector<std::pair<const char*, std::function<void()>>>;
// One button per caption; an error of its action is shown and abandons it.
void AddToolButtons(QToolBar* bar, const TToolButtons& buttons);
QAction* ToolAction(const QToolBar* bar, const QString& caption);

// The column of this field takes the width the grid has left; the others keep their widths.
void StretchColumn(TDumoGrid& grid, const char* fieldName);

// text between apostrophes, its own apostrophes doubled.
std::string QuotedFilterText(const std::string& text);
