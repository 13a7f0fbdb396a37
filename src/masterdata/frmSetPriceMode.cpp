/*
 * Builds two dialogs: the cost-method choice and the "工具程序" repair tool that it opens. The method
 * dialog starts on the moving-average button only when DalSysInfo exists and its CostPriceMode is
 * 2; in every other case the fixed button is checked. "确定" runs Store through RunGuarded and
 * closes only on a true result, and "工具程序" opens TfrmBugFix modally on top of it. In TfrmBugFix,
 * the first page's hint text follows the chosen radio button, and "执行" sends the matching @Flag to
 * the stored procedure usp_core_refillCPrice. The second page shows only explanation text and a
 * disabled button.
 */
#include "masterdata/frmSetPriceMode.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dal/DalGlobals.h"
#include "dal/SpCall.h"
#include "masterdata/ActionGuard.h"
#include "ui/MdiForms.h"

// Checking rbEmptyCost gives true, so @Flag is 1; checking rbAllLines gives false, so @Flag is 0.
int RefillFlag(bool onlyEmptyCost) { return onlyEmptyCost ? 1 : 0; }

namespace {

// The caller's pointers are set through the reference parameters. Both buttons get the group box
// as their parent, so Qt's auto-exclusivity lets only one of them be checked at a time.
QGroupBox* RadioGroup(QWidget* parent, const char* title, QRadioButton*& first, const char* firstText,
                      QRadioButton*& second, const char* secondText)
{
    auto* group = new QGroupBox(title, parent);
    auto* inner = new QVBoxLayout(group);
    first = new QRadioButton(firstText, group);
    second = new QRadioButton(secondText, group);
    inner->addWidget(first);
    inner->addWidget(second);
    return group;
}

// The hint shown while "销售单中所有记录" (rbAllLines) is checked.
const char* const kAllLinesHint =
    "有些用户在建立期初数据时未输入成本价，过一段时间后，又输入了成本价，想计算毛利润，但以前的单据因为没有成本价而造成"
    "毛利润计算不完整。此功能将以前没有成本价的单据以目前的成本价进行填充。";
// The hint shown while "销售单中成本价为零或为空的记录" (rbEmptyCost) is checked.
const char* const kEmptyCostHint =
    "本选项对已经有成本价的记录不进行填充，即不能纠正已经有成本价的记录，只填充原来成本价零或没有填成本价的记录！";

}  // namespace

TfrmSetPriceMode::TfrmSetPriceMode(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSetPriceMode");
    setWindowTitle("设置成本价计算方法");
    auto* layout = new QVBoxLayout(this);
    auto* banner = new QWidget(this);
    banner->setAutoFillBackground(true);
    QPalette white = banner->palette();
    white.setColor(QPalette::Window, Qt::white);
    banner->setPalette(white);
    auto* bannerLayout = new QVBoxLayout(banner);
    auto* title = new QLabel("设置成本价计算方法", banner);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    bannerLayout->addWidget(title);
    bannerLayout->addWidget(new QLabel("设置计算成本价的方法，只影响对毛利润的计算！", banner));
    layout->addWidget(banner);
    layout->addWidget(RadioGroup(this, "", rbFixed, "固定成本价格，手动修改货品资料中的成本价", rbAverage,
                                 "移动加权平均，每次采购入库后，自动计算平均成本价"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("确定", QDialogButtonBox::AcceptRole);
    buttons->addButton("取消", QDialogButtonBox::RejectRole);
    QPushButton* tools = buttons->addButton("工具程序", QDialogButtonBox::ActionRole);
    // The dialog is accepted only when RunGuarded returns true for the Store call; otherwise it
    // stays open with the choice unchanged.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (RunGuarded([this] { Store(); })) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tools, &QPushButton::clicked, this, [this] {
        // The repair dialog lives on the stack, so it is destroyed as soon as ExecModal returns.
        TfrmBugFix repair(this);
        detail::ExecModal(&repair);
    });
    layout->addWidget(buttons);
    (DalSysInfo && DalSysInfo->CostPriceMode == 2 ? rbAverage : rbFixed)->setChecked(true);
}

void TfrmSetPriceMode::Store()
{
    // Writes mode 2 when the average button is checked and mode 1 otherwise, matching the values
    // the constructor reads back.
    DalSysInfo->SetCostPriceMode(rbAverage->isChecked() ? 2 : 1);
}

TfrmBugFix::TfrmBugFix(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmBugFix");
    setWindowTitle("工具程序");
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    layout->addWidget(pages);

    auto* refill = new QWidget(pages);
    auto* refillLayout = new QVBoxLayout(refill);
    refillLayout->addWidget(RadioGroup(refill, " 用货品资料中设定的成本价填充 ", rbAllLines, "销售单中所有记录",
                                       rbEmptyCost, "销售单中成本价为零或为空的记录"));
    // The hint box is read-only; its text is replaced from the toggled handler below, never typed.
    memoHint = new QPlainTextEdit(refill);
    memoHint->setReadOnly(true);
    refillLayout->addWidget(memoHint);
    auto* run = new QPushButton("执行", refill);
    refillLayout->addWidget(run, 0, Qt::AlignRight);
    pages->addTab(refill, "成本价修复");

    // Deleting every business document has no specified action: the page explains it and its button stays idle.
    auto* clear = new QWidget(pages);
    auto* clearLayout = new QVBoxLayout(clear);
    clearLayout->addWidget(new QLabel(" 删除本账套中的所有业务单据，仅保留基础资料！", clear));
    clearLayout->addWidget(new QLabel(" 本操作需要管理员密码！", clear));
    auto* wipe = new QPushButton("执行删除", clear);
    wipe->setEnabled(false);
    clearLayout->addWidget(wipe, 0, Qt::AlignRight);
    clearLayout->addStretch();
    pages->addTab(clear, "清理单据");

    // Because the two buttons are exclusive, rbAllLines turning off means rbEmptyCost has turned
    // on, so watching one button covers both hints.
    connect(rbAllLines, &QRadioButton::toggled, this, [this](bool on) {
        memoHint->setPlainText(on ? kAllLinesHint : kEmptyCostHint);
    });
    // The hint is also set directly, so it is present whether or not the toggle signal fires for
    // this first check.
    rbAllLines->setChecked(true);
    memoHint->setPlainText(kAllLinesHint);
    // "执行" runs the repair at once through RunGuarded, with no confirmation and no closing of the
    // dialog.
    connect(run, &QPushButton::clicked, this, [this] { RunGuarded([this] { Run(); }); });
    pages->setCurrentIndex(0);
}

void TfrmBugFix::Run()
{
    // The flag is read at click time: with rbEmptyCost checked the call sends @Flag 1, otherwise
    // 0.
    TSpCall("usp_core_refillCPrice").Int("@Flag", RefillFlag(rbEmptyCost->isChecked())).Execute();
}

#include "moc_frmSetPriceMode.cpp"
