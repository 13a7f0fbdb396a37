#pragma once
// The navigation page: the back-office user's start screen, an MDI child with the topics on the left and,
// for the chosen topic, picture buttons for the documents and hover labels for the lists, reports and
// system functions. Every entry tests its right and opens its window at most once.
#include <QLabel>
#include <QPointer>
#include <vector>

#include "ui/DumoForm.h"
#include "shell/NavigationEntries.h"

class QListWidget;
class QStackedWidget;
class QToolButton;

// A label that is an entry: red and underlined under the mouse, a click runs its tag.
class TNavLabel : public QLabel {
    Q_OBJECT
public:
    TNavLabel(const QString& text, int tag, QWidget* parent);
    int Tag() const { return tag_; }
    bool Hot() const { return hot_; }
    void NavLabelMouseEnter();
    void NavLabelMouseLeave();

signals:
    void clicked(int tag);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Paint();
    int tag_;
    bool hot_ = false;
};

class TfrmNavigation : public TDumoForm {
    Q_OBJECT
public:
    explicit TfrmNavigation(QWidget* parent = nullptr);
    ~TfrmNavigation() override;

    QListWidget* ListBox1 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    const std::vector<TNavLabel*>& Labels() const { return labels_; }
    const std::vector<QToolButton*>& Buttons() const { return buttons_; }

    void ShowPage(int index);
    void NavLabelClick(int tag);
    void NavButtonClick(size_t index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Dispatch(const TNavTarget& target);
    std::vector<TNavLabel*> labels_;
    std::vector<QToolButton*> buttons_;
};

extern QPointer<TfrmNavigation> frmNavigation;

inline constexpr const char* kNavigationCaption = "诚信经营  服务至上";
inline constexpr const char* kRecalcQuestion = "一般无需执行此操作！\r\n重新计算当前库存会花费很长时间，您确实要执行此操作吗？";
inline constexpr const char* kBusyText = "正在处理数据，请稍后...";

// The navigation page as the window "TfrmNavigation" of the window registry.
void RegisterShellWindows();
