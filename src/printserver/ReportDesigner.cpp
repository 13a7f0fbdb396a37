/*
 * A modal editor for a copy of a report template, with a toolbar, a band list and a data tree on
 * the left, the design canvas in the middle and a property table on the right. Canvas signals
 * refill the property table and move the band list. Edits from the table, its combo boxes and the
 * data tree all go through SetProperty, and the filling_ flag keeps the table's own rebuilding
 * from being taken as edits. Placing an object runs from ArmObject through the canvas's
 * PlaceRequested signal to PlaceObject. The template leaves the dialog only through the OnSave
 * callback, and closing asks about unsaved changes.
 */
#include "printserver/ReportDesigner.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFile>
#include "ui/FileDialog.h"
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DataSet.h"
#include "printserver/BarcodeShape.h"
#include "printserver/DesignCanvas.h"
#include "printserver/PageSetupDialog.h"
#include "printserver/ReportEngine.h"
#include "printserver/ReportError.h"
#include "printserver/ReportMessage.h"
#include "printserver/ReportPreview.h"
#include "core/TextUtil.h"

namespace {
// The shown values of yes/no properties; ToBool also takes 1/0 and true/false.
const char* const kYes = "是";
const char* const kNo = "否";

// Key is what SetProperty switches on and what Property looks rows up by; Label is only shown.
// Non-empty Choices make FillProperties put a combo box in the value cell.
struct TPropertyDef {
    const char* Key;
    const char* Label;
    QStringList Choices;   // empty: free text
    bool ReadOnly = false;
};

const QStringList kBool = {QString::fromUtf8(kYes), QString::fromUtf8(kNo)};
// Shown in Chinese; the words of the template file are taken too.
const QStringList kHAligns = {"左对齐", "居中", "右对齐"};
const QStringList kVAligns = {"顶端对齐", "居中", "底端对齐"};
const QStringList kHAlignWords = {"left", "center", "right"};
const QStringList kVAlignWords = {"top", "center", "bottom"};

// Looks in the shown list first, then in the file words, so both lists must keep the enum's order.
// For example, "center" is not among the shown texts, is found at word index 1, and gives enum
// value 1.
int Choice(const QStringList& shown, const QStringList& words, const QString& value) {
    const int at = shown.indexOf(value);
    return at >= 0 ? at : words.indexOf(value);
}
// The list position is cast to and from BarcodeType, so its order must follow that enum.
const QStringList kBarcodes = {"Code128", "EAN13", "QR"};

QString YesNo(bool v) { return QString::fromUtf8(v ? kYes : kNo); }
// How long a code the barcode's box prints readably on a label.
QString BarcodeCapacity(const TReportObject& o) {
    return QString::fromStdString(BarcodeCapacityText(o.Barcode, QSizeF(o.Width, o.Height)));
}
QString BarcodeCapacityTip(const TReportObject& o) {
    return QString::fromStdString(BarcodeCapacityExplanation(QSizeF(o.Width, o.Height)));
}
// Up to 10 significant digits without trailing zeros, so 12.5 shows as "12.5".
QString Num(double v) { return QString::number(v, 'g', 10); }
QString Str(const std::string& s) { return QString::fromStdString(s); }

// Trims the text and rejects anything that is not a number or is below min; out is left unchanged
// on failure.
bool ToNumber(const QString& text, double& out, double min = 0) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || v < min) return false;
    out = v;
    return true;
}

bool ToBool(const QString& text, bool& out) {
    if (text == QString::fromUtf8(kYes) || text == "1" || text.compare("true", Qt::CaseInsensitive) == 0) out = true;
    else if (text == QString::fromUtf8(kNo) || text == "0" || text.compare("false", Qt::CaseInsensitive) == 0) out = false;
    else return false;
    return true;
}

// One letter per frame side in a fixed order, e.g. left and bottom give "lb"; SetProperty reads
// the same letters back.
QString FrameText(int f) {
    QString s;
    if (f & kFrameLeft) s += 'l';
    if (f & kFrameTop) s += 't';
    if (f & kFrameRight) s += 'r';
    if (f & kFrameBottom) s += 'b';
    return s;
}

// The order of the add-band menu.
const std::vector<BandType> kBandTypes = {BandType::ReportTitle, BandType::PageHeader,  BandType::Header,
                                          BandType::GroupHeader, BandType::MasterData,  BandType::GroupFooter,
                                          BandType::Footer,      BandType::ReportSummary, BandType::PageFooter};
}  // namespace

// report_ is a copy, so edits reach the caller's template only through Save.
TReportDesigner::TReportDesigner(const TReportTemplate& report, const TReportData& data, const std::string& fileName,
                                 QWidget* parent)
    : QDialog(parent), report_(report), data_(data), fileName_(fileName) {
    setWindowTitle(QStringLiteral("报表设计") + (fileName.empty() ? QString() : QStringLiteral(" - ") + Str(fileName)));
    setModal(true);
    // Templates written before name the page and line numbers in English.
    for (TReportBand& band : report_.Bands)
        for (TReportObject& o : band.Objects) o.Text = WithShownSystemNames(o.Text);
    // On a small screen (1366 x 768 and less) the designed size would run past the bottom of the screen.
    const QWidget* owner = parent ? parent->window() : nullptr;
    // The default frame guess from the style: a frame-width border plus a title bar on top.
    const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    QMargins frame(edge, style()->pixelMetric(QStyle::PM_TitleBarHeight) + edge, edge, edge);
    // When the owner window is shown and its outer geometry differs from its inner one, its real
    // decoration sizes are used instead of the guess.
    if (owner && owner->isVisible() && owner->frameGeometry() != owner->geometry()) {
        const QRect outer = owner->frameGeometry(), inner = owner->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QScreen* where = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // Without a screen the designed size is used as it is.
    resize(where ? FitWindowSize(kDesignedSize, where->availableGeometry().size(), frame) : kDesignedSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // Wrapped in a lambda so that Save's result is dropped.
    QAction* save = bar->addAction(QStringLiteral("保存"), this, [this] { Save(); });
    save->setShortcut(QKeySequence::Save);
    bar->addAction(QStringLiteral("预览"), this, &TReportDesigner::Preview);
    bar->addAction(QStringLiteral("页面设置"), this, &TReportDesigner::PageSetup);
    bar->addSeparator();
    auto* bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("添加区域"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(bandButton);
    for (BandType t : kBandTypes)
        bandMenu->addAction(QString::fromUtf8(BandCaption(t)), this, [this, t] { AddBand(t); });
    bandButton->setMenu(bandMenu);
    bar->addWidget(bandButton);
    bar->addAction(QStringLiteral("删除区域"), this, &TReportDesigner::DeleteBand);
    bar->addSeparator();
    tools_ = new QActionGroup(this);
    // At most one tool is checked at a time, and the checked one can be unchecked again, which
    // ends placing.
    tools_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::pair<const char*, ObjectKind> objectTools[] = {{"文本", ObjectKind::Text},
                                                              {"线条", ObjectKind::Line},
                                                              {"矩形", ObjectKind::Rect},
                                                              {"图片", ObjectKind::Picture},
                                                              {"条码", ObjectKind::Barcode}};
    for (const auto& [caption, kind] : objectTools) {
        QAction* tool = bar->addAction(QString::fromUtf8(caption));
        tool->setCheckable(true);
        tool->setData(int(kind));
        tools_->addAction(tool);
        // kind is captured by copy, because a structured binding cannot be captured directly in
        // C++17.
        connect(tool, &QAction::triggered, this, [this, kind = kind](bool checked) {
            if (checked) ArmObject(kind);
            else EndPlacing();
        });
    }
    bar->addAction(QStringLiteral("载入图片..."), this, [this] {
        // The picture goes into the selected picture object; LoadPicture reports when none is
        // selected.
        const QString name = AskOpenFileName(this, QStringLiteral("载入图片"), QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (!name.isEmpty()) LoadPicture(name);
    });
    bar->addAction(QStringLiteral("删除对象"), this, &TReportDesigner::DeleteObject);
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &TReportDesigner::reject);

    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split, 1);
    auto* left = new QSplitter(Qt::Vertical, split);
    bands_ = new QListWidget(left);
    tree_ = new QTreeWidget(left);
    tree_->setHeaderLabel(QStringLiteral("数据（双击插入）"));
    auto* scroll = new QScrollArea(split);
    canvas_ = new TDesignCanvas(report_, scroll);
    scroll->setWidget(canvas_);
    scroll->setBackgroundRole(QPalette::Mid);
    props_ = new QTableWidget(0, 2, split);
    props_->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    props_->horizontalHeader()->setStretchLastSection(true);
    props_->verticalHeader()->hide();
    // Only the canvas column takes extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 700, 280});

    status_ = new QLabel(this);
    status_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(status_);

    // The band list is updated with its signals blocked, so its row change does not call
    // SetSelection again and drop the selected object.
    connect(canvas_, &TDesignCanvas::SelectionChanged, this, [this] {
        FillProperties();
        const QSignalBlocker block(bands_);
        bands_->setCurrentRow(canvas_->SelectedBand());
    });
    // Edits made on the canvas itself, such as moving an object, mark the template as modified and
    // refresh the shown values.
    connect(canvas_, &TDesignCanvas::Changed, this, [this] {
        MarkModified();
        FillProperties();
    });
    // Uses the kind stored by ArmObject.
    connect(canvas_, &TDesignCanvas::PlaceRequested, this,
            [this](int band, QPointF mm) { PlaceObject(placing_, band, mm); });
    connect(canvas_, &TDesignCanvas::PlacingCancelled, this, &TReportDesigner::EndPlacing);
    // Reselects only when the row differs, which breaks the loop with the selection handler above.
    connect(bands_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row != canvas_->SelectedBand()) canvas_->SetSelection(row, -1);
    });
    // Only field, variable and system-variable items carry a reference; group items such as table
    // names do nothing.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString ref = item->data(0, Qt::UserRole).toString();
        if (!ref.isEmpty()) InsertReference(ref);
    });
    connect(props_, &QTableWidget::cellChanged, this, &TReportDesigner::PropertyEdited);

    FillTree();
    FillBands();
    // The first band, if any, is selected with no object, so the property table starts with that
    // band's properties.
    canvas_->SetSelection(report_.Bands.empty() ? -1 : 0, -1);
    status_->setText(report_.IsEmpty() ? QStringLiteral("空白报表：先添加区域") : QString());
}

// Room is the available size less the window frame. For example, designed 1280 x 900, available
// 1366 x 728 and frame (8, 31, 8, 8) give room 1350 x 689 and a size of 1280 x 689. expandedTo
// keeps at least 1 x 1 when the frame is larger than the screen.
QSize TReportDesigner::FitWindowSize(QSize designed, QSize available, QMargins frame) {
    const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
    return designed.boundedTo(room).expandedTo(QSize(1, 1));
}

QString TReportDesigner::StatusText() const { return status_->text(); }

// Tables whose data set is missing or inactive show only their name. A field's caption is found
// without regard to case, and the inserted reference uses the caption when there is one, else the
// field name.
void TReportDesigner::FillTree() {
    tree_->clear();
    for (const TReportDataSet& t : data_.Tables()) {
        auto* top = new QTreeWidgetItem(tree_, {Str(t.Name)});
        if (!t.DataSet || !t.DataSet->Active()) continue;
        for (int f = 0; f < t.DataSet->FieldCount(); ++f) {
            const std::string& field = t.DataSet->Fields(f).FieldName();
            std::string caption;
            for (const auto& [name, alias] : t.Aliases)
                if (EqualsNoCase(name, field)) {
                    caption = alias;
                    break;
                }
            const std::string shown = caption.empty() ? field : caption;
            auto* item = new QTreeWidgetItem(top, {Str(shown) + (caption.empty() ? QString() : "  (" + Str(field) + ")")});
            item->setData(0, Qt::UserRole, "[" + Str(t.Name) + "." + Str(shown) + "]");
        }
    }
    // Variables are listed from the template, not from the data.
    auto* vars = new QTreeWidgetItem(tree_, {QString::fromUtf8(TReportTemplate::kVariableCategory)});
    for (const TReportVariable& v : report_.Variables) {
        auto* item = new QTreeWidgetItem(vars, {Str(v.Name)});
        item->setData(0, Qt::UserRole, "[" + Str(v.Name) + "]");
    }
    auto* sys = new QTreeWidgetItem(tree_, {QStringLiteral("系统变量")});
    // The names come from SystemVariableName, the same names that templates written before are
    // turned into by the constructor.
    for (SystemVariable v : {SystemVariable::Page, SystemVariable::TotalPages, SystemVariable::Line}) {
        const QString name = QString::fromUtf8(SystemVariableName(v));
        auto* item = new QTreeWidgetItem(sys, {name});
        item->setData(0, Qt::UserRole, "[" + name + "]");
    }
    tree_->expandAll();
}

void TReportDesigner::FillBands() {
    // Blocked so that clearing and refilling the list does not emit row changes that would reset
    // the canvas selection.
    const QSignalBlocker block(bands_);
    bands_->clear();
    for (const TReportBand& b : report_.Bands) {
        QString text = QString::fromUtf8(BandCaption(b.Type));
        if (!b.DataSet.empty()) text += ": " + Str(b.DataSet);
        bands_->addItem(text);
    }
    bands_->setCurrentRow(canvas_->SelectedBand());
}

void TReportDesigner::MarkModified() {
    modified_ = true;
    status_->setText(QStringLiteral("已修改"));
}

// Master data bands start 6 mm high and all others 10 mm. A data-bound band takes the selected
// band's data set, else the second table, else the first, else none.
void TReportDesigner::AddBand(BandType type) {
    TReportBand band;
    band.Type = type;
    band.Height = type == BandType::MasterData ? 6 : 10;
    if (type == BandType::MasterData || type == BandType::Header || type == BandType::Footer ||
        type == BandType::GroupHeader || type == BandType::GroupFooter) {
        const int sel = canvas_->SelectedBand();
        if (sel >= 0 && !report_.Bands[sel].DataSet.empty()) band.DataSet = report_.Bands[sel].DataSet;
        else if (data_.Tables().size() > 1) band.DataSet = data_.Tables()[1].Name;
        else if (!data_.Tables().empty()) band.DataSet = data_.Tables()[0].Name;
    }
    // The new band goes right after the selected band, or at the end when no band is selected.
    const int at = canvas_->SelectedBand() < 0 ? int(report_.Bands.size()) : canvas_->SelectedBand() + 1;
    report_.Bands.insert(report_.Bands.begin() + at, band);
    // Relayout comes before the list refill and the selection so both see the new band positions.
    canvas_->Relayout();
    FillBands();
    canvas_->SetSelection(at, -1);
    MarkModified();
}

void TReportDesigner::DeleteBand() {
    const int b = canvas_->SelectedBand();
    if (b < 0) return;
    report_.Bands.erase(report_.Bands.begin() + b);
    canvas_->Relayout();
    FillBands();
    // Selects the band that moved into the deleted place, or the new last band. An emptied list
    // gives min(0, -1) = -1, which means no selection.
    canvas_->SetSelection(std::min(b, int(report_.Bands.size()) - 1), -1);
    MarkModified();
}

// The name is the kind's name plus the band's object count plus one. The default height is the
// band height clamped to 1..5 mm, e.g. 10 gives 5 and 0.5 gives 1. The returned reference is into
// band.Objects and holds only until that vector changes.
TReportObject& TReportDesigner::NewObject(ObjectKind kind, int b) {
    TReportBand& band = report_.Bands[b];
    TReportObject o;
    o.Kind = kind;
    o.Name = std::string(ObjectKindName(kind)) + std::to_string(band.Objects.size() + 1);
    o.Height = std::min(5.0, std::max(1.0, band.Height));
    switch (kind) {
    case ObjectKind::Text: o.Text = "文本"; break;
    case ObjectKind::Line: o.Height = 0.5; break;
    case ObjectKind::Rect: o.Height = std::max(1.0, band.Height - 1); break;
    case ObjectKind::Picture: o.Width = 20; o.Height = std::max(1.0, band.Height - 1); break;
    case ObjectKind::Barcode: o.Text = "[M.条码]"; o.Width = 40; o.Height = std::max(1.0, band.Height - 1); break;
    }
    band.Objects.push_back(o);
    return band.Objects.back();
}

void TReportDesigner::AddObject(ObjectKind kind) {
    // A report without bands gets a report title band first, so there is always a band to hold the
    // object.
    if (report_.Bands.empty()) AddBand(BandType::ReportTitle);
    // With no band selected, the object goes into the first band.
    const int b = std::max(0, canvas_->SelectedBand());
    NewObject(kind, b);
    canvas_->update();
    canvas_->SetSelection(b, int(report_.Bands[b].Objects.size()) - 1);
    MarkModified();
}

// Also checks the matching tool, so a call that does not come from the toolbar still shows which
// tool is armed.
void TReportDesigner::ArmObject(ObjectKind kind) {
    if (report_.Bands.empty()) AddBand(BandType::ReportTitle);
    placing_ = kind;
    for (QAction* tool : tools_->actions())
        if (tool->data().toInt() == int(kind)) tool->setChecked(true);
    canvas_->SetPlacing(true);
    status_->setText(QStringLiteral("单击区域中要放置对象的位置（右键取消）"));
}

void TReportDesigner::EndPlacing() {
    canvas_->SetPlacing(false);
    if (QAction* tool = tools_->checkedAction()) tool->setChecked(false);
    // Puts back the modified note that the placing hint replaced.
    status_->setText(modified_ ? QStringLiteral("已修改") : QString());
}

void TReportDesigner::PlaceObject(ObjectKind kind, int b, QPointF mm) {
    if (b < 0 || b >= int(report_.Bands.size())) return;
    // The click's band comes from the canvas and is checked above, because the object is created
    // in it.
    TReportObject& o = NewObject(kind, b);
    // What is clicked is the object's top left corner; near the right or lower edge it moves in so
    // that it stays whole on the page and in its band.
    o.X = std::max(0.0, std::min(mm.x(), canvas_->ContentWidthMm() - o.Width));
    o.Y = std::max(0.0, std::min(mm.y(), report_.Bands[b].Height - o.Height));
    EndPlacing();
    canvas_->update();
    canvas_->SetSelection(b, int(report_.Bands[b].Objects.size()) - 1);
    MarkModified();
}

void TReportDesigner::DeleteObject() {
    const int b = canvas_->SelectedBand(), o = canvas_->SelectedObject();
    if (b < 0 || o < 0) return;
    report_.Bands[b].Objects.erase(report_.Bands[b].Objects.begin() + o);
    // The band stays selected, so the property table shows that band's properties.
    canvas_->SetSelection(b, -1);
    MarkModified();
}

// AddObject selects the new text object, so SetProperty applies the reference to it; the table is
// then refilled because its shown text differs.
void TReportDesigner::InsertReference(const QString& reference) {
    AddObject(ObjectKind::Text);
    SetProperty("text", reference);
}

// Decodes the file only to check that it is a readable image; the raw file bytes, not the decoded
// picture, are stored in the object.
bool TReportDesigner::LoadPicture(const QString& fileName) {
    const int b = canvas_->SelectedBand(), o = canvas_->SelectedObject();
    if (b < 0 || o < 0 || report_.Bands[b].Objects[o].Kind != ObjectKind::Picture) {
        TReportMessage::ShowError(this, QStringLiteral("请先选择一个图片对象"));
        return false;
    }
    QFile f(fileName);
    QImage probe;
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    if (bytes.isEmpty() || !probe.loadFromData(bytes)) {
        TReportMessage::ShowError(this, QStringLiteral("无法读取图片：") + fileName);
        return false;
    }
    report_.Bands[b].Objects[o].ImageData.assign(bytes.constData(), size_t(bytes.size()));
    canvas_->update();
    MarkModified();
    return true;
}

// Rows are found by the key kept in the label cell's user data. A combo box's text takes
// precedence over the cell under it, and an unknown key gives an empty string.
QString TReportDesigner::Property(const QString& key) const {
    for (int r = 0; r < props_->rowCount(); ++r)
        if (props_->item(r, 0) && props_->item(r, 0)->data(Qt::UserRole).toString() == key) {
            if (auto* combo = qobject_cast<QComboBox*>(props_->cellWidget(r, 1))) return combo->currentText();
            return props_->item(r, 1) ? props_->item(r, 1)->text() : QString();
        }
    return {};
}

// filling_ stays set while the table is rebuilt, so cellChanged and the combo boxes' signals are
// ignored. Three cases are shown: an object's properties, a band's properties when no object is
// selected, or the report's copies when nothing is selected.
void TReportDesigner::FillProperties() {
    filling_ = true;
    props_->setRowCount(0);
    const int b = canvas_->SelectedBand(), o = canvas_->SelectedObject();
    std::vector<std::pair<TPropertyDef, QString>> rows;
    if (b >= 0 && o >= 0) {
        const TReportObject& obj = report_.Bands[b].Objects[o];
        rows.push_back({{"name", "名称", {}}, Str(obj.Name)});
        if (obj.Kind == ObjectKind::Text || obj.Kind == ObjectKind::Barcode)
            rows.push_back({{"text", obj.Kind == ObjectKind::Text ? "文本" : "条码数据", {}}, Str(obj.Text)});
        rows.push_back({{"x", "左 (mm)", {}}, Num(obj.X)});
        rows.push_back({{"y", "上 (mm)", {}}, Num(obj.Y)});
        rows.push_back({{"w", "宽 (mm)", {}}, Num(obj.Width)});
        rows.push_back({{"h", "高 (mm)", {}}, Num(obj.Height)});
        if (obj.Kind == ObjectKind::Text || obj.Kind == ObjectKind::Barcode) {
            rows.push_back({{"font", "字体", {}}, Str(obj.Font.Family)});
            rows.push_back({{"size", "字号", {}}, Num(obj.Font.Size)});
        }
        if (obj.Kind == ObjectKind::Text) {
            rows.push_back({{"bold", "粗体", kBool}, YesNo(obj.Font.Bold)});
            rows.push_back({{"italic", "斜体", kBool}, YesNo(obj.Font.Italic)});
            // The enum value indexes the shown list, so these lists must follow the enum order.
            rows.push_back({{"align", "水平对齐", kHAligns}, kHAligns[int(obj.Align)]});
            rows.push_back({{"valign", "垂直对齐", kVAligns}, kVAligns[int(obj.VAlignment)]});
            rows.push_back({{"wrap", "自动换行", kBool}, YesNo(obj.WordWrap)});
            rows.push_back({{"format", "显示格式", {}}, Str(obj.Format)});
            rows.push_back({{"frame", "边框 (ltrb)", {}}, FrameText(obj.Frame)});
        }
        rows.push_back({{"frameWidth", "线宽 (mm)", {}}, Num(obj.FrameWidth)});
        if (obj.Kind == ObjectKind::Barcode) {
            rows.push_back({{"type", "条码类型", kBarcodes}, kBarcodes[int(obj.Barcode)]});
            rows.push_back({{"showText", "显示文字", kBool}, YesNo(obj.ShowText)});
            // Read-only and left empty here; ShowBarcodeCapacity fills it once the table exists.
            rows.push_back({{"capacity", "可印长度", {}, true}, QString()});   // filled below
        }
        if (obj.Kind == ObjectKind::Picture) rows.push_back({{"field", "数据字段", {}}, Str(obj.DataField)});
    } else if (b >= 0) {
        const TReportBand& band = report_.Bands[b];
        // The leading empty entry allows no data set. A data set name that is not among the tables
        // is added so the combo box can still show it.
        QStringList tables = {QString()};
        for (const TReportDataSet& t : data_.Tables()) tables << Str(t.Name);
        if (!tables.contains(Str(band.DataSet))) tables << Str(band.DataSet);
        rows.push_back({{"bandName", "名称", {}}, Str(band.Name)});
        rows.push_back({{"height", "高度 (mm)", {}}, Num(band.Height)});
        if (band.Type == BandType::MasterData || band.Type == BandType::Header || band.Type == BandType::Footer ||
            band.Type == BandType::GroupHeader || band.Type == BandType::GroupFooter)
            rows.push_back({{"dataset", "数据集", tables}, Str(band.DataSet)});
        if (band.Type == BandType::GroupHeader || band.Type == BandType::GroupFooter)
            rows.push_back({{"condition", "分组条件", {}}, Str(band.Condition)});
        if (band.Type == BandType::MasterData) rows.push_back({{"startNewPage", "每行新页", kBool}, YesNo(band.StartNewPage)});
        if (band.Type == BandType::Header) rows.push_back({{"reprint", "每页重复", kBool}, YesNo(band.ReprintOnNewPage)});
    } else {
        rows.push_back({{"copies", "份数", {}}, QString::number(report_.Copies)});
    }
    props_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& [def, value] = rows[r];
        auto* label = new QTableWidgetItem(QString::fromUtf8(def.Label));
        label->setFlags(Qt::ItemIsEnabled);
        label->setData(Qt::UserRole, QString::fromUtf8(def.Key));
        props_->setItem(r, 0, label);
        auto* cell = new QTableWidgetItem(value);
        // Without the editable flag the capacity cell can be selected but not typed into.
        if (def.ReadOnly) cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        props_->setItem(r, 1, cell);
        if (!def.Choices.isEmpty()) {
            auto* combo = new QComboBox(props_);
            combo->addItems(def.Choices);
            // The current text is set before the connection, so it does not reach SetProperty.
            combo->setCurrentText(value);
            const QString key = QString::fromUtf8(def.Key);
            connect(combo, &QComboBox::currentTextChanged, this, [this, key](const QString& text) {
                // A rejected choice refills the table, which puts back the stored value.
                if (!filling_ && !SetProperty(key, text)) FillProperties();
            });
            props_->setCellWidget(r, 1, combo);
        }
    }
    if (b >= 0 && o >= 0 && report_.Bands[b].Objects[o].Kind == ObjectKind::Barcode)
        ShowBarcodeCapacity(report_.Bands[b].Objects[o]);
    filling_ = false;
}

// Only the value column counts, and changes made while filling are ignored. The refill after a
// rejected value is queued until this handler returns, so the table is not rebuilt while it is
// still delivering the edit.
void TReportDesigner::PropertyEdited(int row, int column) {
    if (filling_ || column != 1) return;
    const QString key = props_->item(row, 0)->data(Qt::UserRole).toString();
    if (!SetProperty(key, props_->item(row, 1)->text())) {
        status_->setText(QStringLiteral("属性值无效：") + props_->item(row, 1)->text());
        QMetaObject::invokeMethod(this, [this] { FillProperties(); }, Qt::QueuedConnection);
    }
}

// Which keys apply depends on the selection, e.g. "height" with an object selected returns false.
// A false result, for an unknown key or an invalid value, leaves the template unchanged.
bool TReportDesigner::SetProperty(const QString& key, const QString& value) {
    const int b = canvas_->SelectedBand(), o = canvas_->SelectedObject();
    const std::string text = value.toStdString();
    double num = 0;
    bool flag = false;
    if (b >= 0 && o >= 0) {
        TReportObject& obj = report_.Bands[b].Objects[o];
        if (key == "name") obj.Name = text;
        else if (key == "text") obj.Text = text;
        else if (key == "x" && ToNumber(value, num)) obj.X = num;
        else if (key == "y" && ToNumber(value, num)) obj.Y = num;
        else if (key == "w" && ToNumber(value, num, 0.1)) obj.Width = num;
        else if (key == "h" && ToNumber(value, num, 0.1)) obj.Height = num;
        else if (key == "font" && !text.empty()) obj.Font.Family = text;
        else if (key == "size" && ToNumber(value, num, 1)) obj.Font.Size = num;
        else if (key == "bold" && ToBool(value, flag)) obj.Font.Bold = flag;
        else if (key == "italic" && ToBool(value, flag)) obj.Font.Italic = flag;
        else if (key == "align" && Choice(kHAligns, kHAlignWords, value) >= 0)
            obj.Align = HAlign(Choice(kHAligns, kHAlignWords, value));
        else if (key == "valign" && Choice(kVAligns, kVAlignWords, value) >= 0)
            obj.VAlignment = VAlign(Choice(kVAligns, kVAlignWords, value));
        else if (key == "wrap" && ToBool(value, flag)) obj.WordWrap = flag;
        else if (key == "format") obj.Format = text;
        else if (key == "frame" && QRegularExpression("^[ltrb]*$").match(value).hasMatch()) {
            obj.Frame = (value.contains('l') ? kFrameLeft : 0) | (value.contains('t') ? kFrameTop : 0) |
                        (value.contains('r') ? kFrameRight : 0) | (value.contains('b') ? kFrameBottom : 0);
        } else if (key == "frameWidth" && ToNumber(value, num)) obj.FrameWidth = num;
        else if (key == "type" && kBarcodes.contains(value)) obj.Barcode = BarcodeType(kBarcodes.indexOf(value));
        else if (key == "showText" && ToBool(value, flag)) obj.ShowText = flag;
        else if (key == "field") obj.DataField = text;
        else return false;
        // The capacity depends on the barcode's type and size, so it is shown again after any
        // change.
        if (obj.Kind == ObjectKind::Barcode) ShowBarcodeCapacity(obj);
    } else if (b >= 0) {
        TReportBand& band = report_.Bands[b];
        if (key == "bandName") band.Name = text;
        else if (key == "height" && ToNumber(value, num)) band.Height = num;
        else if (key == "dataset") band.DataSet = text;
        else if (key == "condition") band.Condition = text;
        else if (key == "startNewPage" && ToBool(value, flag)) band.StartNewPage = flag;
        else if (key == "reprint" && ToBool(value, flag)) band.ReprintOnNewPage = flag;
        else return false;
        // The band list shows each band's data set, so it is refilled.
        FillBands();
    } else {
        // At least 1; a fraction is cut off, e.g. 2.7 gives 2 copies.
        if (key == "copies" && ToNumber(value, num, 1)) report_.Copies = int(num);
        else return false;
    }
    // Every accepted change relayouts the canvas, since sizes, heights and the page can move other
    // objects.
    canvas_->Relayout();
    MarkModified();
    if (!filling_) {
        // Keep the table in step when the change came from outside the table.
        const QString shown = Property(key);
        // When the table already shows the new value, as after a cell edit or a combo choice, it
        // is not rebuilt.
        if (shown != value) FillProperties();
    }
    return true;
}

void TReportDesigner::ShowBarcodeCapacity(const TReportObject& barcode) {
    // Blocked so setting the text does not emit cellChanged and run PropertyEdited on the
    // read-only row.
    const QSignalBlocker block(props_);
    for (int r = 0; r < props_->rowCount(); ++r)
        if (props_->item(r, 0) && props_->item(r, 0)->data(Qt::UserRole).toString() == "capacity" && props_->item(r, 1)) {
            props_->item(r, 1)->setText(BarcodeCapacity(barcode));
            props_->item(r, 1)->setToolTip(BarcodeCapacityTip(barcode));
        }
}

void TReportDesigner::PageSetup() {
    TPageSetupDialog dialog(report_.Page, this);
    // A cancelled dialog leaves the page as it was.
    if (dialog.exec() != QDialog::Accepted) return;
    report_.Page = dialog.Page();
    canvas_->Relayout();
    MarkModified();
}

void TReportDesigner::Preview() {
    try {
        // Preparing works on the edited copy, so unsaved changes show in the preview; errors from
        // it are reported instead of leaving the dialog.
        TReportPreview preview(TReportEngine::Prepare(report_, data_, fileName_), this);
        preview.exec();
    } catch (const std::exception& e) {
        TReportMessage::ShowError(this, QString::fromStdString(e.what()));
    }
}

bool TReportDesigner::Save() {
    // A template carries the variable names for the designer, never a job's values.
    TReportTemplate stored = report_;
    for (TReportVariable& v : stored.Variables) v.Value.clear();
    try {
        // A missing callback, or one that answers false, counts as not saved.
        if (!OnSave || !OnSave(stored)) {
            status_->setText(QStringLiteral("报表模板未保存"));
            TReportMessage::ShowError(this, QStringLiteral("报表模板未保存"));
            return false;
        }
    } catch (const std::exception& e) {
        status_->setText(QStringLiteral("保存失败：") + QString::fromStdString(e.what()));
        TReportMessage::ShowError(this, QStringLiteral("保存失败：") + QString::fromStdString(e.what()));
        return false;
    }
    // The modified flag is cleared only after a successful save.
    modified_ = false;
    status_->setText(QStringLiteral("已保存"));
    return true;
}

// Runs for the close action and for closing the dialog in any other way. Cancel keeps the dialog
// open, No closes it without saving, and Yes closes it only when the save succeeds.
void TReportDesigner::reject() {
    if (modified_) {
        const auto answer = TReportMessage::AskSave(this, QStringLiteral("报表已修改，保存吗？"));
        if (answer == QMessageBox::Cancel) return;
        if (answer == QMessageBox::Yes && !Save()) return;
    }
    QDialog::reject();
}

#include "moc_ReportDesigner.cpp"
