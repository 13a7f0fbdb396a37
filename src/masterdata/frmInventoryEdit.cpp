/*
 * Edits goods rows one at a time. InitData loads all goods from the service into adsMain, ShowRow
 * copies the current row into the controls, and WriteRow copies the controls back just before a
 * post. The BeforePost hook checks the code and name and remembers the last choices for the next
 * new row. Unless in import mode, it also stores the row through the service and keeps the
 * returned id, while the BeforeDelete hook deletes on the service first. Names offered in the name
 * box come from a text file beside the application, and category and brand combos are paired by
 * index with key lists.
 */
#include "masterdata/frmInventoryEdit.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QAction>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "masterdata/ActionGuard.h"
#include "core/Errors.h"
#include "dal/DalBrand.h"
#include "dal/DalColorGroup.h"
#include "dal/DalInventory.h"
#include "dal/DalInventoryC.h"
#include "dal/DalKind.h"
#include "dal/DalMUnit.h"
#include "dal/DalSeason.h"
#include "masterdata/ImportMerge.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "gateway/UserInfo.h"
#include "core/TextUtil.h"
#include "domain/Utils.h"
#include "gateway/WebHelper.h"
#include "printclient/frmBarcodePrint.h"
#include "masterdata/frmBrand.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmIBarcode.h"
#include "masterdata/frmInventoryC.h"
#include "masterdata/frmMUnit.h"
#include "masterdata/frmSeason.h"
#include "masterdata/frmInventoryNameEdit.h"
#include "masterdata/frmSelColor.h"
#include "core/Rights.h"

namespace {

// Opens a list form of type TList as its own window and waits until it closes. The form lives on
// the stack, so it is gone on return, and callers then refill the choice lists.
template <class TList>
void ShowListModal(QWidget* parent)
{
    TList list(parent);
    list.setWindowFlag(Qt::Window);
    detail::ExecModal(&list);
}

// The constructor makes one edit per pair, in this order. numberEdits keys the edits by field
// name, so ShowRow and WriteRow reach every numeric field by walking that map.
const std::vector<std::pair<const char*, const char*>> kNumberFields = {
    {"iInvIPrice", "进货价"}, {"iInvOPrice", "吊牌价"}, {"iInvCPrice", "成本价"}, {"iPrice1", "预售价一"},
    {"iPrice2", "预售价二"},  {"iPrice3", "预售价三"},  {"iPrice4", "预售价四"},  {"DefaultDiscount", "默认折扣"}};

// Items keep the list's order, so combo item i matches entry i of a key list loaded in the same
// call.
void FillCombo(QComboBox* combo, const TStringList& items)
{
    combo->clear();
    for (int i = 0; i < items.Count(); ++i) combo->addItem(QString::fromStdString(items.Strings(i)));
}

// Returns an empty string when the dataset has no such field, so callers need not check for it
// first.
std::string FieldText(TDataSet& ds, const char* field)
{
    TField* f = ds.FindField(field);
    return f ? f->AsString() : std::string();
}

}  // namespace

// Lays out a caption, control and optional extra column row by row, then the navigator and the
// button bar, and wires every button. InitData comes last because it fills the combos and shows
// the first row.
TfrmInventoryEdit::TfrmInventoryEdit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("货品资料编辑");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // Places a caption, a widget and an optional third widget on the current grid row and advances
    // row. Rows placed by hand further down must advance row themselves.
    auto add = [&](const char* caption, QWidget* w, QWidget* extra = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(w, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    edtCode = new QLineEdit(this);
    add("款号", edtCode);
    cmbName = new QComboBox(this);
    cmbName->setEditable(true);
    SpeedButton3 = new QPushButton("货品名称编辑", this);
    add("货品名称", cmbName, SpeedButton3);
    edtBarcode = new QLineEdit(this);
    add("条码", edtBarcode);
    cmbCategory = new QComboBox(this);
    sbtnAddInvC = new QPushButton("新增货品类别", this);
    add("货品类别", cmbCategory, sbtnAddInvC);
    cmbBrand = new QComboBox(this);
    sbtnAddBrand = new QPushButton("新增品牌", this);
    add("品牌", cmbBrand, sbtnAddBrand);
    cmbSeason = new QComboBox(this);
    SpeedButton2 = new QPushButton("新增季节", this);
    add("季节", cmbSeason, SpeedButton2);
    for (const auto& [field, caption] : kNumberFields) {
        auto* e = new QLineEdit(this);
        e->setObjectName(field);
        numberEdits[field] = e;
        QLabel* label = new QLabel(caption, this);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row, 1);
        // The discount is a factor, so 0.8 charges 80 percent of the price, and NewRecord starts
        // it at 1.0.
        if (std::string(field) == "DefaultDiscount") {
            e->setToolTip("零售时默认使用此折扣");
            grid->addWidget(new QLabel("例如：八折，输入 0.8", this), row, 2);
        }
        // Purchase and cost prices are shown only with right 101; their values still travel with the row.
        if ((std::string(field) == "iInvIPrice" || std::string(field) == "iInvCPrice") && !CurrentUser.HasRight(rights::SeeCostPrice)) {
            label->hide();
            e->hide();
        }
        ++row;
    }
    edtPosition = new QLineEdit(this);
    add("货位", edtPosition);
    cmbUnit = new QComboBox(this);
    cmbUnit->setEditable(true);
    sbUnit = new QPushButton("新增计量单位", this);
    lblUnit = new QLabel("计量单位", this);
    edtStd = new QLineEdit(this);
    lblStd = new QLabel("面料材质", this);
    grid->addWidget(lblUnit, row, 0);
    grid->addWidget(cmbUnit, row, 1);
    grid->addWidget(sbUnit, row++, 2);
    grid->addWidget(lblStd, row, 0);
    grid->addWidget(edtStd, row++, 1);
    for (QWidget* hidden : std::initializer_list<QWidget*>{lblUnit, cmbUnit, sbUnit, lblStd, edtStd}) hidden->hide();
    // This format matches the string WriteRow stores and ShowRow parses.
    dtPubDate = new QDateEdit(this);
    dtPubDate->setDisplayFormat("yyyy-MM-dd");
    add("上市日期", dtPubDate);
    edtMemo = new QLineEdit(this);
    add("备注", edtMemo);
    chkClosed = new QCheckBox("停用", this);
    grid->addWidget(chkClosed, row++, 1);
    lblColors = new QLabel(this);
    sbtnSelColor = new QPushButton("指定此款号有哪几种颜色", this);
    add("颜色", lblColors, sbtnSelColor);
    sbtnAddColor = new QPushButton("新增颜色", this);
    grid->addWidget(sbtnAddColor, row++, 2);

    auto* navigator = new QHBoxLayout;
    btnFirst = new QPushButton("第一条", this);
    btnPrior = new QPushButton("上一条", this);
    btnNext = new QPushButton("下一条", this);
    btnLast = new QPushButton("末一条", this);
    // The init-capture copies each code into its lambda; a reference to this local array would
    // dangle once the constructor returns.
    const std::pair<QPushButton*, int> moves[] = {{btnFirst, 0}, {btnPrior, -1}, {btnNext, 1}, {btnLast, 2}};
    for (const auto& [b, where] : moves) {
        b->setAutoDefault(false);
        navigator->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, where = where] { MoveTo(where); });
    }
    navigator->addStretch();
    layout->addLayout(navigator);
    // With autoDefault off, no button becomes the default when it takes focus, so Return is left
    // to keyPressEvent.
    for (QPushButton* b : {sbtnAddInvC, sbtnAddBrand, SpeedButton2, sbtnAddColor, sbtnSelColor, SpeedButton3})
        b->setAutoDefault(false);
    // The category and brand lists open only when CheckRight allows. Afterwards the choice lists
    // are reloaded, so a newly added entry can be picked at once.
    connect(sbtnAddInvC, &QPushButton::clicked, this, [this] {
        if (CurrentUser.CheckRight(rights::GoodsCategories)) RunGuarded([this] { ShowListModal<TfrmInventoryC>(this); FillChoiceLists(); });
    });
    connect(sbtnAddBrand, &QPushButton::clicked, this, [this] {
        if (CurrentUser.CheckRight(rights::Brands)) RunGuarded([this] { ShowListModal<TfrmBrand>(this); FillChoiceLists(); });
    });
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ShowSeasonListModal(); FillChoiceLists(); }); });
    connect(sbUnit, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ShowListModal<TfrmMUnit>(this); FillChoiceLists(); }); });
    // The colour list needs no refill here, because event() reloads the colour label when this
    // dialog is activated again.
    connect(sbtnAddColor, &QPushButton::clicked, this, [this] { RunGuarded([this] { ShowColorListModal(this); }); });

    auto* buttons = new QHBoxLayout;
    btnIBarcode = new QPushButton("国际条码", this);
    Button1 = new QPushButton("打印条码", this);
    btnOk = new QPushButton("保存返回", this);
    btnAdd = new QPushButton("保存并继续", this);
    btnCancel = new QPushButton("关闭", this);
    for (QPushButton* b : {btnIBarcode, Button1, btnOk, btnAdd, btnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    btnOk->setShortcut(QKeySequence("Ctrl+S"));
    btnAdd->setShortcut(QKeySequence("Ctrl+A"));
    btnCancel->setShortcut(QKeySequence("Ctrl+Q"));
    layout->addLayout(buttons);

    // the popup menu repeats the two saving buttons
    connect(addAction("保存并增加"), &QAction::triggered, this, [this] { SaveAndContinue(); });
    connect(addAction("保存返回"), &QAction::triggered, this, [this] { SaveAndReturn(); });
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(btnOk, &QPushButton::clicked, this, [this] { SaveAndReturn(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { SaveAndContinue(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelAndClose(); });
    connect(sbtnSelColor, &QPushButton::clicked, this, [this] { RunGuarded([this] { SelectColorsOfStyle(); }); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { RunGuarded([this] { EditNameList(); }); });
    // Passes the code and name as currently typed, even when they are not saved yet.
    connect(btnIBarcode, &QPushButton::clicked, this, [this] {
        RunGuarded([this] { ShowGoodsBarcodes(this, edtCode->text().toStdString(), cmbName->currentText().toStdString()); });
    });
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrintBarcodesClick(); }); });
    // Checks a typed code against the service as soon as the edit is left. Stored rows, whose code
    // is read-only, and unchanged codes are skipped. A duplicate aborts before the field is set.
    connect(edtCode, &QLineEdit::editingFinished, this, [this] {
        if (edtCode->isReadOnly() || edtCode->text().toStdString() == FieldText(adsMain, "cInvCode")) return;
        RunGuarded([this] {
            // The field cannot be set while the row is only being browsed, so editing starts
            // first.
            if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
            CodeFieldChange(edtCode->text().toStdString());
            adsMain.FieldByName("cInvCode").SetAsString(edtCode->text().toStdString());
            // On a new row with a blank barcode, the barcode follows the code; for example, code
            // A100 gives barcode A100.
            if (adsMain.State() == DataSetState::Insert && std::string(TrimBlanks(edtBarcode->text().toStdString())).empty())
                edtBarcode->setText(edtCode->text());
        });
    });
    InitData();
}

// Writes the name list back, so names added by BeforePost are offered on the next start.
TfrmInventoryEdit::~TfrmInventoryEdit()
{
    SaveNameList();
}

// Opens a new row with code as both its code and its barcode. If the service already knows the
// code, CodeFieldChange aborts inside RunGuarded and the row is shown with no code. The dialog is
// created with new and parented to parent.
TfrmInventoryEdit* TfrmInventoryEdit::CreateForCode(QWidget* parent, const std::string& code)
{
    auto* w = new TfrmInventoryEdit(parent);
    w->AppendRow();
    RunGuarded([&] {
        w->CodeFieldChange(code);
        w->adsMain.FieldByName("cInvCode").SetAsString(code);
        w->adsMain.FieldByName("cInvBarcode").SetAsString(code);
    });
    w->ShowRow();
    return w;
}

void TfrmInventoryEdit::FillChoiceLists()
{
    // The choices shown stay chosen when their lists are refilled.
    const QString category = cmbCategory->currentText(), brand = cmbBrand->currentText(),
                  season = cmbSeason->currentText(), unit = cmbUnit->currentText();
    // Keys are cleared and reloaded in the same call as their captions, so index i in the combo
    // always names key i.
    TStringList items;
    categoryKeys_.Clear();
    TDalInventoryC::LoadKeyItems(categoryKeys_, items);
    FillCombo(cmbCategory, items);
    items.Clear();
    brandKeys_.Clear();
    TDalBrand::LoadKeyItems(brandKeys_, items);
    FillCombo(cmbBrand, items);
    items.Clear();
    TDalSeason::LoadItems(items);
    FillCombo(cmbSeason, items);
    items.Clear();
    TDalMUnit::LoadItems(items);
    FillCombo(cmbUnit, items);
    // The unit combo is editable, so its earlier text comes back even when it is not in the list.
    // The other combos fall to no selection (-1) when their earlier choice is gone.
    cmbUnit->setCurrentText(unit);
    cmbCategory->setCurrentIndex(cmbCategory->findText(category));
    cmbBrand->setCurrentIndex(cmbBrand->findText(brand));
    cmbSeason->setCurrentIndex(cmbSeason->findText(season));
}

void TfrmInventoryEdit::MoveTo(int where)
{
    // A row being edited or inserted is posted first. If that fails, the cursor stays put, so
    // moving never drops edits. Any other value of where only shows the current row again.
    if (adsMain.State() != DataSetState::Browse && !PostRow()) return;
    if (where == 0) adsMain.First();
    if (where == -1) adsMain.Prior();
    if (where == 1) adsMain.Next();
    if (where == 2) adsMain.Last();
    ShowRow();
}

void TfrmInventoryEdit::InitData()
{
    // The path must be set before LoadNameList reads it. The choice lists must be filled before
    // ShowRow maps keys to indexes. cdsTemp takes adsMain's structure for CurrentRowPacket in
    // BeforePost.
    NameListPath = GetAppPath() + "InvNameList.txt";
    FillChoiceLists();
    adsMain.SetData(dalkind::GetAll("Inventory", false, nullptr));
    cdsTemp.CopyStructure(adsMain);
    adsMain.BeforePost = [this](TDataSet& ds) { BeforePost(ds); };
    adsMain.OnNewRecord = [this](TDataSet& ds) { NewRecord(ds); };
    // the service deletes the goods first and refuses while it is in use; the row leaves only then
    adsMain.BeforeDelete = [](TDataSet& ds) {
        const int id = static_cast<int>(ds.FieldByName("InventoryID").AsInteger());
        // Id 0 means the row was never stored, so nothing is sent to the service.
        if (id != 0) dalkind::DeleteById("Inventory", id);
    };
    LoadNameList();
    adsMain.First();
    ShowRow();
}

void TfrmInventoryEdit::LoadNameList()
{
    // Clearing first makes a reload after the name editor replace the names rather than append
    // them.
    cmbName->clear();
    QFile file(QString::fromStdString(NameListPath));
    if (!file.open(QIODevice::ReadOnly)) return;   // no list yet: empty
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        cmbName->addItem(line.trimmed());
}

void TfrmInventoryEdit::SaveNameList()
{
    QFile file(QString::fromStdString(NameListPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QStringList lines;
    for (int i = 0; i < cmbName->count(); ++i) lines << cmbName->itemText(i);
    // Writes one item per line, with a trailing newline only when there are items. An empty list
    // gives an empty file, and an unwritable path is skipped without a message.
    file.write((lines.join('\n') + (lines.isEmpty() ? "" : "\n")).toUtf8());
}

void TfrmInventoryEdit::NewRecord(TDataSet& ds)
{
    // Id 0 marks the row as not stored yet, which ShowRow, ShowColors and SelectColorsOfStyle rely
    // on.
    ds.FieldByName("InventoryID").SetAsInteger(0);
    ds.FieldByName("bClosed").SetAsBoolean(false);
    ds.FieldByName("PubDate").SetAsString(QDate::currentDate().toString("yyyy-MM-dd").toStdString());
    ds.FieldByName("DefaultDiscount").SetAsFloat(1.0);
    // Category and brand are remembered by caption and mapped to keys through the combo position.
    // For example, a saved caption found at index 3 gives categoryKeys_ entry 3. A caption no
    // longer listed leaves the field unset.
    if (const int i = cmbCategory->findText(QString::fromStdString(GetLocalSetting("InventoryEdit_InventoryCID"))); i >= 0)
        ds.FieldByName("InventoryCId").SetAsString(categoryKeys_.Strings(i));
    if (const int i = cmbBrand->findText(QString::fromStdString(GetLocalSetting("InventoryEdit_BrandID"))); i >= 0)
        ds.FieldByName("BrandId").SetAsString(brandKeys_.Strings(i));
    const std::string season = GetLocalSetting("InventoryEdit_Season");
    // Season and name are taken only while they are still offered in their combos.
    if (!season.empty() && cmbSeason->findText(QString::fromStdString(season)) >= 0)
        ds.FieldByName("cSeason").SetAsString(season);
    const std::string name = GetLocalSetting("InventoryEdit_cInvName");
    if (!name.empty() && cmbName->findText(QString::fromStdString(name)) >= 0)
        ds.FieldByName("cInvName").SetAsString(name);
}

void TfrmInventoryEdit::ShowRow()
{
    // An inserted row counts even when the dataset is otherwise empty. With no current row, every
    // control is cleared.
    const bool has = adsMain.Active() && (adsMain.State() == DataSetState::Insert || !adsMain.IsEmpty());
    auto text = [&](const char* f) { return QString::fromStdString(has ? FieldText(adsMain, f) : std::string()); };
    edtCode->setText(text("cInvCode"));
    // The code of a stored row never changes.
    edtCode->setReadOnly(has && adsMain.FieldByName("InventoryID").AsInteger() != 0);
    cmbName->setCurrentText(text("cInvName"));
    edtBarcode->setText(text("cInvBarcode"));
    // An id missing from the key list gives -1, so nothing is selected.
    cmbCategory->setCurrentIndex(has ? categoryKeys_.IndexOf(FieldText(adsMain, "InventoryCId")) : -1);
    cmbBrand->setCurrentIndex(has ? brandKeys_.IndexOf(FieldText(adsMain, "BrandId")) : -1);
    cmbSeason->setCurrentIndex(cmbSeason->findText(text("cSeason")));
    for (auto& [field, edit] : numberEdits) edit->setText(text(field.c_str()));
    edtPosition->setText(text("CInvPosition"));
    edtMemo->setText(text("MemoText"));
    // Only the first ten characters are parsed, so a value with a time part still shows its date.
    // An empty or unparsable value shows today.
    const QDate pub = QDate::fromString(text("PubDate").left(10), "yyyy-MM-dd");
    dtPubDate->setDate(pub.isValid() ? pub : QDate::currentDate());
    chkClosed->setChecked(has && adsMain.FieldByName("bClosed").AsBoolean());
    cmbUnit->setCurrentText(text("cInvUnit"));
    edtStd->setText(text("cInvStd"));
    ShowColors();
    edtCode->setFocus();
}

void TfrmInventoryEdit::ShowColors()
{
    const bool has = adsMain.Active() && (adsMain.State() == DataSetState::Insert || !adsMain.IsEmpty());
    std::string colors;
    // Only stored rows are looked up on the service; a new row shows no colours.
    if (has && adsMain.FieldByName("InventoryID").AsInteger() != 0)
        TDalColorGroup::GetColorNames(static_cast<int>(adsMain.FieldByName("InventoryID").AsInteger()), colors);
    lblColors->setText(QString::fromStdString(colors));
}

bool TfrmInventoryEdit::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Colours changed in another window appear when this dialog comes back to the front.
        RunGuarded([this] { ShowColors(); });
        edtCode->setFocus();
    }
    return QDialog::event(event);
}

void TfrmInventoryEdit::PrintBarcodesClick()
{
    const std::string code = edtCode->text().toStdString();
    // The label is tested rather than the service, so colours picked on an unsaved row also count.
    // The price passed is the 吊牌价 edit's text as typed.
    if (TrimBlanks(lblColors->text().toStdString()).empty())
        throw EDumoError("没有设定款号 " + code + " 包含哪些颜色，不能打印条码！\r\n 请指定颜色后再打印条码。");
    PrintBarcodes(code, cmbName->currentText().toStdString(), numberEdits.at("iInvOPrice")->text().toStdString(), this);
}

void TfrmInventoryEdit::CodeFieldChange(const std::string& code)
{
    // Callers run this before setting cInvCode, so a code the service already has never reaches
    // the row.
    if (TDalInventory::ExistsOnServer(code)) {
        MsgInfo("款号不能重复录入，且一旦录入不能再修改！按ESC键可以恢复到未修改状态！");
        Abort();
    }
}

void TfrmInventoryEdit::WriteRow()
{
    if (adsMain.State() == DataSetState::Browse) adsMain.Edit();
    auto set = [&](const char* f, const QString& v) {
        if (TField* field = adsMain.FindField(f)) {
            // An emptied number or date field becomes null, while a string field keeps the empty
            // string.
            if (v.isEmpty() && !IsStringType(field->DataType()))
                field->Clear();
            else
                field->SetAsString(v.toStdString());
        }
    };
    // The duplicate check repeats here, so a code saved without leaving the code edit is still
    // checked.
    if (!edtCode->isReadOnly() && edtCode->text().toStdString() != FieldText(adsMain, "cInvCode")) {
        CodeFieldChange(edtCode->text().toStdString());
        set("cInvCode", edtCode->text());
    }
    set("cInvName", cmbName->currentText());
    set("cInvBarcode", edtBarcode->text());
    // The combo index picks the key; no selection clears the field.
    const int cat = cmbCategory->currentIndex();
    set("InventoryCId", cat >= 0 ? QString::fromStdString(categoryKeys_.Strings(cat)) : QString());
    const int brand = cmbBrand->currentIndex();
    set("BrandId", brand >= 0 ? QString::fromStdString(brandKeys_.Strings(brand)) : QString());
    set("cSeason", cmbSeason->currentText());
    for (auto& [field, edit] : numberEdits) set(field.c_str(), edit->text());
    set("CInvPosition", edtPosition->text());
    set("MemoText", edtMemo->text());
    set("cInvUnit", cmbUnit->currentText());
    set("cInvStd", edtStd->text());
    set("PubDate", dtPubDate->date().toString("yyyy-MM-dd"));
    // The check box always writes true or false, never null.
    adsMain.FieldByName("bClosed").SetAsBoolean(chkClosed->isChecked());
}

void TfrmInventoryEdit::BeforePost(TDataSet& ds)
{
    // Runs inside adsMain.Post, and each Abort leaves the row unposted. The name and the last
    // choices are remembered before the service is asked, so they stay even when the duplicate
    // check then aborts.
    if (ds.FieldByName("cInvCode").AsString().empty()) {
        MsgInfo("款号不能为空！");
        Abort();
    }
    if (ds.FieldByName("cInvName").AsString().empty()) {
        MsgInfo("货品名称不能为空！");
        Abort();
    }
    if (cmbName->findText(cmbName->currentText()) < 0) cmbName->addItem(cmbName->currentText());
    SetLocalSetting("InventoryEdit_InventoryCID", cmbCategory->currentText().toStdString());
    SetLocalSetting("InventoryEdit_BrandID", cmbBrand->currentText().toStdString());
    SetLocalSetting("InventoryEdit_Season", cmbSeason->currentText().toStdString());
    SetLocalSetting("InventoryEdit_cInvName", cmbName->currentText().toStdString());
    // In import mode the lookup and the store are skipped, so the row is left only in adsMain.
    if (ImportMode) return;
    // Only new rows are checked, through a query whose first parameter row carries the SQL text
    // and whose second binds @p1 to the code. The box names the existing goods and says whether it
    // is closed.
    if (ds.State() == DataSetState::Insert) {
        TDataSet params;
        params.AddFieldDef("name", FieldType::String, 50);
        params.AddFieldDef("value", FieldType::String, 4000);
        params.CreateDataSet();
        params.AppendRecord({Value("cmdtext"), Value("select cinvcode, cinvname, bclosed from inventory where cinvcode=@p1")});
        params.AppendRecord({Value("@p1"), Value(ds.FieldByName("cInvCode").AsString())});
        TDataSet found;
        found.SetData(TWebHelper::SelectData("DALURL_ServerScript_SelectFromSql", &params));
        if (found.Active() && !found.IsEmpty()) {
            found.First();
            MsgInfo("款号：" + std::string(TrimBlanks(found.FieldByName("cinvcode").AsString())) + " 已存在！货品名称：" +
                    std::string(TrimBlanks(found.FieldByName("cinvname").AsString())) + "，状态：" +
                    (found.FieldByName("bclosed").AsBoolean() ? "已停用！" : "正常!"));
            Abort();
        }
    }
    // The returned id is written back, so the row counts as stored and ShowRow makes its code
    // read-only.
    ds.FieldByName("InventoryID").SetAsInteger(dalkind::InsertOrUpdate("Inventory", CurrentRowPacket(ds, cdsTemp)));
}

bool TfrmInventoryEdit::PostRow()
{
    // WriteRow and Post run as one guarded step. On success the row is shown again, which locks
    // the code of a freshly stored row.
    const bool ok = RunGuarded([this] {
        WriteRow();
        adsMain.Post();
    });
    if (ok) ShowRow();
    return ok;
}

bool TfrmInventoryEdit::SaveAndReturn()
{
    if (!PostRow()) return false;
    accept();
    return true;
}

bool TfrmInventoryEdit::SaveAndContinue()
{
    // A new row starts only after the current one was posted; on failure the dialog keeps the
    // rejected row.
    if (!PostRow()) return false;
    AppendRow();
    return true;
}

void TfrmInventoryEdit::AppendRow()
{
    // Brings the dataset back to browse mode before appending, so Append starts from a settled
    // row.
    adsMain.CheckBrowseMode();
    adsMain.Append();
    ShowRow();
}

void TfrmInventoryEdit::CancelAndClose()
{
    // Pending edits are dropped before the dialog is rejected.
    if (adsMain.State() != DataSetState::Browse) adsMain.Cancel();
    reject();
}

void TfrmInventoryEdit::SelectColorsOfStyle()
{
    // Colours attach to a stored goods id, so an unsaved or edited row is posted first. The chosen
    // names go back on the label after PostRow, because ShowRow reloads the label from the
    // service. Nothing happens when the choice is cancelled.
    std::string names = lblColors->text().toStdString(), ids;
    if (!SelectColors(names, ids)) return;
    lblColors->setText(QString::fromStdString(names));
    if (adsMain.State() != DataSetState::Browse || adsMain.FieldByName("InventoryID").AsInteger() == 0) {
        if (!PostRow()) return;
        lblColors->setText(QString::fromStdString(names));
    }
    const int id = static_cast<int>(adsMain.FieldByName("InventoryID").AsInteger());
    if (id != 0 && !ids.empty()) TDalColorGroup::AddColors(id, ids);
}

void TfrmInventoryEdit::EditNameList()
{
    // The file is written first so the editor opens on the current names. After OK it is read
    // again, and the name being typed is kept.
    SaveNameList();
    TfrmInventoryNameEdit editor(NameListPath, this);
    if (detail::ExecModal(&editor) == QDialog::Accepted) {
        const QString current = cmbName->currentText();
        LoadNameList();
        cmbName->setCurrentText(current);
    }
}

void TfrmInventoryEdit::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter move focus to the next control instead of pressing a button, and Esc
    // cancels pending edits before closing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelAndClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_frmInventoryEdit.cpp"
