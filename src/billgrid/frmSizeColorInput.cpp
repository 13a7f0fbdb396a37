/*
 * Builds the stay-on-top colour x size quick entry: a goods code typed or picked fills name and
 * price, and LoadColors puts one row per colour of the code's colour group into cdsDetail, with
 * one float column per size and an iNum total kept current. Saving collects the colour rows that
 * carry a quantity, hands them to SaveLines when set, otherwise to WriteColorLines on TargetData,
 * then clears the form. Placement and grid layout are restored on first show and saved on every
 * hide.
 */
#include "billgrid/frmSizeColorInput.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "dal/DalGlobals.h"
#include "dal/DataHelper.h"
#include "ui/DialogPlacement.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "ui/GridHelpers.h"
#include "domain/SizeGridRows.h"
#include "billgrid/frmSelInventory.h"
#include "core/ShopOptions.h"
#include "core/SizeColumn.h"

namespace {

// Derived columns are written only by this window, and only inside such a scope.
class TWritableFields {
public:
    // Lifts read-only on the named fields for the scope's life and sets it back in the destructor,
    // so they are locked again even when the body throws.
    TWritableFields(TDataSet& ds, std::vector<std::string> names) : ds_(ds), names_(std::move(names))
    {
        SetFieldsReadOnly(ds_, names_, false);
    }
    ~TWritableFields() { SetFieldsReadOnly(ds_, names_, true); }
    TWritableFields(const TWritableFields&) = delete;
    TWritableFields& operator=(const TWritableFields&) = delete;

private:
    TDataSet& ds_;
    std::vector<std::string> names_;
};

bool RowHasQuantity(TDataSet& ds, const std::vector<int>& sizeFields)
{
    for (int f : sizeFields) {
        const TField& cell = ds.Fields(f);
        // Null cells are skipped and a value counts only when RoundQuantity leaves it non-zero, so
        // a row of empty or zero sizes is not saved.
        if (!cell.IsNull() && RoundQuantity(cell.AsFloat()) != 0) return true;
    }
    return false;
}

void EmptyReadOnly(TDataSet& ds)
{
    // The dataset is read-only outside loading, so the lock is lifted just long enough to empty
    // it.
    ds.ReadOnly = false;
    ds.EmptyDataSet();
    ds.ReadOnly = true;
}

}  // namespace

TfrmSizeColorInput::TfrmSizeColorInput(QWidget* owner, TDataSet* target, const std::string& caption)
    : QDialog(owner), TargetData(target), CaptionText(caption)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each toolbar action gets its shortcut, is added to the dialog too, and runs its member
    // function through RunGuarded.
    auto action = [this, bar](const char* text, const char* shortcut, void (TfrmSizeColorInput::*run)()) {
        QAction* a = bar->addAction(text);
        a->setShortcut(QKeySequence(shortcut));
        addAction(a);
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    acSaveContinue = action("保存并继续", "Ctrl+S", &TfrmSizeColorInput::acSaveContinueExecute);
    acSaveReturn = action("保存返回", "Ctrl+W", &TfrmSizeColorInput::acSaveReturnExecute);
    acClose = bar->addAction("关闭窗口");
    acClose->setShortcut(QKeySequence("Ctrl+Z"));
    addAction(acClose);
    connect(acClose, &QAction::triggered, this, &QWidget::close);
    layout->addWidget(bar);

    auto* panel = new QHBoxLayout;
    panel->addWidget(new QLabel("款号", this));
    edtCode = new QLineEdit(this);
    panel->addWidget(edtCode);
    acSelect = new QAction("...", this);
    acSelect->setShortcut(QKeySequence("Ctrl+O"));
    acSelect->setIconText("...");   // the button would drop the dots of the plain text
    acSelect->setToolTip("快捷键 Ctrl+O");
    addAction(acSelect);
    connect(acSelect, &QAction::triggered, this, [this] { RunGuarded([this] { acSelectExecute(); }); });
    btnSelect = new QToolButton(this);
    btnSelect->setDefaultAction(acSelect);
    panel->addWidget(btnSelect);
    panel->addWidget(new QLabel("名称", this));
    edtName = new QLineEdit(this);
    edtName->setReadOnly(true);
    panel->addWidget(edtName);
    panel->addWidget(new QLabel("单价", this));
    edtPrice = new QLineEdit(this);
    edtPrice->setReadOnly(true);
    edtPrice->setMaximumWidth(90);
    panel->addWidget(edtPrice);
    layout->addLayout(panel);
    edtCode->installEventFilter(this);
    connect(edtCode, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { edtCodeEnter(); }); });

    DBGridEh1 = new TDumoGrid(this);
    layout->addWidget(DBGridEh1, 1);
    BuildGrid();
    setWindowTitle(QString::fromStdString("[" + CaptionText + "]快速录入窗口"));
    resize(640, 360);
}

TfrmSizeColorInput::~TfrmSizeColorInput() = default;

void TfrmSizeColorInput::BuildGrid()
{
    TStringList sizes;
    TDalSize::LoadItems(sizes);
    Attribs.clear();
    // colorid is a hidden key column of width 0; each size from TDalSize becomes a column named by
    // SizeColumnName of its object, under a 尺码 header.
    Attribs.push_back({"colorid", "颜色键", 0, false, false, false, FieldType::Integer, 0, false});
    Attribs.push_back({"ColorName", "颜色", 60, true, false, true, FieldType::String, 20, false});
    for (int i = 0; i < sizes.Count(); ++i)
        Attribs.push_back({SizeColumnName(sizes.Objects(i)), "尺码|" + sizes.Strings(i), 50, true, false, false,
                           FieldType::Float, 0, false});
    Attribs.push_back({"iNum", "尺码|合计", 70, true, false, true, FieldType::Float, 0, false});

    // The field definitions are rebuilt from Attribs, so the dataset is closed and its old
    // definitions dropped first.
    cdsDetail.Close();
    cdsDetail.FieldDefs().clear();
    for (const TFieldAttrib& a : Attribs) cdsDetail.AddFieldDef(a.FieldName, a.DataType, a.Size, a.Required);
    cdsDetail.CreateDataSet();
    SetFieldsReadOnly(cdsDetail, {"ColorName", "iNum"}, true);
    // The whole dataset stays read-only until LoadColors finds colours for a code.
    cdsDetail.ReadOnly = true;
    // On every size change the row total is recomputed into iNum inside a writable scope; sizes 2
    // and 3 give 5.
    TDataHelper::SetSizeFieldsOnChange(cdsDetail, {}, [this](TField&) {
        const TWritableFields writable(cdsDetail, {"iNum"});
        cdsDetail.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(cdsDetail));
    });

    DBGridEh1->SetDataSet(&cdsDetail);
    ApplyFieldAttribs(*DBGridEh1, Attribs, false, TDataHelper::IsOptionOn(TShopOption::QuickEntryFitsColumns));
    SetupSizeGridFooter(*DBGridEh1);
}

void TfrmSizeColorInput::ShowQuickInput()
{
    show();
    activateWindow();
    // Without a target, or when the target is not being edited or inserted, the form opens blank
    // with focus in the code box.
    const DataSetState state = TargetData ? TargetData->State() : DataSetState::Inactive;
    if (state != DataSetState::Edit && state != DataSetState::Insert) {
        edtCode->setFocus();
        return;
    }
    // Otherwise the target's current row gives code, name and price, and its code's colours are
    // loaded straight away.
    const std::string code = TargetData->FieldByName("CInvCode").AsString();
    edtCode->setText(QString::fromStdString(code));
    edtName->setText(QString::fromStdString(TargetData->FieldByName("CInvName").AsString()));
    edtPrice->setText(QString::fromStdString(TargetData->FieldByName("IPrice").AsString()));
    LoadColors(code);
    FocusSizes();
}

void TfrmSizeColorInput::edtCodeEnter()
{
    std::string code = edtCode->text().toStdString();
    // An unknown code, or no goods cache, opens the picker narrowed to the typed text; cancelling
    // it leaves the grid as it was.
    if (!DalInventory || !DalInventory->Exists(code)) {
        if (!PickGoods(code, code)) return;
        edtCode->setText(QString::fromStdString(code));
    }
    LoadCode(code);
}

void TfrmSizeColorInput::acSelectExecute()
{
    std::string code = edtCode->text().toStdString();
    // Cancelled: nothing to load, and no second picker for the box's unknown text.
    if (!PickGoods(code, "")) return;
    edtCode->setText(QString::fromStdString(code));
    // Going through edtCodeEnter lets the picked code pass the existence check and then load.
    edtCodeEnter();
}

void TfrmSizeColorInput::LoadCode(const std::string& code)
{
    // Entries 0 to 2 of the answer are the stored code, name and price, in the order asked for.
    const TVariantArray values = DalInventory->GetFieldValues(code, {"CInvCode", "cInvName", "iInvOPrice", "iInvCPrice"});
    if (values) {
        // A code typed in another case than stored is found by Exists but not in the cache's exact index; the
        // box keeps the typed code then rather than going blank.
        const std::string stored = (*values)[0].AsString();
        if (!stored.empty()) edtCode->setText(QString::fromStdString(stored));
        edtName->setText(QString::fromStdString((*values)[1].AsString()));
        edtPrice->setText(QString::fromStdString((*values)[2].AsString()));
    }
    LoadColors(code);
    DBGridEh1->UpdateFooters();
    FocusSizes();
}

void TfrmSizeColorInput::LoadColors(const std::string& code)
{
    TDataPacket data;
    TDalColorGroup::GetByCode(code, data);
    // ClientDataSet2 holds the colour group rows of the code, one per colour.
    ClientDataSet2.SetData(data);
    if (!ClientDataSet2.Active() || ClientDataSet2.IsEmpty()) {
        // The previous code's rows must not be saved under this code.
        EmptyReadOnly(cdsDetail);
        return;
    }
    // ReadOnly stays off after loading so the size cells can be typed into; the derived columns
    // are opened only inside the block.
    cdsDetail.ReadOnly = false;
    {
        const TWritableFields writable(cdsDetail, {"ColorName", "iNum"});
        const TControlsDisabled quiet(cdsDetail);
        cdsDetail.EmptyDataSet();
        TField& id = ClientDataSet2.FieldByName("ColorId");
        TField& name = ClientDataSet2.FieldByName("ColorName");
        for (ClientDataSet2.First(); !ClientDataSet2.Eof(); ClientDataSet2.Next()) {
            cdsDetail.Append();
            cdsDetail.FieldByName("colorid").SetValue(id.AsValue());
            cdsDetail.FieldByName("ColorName").SetValue(name.AsValue());
            cdsDetail.Post();
        }
        // The appended rows are merged into the data and the cursor goes back to the first colour
        // for FocusSizes.
        cdsDetail.MergeChangeLog();
        cdsDetail.First();
    }
}

void TfrmSizeColorInput::PostGridEditor()
{
    QTableView* view = DBGridEh1->View();
    const QModelIndex current = view->currentIndex();
    // A widget on the current cell is committed and closed, and any pending record edit posted, so
    // the value typed last is part of what SaveRows reads.
    if (QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr) {
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(current);
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (cdsDetail.Active()) cdsDetail.CheckBrowseMode();
}

void TfrmSizeColorInput::SaveRows()
{
    if (!TargetData) return;
    PostGridEditor();
    const std::string code = edtCode->text().toStdString();
    std::vector<int> sizeFields;
    for (int f = 0; f < cdsDetail.FieldCount(); ++f)
        if (IsSizeField(cdsDetail.Fields(f).FieldName())) sizeFields.push_back(f);
    TField& colorName = cdsDetail.FieldByName("ColorName");
    std::vector<TColorLine> colors;
    for (cdsDetail.First(); !cdsDetail.Eof(); cdsDetail.Next()) {
        // Each colour row with a quantity becomes one line holding every size cell as field name
        // and text, empty cells included; three colours with only red filled save one line.
        if (!RowHasQuantity(cdsDetail, sizeFields)) continue;
        TColorLine& color = colors.emplace_back();
        color.ColorName = colorName.AsString();
        for (int f : sizeFields) color.Cells.emplace_back(cdsDetail.Fields(f).FieldName(), cdsDetail.Fields(f).AsString());
    }
    // SaveLines, when set, takes the lines in place of WriteColorLines on the target.
    if (SaveLines) SaveLines(code, colors);
    else WriteColorLines(*TargetData, code, colors);
}

void TfrmSizeColorInput::ClearAfterSave()
{
    edtCode->clear();
    edtName->clear();
    edtPrice->clear();
    // Emptying the grid makes a second save without a new code write nothing.
    EmptyReadOnly(cdsDetail);
}

void TfrmSizeColorInput::acSaveContinueExecute()
{
    SaveRows();
    ClearAfterSave();
    edtCode->setFocus();
}

void TfrmSizeColorInput::acSaveReturnExecute()
{
    SaveRows();
    ClearAfterSave();
    // Closing hides the window, so hideEvent saves its placement and grid layout.
    close();
}

void TfrmSizeColorInput::FocusSizes()
{
    QTableView* view = DBGridEh1->View();
    view->setFocus();
    // RecNo counts from 1 and model rows from 0; column 2 is the first after the hidden key and
    // the colour name.
    const int row = cdsDetail.Active() && !cdsDetail.IsEmpty() ? cdsDetail.RecNo() - 1 : -1;
    if (row >= 0 && DBGridEh1->ColumnCount() > 2) view->setCurrentIndex(DBGridEh1->Model()->index(row, 2));
}

void TfrmSizeColorInput::showEvent(QShowEvent* event)
{
    // Placement and layout are restored on the first show only; later shows keep where the window
    // was.
    if (!placed_) {
        placed_ = true;
        if (!RestoreDialogPlacement(this, kLayoutSection))
            if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
        DBGridEh1->RestoreLayout(kLayoutSection);
    }
    QDialog::showEvent(event);
}

void TfrmSizeColorInput::hideEvent(QHideEvent* event)
{
    SaveDialogPlacement(this, kLayoutSection);
    DBGridEh1->SaveLayout(kLayoutSection);
    QDialog::hideEvent(event);
}

bool TfrmSizeColorInput::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Z closes the window; the code box would take it as its own undo.
    if (watched == edtCode && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z))
        return true;
    return QDialog::eventFilter(watched, event);
}

#include "moc_frmSizeColorInput.cpp"
