/*
 * Modal editor for one import-format row; it also holds the dataset of all formats that the list
 * window shows. The constructor builds one group box per entry of Groups(). Each box has a combo
 * box for the group's option kind, kept in Options, and number boxes kept in Positions, except
 * that the default colour and size are two key lists. ShowRow copies the current row into the
 * widgets and WriteRow copies them back. Save posts the row, whose BeforePost hook checks it and
 * stores it on the server before the local post; it then reloads and finds the row again by Id.
 * Which boxes are enabled follows the chosen option kinds.
 */
#include "imports/frmImportOptionEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dal/DalColor.h"
#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "dal/FuncDb.h"
#include "dal/StringList.h"

namespace {

// One box of the editor: a number box, or the list of an option / a colour / a size.
struct TBoxDef {
    // The same string names the dataset field and the widget's object name.
    const char* field;
    const char* caption;
};

struct TGroupDef {
    const char* title;
    // Its field stores the chosen combo index + 1.
    const char* option;   // the option list heading the group
    std::vector<TBoxDef> boxes;
};

const std::vector<TGroupDef>& Groups()
{
    static const std::vector<TGroupDef> groups = {
        {"款号", "InvcodeType",
         {{"PosInvcode", "款号位置"}, {"PosInvcodeStar", "款号截取起始位置"}, {"PosInvcodeEnd", "款号截取终止位置"}}},
        {"名称", "NameType",
         {{"PosName", "名称位置"}, {"PosNameStar", "名称截取起始位置"}, {"PosNameEnd", "名称截取终止位置"}}},
        {"颜色", "ColorType",
         {{"PosColor", "颜色位置"}, {"ColorValue", "默认颜色"}, {"PosColorStar", "颜色截取起始位置"},
          {"PosColorEnd", "颜色截取终止位置"}}},
        {"尺码", "SizeType",
         {{"PosSize", "尺码位置"}, {"SizeValue", "默认尺码值"}, {"PosSizeStar", "尺码截取起始位置"},
          {"PosSizeEnd", "尺码截取终止位置"}, {"PosNumStar", "数量起始位置"}, {"PosNumEnd", "数量终止位置"}}},
        {"价格", "PriceType",
         {{"PosOPrice", "吊牌价位置"}, {"PosCPrice", "采购价位置"}, {"PosSPrice", "销售价位置"}, {"PosMoney", "金额位置"}}},
        {"折扣", "DiscountType", {{"PosDiscount", "折扣位置"}, {"DiscountValue", "默认折扣值"}}},
        {"国际条码", "IBarcodeType", {{"PosIBarcode", "条码位置"}}},
    };
    return groups;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

void FillKeyList(QComboBox* box, TStrings& keys, TStrings& names)
{
    // Keys are paired with names by index, up to the shorter list. Each key is turned into an int
    // for the item data, so a non-numeric key becomes 0.
    for (int i = 0; i < keys.Count() && i < names.Count(); ++i)
        box->addItem(Q(names.Strings(i)), QString::fromStdString(keys.Strings(i)).toInt());
}

}  // namespace

TfrmImportOptionEdit::TfrmImportOptionEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName("TfrmImportOptionEdit");
    setWindowTitle(QStringLiteral("定义Excel导入格式"));
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("格式名称"), this));
    edtItemName = new QLineEdit(this);
    edtItemName->setMaxLength(100);
    nameRow->addWidget(edtItemName, 1);
    nameRow->addWidget(new QLabel(QStringLiteral("可任意取名，保存后请不要再修改！"), this));
    layout->addLayout(nameRow);

    auto* groups = new QGridLayout;
    // Counts the groups to place them in the grid layout.
    int n = 0;
    for (const TGroupDef& g : Groups()) {
        auto* box = new QGroupBox(QString::fromUtf8(g.title), this);
        auto* form = new QGridLayout(box);
        auto* option = new QComboBox(box);
        option->setObjectName(g.option);
        // Caption i stands for kind i + 1, as read by ChosenKinds and written by WriteRow.
        for (const auto& caption : ImportOptionCaptions(g.option)) option->addItem(Q(caption));
        Options[g.option] = option;
        form->addWidget(option, 0, 0, 1, 2);
        int row = 1;
        for (const TBoxDef& b : g.boxes) {
            form->addWidget(new QLabel(QString::fromUtf8(b.caption), box), row, 0);
            const std::string field = b.field;
            // These two lists are kept out of Positions; BoxOf, ShowRow and WriteRow handle them
            // by name.
            if (field == "ColorValue" || field == "SizeValue") {
                auto* list = new QComboBox(box);
                list->setObjectName(b.field);
                (field == "ColorValue" ? cbColorValue : cbSizeValue) = list;
                form->addWidget(list, row++, 1);
                continue;
            }
            auto* edit = new QLineEdit(box);
            edit->setObjectName(b.field);
            edit->setMinimumWidth(70);
            if (field == "DiscountValue") {
                auto* v = new QDoubleValidator(0, 1000, 4, edit);
                v->setLocale(QLocale::c());
                v->setNotation(QDoubleValidator::StandardNotation);
                edit->setValidator(v);
            } else {
                // Column positions from 1 to 99999; an empty box is saved as null by WriteRow.
                edit->setValidator(new QIntValidator(1, 99999, edit));
            }
            Positions[field] = edit;
            form->addWidget(edit, row++, 1);
        }
        form->setRowStretch(row, 1);
        // Four boxes per layout row: of the seven groups, n = 0 to 3 fill row 0, and n = 4 to 6
        // fill row 1, so n = 5 goes to row 1, column 1.
        groups->addWidget(box, n / 4, n % 4);
        ++n;
        connect(option, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    }
    layout->addLayout(groups);

    auto* bottom = new QHBoxLayout;
    chkInsertInvcode = new QCheckBox(QStringLiteral("自动添加不存在的款号"), this);
    chkInsertColor = new QCheckBox(QStringLiteral("自动添加不存在的颜色"), this);
    bottom->addWidget(chkInsertInvcode);
    bottom->addWidget(chkInsertColor);
    bottom->addWidget(new QLabel(QStringLiteral("位置即第几列，从1开始"), this));
    bottom->addStretch();
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    // Without auto-default, Enter in a number box does not press Save or Close.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    // If there is no colour DAL, the default colour list stays empty.
    if (DalColor) {
        TStringList keys, names;
        DalColor->GetKeyItems(keys, names);
        FillKeyList(cbColorValue, keys, names);
    }
    if (DalSize) {
        TStringList keys, names;
        DalSize->GetKeyItems(keys, names);
        FillKeyList(cbSizeValue, keys, names);
    }

    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &TfrmImportOptionEdit::reject);

    // The defaults are given the number of rows loaded; with three formats, a new row gets 3.
    cdsMain.OnNewRecord = [](TDataSet& ds) { SetNewImportFormatDefaults(ds, ds.RecordCount()); };
    // The check comes first, so a row that fails it never reaches the server.
    cdsMain.BeforePost = [this](TDataSet& ds) {
        CheckImportFormat(ds);
        SaveToServer(ds);
    };
    // The server delete runs before the row leaves the local dataset.
    cdsMain.BeforeDelete = [this](TDataSet& ds) { DeleteOnServer(ds); };
    LoadFormats();
    UpdateEnabled();
}

TfrmImportOptionEdit::~TfrmImportOptionEdit() = default;

void TfrmImportOptionEdit::LoadFormats()
{
    cdsMain.SetData(DalSelectData(DalRoute("ImportOption", "GetAll")));
    // The list window's hook, which sets its columns up again after a reload.
    if (AfterLoad) AfterLoad();
}

QWidget* TfrmImportOptionEdit::BoxOf(const std::string& field) const
{
    if (field == "ColorValue") return cbColorValue;
    if (field == "SizeValue") return cbSizeValue;
    auto it = Positions.find(field);
    return it == Positions.end() ? nullptr : it->second;
}

TImportOptionKinds TfrmImportOptionEdit::ChosenKinds() const
{
    // at() throws for an option with no combo box. A combo with nothing selected (-1) gives kind
    // 0.
    auto kind = [this](const char* option) { return Options.at(option)->currentIndex() + 1; };
    TImportOptionKinds k;
    k.InvcodeType = kind("InvcodeType");
    k.NameType = kind("NameType");
    k.ColorType = kind("ColorType");
    k.SizeType = kind("SizeType");
    k.PriceType = kind("PriceType");
    k.DiscountType = kind("DiscountType");
    k.IBarcodeType = kind("IBarcodeType");
    return k;
}

void TfrmImportOptionEdit::UpdateEnabled()
{
    const TImportOptionKinds kinds = ChosenKinds();
    // The application palette is the reference, so a box gets the Button colour when disabled and
    // the normal Base colour when enabled, whatever its own palette was set to before.
    const QPalette base = QApplication::palette();
    for (const auto& field : ImportRuledFields()) {
        QWidget* box = BoxOf(field);
        // Fields that have no box in this editor are skipped.
        if (!box) continue;
        const bool on = IsImportFieldEnabled(kinds, field);
        box->setEnabled(on);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, on ? base.color(QPalette::Base) : base.color(QPalette::Button));
        box->setPalette(p);
    }
}

void TfrmImportOptionEdit::ShowRow()
{
    auto field = [this](const std::string& name) -> TField& { return cdsMain.FieldByName(name); };
    edtItemName->setText(Q(field("ItemName").AsString()));
    for (auto& [name, box] : Options) {
        TField& f = field(name);
        // Stored kinds start at 1: a stored 2 selects index 1, and null selects nothing (-1).
        box->setCurrentIndex(f.IsNull() ? -1 : static_cast<int>(f.AsInteger()) - 1);
    }
    for (auto& [name, edit] : Positions) {
        TField& f = field(name);
        edit->setText(f.IsNull() ? QString() : Q(f.AsString()));
    }
    for (QComboBox* list : {cbColorValue, cbSizeValue}) {
        TField& f = field(list == cbColorValue ? "ColorValue" : "SizeValue");
        // Found by key; a key not in the list gives -1, so nothing is selected.
        list->setCurrentIndex(f.IsNull() ? -1 : list->findData(static_cast<int>(f.AsInteger())));
    }
    chkInsertInvcode->setChecked(field("IsInsertInvcode").AsBoolean());
    chkInsertColor->setChecked(field("IsInsertColor").AsBoolean());
    UpdateEnabled();
    edtItemName->setFocus();
}

void TfrmImportOptionEdit::WriteRow()
{
    // Edit is called only from Browse; after Append the row is already in Insert.
    if (cdsMain.State() == DataSetState::Browse) cdsMain.Edit();
    cdsMain.FieldByName("ItemName").SetAsString(edtItemName->text().trimmed().toStdString());
    for (auto& [name, box] : Options) {
        TField& f = cdsMain.FieldByName(name);
        if (box->currentIndex() < 0)
            f.Clear();
        else
            f.SetAsInteger(box->currentIndex() + 1);
    }
    for (auto& [name, edit] : Positions) {
        TField& f = cdsMain.FieldByName(name);
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            f.Clear();
        else if (name == "DiscountValue")
            f.SetAsFloat(QLocale::c().toDouble(text));
        else
            f.SetAsInteger(text.toLongLong());
    }
    for (QComboBox* list : {cbColorValue, cbSizeValue}) {
        TField& f = cdsMain.FieldByName(list == cbColorValue ? "ColorValue" : "SizeValue");
        if (list->currentIndex() < 0)
            f.Clear();
        else
            f.SetAsInteger(list->currentData().toInt());
    }
    cdsMain.FieldByName("IsInsertInvcode").SetAsBoolean(chkInsertInvcode->isChecked());
    cdsMain.FieldByName("IsInsertColor").SetAsBoolean(chkInsertColor->isChecked());
}

bool TfrmImportOptionEdit::Save()
{
    // Save returns what RunGuarded returns, and the Save button accepts the dialog only when that
    // is true.
    return RunGuarded([this] {
        WriteRow();
        cdsMain.Post();
        // The Id is read after Post, which set it through SaveToServer, and before the reload
        // replaces the rows, so Locate can return to the saved row.
        const Value id = cdsMain.FieldByName("Id").AsValue();
        LoadFormats();
        cdsMain.Locate("Id", id);
    });
}

// The row goes to the server before it is posted here: a refusal leaves it being edited.
void TfrmImportOptionEdit::SaveToServer(TDataSet& row)
{
    // Created once, with the row's field definitions made writable so that CopyFieldValues can
    // fill every field.
    if (!scratch_.Active()) {
        scratch_.FieldDefs() = row.FieldDefs();
        for (auto& def : scratch_.FieldDefs()) def.ReadOnly = false;
        scratch_.CreateDataSet();
    } else {
        // Emptied on later saves, so each post to the server carries just one row.
        scratch_.EmptyDataSet();
    }
    scratch_.Append();
    CopyFieldValues(row, scratch_);
    scratch_.Post();
    const int id = DalPostData(DalRoute("ImportOption", "InsertOrUpdate"), scratch_.Data());
    // The Id the server returns is written back, so a new row carries it from then on.
    row.FieldByName("Id").SetAsInteger(id);
}

void TfrmImportOptionEdit::DeleteOnServer(TDataSet& row)
{
    TField& id = row.FieldByName("Id");
    // A row never saved has a null Id and is removed only locally.
    if (!id.IsNull()) DalDeleteById(DalRoute("ImportOption", "DeleteById"), static_cast<int>(id.AsInteger()));
}

void TfrmImportOptionEdit::reject()
{
    // A pending append or edit is cancelled, so it does not stay in the dataset that the list
    // window's grid shows.
    if (cdsMain.State() == DataSetState::Edit || cdsMain.State() == DataSetState::Insert) cdsMain.Cancel();
    QDialog::reject();
}

#include "moc_frmImportOptionEdit.cpp"
