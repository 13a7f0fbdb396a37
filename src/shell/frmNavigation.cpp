/*
 * Builds the navigation form from three tables (topics, buttons and labels), tying each button and
 * label to a page by its page number. Each topic becomes a row of the list on the left and one
 * page of the stacked widget, and the list's current row selects the page. Buttons capture their
 * table index and labels their tag. A click goes through RunGuarded to Dispatch, which tests the
 * entry's right and then opens a registered window, opens the sale window chosen by a shop option,
 * or recalculates stock after a prompt. RegisterShellWindows adds the form to the window registry
 * under its class name.
 */
#include "shell/frmNavigation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "dal/DalStock.h"
#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "gateway/UserInfo.h"
#include "shell/WindowOpening.h"
#include "ui/WindowRegistry.h"
#include "shell/frmMessage.h"
#include "core/ShopOptions.h"

// A QPointer turns null by itself when the form is destroyed, so the registry entry can tell
// whether one is still open.
QPointer<TfrmNavigation> frmNavigation;

namespace {

const QColor kTeal(0, 128, 128);
const QColor kSkyBlue(0xa6, 0xca, 0xf0);

// Each topic is a box with a shadow: teal when chosen, sky blue otherwise, the caption centred.
class TTopicDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width is the default one, but every row is 50 pixels high; paint's 8-pixel top and
    // bottom margins assume rows of this kind.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 50);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, option.palette.base());
        // The black shadow reaches 3 pixels further right and 5 pixels further down than the box
        // drawn over it. In a 50-pixel row the box is 34 pixels high and the shadow 39, so only
        // the shadow's right and bottom edges show.
        p->fillRect(QRect(QPoint(r.left() + 5, r.top() + 8), QPoint(r.right(), r.bottom() - 3)), Qt::black);
        const QRect box(QPoint(r.left() + 2, r.top() + 8), QPoint(r.right() - 3, r.bottom() - 8));
        p->fillRect(box, (option.state & QStyle::State_Selected) ? kTeal : kSkyBlue);
        p->setPen(Qt::black);
        p->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, index.data().toString());
        p->restore();
    }
};

// The picture of a document button: its caption is part of the picture.
QPixmap ButtonPicture(const QString& caption)
{
    QPixmap pm(112, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xe8, 0xf1, 0xfb));
    p.setPen(QPen(QColor(0x3a, 0x6e, 0xa5), 2));
    p.drawRoundedRect(QRectF(2, 2, 108, 60), 8, 8);
    p.setBrush(QColor(0x3a, 0x6e, 0xa5));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(12, 12, 14, 18));   // a sheet of paper
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(15, 16 + i * 4, 8, 1.5));
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(caption.size() > 4 ? 9 : 11);   // five characters fit beside the sheet too
    p.setFont(f);
    p.setPen(QColor(0x1f, 0x3f, 0x66));
    // The caption's area starts at x 30, right of the sheet drawn from 12 to 26, and ends at 108,
    // inside the frame's right edge at 110.
    p.drawText(QRectF(30, 8, 78, 26), Qt::AlignCenter, caption);
    return pm;
}

}  // namespace

TNavLabel::TNavLabel(const QString& text, int tag, QWidget* parent) : QLabel(text, parent), tag_(tag)
{
    setCursor(Qt::PointingHandCursor);
    // The normal black style is applied at once, so a label looks the same before its first hover
    // as after it.
    Paint();
}

void TNavLabel::NavLabelMouseEnter()
{
    hot_ = true;
    Paint();
}

void TNavLabel::NavLabelMouseLeave()
{
    hot_ = false;
    Paint();
}

void TNavLabel::Paint()
{
    setStyleSheet(hot_ ? QStringLiteral("color: red; text-decoration: underline;")
                       : QStringLiteral("color: black; text-decoration: none;"));
}

void TNavLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    NavLabelMouseEnter();
}

void TNavLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    NavLabelMouseLeave();
}

void TNavLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A click is emitted only when the left button is released inside the label, so pressing on it
    // and dragging off does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(tag_);
}

TfrmNavigation::TfrmNavigation(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("frmNavigation");
    setWindowTitle(QString::fromUtf8(kNavigationCaption));
    auto* layout = new QHBoxLayout(this);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setItemDelegate(new TTopicDelegate(ListBox1));
    ListBox1->setFixedWidth(130);
    ListBox1->setFrameShape(QFrame::NoFrame);
    layout->addWidget(ListBox1);

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    layout->addWidget(Notebook1, 1);

    QFont headingFont = font();
    headingFont.setBold(true);
    headingFont.setPointSize(headingFont.pointSize() + 2);
    QFont labelFont = font();
    labelFont.setPointSize(labelFont.pointSize() + 1);

    // The page number ties the three views together: topic n is list row n and stacked page n, and
    // buttons and labels with page n go on that page.
    for (size_t page = 0; page < NavTopics().size(); ++page) {
        const QString topic = QString::fromStdString(NavTopics()[page]);
        ListBox1->addItem(topic);
        auto* sheet = new QWidget(Notebook1);
        sheet->setObjectName(QString("page%1").arg(page));
        auto* v = new QVBoxLayout(sheet);
        auto* title = new QLabel(topic, sheet);
        title->setFont(headingFont);
        v->addWidget(title);

        // The document buttons of the page, in one row.
        auto* row = new QHBoxLayout;
        bool anyButton = false;
        // Every button is checked for every page. The lambda keeps i, the button's index in the
        // whole table, and NavButtonClick looks the entry up again by that index.
        for (size_t i = 0; i < NavButtons().size(); ++i) {
            const TNavButtonEntry& b = NavButtons()[i];
            // The page is cast to size_t, so a negative page becomes a very large value and
            // matches no page.
            if (static_cast<size_t>(b.page) != page) continue;
            auto* button = new QToolButton(sheet);
            button->setObjectName(QString("btnNav%1").arg(i));
            button->setAccessibleName(QString::fromUtf8(b.caption));
            button->setToolTip(QString::fromUtf8(b.caption));
            const QPixmap pm = ButtonPicture(QString::fromUtf8(b.caption));
            button->setIcon(QIcon(pm));
            button->setIconSize(pm.size());
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QToolButton::clicked, this, [this, i] { NavButtonClick(i); });
            row->addWidget(button);
            buttons_.push_back(button);
            anyButton = true;
        }
        row->addStretch();
        if (anyButton)
            v->addLayout(row);
        else
            delete row;   // a page without buttons: the row was never placed

        // The labels, under their headings, three to a row.
        std::string heading = "-";
        QGridLayout* grid = nullptr;
        int n = 0;
        for (const TNavLabelEntry& l : NavLabels()) {
            if (static_cast<size_t>(l.page) != page) continue;
            // A new grid starts at the page's first label and each time the heading changes.
            // Labels with one heading that are not next to each other in the table therefore get
            // separate grids, with the heading shown again. An empty heading gets a grid but no
            // heading label.
            if (!grid || heading != l.heading) {
                heading = l.heading;
                if (!heading.empty()) {
                    auto* h = new QLabel(QString::fromUtf8(l.heading), sheet);
                    h->setFont(headingFont);
                    h->setStyleSheet("color: #1f3f66;");
                    v->addWidget(h);
                }
                grid = new QGridLayout;
                grid->setHorizontalSpacing(24);
                grid->setVerticalSpacing(10);
                v->addLayout(grid);
                n = 0;
            }
            auto* label = new TNavLabel(QString::fromUtf8(l.caption), l.tag, sheet);
            label->setObjectName(QString("lbl%1").arg(l.tag));
            label->setFont(labelFont);
            // Hidden labels are still created and kept in labels_, so Labels() lists them, but
            // they get no cell. n counts only visible labels, so the cells stay packed: the fourth
            // visible label has n 3 and goes to row 1, column 0.
            label->setVisible(l.visible);
            connect(label, &TNavLabel::clicked, this, [this](int tag) { NavLabelClick(tag); });
            labels_.push_back(label);
            if (l.visible) {
                grid->addWidget(label, n / 3, n % 3);
                ++n;
            }
        }
        v->addStretch();
        Notebook1->addWidget(sheet);
    }
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 (no current row) leaves the shown page unchanged.
        if (row >= 0) Notebook1->setCurrentIndex(row);
    });
    ShowPage(kNavStartPage);
    resize(760, 460);
}

TfrmNavigation::~TfrmNavigation() = default;

void TfrmNavigation::showEvent(QShowEvent* event)
{
    TDumoForm::showEvent(event);
    // Fixed, at the top left of the client area, with no buttons in its frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        sub->move(1, 1);
        sub->setFixedSize(sub->sizeHint());
    }
    ListBox1->setFocus();
}

void TfrmNavigation::ShowPage(int index)
{
    ListBox1->setCurrentRow(index);
    Notebook1->setCurrentIndex(index);
}

void TfrmNavigation::Dispatch(const TNavTarget& target)
{
    // A target with no right is always allowed; a right the user lacks ends the click here.
    if (target.right && !CurrentUser.CheckRight(target.right))
        return;
    switch (target.action) {
    case TNavAction::Window:
        OpenOrSayNotBuilt(target.window);
        break;
    case TNavAction::Sale:
        // The shop option chooses which of two registered sale windows opens.
        OpenOrSayNotBuilt(IsOptionOn(TShopOption::WholesaleSaleFirst) ? "TfrmSell" : "TfrmRcSell");
        break;
    case TNavAction::RecalcStock:
        if (!MsgPrompt(kRecalcQuestion))
            return;
        // The recalculation runs on the UI thread behind the busy window. If it throws, the window
        // is still hidden, and the exception goes on to the RunGuarded that called Dispatch.
        RunWithBusyMessage(kBusyText, [] { TDalStock::RecalcCurrentStock(); });
        break;
    }
}

void TfrmNavigation::NavLabelClick(int tag)
{
    // A tag with no target gives a null pointer, and the click does nothing.
    if (const TNavTarget* target = NavTargetOfTag(tag))
        RunGuarded([this, target] { Dispatch(*target); });
}

void TfrmNavigation::NavButtonClick(size_t index)
{
    // The index is checked against the table again before the entry is read.
    if (index < NavButtons().size())
        RunGuarded([this, index] { Dispatch(NavButtons()[index].target); });
}

void RegisterShellWindows()
{
    RegisterWindow("TfrmNavigation", [] { RunGuarded([] { ShowMdiChild<TfrmNavigation>(frmNavigation); }); });
}

#include "moc_frmNavigation.cpp"
