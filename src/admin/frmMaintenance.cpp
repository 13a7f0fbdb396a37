/*
 * Holds the maintenance windows. The lost-codes window asks two stored procedures for the wrongly
 * deleted goods codes and colour ids, shows them on two tabs and re-creates them in the master
 * data on request. The server set-up window runs the steps built by ServerSetupSteps and prints
 * each result line. Those steps register the print library, check the data-service program and
 * install it as a systemd user service. The About box shows fixed text. The take-over window only
 * lets a file be picked and then explains that the upgrade is not offered.
 */
#include "admin/frmMaintenance.h"

#include <QDir>
#include <QFile>
#include "ui/FileDialog.h"
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/AppPaths.h"
#include "shell/ComRegistration.h"
#include "dal/DalWeb.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "core/Errors.h"
#include "ui/Messages.h"

// Tracks the open lost-codes window; a QPointer turns null by itself once the window is destroyed.
QPointer<TfrmCheckLostInvCode> frmCheckLostInvCode;

namespace {

// Hides every column except the named field, matched without regard to case, and gives that column
// the title. It makes all columns read-only.
void ShowOneColumn(TDumoGrid& grid, const char* field, const char* title)
{
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const bool shown = QString::fromStdString(grid.FieldNameOf(c)).compare(field, Qt::CaseInsensitive) == 0;
        grid.SetColumnVisible(c, shown);
        if (shown) grid.ColumnInfo(c).Title = QString::fromUtf8(title);
        grid.ColumnInfo(c).ReadOnly = true;
    }
}

}  // namespace

// ---- lost codes and colours

TfrmCheckLostInvCode::TfrmCheckLostInvCode(QWidget* parent) : TDumoForm(parent)
{
    setObjectName("frmCheckLostInvCode");
    setWindowTitle(QStringLiteral("检查误删除的款号"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("检查识删除款号、颜色"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("误删除款号或颜色后，会造成“当前库存”为零或与历史库存不符。"), this));
    layout->addWidget(new QLabel(QStringLiteral("使用此功能来检查有哪些款号、颜色被误删除了，再添加到基础资料中即可！"), this));
    auto* buttons = new QHBoxLayout;
    btnCheck = new QPushButton(QStringLiteral("开始检查"), this);
    btnAdd = new QPushButton(QStringLiteral("添加到基础资料"), this);
    buttons->addWidget(btnCheck);
    buttons->addWidget(btnAdd);
    buttons->addStretch();
    layout->addLayout(buttons);
    PageControl1 = new QTabWidget(this);
    DBGridEh1 = new TDumoGrid(PageControl1);
    DBGridEh2 = new TDumoGrid(PageControl1);
    PageControl1->addTab(DBGridEh1, QStringLiteral("误删除款号"));
    PageControl1->addTab(DBGridEh2, QStringLiteral("误删除颜色"));
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);
    connect(btnCheck, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCheckClick(); }); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnAddClick(); }); });
    resize(520, 440);
}

TfrmCheckLostInvCode::~TfrmCheckLostInvCode() = default;

void TfrmCheckLostInvCode::btnCheckClick()
{
    // Each press reloads both lists from the service and rebinds the grids, so the column setup
    // below is applied to the fresh data.
    ClientDataSet1.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSP", "cmdname=usp_sys_queryDeletedInvCode;1"));
    ClientDataSet2.SetData(DalSelectDataByPairs("DALURL_ServerScript_SelectFromSP", "cmdname=usp_Sys_QueryDeletedColor;1"));
    DBGridEh1->SetDataSet(&ClientDataSet1);
    DBGridEh2->SetDataSet(&ClientDataSet2);
    ShowOneColumn(*DBGridEh1, "cInvCode", "款号");
    ShowOneColumn(*DBGridEh2, "ColorId", "颜色Id");
}

void TfrmCheckLostInvCode::btnAddClick()
{
    std::vector<std::string> lost;
    // Only the first field of each lost-code row is read. Before a check has run the dataset is
    // closed and nothing is collected.
    if (ClientDataSet1.Active())
        for (ClientDataSet1.First(); !ClientDataSet1.Eof(); ClientDataSet1.Next())
            lost.push_back(ClientDataSet1.Fields(0).AsString());
    // Only the codes returned by CodesToRecreate are added; with none, no goods call is made.
    const std::vector<std::string> codes = CodesToRecreate(lost);
    if (!codes.empty()) {
        TDataSet goods;
        // The rows are appended to the dataset fetched for id -1, each with inventoryid 0 and the
        // fixed lost-goods name. All of them go to the service in one post.
        goods.SetData(DalGetById("DALURL_Inventory_GetById", -1));
        for (auto& def : goods.FieldDefs()) def.ReadOnly = false;
        for (const std::string& code : codes) {
            goods.Append();
            goods.FieldByName("inventoryid").SetAsInteger(0);
            goods.FieldByName("cinvcode").SetAsString(code);
            goods.FieldByName("cinvname").SetAsString(kLostGoodsName);
            goods.Post();
        }
        DalPostData("DALURL_Inventory_InsertOrUpdate", goods.Data());
    }
    // A re-created colour is named by its own id; the values go as typed rows.
    if (ClientDataSet2.Active())
        for (ClientDataSet2.First(); !ClientDataSet2.Eof(); ClientDataSet2.Next()) {
            // The colour id is read as an integer and sent as text, so id 17 sends "17" as both
            // @colorid and @name.
            const std::string id = std::to_string(ClientDataSet2.Fields(0).AsInteger());
            DalExecute("DALURL_ServerScript_ExecuteSql", {{"cmdname", "color-insert"}, {"@colorid", id}, {"@name", id}});
        }
}

// ---- About

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    text->setObjectName("RichEdit1");
    text->setHtml(QStringLiteral("<h3>Dumo服装管理网络版</h3><p>版本 8.5.85</p>"
                                 "<p>服装店铺的零售、批发、进销存、会员与报表管理。</p>"));
    layout->addWidget(text);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(380, 240);
}

// ---- server set-up

namespace {

// The per-user systemd unit folder under the generic config location, with a trailing slash so a
// file name can be appended.
std::string UnitFolder()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/systemd/user/").toStdString();
}

// systemctl by its name, no shell; a failure raises with what it said.
void RunSystemctl(const QStringList& args)
{
    // A start that takes longer than 5 s raises. Otherwise it waits up to 30 s, and a crash or a
    // non-zero exit code raises with the trimmed standard-error text.
    QProcess p;
    p.start("systemctl", QStringList{"--user"} + args);
    if (!p.waitForStarted(5000)) throw EDumoError("无法运行 systemctl");
    p.waitForFinished(30000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw EDumoError(QString::fromLocal8Bit(p.readAllStandardError()).trimmed().toStdString());
}

}  // namespace

std::vector<TSetupStep> ServerSetupSteps()
{
    const std::string folder = ProgramFolder();
    std::vector<TSetupStep> steps;
    // Each step carries its success text, the error text put before a failure's message, and the
    // action. The last two members stay empty in this step.
    steps.push_back({"打印控件注册成功！", "注册打印控件时出错！：",
                     [folder] { RegisterComServer(folder + "libDumoPrint.so"); }, {}, {}});
    // This step installs nothing. It only raises when dumoserver is missing or cannot be run, with
    // a message telling which.
    steps.push_back({"【数据服务程序】注册成功！", "注册【数据服务程序】时出错！：",
                     [folder] {
                         const QFileInfo server(QString::fromStdString(folder + "dumoserver"));
                         if (!server.exists()) throw EDumoError("文件 " + folder + "dumoserver 不存在！");
                         if (!server.isExecutable()) throw EDumoError("文件 " + folder + "dumoserver 不能运行！");
                     },
                     {}, {}});
    // The unit file is overwritten first. daemon-reload then makes systemd read the new file
    // before enable --now enables and starts the service.
    steps.push_back({"【后台服务程序】注册成功！", "注册【后台注册服务】程序时出错！：",
                     [folder] {
                         QDir().mkpath(QString::fromStdString(UnitFolder()));
                         QFile unit(QString::fromStdString(UnitFolder() + kServiceName));
                         if (!unit.open(QIODevice::WriteOnly | QIODevice::Truncate))
                             throw EDumoError("无法写入 " + unit.fileName().toStdString());
                         unit.write(QByteArray::fromStdString(ServiceUnitText(folder)));
                         unit.close();
                         RunSystemctl({"daemon-reload"});
                         RunSystemctl({"enable", "--now", kServiceName});
                     },
                     [] { return QFile::exists(QString::fromStdString(UnitFolder() + kServiceName)); },
                     "【后台服务程序】已存在，无需安装！"});
    return steps;
}

// Steps is filled in the initialiser list with this computer's steps, before any widget is built.
TfrmServerSet::TfrmServerSet(QWidget* parent) : QDialog(parent), Steps(ServerSetupSteps())
{
    setObjectName("frmServerSet");
    setWindowTitle(QStringLiteral("服务器设置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("说明："), this));
    layout->addWidget(new QLabel(QStringLiteral("本功能把本机设置为服务器：注册打印控件，并把数据服务程序安装为系统服务"
                                                "（只在本机地址上监听，不开放网络端口）。"),
                                 this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1, 1);
    btnSetup = new QPushButton(QStringLiteral("点击这里，可以把本机设置为服务器"), this);
    layout->addWidget(btnSetup);
    connect(btnSetup, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSetupClick(); }); });
    resize(520, 360);
}

void TfrmServerSet::btnSetupClick()
{
    // The memo shows only the latest run: it is cleared, then gets one line per result from
    // RunSetupSteps.
    Memo1->clear();
    for (const std::string& line : RunSetupSteps(Steps))
        Memo1->appendPlainText(QString::fromStdString(line));
}

// ---- take-over from the single-user edition

TfrmUpdateToNet::TfrmUpdateToNet(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmUpdateToNet");
    setWindowTitle(QStringLiteral("从单机版升级数据"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("单机版数据库文件："), this));
    edtFileName = new QLineEdit(this);
    edtFileName->setReadOnly(true);
    row->addWidget(edtFileName, 1);
    auto* pick = new QToolButton(this);
    pick->setText("...");
    row->addWidget(pick);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("特别提示：当前帐套一定要是新建立的账套且没有输入数据才能升级！"), this));
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("升级全部数据"), this);
    auto* basic = new QPushButton(QStringLiteral("仅升级基础资料"), this);
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    buttons->addWidget(all);
    buttons->addWidget(basic);
    buttons->addStretch();
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(pick, &QToolButton::clicked, this, [this] {
        // The chosen file only fills the read-only box; a cancelled dialog leaves the old name in
        // place.
        const QString file = AskOpenFileName(this, QString(), QStringLiteral("数据库文件(*.mdb);;所有文件(*.*)"));
        if (!file.isEmpty()) edtFileName->setText(file);
    });
    // Both upgrade buttons only show the same notice; nothing is read from the chosen file.
    for (QPushButton* b : {all, basic}) connect(b, &QPushButton::clicked, this, [] { MsgInfo(kNoUpgradeText); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

#include "moc_frmMaintenance.cpp"
