/*
 * Builds the shared pieces of the administration windows. A list frame stacks toolbar, grid and
 * status bar in a vertical layout on the owner and forwards the grid's status text to the bar.
 * Toolbar actions run through RunGuarded, and the other helpers find a button by caption, stretch
 * one grid column and quote filter text.
 */
#include "admin/AdminWidgets.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"

TListFrame MakeListFrame(QWidget* owner)
{
    TListFrame f{};
    f.Layout = new QVBoxLayout(owner);
    f.Layout->setContentsMargins(0, 0, 0, 0);
    f.ToolBar = new QToolBar(owner);
    f.Layout->addWidget(f.ToolBar);
    f.Grid = new TDumoGrid(owner);
    f.Grid->setObjectName("DBGridEh1");
    f.Layout->addWidget(f.Grid, 1);
    f.Status = new QStatusBar(owner);
    f.Layout->addWidget(f.Status);
    QStatusBar* status = f.Status;
    // Passing status as the context object ends the connection when the status bar is destroyed.
    QObject::connect(f.Grid, &TDumoGrid::statusTextChanged, status, [status](const QString& t) { status->showMessage(t); });
    return f;
}

void AddToolButtons(QToolBar* bar, const TToolButtons& buttons)
{
    for (const auto& [caption, run] : buttons) {
        QAction* a = bar->addAction(QString::fromUtf8(caption));
        // run is copied into the lambda, so the buttons vector need not outlive the toolbar.
        QObject::connect(a, &QAction::triggered, bar, [run = run] { RunGuarded(run); });
    }
}

QAction* ToolAction(const QToolBar* bar, const QString& caption)
{
    // Returns the first action whose text matches exactly, or nullptr when none does.
    for (QAction* a : bar->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

void StretchColumn(TDumoGrid& grid, const char* fieldName)
{
    // Auto-fit and last-section stretching are turned off so that only the named column stretches.
    // An unknown field name leaves every column at its set width.
    grid.SetAutoFit(false);
    QHeaderView* header = grid.View()->horizontalHeader();
    header->setStretchLastSection(false);
    if (const int c = grid.ColumnOfField(fieldName); c >= 0) header->setSectionResizeMode(c, QHeaderView::Stretch);
}

std::string QuotedFilterText(const std::string& text)
{
    std::string q = "'";
    // Each apostrophe is doubled, so O'Brien becomes 'O''Brien'.
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}
