/*
 * A dialog where the user enters label counts per colour and size for one goods code. Setup
 * rebuilds the count grid from the cached sizes and the goods' colour group, and fills the print
 * menu with reports of the "打印条码" class. BuildLabels turns the counts into LabelData rows.
 * Printing and clipboard copy both read LabelData, so each rebuilds the labels first. A chosen
 * report runs as a job with the goods' variables and the label rows as table "M". Click handlers
 * run through RunGuarded.
 */
#include "printclient/frmBarcodePrint.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/BarcodeLabels.h"
#include "dal/BarcodeSearch.h"
#include "dal/DalColorGroup.h"
#include "dal/DalGlobals.h"
#include "dal/DalSize.h"
#include "dal/DataHelper.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "ui/GridHelpers.h"
#include "ui/MdiForms.h"
#include "core/TextUtil.h"

#include "printclient/DalFrxReport.h"
#include "printclient/DalReportMenu.h"

namespace {

constexpr const char* kReportClass = "打印条码";
constexpr const char* kNoTemplate = "请到“系统管理”->“报表管理”中添加一个“打印条码”类型的报表！";
constexpr const char* kNoQuantities = "请在对应的颜色和尺码栏内填入要打印的数量！";

// The process-wide searcher after a login; a window opened without one asks through its own.
TBarcodeSearch& Searcher()
{
    static TBarcodeSearch own;
    // BarcodeSearcher is null before a login; this window then falls back to its own static
    // searcher.
    return BarcodeSearcher ? *BarcodeSearcher : own;
}

void CreateFromAttribs(TDataSet& dataSet, const TFieldArr& attribs)
{
    // The dataset is closed and its field definitions cleared, so Setup can rebuild it with a
    // different set of size columns.
    dataSet.Close();
    dataSet.FieldDefs().clear();
    for (const auto& a : attribs) dataSet.AddFieldDef(a.FieldName, a.DataType, a.Size, a.Required);
    dataSet.CreateDataSet();
}

}  // namespace

TfrmBarcodePrint::TfrmBarcodePrint(QWidget* parent) : QDialog(parent)
{
    setObjectName("TfrmBarcodePrint");
    setWindowTitle(kReportClass);
    auto* layout = new QVBoxLayout(this);
    auto* texts = new QHBoxLayout;
    lblCode = new QLabel(this);
    lblName = new QLabel(this);
    lblPrice = new QLabel(this);
    for (auto [caption, value] : {std::pair{"款号：", lblCode}, {"名称：", lblName}, {"价格：", lblPrice}}) {
        texts->addWidget(new QLabel(caption, this));
        texts->addWidget(value);
        texts->addSpacing(16);
    }
    texts->addStretch();
    layout->addLayout(texts);
    DBGridEh1 = new TDumoGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    layout->addWidget(DBGridEh1, 1);
    auto* buttons = new QHBoxLayout;
    btnPrint = new QPushButton(kReportClass, this);
    btnCopy = new QPushButton("条码串并复制到剪贴板", this);
    btnExit = new QPushButton("退出", this);
    buttons->addStretch();
    for (QPushButton* b : {btnPrint, btnCopy, btnExit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    PrintMenu = new QMenu(this);
    resize(640, 360);

    connect(btnPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnPrintClick(); }); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCopyClick(); }); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // LabelData gets its structure once here; every BuildLabels call refills it.
    TBarcodeLabels::CreateLabelDataSet(LabelData);
}

TfrmBarcodePrint::~TfrmBarcodePrint() = default;

void TfrmBarcodePrint::Setup(const std::string& code, const std::string& name, const std::string& tagPrice)
{
    code_ = code;
    name_ = name;
    tagPrice_ = tagPrice;
    TStringList sizes;
    if (DalSize) DalSize->GetItems(sizes);
    const TFieldArr columns = TBarcodeLabels::QuantityColumns(sizes);
    // The grid is detached while cdsDetail is rebuilt and reattached once the rows are in.
    DBGridEh1->SetDataSet(nullptr);
    CreateFromAttribs(cdsDetail, columns);
    TDataPacket colors;
    TDalColorGroup::GetByCode(code, colors);
    TDataSet group;
    group.SetData(colors);
    if (group.Active()) {
        TField& id = group.FieldByName("ColorId");
        TField& colorName = group.FieldByName("ColorName");
        // Each colour of the goods gives one row holding its id and name; the size fields are left
        // unset.
        for (group.First(); !group.Eof(); group.Next())
            cdsDetail.AppendRecord({id.AsValue(), colorName.AsValue()});
    }
    cdsDetail.MergeChangeLog();
    cdsDetail.First();
    // Editing any size field recomputes that row's iNum total.
    TDataHelper::SetSizeFieldsOnChange(cdsDetail, {}, [this](TField&) { RecalcRow(); });
    // A goods with no colours leaves an empty grid that cannot be edited.
    cdsDetail.ReadOnly = cdsDetail.IsEmpty();
    DBGridEh1->SetDataSet(&cdsDetail);
    ApplyFieldAttribs(*DBGridEh1, columns, false, false);
    SetupSizeGridFooter(*DBGridEh1);
    lblCode->setText(QString::fromStdString(code));
    lblName->setText(QString::fromStdString(name));
    ShowPrice();
    BuildPrintMenu();
}

void TfrmBarcodePrint::RecalcRow()
{
    // The row total is the sum of its size fields; sizes holding 2 and 3 give an iNum of 5.
    cdsDetail.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(cdsDetail));
}

void TfrmBarcodePrint::ShowPrice()
{
    if (code_.empty()) return;
    // The price is read from the server on each call. The label text shown here is what
    // BuildLabels prints, not the caller's tagPrice.
    lblPrice->setText(QString::fromStdString(FormatDouble(Searcher().GetGoodsPrice(code_))));
}

void TfrmBarcodePrint::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Activating the window refreshes the price, so a price changed elsewhere shows up when the
    // user comes back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RunGuarded([this] { ShowPrice(); });
}

void TfrmBarcodePrint::BuildPrintMenu()
{
    PrintMenu->clear();
    TDalReportMenu menu(kReportClass, 0);
    menu.Build(PrintMenu, false);
    menu.AssignHandlers(
        PrintMenu, [this](QAction* item) { RunGuarded([this, item] { PrintMenuItemClick(item); }); }, nullptr);
}

int TfrmBarcodePrint::BuildLabels()
{
    TBarcodeLabels labels(TBarcodeLabels::SearcherLookups(Searcher()));
    return labels.Build(cdsDetail, code_, name_, lblPrice->text().toStdString(), LabelData);
}

void TfrmBarcodePrint::btnPrintClick()
{
    // An empty menu means the server has no report of this class; this is checked before any
    // labels are built.
    if (PrintMenu->actions().isEmpty()) throw EDumoError(kNoTemplate);
    // Labels are built before the menu pops up, so whichever report is picked prints the current
    // counts.
    if (BuildLabels() == 0) throw EDumoError(kNoQuantities);
    PrintMenu->popup(btnPrint->mapToGlobal(QPoint(0, btnPrint->height())));
}

void TfrmBarcodePrint::btnCopyClick()
{
    // The clipboard text is read from LabelData, which must reflect the current counts.
    BuildLabels();
    QApplication::clipboard()->setText(QString::fromStdString(TBarcodeLabels::BarcodeLines(LabelData)));
}

std::string TfrmBarcodePrint::PrintVariables() const
{
    // Produces CRLF-separated name=value lines, for example "款号=A1", then "名称=…" and "吊牌价=…".
    return "款号=" + code_ + "\r\n名称=" + name_ + "\r\n吊牌价=" + tagPrice_;
}

void TfrmBarcodePrint::PrintMenuItemClick(QAction* item)
{
    const int tag = TDalReportMenu::Tag(item);
    if (tag == 0) return;
    // A print item (positive tag) and a design item (negative tag) open the same report, and Run
    // receives the signed tag.
    const int reportId = tag > 0 ? tag : -tag;
    auto job = TDalFrxReport::Create(reportId);
    job->AddVariables(PrintVariables());
    job->AddData(LabelData.Data(false), "M", "", "", "");
    job->Run(tag);
}

bool PrintBarcodes(const std::string& code, const std::string& name, const std::string& tagPrice, QWidget* parent)
{
    TfrmBarcodePrint window(parent);
    window.Setup(code, name, tagPrice);
    // Returns true only when the dialog is accepted; the exit button rejects it.
    return detail::ExecModal(&window) == QDialog::Accepted;
}

#include "moc_frmBarcodePrint.cpp"
