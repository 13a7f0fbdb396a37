#pragma once
// The MDI frame of DumoNet2: menus, the two toolbars by user kind, the status bar, and every action
// behind its right.
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QToolBar;
class TfrmLogin;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // loginForm: the login window kept from the start-up, shown again by the re-login.
    explicit TfrmMain(TfrmLogin* loginForm, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Status panels, actions enabled by the user's rights, the toolbar of the user's kind.
    void RefreshSession();
    void ReLogin();
    // Closes every MDI child; false when one refused (it is then the active one).
    bool CloseChildWindows();

    QAction* Action(const QString& name) const;
    QList<QAction*> Actions() const { return actions_; }
    QToolBar* ClerkToolBar() const { return tbEmploy_; }
    QToolBar* BackEndToolBar() const { return tbBackEnd_; }
    QMdiArea* MdiArea() const { return mdiArea_; }
    QString PanelText(int index) const;
    void TileSubWindows(Qt::Orientation orientation);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TActionDef;
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    QToolBar* MakeToolBar(const QString& name, const std::vector<const char*>& entries);
    void RunAction(const TActionDef& def);
    void OpenSale();
    void OpenHelp();
    void OpenQuickStart();
    void CloseMain();
    void RestoreWidth();
    void ReloadServerScript();
    void RegisterPrintLibraries();
    void OpenProgramFile(const char* fileName);
    void OpenHomePage();
    void RemindOncePerLogin();

    TfrmLogin* loginForm_;
    QMdiArea* mdiArea_ = nullptr;
    QToolBar* tbEmploy_ = nullptr;
    QToolBar* tbBackEnd_ = nullptr;
    std::vector<QLabel*> panels_;
    QList<QAction*> actions_;
    QMap<QString, QAction*> byName_;
    bool closing_ = false;
    bool reminderDue_ = true;   // until the first activation after a login
};

// The program's caption, also the login window's.
inline constexpr const char* kProgramCaption = "Dumo服装管理网络版 - 8.5.85";
inline constexpr const char* kProgramTitle = "Dumo服装管理网络版";
