#pragma once
// The frame of the import-format windows: a toolbar of text actions over a grid, and the grid's row position
// in the status bar.
#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QToolBar;
class TDumoGrid;

class TImportGridWindow : public QDialog {
    Q_OBJECT
public:
    TImportGridWindow(QWidget* parent, const char* objectName, const QString& caption);
    ~TImportGridWindow() override;   // a window takes its dataset off the grid in its own destructor

    QToolBar* ToolBar = nullptr;
    TDumoGrid* DBGridEh1 = nullptr;
    QLabel* StatusPanel0 = nullptr;

protected:
    // An action of the toolbar; an error it raises is shown and ends only that action.
    QAction* AddAction(const QString& text, std::function<void()> run);
};
