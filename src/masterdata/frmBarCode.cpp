/*
 * Holds three windows for barcode parsing: the rule list with its extra toolbar actions, the
 * size-to-barcode list, and the dialog that picks the barcode mode stored as the simple value
 * "Rule". Before saving, the rule list fills a zero total length from the part lengths, and it
 * reloads the shared barcode data on close. Its toolbar opens the goods, color and size lists and
 * the mode dialog modally.
 */
#include "masterdata/frmBarCode.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "gateway/SimpleValue.h"
#include "gateway/UserInfo.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/GridColumns.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmInventory.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "ui/Messages.h"
#include "core/Rights.h"

// An empty or "0" value is item 0, and any other value is item 1. So a stored "1" reads as item 1
// and is written back as "2".
int BarcodeModeItem(const std::string& stored) { return stored.empty() || stored == "0" ? 0 : 1; }
std::string BarcodeModeValue(int item) { return item == 0 ? "0" : "2"; }

namespace {

TListMember RuleMember()
{
    TListMember m;
    m.Kind = "Barcode";
    m.Caption = "设置条码解析规则";
    m.IdField = "barcodeid";
    m.NameField = "cRuleName";
    m.Columns = {{"cRuleName", "规则名称"},      {"iInvBegin", "款号起始位置"},  {"iInvLen", "款号长度"},
                 {"iColorBegin", "颜色起始位置"}, {"iColorLen", "颜色长度"},      {"iSizeBegin", "尺码起始位置"},
                 {"iSizeLen", "尺码长度"},        {"isSize", "解析尺码"},        {"isColor", "解析颜色"},
                 {"IBarcodeLen", "条码总长度"}};
    m.Toolbar = {"新增", "删除", "保存", "取消"};
    m.EmptyNameMessage = "规则名称不能为空！";
    m.AskBeforeDelete = false;
    m.ActionsFollowState = true;
    m.KeepOpenWhileEditing = true;
    return m;
}

}  // namespace

TfrmBarCode::TfrmBarCode(QWidget* parent) : TListWindow(RuleMember(), parent)
{
    auto save = adsMain.BeforePost;
    // Example: a zero total with part lengths 6, 3 and 2 is saved as 11; a nonzero total is kept
    // as typed.
    adsMain.BeforePost = [save](TDataSet& ds) {
        if (ds.FieldByName("IBarcodeLen").AsInteger() == 0)
            ds.FieldByName("IBarcodeLen").SetAsInteger(ds.FieldByName("iInvLen").AsInteger() +
                                                       ds.FieldByName("iColorLen").AsInteger() +
                                                       ds.FieldByName("iSizeLen").AsInteger());
        save(ds);
    };
    // The extra actions are added only when the window has a toolbar, and each one runs through
    // RunGuarded.
    if (auto* bar = findChild<QToolBar*>()) {
        const std::vector<std::pair<const char*, std::function<void()>>> more = {
            {"款号条码设置", [this] {
                 // The goods list opens only when CheckRight grants the goods right.
                 if (!CurrentUser.CheckRight(rights::Goods)) return;
                 TfrmInventory goods(this);
                 // Qt::Window makes the child list a separate top-level window while this window
                 // stays its parent.
                 goods.setWindowFlag(Qt::Window);
                 detail::ExecModal(&goods);
             }},
            {"颜色条码设置", [this] { ShowColorListModal(this); }},
            {"尺码条码设置", [this] {
                 TfrmBarcodeSize sizes(this);
                 sizes.setWindowFlag(Qt::Window);
                 detail::ExecModal(&sizes);
             }},
            {"条码格式", [this] {
                 TfrmBarcodeRule mode(this);
                 detail::ExecModal(&mode);
             }},
            {"关闭", [this] { close(); }}};
        for (const auto& [caption, run] : more)
            connect(bar->addAction(caption), &QAction::triggered, this, [run = run] { RunGuarded(run); });
    }
    LoadRows(false);
    for (const auto& [field, title] : Member().Columns) {
        const int column = Grid()->ColumnOfField(field);
        // A column the grid does not show gives -1 and is skipped; the two flag columns get width
        // 60 and the rest 80.
        if (column >= 0) Grid()->SetColumnWidth(column, field == "isSize" || field == "isColor" ? 60 : 80);
    }
    OnClosed = [] {
        if (DalBarcode) DalBarcode->LoadData();
    };
}

void TfrmBarCode::AddRow()
{
    // The count is taken before the append, so with 3 rules the new one is named 规则4.
    const int count = adsMain.RecordCount();
    TListWindow::AddRow();
    adsMain.FieldByName("cRuleName").SetAsString("规则" + std::to_string(count + 1));
    adsMain.FieldByName("isColor").SetAsBoolean(true);
    adsMain.FieldByName("isSize").SetAsBoolean(true);
}

TfrmBarcodeSize::TfrmBarcodeSize(QWidget* parent) : TListWindow([] {
        TListMember m;
        m.Kind = "BarcodeSize";
        m.Caption = "尺码和条码对应关系";
        m.IdField = "barcodesizeid";
        m.NameField = "SizeBarcode";
        m.Columns = {{"SizeBarcode", "尺码条码值"}, {"SizeID", "对应尺码"}};
        m.Toolbar = {"新增", "编辑", "删除", "保存", "取消", "关闭"};
        m.EmptyNameMessage = "尺码条码值不能为空！";
        m.DeleteQuestion = kDeleteQuestion;
        m.KeepOpenWhileEditing = true;
        return m;
    }(), parent)
{
    LoadRows(false);
    TStringList keys, names;
    TDalSize::LoadKeyItems(keys, names);
    // The size column stores a size key and shows that size's name.
    SetKeyPickList(*Grid(), "SizeID", keys, names, 30);
}

TfrmBarcodeRule::TfrmBarcodeRule(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("指定条码格式");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("　条码格式　", this);
    auto* inner = new QVBoxLayout(group);
    rbRules = new QRadioButton("款号+颜色+尺码（定长解析）", group);
    rbUnique = new QRadioButton("国际标准条码（唯一码）", group);
    inner->addWidget(rbRules);
    inner->addWidget(rbUnique);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("确定", QDialogButtonBox::AcceptRole);
    buttons->addButton("取消", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The dialog closes with OK only when Store succeeds; otherwise it stays open.
        if (RunGuarded([this] { Store(); })) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The stored mode is read when the dialog is built, so it opens with the current mode checked.
    RunGuarded([this] { (BarcodeModeItem(GetSimpleValue("Rule")) == 0 ? rbRules : rbUnique)->setChecked(true); });
}

void TfrmBarcodeRule::Store()
{
    SetSimpleValue("Rule", BarcodeModeValue(rbRules->isChecked() ? 0 : 1));
}

#include "moc_frmBarCode.cpp"
