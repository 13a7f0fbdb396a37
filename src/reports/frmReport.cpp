/*
 * Builds a report window from a TReportDef: criteria widgets, the query, print and export buttons,
 * and one grid with its own data set per tab. Queries go through CallReport and are shaped
 * according to the tab's kind. Criteria controls are kept in controls_ by criterion kind and read
 * back by the virtual Values(). QueryTab dispatches on the tab kind, and summaries pass through
 * the virtual Shape, so a subclass can rewrite the criteria or the shaping. grids_, data_ and
 * built_ run parallel by tab index, and built_ marks tabs whose columns are built once. A registry
 * keyed by class name lets ShowReport bring back an open window, and OpenStockLedger opens the
 * ledger preset for a row.
 */
#include "reports/frmReport.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "billgrid/DMGridPopupMenu.h"
#include "billgrid/ShowPhoto.h"
#include "billgrid/frmStoresStockDisp.h"
#include "reports/StockReportRules.h"
#include "reports/CusReportRules.h"
#include "reports/frmCusReport.h"
#include "reports/frmRealtimeStock.h"
#include "reports/frmSelSellCode.h"
#include "dal/DalArea.h"
#include "dal/DalBrand.h"
#include "dal/DalColor.h"
#include "dal/DalCustomer.h"
#include "dal/DalEmploy.h"
#include "dal/DalGlobals.h"
#include "dal/DalInventoryC.h"
#include "dal/DalSeason.h"
#include "dal/DalStore.h"
#include "dal/DalVendor.h"
#include "dal/DataHelper.h"
#include "ui/DumoApplication.h"
#include "ui/DataSetModel.h"
#include "ui/DumoGrid.h"
#include "ui/FieldPermissionColumns.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/FuncDb.h"
#include "ui/GridExport.h"
#include "ui/GridHelpers.h"
#include "dal/CDSHelper.h"
#include "masterdata/frmSelCustomer.h"
#include "ui/GridPrinter.h"
#include "ui/LayoutStore.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "dal/RefdictDal.h"
#include "reports/ReportCall.h"
#include "gateway/SimpleValue.h"
#include "dal/StringList.h"
#include "ui/UiUtils.h"
#include "gateway/UserInfo.h"
#include "domain/Utils.h"
#include "ui/WindowRegistry.h"
#include "core/SizeColumn.h"
#include "core/Rights.h"

namespace {

// The widths of the columns are those of a smaller font: a column too narrow for its footer sum, for the
// period it shows or for the goods codes and names it shows is widened to show them whole (with its title), since
// a sum or a code cut to "..." cannot be read.
void WidenToShowSumsDatesAndNames(TDumoGrid& grid)
{
    // Cells are measured with the body font and titles with the header font, since the two can
    // differ.
    const QFontMetrics metrics(grid.View()->font());
    const QFontMetrics titles(grid.View()->horizontalHeader()->font());
    constexpr int kPadding = 12;
    TDataSet* ds = grid.DataSet();
    const bool hasRows = ds && ds->Active() && ds->RecordCount() > 0;
    grid.BeginColumnsUpdate();
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (!grid.ColumnVisible(c)) continue;
        int need = grid.FooterRowCount() > 0 ? metrics.horizontalAdvance(grid.FooterText(c, 0)) : 0;
        if (need > 0)   // the title's lines too, once the column is widened at all
            for (const QString& line : grid.Model()->headerData(c, Qt::Horizontal).toString().split('\n'))
                need = std::max(need, titles.horizontalAdvance(line));
        const TField* field = ds ? ds->FindField(grid.FieldNameOf(c)) : nullptr;
        // The purchase-sell-stock period ("Ssrq") is a text of two dates, to be read whole as a date is (the dates
        // and numbers themselves are measured afterwards).
        if (hasRows && field && EqualsNoCase(field->FieldName(), "Ssrq"))
            need = std::max(need, metrics.horizontalAdvance(grid.Model()->index(0, c).data().toString()));
        // The goods' code and name and the names shown for ids read whole too (as far as a few hundred rows show).
        const bool names = field && (EqualsNoCase(field->FieldName(), "cinvcode") ||
                                     EqualsNoCase(field->FieldName(), "cinvname") || !grid.ColumnInfo(c).KeyList.isEmpty());
        if (hasRows && names) {
            constexpr int kRowsMeasured = 500, kWidest = 240;
            // Starts from the width of the title's last line, so the column is never narrower than
            // its bottom title line.
            int widest = titles.horizontalAdvance(grid.Model()->headerData(c, Qt::Horizontal).toString().section('\n', -1));
            for (int r = 0; r < std::min(ds->RecordCount(), kRowsMeasured); ++r)
                widest = std::max(widest, metrics.horizontalAdvance(grid.Model()->index(r, c).data().toString()));
            // The widest of the first 500 rows counts, but no more than 240 px, so a very long
            // name cannot stretch a column across the grid.
            need = std::max(need, std::min(widest, kWidest));
        }
        // Columns are only ever widened here, never narrowed.
        if (need > 0 && grid.ColumnWidth(c) < need + kPadding) grid.SetColumnWidth(c, need + kPadding);
    }
    grid.EndColumnsUpdate();
}

const QColor kStripe(0xDA, 0xDE, 0xEB);   // $EBDEDA
const QColor kFooterYellow(0xFF, 0xFF, 0x80);

QDate ToQDate(TDateTime d)
{
    const DateParts p = DecodeDate(d);
    return QDate(p.year, p.month, p.day);
}

TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

// Kinds whose control is a list combo carrying ids as item data, which Values reads through
// ComboId.
bool IsList(TCriterion k)
{
    switch (k) {
    case TCriterion::Store: case TCriterion::StoreOut: case TCriterion::StoreIn: case TCriterion::Vendor:
    case TCriterion::Customer: case TCriterion::Brand: case TCriterion::Area: case TCriterion::Category:
    case TCriterion::Color: case TCriterion::BillType: case TCriterion::Employ:
        return true;
    default:
        return false;
    }
}

// Gives 0 when the widget is not a combo or nothing is chosen, the same id the "all" entry
// carries.
int ComboId(QWidget* w)
{
    auto* combo = qobject_cast<QComboBox*>(w);
    return combo && combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}

// A summary without a colour-name column shows its colour ids by name.
// An id column shows the names of its ids, unless the rows carry the name beside it.
template <class Cache>
void ShowNamesOfIds(TDumoGrid& grid, TDataSet& ds, const char* idField, const char* nameField, Cache* cache)
{
    // Skips the grid when the data has no id field, already has the name field, or the cache is
    // null. It also skips a grid with no column for the id.
    if (!ds.FindField(idField) || ds.FindField(nameField) || !cache) return;
    const int column = grid.ColumnOfField(idField);
    if (column < 0) return;
    TStringList keys, names;
    cache->GetKeyItems(keys, names);
    TColumnInfo& info = grid.ColumnInfo(column);
    info.KeyList.clear();
    info.PickList.clear();
    // Keys and names are paired up to the shorter list; the column's earlier lists are cleared
    // first.
    for (int i = 0; i < keys.Count() && i < names.Count(); ++i) {
        info.KeyList << QString::fromStdString(keys.Strings(i));
        info.PickList << QString::fromStdString(names.Strings(i));
    }
}

// A text box of the criteria: its own name when the description gives one.
void NameTextBox(QWidget* box, const TCriterionDef& def)
{
    if (!def.Name.empty()) box->setObjectName(QString::fromStdString(def.Name));
}

// The input and a "..." button to its right, in the box.
QPushButton* WithPickButton(QWidget* box, QWidget* input, const char* name)
{
    // The layout is set on the box, and adding the input to it reparents the input into the box.
    // The input takes the stretch and the button stays at most 28 px wide.
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* pick = new QPushButton("...", box);
    pick->setObjectName(name);
    pick->setMaximumWidth(28);
    row->addWidget(input, 1);
    row->addWidget(pick);
    return pick;
}

void ShowNamesOfIdColumns(TDumoGrid& grid, TDataSet& ds)
{
    ShowNamesOfIds(grid, ds, "colorid", "ColorName", DalColor);
    ShowNamesOfIds(grid, ds, "StoreId", "CStoName", DalStore);
}

}  // namespace

TfrmReport::TfrmReport(const TReportDef& reportDef, QWidget* parent) : TDumoForm(parent), Def(reportDef)
{
    // The "frm" object name and the layoutName property both come from the definition's
    // LayoutSection, which the grid layouts are also saved under.
    setObjectName(QString::fromStdString("frm" + reportDef.LayoutSection));
    setProperty("layoutName", QString::fromStdString(reportDef.LayoutSection));
    setWindowTitle(QString::fromStdString(reportDef.Caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    // BuildCriteria appends its grid to layout(), so it runs once the vertical layout exists and
    // before the buttons, which keeps the criteria on top.
    BuildCriteria();
    buttons_ = new QHBoxLayout;
    auto* buttons = buttons_;
    acQuery_ = new QAction(QString::fromStdString(Def.QueryCaption), this);
    acPrint_ = new QAction("打印", this);
    acExport_ = new QAction("导出到Excel...", this);
    acExportV_ = new QAction("导出到Excel（竖排尺码）", this);
    auto* query = new QPushButton(acQuery_->text(), this);
    query->setObjectName("btnQuery");
    auto* print = new QPushButton("打印", this);
    print->setObjectName("btnPrint");
    auto* exportButton = new QToolButton(this);
    exportButton->setText("导出");
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton);
    exportMenu_ = exportMenu;
    exportMenu->addAction(acExport_);
    if (Def.VerticalExport) {
        exportMenu->addSeparator();
        exportMenu->addAction(acExportV_);
    }
    exportButton->setMenu(exportMenu);
    // Each time the menu opens, the vertical-size export is enabled only on a summary tab.
    connect(exportMenu, &QMenu::aboutToShow, this, [this] {
        acExportV_->setEnabled(Def.Tabs[static_cast<size_t>(CurrentTab())].Kind == TTabKind::Summary);
        acExport_->setEnabled(acExport_->isEnabled());
    });
    connect(query, &QPushButton::clicked, acQuery_, &QAction::trigger);
    connect(print, &QPushButton::clicked, acPrint_, &QAction::trigger);
    // The print button follows its action, so hiding or disabling acPrint_ later (as the clerk
    // restriction does) also reaches the button.
    connect(acPrint_, &QAction::changed, print, [print, this] {
        print->setVisible(acPrint_->isVisible());
        print->setEnabled(acPrint_->isEnabled());
    });
    connect(acQuery_, &QAction::triggered, this, [this] { RunGuarded([this] { acQueryExecute(); }); });
    connect(acPrint_, &QAction::triggered, this, [this] { RunGuarded([this] { acPrintExecute(); }); });
    connect(acExport_, &QAction::triggered, this, [this] { RunGuarded([this] { acExportExecute(); }); });
    connect(acExportV_, &QAction::triggered, this, [this] { RunGuarded([this] { acExportVExecute(); }); });
    buttons->addWidget(query);
    buttons->addWidget(print);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    // PrintDisabled shows the print button but leaves it disabled unless CanPrint is also set.
    print->setVisible(Def.CanPrint || Def.PrintDisabled);
    acPrint_->setVisible(Def.CanPrint || Def.PrintDisabled);
    acPrint_->setEnabled(Def.CanPrint);
    layout->addLayout(buttons);
    BuildTabs();
    layout->addWidget(pages_, 1);
    auto* bar = new QStatusBar(this);
    // A third, wider panel exists only when the definition asks for the audited-sales note;
    // status_[2] is set only then.
    const std::vector<QLabel*> panels = AddStatusPanels(bar, Def.AuditedSalesNote ? std::vector<int>{200, 200, 420}
                                                                                  : std::vector<int>{200, 200});
    status_[0] = panels[0];
    status_[1] = panels[1];
    if (Def.AuditedSalesNote) {
        status_[2] = panels[2];
        status_[2]->setObjectName("lblAuditedNote");
    }
    layout->addWidget(bar);
    // A window that fills a matrix of every store shows its progress over the second panel while it fills.
    for (const TReportTab& t : Def.Tabs)
        if (t.Kind == TTabKind::StoreMatrix && !progress_) {
            progress_ = new QProgressBar(bar);
            progress_->setObjectName("ProgressBar1");
            PlaceProgressBar(progress_, bar);
            progress_->hide();
        }
    // Runs after the actions and the store combo exist, since it changes both.
    ApplyClerkRestriction();
    ShowTab(Def.StartTab);
    // Called directly because setCurrentIndex emits no currentChanged when the start tab is
    // already current, and the customer list and status must still be set.
    TabChanged();
    resize(900, 560);
}

TfrmReport::~TfrmReport()
{
    // The grids outlive this window's members while the widgets go: they tell it nothing more.
    for (TDumoGrid* g : grids_) disconnect(g, nullptr, this, nullptr);
}

void TfrmReport::BuildCriteria()
{
    auto* grid = new QGridLayout;
    int at = 0;
    const TDateTime today = Today();
    const DateParts now = DecodeDate(today);
    for (const TCriterionDef& def : Def.Criteria) {
        QWidget* w = nullptr;
        switch (def.Kind) {
        case TCriterion::Begin:
        case TCriterion::End:
        case TCriterion::History: {
            auto* d = new QDateEdit(this);
            d->setCalendarPopup(true);
            d->setDisplayFormat(kShortDateFormat);
            // Begin defaults to the first of this month, History to yesterday, and End to today.
            d->setDate(ToQDate(def.Kind == TCriterion::Begin ? EncodeDate(now.year, now.month, 1)
                               : def.Kind == TCriterion::History ? today - 1 : today));
            w = d;
            break;
        }
        case TCriterion::Days: {
            auto* c = new QComboBox(this);
            c->setEditable(true);
            // The choices come from Extra split on '|'. The box is editable so another number can
            // be typed, and QueryTab rejects text that is not numeric.
            c->addItems(QString::fromStdString(def.Extra).split('|'));
            c->setCurrentIndex(0);
            w = c;
            break;
        }
        case TCriterion::NoColor:
        case TCriterion::Group:
        case TCriterion::QuickFill:
            // Check boxes are held in checks_ and read through Checked, not through the Values
            // loop over controls_.
            checks_[def.Kind] = new QCheckBox(QString::fromStdString(def.Extra), this);
            w = checks_[def.Kind];
            // Ticking Group regroups the current tab at once, but only for definitions that name
            // fields shown once per goods.
            if (def.Kind == TCriterion::Group && !Def.GroupOnceFields.empty())
                connect(checks_[def.Kind], &QCheckBox::toggled, this,
                        [this](bool on) { RunGuarded([this, on] { GroupSummary(CurrentTab(), on); }); });
            break;
        case TCriterion::BillCodes: {
            // The bills of the order's customer, ticked in the picker.
            auto* box = new QWidget(this);
            auto* edit = new QLineEdit(box);
            NameTextBox(edit, def);
            QPushButton* pick = WithPickButton(box, edit, "btnPickSales");
            connect(pick, &QPushButton::clicked, this, [this, edit] {
                RunGuarded([this, edit] {
                    // The order number is taken from the Code criterion, since the picker lists
                    // that order's sales bills.
                    const std::string order = TrimText(CriterionText(TCriterion::Code).toStdString());
                    if (order.empty()) {
                        MsgErr("请输入销售订单号！没有销售单号无法对比！");
                        return;
                    }
                    std::string codes = TrimText(edit->text().toStdString());
                    // The codes already in the box are passed to the picker, and the box changes
                    // only when the picking is confirmed.
                    if (PickSaleCodes(order, codes)) edit->setText(QString::fromStdString(codes));
                });
            });
            controls_[def.Kind] = edit;
            w = box;
            break;
        }
        case TCriterion::Name:
        case TCriterion::Code:
        case TCriterion::Vip:
        case TCriterion::Summary: {
            QWidget* input = nullptr;
            // With an item provider the input is an editable combo filled from it; otherwise it is
            // a plain line edit.
            if (def.Items) {
                // Any number may be typed as well as chosen.
                auto* c = new QComboBox(this);
                c->setEditable(true);
                c->setInsertPolicy(QComboBox::NoInsert);
                TStringList items;
                def.Items(items);
                for (int i = 0; i < items.Count(); ++i) c->addItem(QString::fromStdString(items.Strings(i)));
                // Starts with nothing chosen and blank text, so no item is sent until the user
                // picks or types one.
                c->setCurrentIndex(-1);
                c->clearEditText();
                input = c;
            } else {
                input = new QLineEdit(this);
            }
            NameTextBox(input, def);
            if (def.Picker.empty()) {
                w = input;
                break;
            }
            auto* box = new QWidget(this);
            input->setParent(box);
            QPushButton* pick = WithPickButton(box, input, "btnPickOrder");
            // The "..." button stays disabled when the picker named in the definition is not known
            // to HasCodePicker.
            pick->setEnabled(HasCodePicker(def.Picker));
            const TCriterion kind = def.Kind;
            connect(pick, &QPushButton::clicked, this, [this, kind, picker = def.Picker] {
                RunGuarded([this, kind, &picker] {
                    std::string code = CriterionText(kind).toStdString();
                    if (PickCode(picker, code)) SetText(kind, code);
                });
            });
            // controls_ holds the inner input, not the box, so CriterionText and Values read its
            // text.
            controls_[def.Kind] = input;
            w = box;
            break;
        }
        case TCriterion::Season: {
            auto* c = new QComboBox(this);
            c->setEditable(true);
            c->setMaxVisibleItems(30);
            // An "all" entry stands first, none chosen at first; chosen, it asks for no season.
            c->addItem(QString::fromStdString(def.AllText));
            TStringList seasons;
            TDalSeason::LoadItems(seasons);
            for (int i = 0; i < seasons.Count(); ++i) c->addItem(QString::fromStdString(seasons.Strings(i)));
            // With an "all" text the box starts blank. With none, the empty first entry is chosen
            // and sends an empty season.
            if (!def.AllText.empty()) {
                c->setCurrentIndex(-1);
                c->clearEditText();
            }
            w = c;
            break;
        }
        case TCriterion::IncludeCash:
            includeCash_ = new QCheckBox(QString::fromStdString(def.Extra), this);
            w = includeCash_;
            break;
        case TCriterion::SumType: {
            // As a drop-down, SumType is the combo's index. Otherwise the radio buttons carry ids
            // 0, 1, … in caption order, the first one checked, and Values reads the checked id.
            if (def.DropDown) {
                auto* c = new QComboBox(this);
                c->addItems(QString::fromStdString(def.Extra).split('|'));
                c->setCurrentIndex(0);
                w = c;
                break;
            }
            auto* box = new QWidget(this);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            sumType_ = new QButtonGroup(box);
            int id = 0;
            for (const QString& caption : QString::fromStdString(def.Extra).split('|')) {
                auto* r = new QRadioButton(caption, box);
                sumType_->addButton(r, id);
                if (id++ == 0) r->setChecked(true);
                row->addWidget(r);
            }
            w = box;
            break;
        }
        default: {
            auto* c = new QComboBox(this);
            c->setMaxVisibleItems(30);
            FillList(c, def);
            w = c;
            // The combo itself gets the "crit<kind>" name here because the box, not the combo,
            // becomes w.
            if (def.Kind == TCriterion::Category || def.Kind == TCriterion::Area) {
                // The chosen category or customer type beside the list, read-only, in its plain words.
                c->setObjectName(QString::fromStdString("crit" + std::to_string(static_cast<int>(def.Kind))));
                auto* box = new QWidget(this);
                c->setParent(box);
                auto* shown = new QLineEdit(box);
                shown->setObjectName(def.Kind == TCriterion::Category ? "edtInvC" : "edtArea");
                shown->setReadOnly(true);
                shown->setFrame(false);
                shown->setFocusPolicy(Qt::NoFocus);
                // The mirror box starts with the current text and follows every change of the
                // combo's text, trimmed.
                shown->setText(c->currentText().trimmed());
                connect(c, &QComboBox::currentTextChanged, shown, [shown](const QString& text) { shown->setText(text.trimmed()); });
                auto* row = new QHBoxLayout(box);
                row->setContentsMargins(0, 0, 0, 0);
                row->addWidget(c, 1);
                row->addWidget(shown, 1);
                controls_[def.Kind] = c;
                w = box;
                break;
            }
            // Every other list combo stands alone unless this is the customer list and the
            // definition asks for a picker.
            if (def.Kind != TCriterion::Customer || !Def.CustomerPicker) break;
            // The picker chooses the customer of the list; a customer the list does not hold changes nothing.
            auto* box = new QWidget(this);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            c->setParent(box);
            c->setObjectName(QString::fromStdString("crit" + std::to_string(static_cast<int>(def.Kind))));
            pickCustomer_ = new QPushButton("...", box);
            pickCustomer_->setObjectName("btnOpenCustomer");
            pickCustomer_->setMaximumWidth(28);
            row->addWidget(c, 1);
            row->addWidget(pickCustomer_);
            connect(pickCustomer_, &QPushButton::clicked, this, [this, c] {
                RunGuarded([c] {
                    int id = 0;
                    if (!PickCustomer(id)) return;
                    if (const int at = c->findData(id); at >= 0) c->setCurrentIndex(at);
                });
            });
            controls_[def.Kind] = c;
            w = box;
        }
        }
        // w itself is named "crit<kind>" when nothing inside it is held and the criterion has no
        // name of its own. It is also named for the bill-codes box and for any box with a picker.
        const bool held = controls_.find(def.Kind) != controls_.end();   // a control inside w answers for it
        if ((!held && def.Name.empty()) || def.Kind == TCriterion::BillCodes || (held && !def.Picker.empty()))
            w->setObjectName(QString::fromStdString("crit" + std::to_string(static_cast<int>(def.Kind))));
        // When no inner control was registered, w itself answers for the criterion.
        if (!held) controls_[def.Kind] = w;
        // The hint goes on the control that answers for the criterion, which may be inside the
        // box.
        if (!def.Hint.empty()) controls_[def.Kind]->setToolTip(QString::fromStdString(def.Hint));
        if (!def.Note.empty()) {
            auto* box = new QWidget(this);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            // The note label wraps w after naming, so the named widget stays inside the new box.
            w->setParent(box);
            row->addWidget(w, 1);
            row->addWidget(new QLabel(QString::fromStdString(def.Note), box));
            w = box;
        }
        // Example: the sixth criterion (at = 5) lands on row 1, with its label in column 2 and its
        // widget in column 3.
        const int row = at / 4, col = (at % 4) * 2;
        if (!def.Label.empty()) grid->addWidget(new QLabel(QString::fromStdString(def.Label), this), row, col);
        grid->addWidget(w, row, col + 1);
        ++at;
    }
    // layout() is the QVBoxLayout set in the constructor, so this static_cast relies on
    // BuildCriteria running there.
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);
}

void TfrmReport::FillList(QComboBox* combo, const TCriterionDef& def)
{
    TStringList items;
    switch (def.Kind) {
    case TCriterion::Store: case TCriterion::StoreOut: case TCriterion::StoreIn:
        if (DalStore) DalStore->GetItems(items);
        break;
    case TCriterion::Vendor: if (DalVendor) DalVendor->GetItems(items); break;
    case TCriterion::Customer: if (DalCustomer) DalCustomer->GetItems(items); break;
    case TCriterion::Brand: if (DalBrand) DalBrand->GetItems(items); break;
    case TCriterion::Area: if (DalArea) DalArea->GetItems(items); break;
    case TCriterion::Category: TDalInventoryC::LoadItems(items); break;
    case TCriterion::Color: if (DalColor) DalColor->GetItems(items); break;
    case TCriterion::Employ: if (DalEmploy) DalEmploy->GetItems(items); break;
    case TCriterion::BillType: {
        TStringList keys, names;
        // Extra names the dictionary, and each key becomes the item's id through atoi, so a
        // non-numeric key gives 0.
        TRefdictDal().GetKeyItems(def.Extra, keys, names);
        for (int i = 0; i < names.Count() && i < keys.Count(); ++i)
            items.AddObject(names.Strings(i), std::atoi(keys.Strings(i).c_str()));
        break;
    }
    default: break;
    }
    // The "all" entry carries id 0, which Values reads as no choice.
    if (!def.AllText.empty()) combo->addItem(QString::fromStdString(def.AllText), 0);
    for (int i = 0; i < items.Count(); ++i) combo->addItem(QString::fromStdString(items.Strings(i)), items.Objects(i));
    // The first entry is chosen: "all" when there is one, otherwise the first item.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void TfrmReport::BuildTabs()
{
    pages_ = new QTabWidget(this);
    for (size_t i = 0; i < Def.Tabs.size(); ++i) {
        const TReportTab& tab = Def.Tabs[i];
        auto* grid = new TDumoGrid(pages_);
        // The grid's object name "dbg<i>" follows the tab index.
        grid->setObjectName(QString("dbg%1").arg(i));
        grid->View()->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->View()->verticalHeader()->setDefaultSectionSize(22);
        SetStripedRows(*grid, kStripe);
        grid->SetFooterColor(kFooterYellow);
        // grids_, data_ and built_ grow together, so a tab index picks the same entry in all
        // three.
        grids_.push_back(grid);
        data_.push_back(std::make_unique<TDataSet>());
        built_.push_back(false);
        pages_->addTab(grid, QString::fromStdString(tab.Caption));
        const int index = static_cast<int>(i);
        connect(grid, &TDumoGrid::statusTextChanged, this, [this] { UpdateStatus(); });
        connect(grid->View(), &QTableView::doubleClicked, this, [this, index] {
            const TReportTab& t = Def.Tabs[static_cast<size_t>(index)];
            // A clerk does not open the ledger by double click; the row menu still asks for its right.
            if (t.DblClickItem >= 0) {
                // A double click on a tab with a chosen row-menu item runs that item. A Ledger
                // item is skipped for a user of kind 2.
                if (t.RowMenu[static_cast<size_t>(t.DblClickItem)].Action != TRowAction::Ledger || CurrentUser.UserKind != 2)
                    RunGuarded([this, &t] { RowAction(t.DblClickItem); });
                return;
            }
            // Drilling from a summary or opening a document is off under the clerk restriction.
            if (!drillAllowed_) return;
            RunGuarded([this, index] {
                if (Def.Tabs[static_cast<size_t>(index)].Kind == TTabKind::Summary) SummaryDblClick();
                else DetailDblClick();
            });
        });
        if (!tab.RowMenu.empty()) {
            grid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid->View(), &QWidget::customContextMenuRequested, this, [this, grid, index](const QPoint& at) {
                // The menu is rebuilt on every right click from the tab's row-menu items.
                QMenu menu(this);
                const TReportTab& t = Def.Tabs[static_cast<size_t>(index)];
                for (size_t i = 0; i < t.RowMenu.size(); ++i) {
                    if (t.RowMenu[i].Action == TRowAction::Separator) {
                        menu.addSeparator();
                        continue;
                    }
                    QAction* a = menu.addAction(QString::fromStdString(t.RowMenu[i].Caption));
                    // Items with the None action are shown but disabled.
                    a->setEnabled(t.RowMenu[i].Action != TRowAction::None);
                    connect(a, &QAction::triggered, this, [this, i] { RunGuarded([this, i] { RowAction(static_cast<int>(i)); }); });
                }
                menu.exec(grid->View()->viewport()->mapToGlobal(at));
            });
        }
        const TReportTab* t = &tab;
        // Empty or null cells take kInfoColor when the tab asks for it.
        if (t->EmptyCellsInfo)
            grid->SetCellColorHook([grid](int row, int column) -> QColor {
                const Value v = grid->Model()->CellValue(row, column);
                return v.IsNull() || v.AsString().empty() ? kInfoColor : QColor();
            });
        if (!t->RedWhenType.empty() || !t->RedWhenNegative.empty())
            grid->SetCellTextColorHook([grid, t](int row, int) -> QColor {
                const auto value = [&](const std::string& field) {
                    const int column = grid->ColumnOfField(field);
                    return column < 0 ? Value() : grid->Model()->CellValue(row, column);
                };
                bool red = false;
                if (!t->RedWhenType.empty()) {
                    const Value v = value(t->TypeField);
                    red = !v.IsNull() && v.AsString() == t->RedWhenType;
                }
                if (!t->RedWhenNegative.empty()) {
                    const Value v = value(t->RedWhenNegative);
                    red = red || (!v.IsNull() && v.AsFloat() < 0);
                }
                return red ? QColor(Qt::red) : QColor();
            });
    }
    connect(pages_, &QTabWidget::currentChanged, this, [this] { TabChanged(); });
}

bool TfrmReport::Checked(TCriterion kind) const
{
    const auto it = checks_.find(kind);
    // False when the criterion has no check box.
    return it != checks_.end() && it->second->isChecked();
}

QString TfrmReport::CriterionText(TCriterion kind) const
{
    const auto it = controls_.find(kind);
    if (it == controls_.end()) return {};
    // Only a combo's or line edit's text is read; any other control gives an empty string.
    if (auto* c = qobject_cast<QComboBox*>(it->second)) return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(it->second)) return e->text();
    return {};
}

void TfrmReport::ApplyClerkRestriction()
{
    // Applies only to a user of kind 2, and only when the definition sets ClerkRestricted or
    // ClerkOwnStore.
    if ((!Def.ClerkRestricted && !Def.ClerkOwnStore) || CurrentUser.UserKind != 2) return;
    if (auto it = controls_.find(TCriterion::Store); it != controls_.end()) {
        auto* combo = static_cast<QComboBox*>(it->second);
        // The store list is fixed on the user's own store and disabled.
        combo->setCurrentIndex(combo->findData(CurrentUser.StoreId));
        combo->setEnabled(false);
    }
    // ClerkOwnStore alone stops after the store lock. ClerkRestricted also turns off drilling and
    // hides printing, and export then depends on the export right.
    if (!Def.ClerkRestricted) return;
    drillAllowed_ = false;
    acPrint_->setVisible(false);
    acExport_->setEnabled(CurrentUser.HasRight(rights::ReportExport));
}

TCriteriaValues TfrmReport::Values() const
{
    TCriteriaValues v;
    for (const auto& [kind, w] : controls_) {
        if (auto* d = qobject_cast<QDateEdit*>(w)) {
            (kind == TCriterion::Begin ? v.Begin : kind == TCriterion::History ? v.History : v.End) = FromQDate(d->date());
        } else if (kind == TCriterion::SumType) {
            if (auto* c = qobject_cast<QComboBox*>(w)) v.SumType = std::max(0, c->currentIndex());
        } else if (kind == TCriterion::Days) {
            // Text that is not numeric, including an empty box, sends 0 days.
            const std::string days = TrimText(static_cast<QComboBox*>(w)->currentText().toStdString());
            v.Days = IsNumeric(days) ? std::atoi(days.c_str()) : 0;
        } else if (IsList(kind)) {
            const int id = ComboId(w);
            switch (kind) {
            case TCriterion::Store: v.Store = id; break;
            case TCriterion::StoreOut: v.StoreOut = id; break;
            case TCriterion::StoreIn: v.StoreIn = id; break;
            case TCriterion::Vendor: v.Vendor = id; break;
            case TCriterion::Customer: v.Customer = id; break;
            case TCriterion::Brand: v.Brand = id; break;
            case TCriterion::Area: v.Area = id; break;
            case TCriterion::Category:
                v.Category = id;
                // A chosen category also sends its code, looked up from its id.
                if (id && DalInventoryC) DalInventoryC->GetCodeById(id, v.CategoryCode);
                break;
            case TCriterion::Color: v.Color = id; break;
            case TCriterion::BillType: v.BillType = id; break;
            case TCriterion::Employ:
                // The employee is sent by the name shown rather than by id, and as empty when
                // "all" is chosen.
                v.Employ = id ? static_cast<QComboBox*>(w)->currentText().toStdString() : std::string();
                break;
            default: break;
            }
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) {
            const std::string text = CriterionText(kind).toStdString();
            switch (kind) {
            case TCriterion::Code: v.Code = text; break;
            case TCriterion::Name: v.Name = text; break;
            case TCriterion::BillCodes: v.BillCodes = text; break;
            case TCriterion::Vip: v.Vip = text; break;
            case TCriterion::Season:
                v.Season = text;
                for (const TCriterionDef& d : Def.Criteria)
                    if (d.Kind == kind && !d.AllText.empty() && text == d.AllText) v.Season.clear();
                break;
            // Any other text criterion is sent as the Summary value.
            default: v.Summary = text; break;
            }
        }
    }
    v.IncludeCash = includeCash_ && includeCash_->isChecked();
    // The radio group's checked id replaces any SumType read in the loop.
    if (sumType_) v.SumType = sumType_->checkedId();
    v.NoColor = Checked(TCriterion::NoColor);
    v.Group = Checked(TCriterion::Group);
    v.QuickFill = Checked(TCriterion::QuickFill);
    return v;
}

void TfrmReport::SetCode(const std::string& code) { SetText(TCriterion::Code, code); }

void TfrmReport::SetColor(int colorId) { SetListValue(TCriterion::Color, colorId); }

void TfrmReport::SetListValue(TCriterion kind, int id)
{
    if (auto it = controls_.find(kind); it != controls_.end()) {
        auto* combo = static_cast<QComboBox*>(it->second);
        // A colour missing from the list leaves "all" chosen, so the detail still shows the goods.
        const int at = combo->findData(id);
        // findData gives -1 for a missing id, which is replaced by index 0.
        combo->setCurrentIndex(at >= 0 ? at : 0);
    }
}

void TfrmReport::SetText(TCriterion kind, const std::string& text)
{
    const auto it = controls_.find(kind);
    if (it == controls_.end()) return;
    if (auto* e = qobject_cast<QLineEdit*>(it->second)) e->setText(QString::fromStdString(text));
    else if (auto* c = qobject_cast<QComboBox*>(it->second); c && c->isEditable()) c->setEditText(QString::fromStdString(text));
}

void TfrmReport::SetDates(TDateTime begin, TDateTime end)
{
    if (auto it = controls_.find(TCriterion::Begin); it != controls_.end())
        static_cast<QDateEdit*>(it->second)->setDate(ToQDate(begin));
    if (auto it = controls_.find(TCriterion::End); it != controls_.end())
        static_cast<QDateEdit*>(it->second)->setDate(ToQDate(end));
}

int TfrmReport::CurrentTab() const { return pages_->currentIndex(); }

void TfrmReport::ShowTab(int tab) { pages_->setCurrentIndex(tab); }

void TfrmReport::TabChanged()
{
    // A list used by one tab only (the statement's customer) is enabled there.
    if (Def.PartyOnlyOnTab)
        if (auto it = controls_.find(TCriterion::Customer); it != controls_.end()) {
            // The customer list is enabled only on the last tab, and its picker button follows it.
            it->second->setEnabled(CurrentTab() == static_cast<int>(Def.Tabs.size()) - 1);
            if (pickCustomer_) pickCustomer_->setEnabled(it->second->isEnabled());
        }
    UpdateStatus();
}

QString TfrmReport::ProgressText() const { return status_[1]->text(); }
QString TfrmReport::RecordText() const { return status_[0]->text(); }
// Empty when the window has no third status panel.
QString TfrmReport::AuditedText() const { return status_[2] ? status_[2]->text() : QString(); }
bool TfrmReport::PrintAllowed() const { return acPrint_->isVisible() && acPrint_->isEnabled(); }
bool TfrmReport::ExportAllowed() const { return acExport_->isEnabled(); }

// The rows of the last query are let go before the call for the new ones: a window asked again holds one answer,
// not the old one beside the new one while it arrives.
void TfrmReport::LetGoOfRows(TDataSet& ds)
{
    if (ds.Active()) ds.EmptyDataSet();
}

void TfrmReport::Progress(const char* text)
{
    // Events are processed without user input, so the label repaints during a long call while
    // clicks and keys wait.
    status_[1]->setText(QString::fromUtf8(text));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmReport::UpdateStatus()
{
    const int tab = CurrentTab();
    // A window with no tabs has index -1 and leaves the record text unchanged.
    if (tab < 0) return;
    status_[0]->setText(QString::fromStdString(RecordPosText(Data(tab))));
}

void TfrmReport::acQueryExecute()
{
    // Only the query button asks for the code; a ledger opened from another report runs with what it was given.
    if (!Def.NeedsCodeText.empty() && TrimText(Values().Code).empty()) throw EDumoError(Def.NeedsCodeText);
    // A required criterion left blank shows its message and stops, without throwing.
    for (const TCriterionDef& c : Def.Criteria)
        if (!c.Required.empty() && TrimText(CriterionText(c.Kind).toStdString()).empty()) {
            MsgErr(c.Required);
            return;
        }
    QueryTab(CurrentTab());
}

// Checks the Days text, the tab's right and its party, then fills the tab according to its kind.
// Afterwards it widens the columns and updates the status, adding the audited-sales note when the
// definition asks for one.
void TfrmReport::QueryTab(int tab)
{
    const TReportTab& t = Def.Tabs.at(static_cast<size_t>(tab));
    for (const TCriterionDef& c : Def.Criteria)
        if (c.Kind == TCriterion::Days && !IsNumeric(TrimText(CriterionText(TCriterion::Days).toStdString())))
            throw EDumoError(c.Invalid);
    // A tab right the user does not hold stops the query with the data left as it was.
    if (t.Right && !CurrentUser.CheckRight(t.Right)) return;
    if (t.NeedsParty) {
        const TCriteriaValues v = Values();
        // The pay report list needs a vendor and every other report a customer; id 0, the "all"
        // entry, throws the tab's text.
        if ((Def.ClassName == "TfrmPayReportList" ? v.Vendor : v.Customer) == 0) throw EDumoError(t.NeedsPartyText);
    }
    switch (t.Kind) {
    case TTabKind::Summary:
        QuerySummary(tab, t);
        // A ticked Group box regroups the fresh rows when the definition names fields shown once.
        if (!Def.GroupOnceFields.empty() && Checked(TCriterion::Group)) GroupSummary(tab, true);
        break;
    case TTabKind::Detail: QueryDetail(tab); break;
    case TTabKind::List: QueryList(tab); break;
    case TTabKind::StoreMatrix: QueryStoreMatrix(tab); break;
    case TTabKind::PartyMatrix: QueryPartyMatrix(tab); break;
    }
    WidenToShowSumsDatesAndNames(*Grid(tab));
    ShowValuesWhole(*Grid(tab));
    UpdateStatus();
    if (Def.AuditedSalesNote) {
        const TCriteriaValues v = Values();
        // The note counts unaudited sales in the chosen dates and store.
        status_[2]->setText(QString::fromStdString(AuditedSalesNote(CountUnauditedSales(v.Begin, v.End, v.Store))));
    }
}

void TfrmReport::GroupSummary(int tab, bool on)
{
    if (Def.Tabs.at(static_cast<size_t>(tab)).Kind != TTabKind::Summary) return;
    TDataSet& summary = Data(tab);
    TDumoGrid* grid = Grid(tab);
    // Grouped rows keep the order of their goods: no sorting by the titles meanwhile.
    grid->AutoSortMarking = !on;
    if (!summary.Active()) return;
    std::vector<std::string> once;
    // Only the once-shown fields the summary has are passed to the grouping.
    for (const std::string& f : Def.GroupOnceFields)
        if (summary.FindField(f)) once.push_back(f);
    if (on) TCDSHelper::BeginGrouping(summary, "CInvcode", "", once);
    else TCDSHelper::EndGrouping(summary, once);
    grid->View()->viewport()->update();
}

void TfrmReport::EnsureSummary(int tab)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    TDataSet& summary = Data(tab);
    TDumoGrid* grid = Grid(tab);
    if (!built_[static_cast<size_t>(tab)]) {
        // The grid is detached while the fields are rebuilt, and attached again once they exist.
        grid->SetDataSet(nullptr);
        // The last argument is true when the tab has no blocks.
        TDataHelper::BuildDictDataSet(t.Dictionary, summary, t.Blocks.empty());
        summary.LogChanges = false;
        // The service works the averages out from unrounded sums; they are shown to cents.
        for (const std::string& name : AverageFields(Def, t))
            if (TField* f = summary.FindField(name)) f->DisplayFormat = "0.00";
        built_[static_cast<size_t>(tab)] = true;
        grid->SetDataSet(&summary);
        ShowNamesOfIdColumns(*grid, summary);
        grid->SetFrozenColumns(t.Frozen);
        SetupGridFooter(*grid, t.FooterExcluded);
        EnableGridSorting(*grid, true);
        // The saved layout is restored after the columns exist, under the same section closeEvent
        // saves to.
        grid->RestoreLayout(Def.LayoutSection);
    }
}

void TfrmReport::Shape(int tab, TDataSet& lines, TDataSet& sizes)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    // A tab with blocks has them passed to the shaping; otherwise only the pivot keys are.
    if (t.Blocks.empty()) ShapeSummary(lines, sizes, Data(tab), t.PivotKeys);
    else ShapeSummary(lines, sizes, Data(tab), t.PivotKeys, t.Blocks);
}

void TfrmReport::QuerySummary(int tab, const TReportTab& call)
{
    EnsureSummary(tab);
    LetGoOfRows(Data(tab));
    Progress("计算中...");
    std::vector<TDataPacket> reply = CallReport(Def, call, Values());
    Progress("正在读取数据...");
    TDataSet lines, sizes;
    // A missing reply set leaves its data set unopened, and Shape receives it that way.
    if (reply.size() > 0) lines.SetData(reply[0]);
    if (reply.size() > 1) sizes.SetData(reply[1]);
    // Virtual, so a subclass can shape the rows its own way.
    Shape(tab, lines, sizes);
    Grid(tab)->UpdateFooters();
    Progress("完成！");
}

void TfrmReport::QueryStoreMatrix(int tab)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    TDumoGrid* grid = Grid(tab);
    TDataSet& matrix = Data(tab);
    if (!built_[static_cast<size_t>(tab)]) {
        // The columns follow the stores and sizes known when the window first queries.
        TStringList stores;
        if (DalStore) DalStore->GetItems(stores);
        std::vector<std::pair<int, std::string>> storeList, sizeList;
        for (int i = 0; i < stores.Count(); ++i) storeList.emplace_back(stores.Objects(i), stores.Strings(i));
        TStringList sizes;
        TDataHelper::LoadSizeList(TDataHelper::GetDefaultSizeGroupId(), sizes);
        for (int i = 0; i < sizes.Count(); ++i) sizeList.emplace_back(sizes.Objects(i), sizes.Strings(i));
        grid->SetDataSet(nullptr);
        const TFieldArr fields = StoreMatrixFields(storeList, sizeList);
        BuildFieldsDataSet(matrix, fields);
        matrix.LogChanges = false;
        grid->SetDataSet(&matrix);
        ApplyFieldAttribs(*grid, fields, false, false);
        ShowNamesOfIdColumns(*grid, matrix);
        // The columns stay once built: the permissions are asked for once, not at every query.
        if (!t.FieldPermissions.empty()) HideFieldPermissionColumns(*grid, t.FieldPermissions);
        SetupGridFooter(*grid, t.FooterExcluded);
        built_[static_cast<size_t>(tab)] = true;
    }
    // The bar is shown for the query only, also when it fails.
    struct Shown {
        QProgressBar* bar;
        explicit Shown(QProgressBar* b) : bar(b) { if (bar) bar->show(); }
        ~Shown() { if (bar) bar->hide(); }
    } shown(progress_);
    LetGoOfRows(matrix);
    Progress("计算中...");
    std::vector<TDataPacket> reply = CallReport(Def, t, Values());
    TDataSet main, cells;
    if (reply.size() > 0) main.SetData(reply[0]);
    if (reply.size() > 1) cells.SetData(reply[1]);
    // The callback moves the shared bar as the matrix fills, and does nothing without a bar.
    FillStoreMatrix(main, cells, matrix, [this](int done, int total) {
        if (!progress_) return;
        progress_->setMaximum(total);
        progress_->setValue(done);
    });
    // The first three columns stay in view while scrolling across the store columns.
    grid->SetFrozenColumns(3);
    grid->UpdateFooters();
    Progress("完成！");
}

void TfrmReport::QueryDetail(int tab)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    LetGoOfRows(Data(tab));
    Progress("计算中...");
    std::vector<TDataPacket> reply = CallReport(Def, t, Values());
    Progress("正在读取数据...");
    TDumoGrid* grid = Grid(tab);
    // The grid is detached while the data set takes the new packet. An empty reply gives an empty
    // packet.
    grid->SetDataSet(nullptr);
    Data(tab).SetData(reply.empty() ? TDataPacket() : reply[0]);
    Data(tab).LogChanges = false;
    grid->SetDataSet(&Data(tab));
    ApplyColumns(tab);
    Progress("完成！");
}

void TfrmReport::QueryList(int tab)
{
    // Tabs filled by one call (the card detail's four lists) are filled together.
    int first = tab;
    while (first > 0 && Def.Tabs[static_cast<size_t>(first)].SharedCall) --first;
    const TReportTab& t = Def.Tabs[static_cast<size_t>(first)];
    for (size_t i = static_cast<size_t>(first); i < Def.Tabs.size(); ++i) {
        // The group ends at the first tab after the first one that is not shared.
        if (i > static_cast<size_t>(first) && !Def.Tabs[i].SharedCall) break;
        LetGoOfRows(Data(static_cast<int>(i)));
    }
    Progress("计算中...");
    std::vector<TDataPacket> reply = CallReport(Def, t, Values());
    Progress("正在读取数据...");
    for (size_t i = static_cast<size_t>(first); i < Def.Tabs.size(); ++i) {
        const TReportTab& each = Def.Tabs[i];
        if (i > static_cast<size_t>(first) && !each.SharedCall) break;
        TDumoGrid* grid = Grid(static_cast<int>(i));
        grid->SetDataSet(nullptr);
        const size_t set = static_cast<size_t>(each.SetIndex);
        // Each tab takes the reply set named by its SetIndex. An index beyond the reply gives an
        // empty packet.
        Data(static_cast<int>(i)).SetData(set < reply.size() ? reply[set] : TDataPacket());
        Data(static_cast<int>(i)).LogChanges = false;
        grid->SetDataSet(&Data(static_cast<int>(i)));
        ApplyColumns(static_cast<int>(i));
    }
    Progress("完成！");
}

void TfrmReport::QueryPartyMatrix(int tab)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    const TCriteriaValues v = Values();
    // The columns follow the store or customer list at every query.
    TStringList parties;
    if (v.SumType == 0 && DalStore) DalStore->GetItems(parties);
    else if (v.SumType == 1 && DalCustomer) DalCustomer->GetItems(parties);
    else if (v.SumType > 1) throw EDumoError("未知列表类型！");
    // The goods code is the first column, and the only one frozen below.
    TFieldArr fields = {{"CInvCode", "款号", 15, true, false, false, FieldType::String, 50}};
    for (int i = 0; i < parties.Count(); ++i)
        fields.push_back({SizeColumnName(parties.Objects(i)), parties.Strings(i), 7, true, false, false,
                          FieldType::Float, 0});
    TDumoGrid* grid = Grid(tab);
    TDataSet& matrix = Data(tab);
    grid->SetDataSet(nullptr);
    BuildFieldsDataSet(matrix, fields);
    matrix.LogChanges = false;
    grid->SetDataSet(&matrix);
    ApplyFieldAttribs(*grid, fields, false, false);
    grid->SetFrozenColumns(1);
    SetupGridFooter(*grid, {});
    Progress("正在计算数据，请稍后...");
    TReportTab call = t;
    const size_t bar = t.Proc.find('|');
    // Proc holds two procedures split by '|': "a|b" calls "a" for stores and "b" otherwise.
    // Without a '|', npos + 1 wraps to 0 and both take the whole text.
    call.Proc = v.SumType == 0 ? t.Proc.substr(0, bar) : t.Proc.substr(bar + 1);
    std::vector<TDataPacket> reply = CallReport(Def, call, v);
    Progress("正在处理数据，请稍后...");
    TDataSet main, cells;
    if (reply.size() > 0) main.SetData(reply[0]);
    if (reply.size() > 1) cells.SetData(reply[1]);
    // Cells are pivoted into the party columns, one row per goods code.
    ShapeSummary(main, cells, matrix, {"cinvcode"});
    grid->UpdateFooters();
    Progress("完成！");
}

void TfrmReport::ApplyColumns(int tab)
{
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    TDumoGrid* grid = Grid(tab);
    ApplyFieldAttribs(*grid, t.Columns, false, false);
    // How a bill was settled reads as words; any other value shows nothing. The grid shows a key column
    // through its pick list, and the export takes what the grid shows.
    SetColumnKeys(*grid, "iPay", {"0", "1"}, {"现金", "挂帐"});
    std::vector<std::string> excluded = t.FooterExcluded;
    SetupGridFooter(*grid, excluded);
    // "合计" under the first column shown.
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (grid->ColumnVisible(c)) {
            grid->Footer(c, 0) = TFooterItem{TFooterKind::Static, "合计"};
            break;
        }
    grid->UpdateFooters();
}

void TfrmReport::RowAction(int item)
{
    const int tab = CurrentTab();
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    TDataSet& ds = Data(tab);
    // An item index outside the menu, or a tab with no open rows, does nothing.
    if (item < 0 || static_cast<size_t>(item) >= t.RowMenu.size() || !ds.Active() || ds.IsEmpty()) return;
    TField* code = ds.FindField("cinvcode");
    TField* color = ds.FindField("colorid");
    // Code and colour come from the current row; a missing or null field gives an empty code and
    // colour 0.
    const std::string codeText = code && !code->IsNull() ? code->AsString() : std::string();
    const int colorId = color && !color->IsNull() ? static_cast<int>(color->AsInteger()) : 0;
    switch (t.RowMenu[static_cast<size_t>(item)].Action) {
    case TRowAction::Separator:
    case TRowAction::None:
        break;
    case TRowAction::Export:
        acExportExecute();
        break;
    case TRowAction::Photo: {
        TField* name = ds.FindField("cinvname");
        ShowPhoto(codeText, name && !name->IsNull() ? name->AsString() : std::string());
        break;
    }
    case TRowAction::StoreStock:
        // With StoreStockAllOnly, the per-store stock opens only while "all" stores are chosen.
        if (Def.StoreStockAllOnly && Values().Store != 0) return;
        if (!codeText.empty()) ShowStoreStock(codeText, colorId);
        break;
    case TRowAction::SalesReport: {
        // A further sales report each time, for this row's goods and the window's dates and customer.
        TField* goods = ds.FindField("CInvCode");
        // The base Values is called directly, so a subclass's rewriting of the criteria does not
        // reach the new report.
        const TCriteriaValues v = TfrmReport::Values();
        auto* report = new TfrmReport(*FindReportDef("TfrmSellReport"));
        report->SetDates(v.Begin, v.End);
        report->SetListValue(TCriterion::Customer, v.Customer);
        report->SetCode(goods && !goods->IsNull() ? goods->AsString() : std::string());
        report->ShowTab(0);
        // A fresh local slot means the new window is not kept in the report registry, and each use
        // opens another one.
        QPointer<TfrmReport> slot;
        ShowMdiChild<TfrmReport>(slot, [report] { return report; });
        report->acQueryExecute();
        break;
    }
    case TRowAction::Ledger: {
        if (!CurrentUser.CheckRight(rights::StockDetail)) return;
        const TCriteriaValues v = TfrmReport::Values();
        // The ledger ends today when the definition says so, otherwise on the History date.
        OpenStockLedger(codeText, colorId, v.Store, Def.LedgerToday ? Today() : v.History);
        break;
    }
    }
}

void TfrmReport::SummaryDblClick()
{
    const int tab = CurrentTab();
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    // A tab with DrillTo below zero, or with no rows, does not drill.
    if (t.DrillTo < 0 || !Data(tab).Active() || Data(tab).IsEmpty()) return;
    TCriteriaValues v = Values();
    // DrillDown takes the current row's values into v, which are then set into the criteria before
    // the target tab is queried.
    DrillDown(Data(tab), v);
    SetCode(v.Code);
    SetColor(v.Color);
    ShowTab(t.DrillTo);
    QueryTab(t.DrillTo);
}

void TfrmReport::DetailDblClick()
{
    const int tab = CurrentTab();
    const TReportTab& t = Def.Tabs[static_cast<size_t>(tab)];
    TDataSet& ds = Data(tab);
    if (t.Documents.empty() || !ds.Active() || ds.IsEmpty()) return;
    TField* type = ds.FindField(t.TypeField);
    // The row's type field chooses which document opens. A type with no document does nothing.
    const TDocOpen* doc = DocumentFor(t, type ? type->AsString() : std::string());
    if (!doc) return;
    // The bill id is the row's first field, and an id of 0 or less opens nothing.
    const int id = static_cast<int>(ds.Fields(0).AsInteger());
    if (id <= 0) return;
    // The document's own open right, as its window asks for it.
    if (!CurrentUser.CheckRight(doc->OpenRight)) return;
    if (!OpenBill(doc->WindowClass, id, doc->Browse)) MsgInfo(kNoDocumentWindowText);
}

void TfrmReport::acPrintExecute()
{
    if (!PrintAllowed()) return;
    // What is printed is what the user sees: the tab shown, under its own title.
    const int tab = CurrentTab();
    // Combo and date texts are gathered for the print header; line-edit texts are not among them.
    std::vector<std::pair<TCriterion, std::string>> texts;
    for (const auto& [kind, w] : controls_) {
        if (auto* c = qobject_cast<QComboBox*>(w)) texts.emplace_back(kind, c->currentText().toStdString());
        else if (auto* d = qobject_cast<QDateEdit*>(w)) texts.emplace_back(kind, d->date().toString(kShortDateFormat).toStdString());
    }
    int width = 0;
    try {
        // A PageWidth that is missing or not a number gives width 0, since stoi throws on it.
        width = std::stoi(GetSimpleValue("PageWidth"));
    } catch (const std::exception&) {
        width = 0;
    }
    TGridPrinter printer;
    printer.BeforeGridFile = Def.PrintTopFile;
    PreviewGridPrint(printer, *Grid(tab), PrintTitleOf(Def, tab), JoinSpread(width, PrintHeaderItems(Def, tab, texts, Today())),
                     GetSimpleValue("BtCenter"), std::string());
}

void TfrmReport::acExportExecute()
{
    if (!acExport_->isEnabled()) return;
    ExportGridToExcel(*Grid(CurrentTab()));
}

void TfrmReport::acExportVExecute()
{
    const int tab = CurrentTab();
    // Only a summary tab with open data is exported with vertical sizes.
    if (Def.Tabs[static_cast<size_t>(tab)].Kind != TTabKind::Summary || !Data(tab).Active()) return;
    TDMGridPopupMenu::ExportVerticalSizes(Data(tab));
}

void TfrmReport::closeEvent(QCloseEvent* event)
{
    // Only summary tabs that were built save their layout, matching where EnsureSummary restores
    // it.
    for (size_t i = 0; i < Def.Tabs.size(); ++i)
        if (Def.Tabs[i].Kind == TTabKind::Summary && built_[i]) grids_[i]->SaveLayout(Def.LayoutSection);
    TDumoForm::closeEvent(event);
}

namespace {
std::map<std::string, QPointer<TfrmReport>>& OpenReports()
{
    // Maps class names to open windows. QPointer turns null once a window is destroyed, so a
    // closed report reads as absent.
    static std::map<std::string, QPointer<TfrmReport>> open;
    return open;
}
}  // namespace

TfrmReport* OpenReport(const std::string& className)
{
    const auto it = OpenReports().find(className);
    return it == OpenReports().end() ? nullptr : it->second.data();
}

void OpenStockLedger(const std::string& code, int colorId, int storeId, TDateTime end)
{
    // ShowReport gives null for an unknown class or a refused right, and then no ledger opens.
    TfrmReport* ledger = ShowReport(kStockLedgerClass);
    if (!ledger) return;
    // Repaints so the window is drawn before the query blocks it.
    ledger->repaint();
    ledger->SetListValue(TCriterion::Store, storeId);
    ledger->SetColor(colorId);
    ledger->SetCode(code);
    // Both dates are set to the end date.
    ledger->SetDates(end, end);
    // The query runs with whatever code was set; the empty-code check is the query button's.
    ledger->QueryTab(0);
}

TfrmReport* ShowReport(const std::string& className)
{
    const TReportDef* reportDef = FindReportDef(className);
    if (!reportDef) return nullptr;
    // The report's own right is checked before any window is shown or brought back.
    if (reportDef->Right && !CurrentUser.CheckRight(reportDef->Right)) return nullptr;
    QPointer<TfrmReport>& slot = OpenReports()[className];
    return ShowMdiChild<TfrmReport>(slot, [reportDef, className]() -> TfrmReport* {
        // The stock summary and the three customer reports get their own window classes; every
        // other definition uses this base window.
        if (className == kStockSummaryClass) return new TfrmRealtimeStock;
        if (className == kCusStockClass || className == kCusSellClass || className == kCusProfitClass)
            return new TfrmCusReport(*reportDef);
        return new TfrmReport(*reportDef);
    });
}

#include "moc_frmReport.cpp"
