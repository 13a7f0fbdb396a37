/*
 * Builds the import dialog from top to bottom: a toolbar, then the grid, then a status bar. The
 * grid gets stretch 1, so it takes all spare height. Subclasses add their toolbar buttons through
 * AddAction.
 */
#include "imports/ImportGridWindow.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"

TImportGridWindow::TImportGridWindow(QWidget* parent, const char* objectName, const QString& caption) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    layout->addWidget(DBGridEh1, 1);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(this);
    status->addWidget(StatusPanel0, 1);
    layout->addWidget(status);
    // The label follows every status text the grid reports, such as its row position.
    connect(DBGridEh1, &TDumoGrid::statusTextChanged, StatusPanel0, &QLabel::setText);
}

TImportGridWindow::~TImportGridWindow() = default;

QAction* TImportGridWindow::AddAction(const QString& text, std::function<void()> run)
{
    QAction* action = ToolBar->addAction(text);
    // The callable is moved into the lambda, so each action owns its own copy. RunGuarded wraps
    // every trigger.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { RunGuarded(run); });
    return action;
}

#include "moc_ImportGridWindow.cpp"
