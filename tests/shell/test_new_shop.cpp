// A real shop from nothing to its first sale, through the windows only, as a new owner walks it with the README
// at hand: the service started without demo data (the account named at its first start), the owner's first
// login, the basic data from the navigation page, the barcode rule and size codes of the shop's labels and a
// label printed, a clerk of the shop's store, and the clerk's first sale scanned from that label, paid by card and
// its ticket printed. On PostgreSQL when DUMO_TEST_PG is set.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "NewShopService.h"
#include "PrintTestSupport.h"
#include "ShellTestSupport.h"
#include "admin/AdminWindows.h"
#include "admin/UserRights.h"
#include "admin/frmReport.h"
#include "admin/frmUsers.h"
#include "core/SizeColumn.h"
#include "customers/CustomerWindows.h"
#include "dal/DalGlobals.h"
#include "dal/DalWeb.h"
#include "gateway/TextConfig.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/frmColor.h"
#include "masterdata/frmBarCode.h"
#include "masterdata/frmColorEdit.h"
#include "masterdata/frmCustomer.h"
#include "masterdata/frmIBarcode2.h"
#include "masterdata/frmInventory.h"
#include "masterdata/frmInventoryC.h"
#include "masterdata/frmInventoryEdit.h"
#include "masterdata/frmSelColor.h"
#include "masterdata/frmSizeSet.h"
#include "masterdata/frmStore.h"
#include "masterdata/RecordForm.h"
#include "members/MemberWindows.h"
#include "printclient/frmBarcodePrint.h"
#include "printserver/ReportOutput.h"
#include "reports/ReportWindows.h"
#include "reports/frmReport.h"
#include "sales/ModalSeam.h"
#include "sales/SalesWindows.h"
#include "sales/frmRcSell.h"
#include "sales/frmRecieveSell.h"
#include "shell/frmLogin.h"
#include "shell/frmMain.h"
#include "shell/frmNavigation.h"
#include "stock/StockWindows.h"

namespace {

constexpr const char* kOwnerPassword = "Owner-road-1";
constexpr const char* kClerkPassword = "Clerk-road-1";
constexpr const char* kEan = "6901234567892";   // the goods' own barcode, printed on its tag

// The barcodes a reader finds on the pages of the PDF, each page rendered at 600 dpi (poppler and zbar's tools).
std::vector<std::string> ReadBarcodes(const std::string& pdf)
{
    const QString prefix = QString::fromStdString(pdf + "-page");
    QProcess render;
    render.start("pdftoppm", {"-r", "600", "-gray", "-png", QString::fromStdString(pdf), prefix});
    if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
    std::vector<std::string> read;
    for (int page = 1;; ++page) {
        const QString image = prefix + "-" + QString::number(page) + ".png";
        if (!QFile::exists(image)) break;
        QProcess reader;
        reader.start("zbarimg", {"-q", "--raw", image});
        if (!reader.waitForFinished(60000)) return {};
        for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty()) read.push_back(line.trimmed().toStdString());
    }
    return read;
}

class NewShopRoad : public TShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        TShellTest::SetUp();
        RegisterShellWindows();
        RegisterAdminWindows();
        RegisterSalesWindows();
        RegisterStockWindows();
        RegisterMasterDataWindows();
        RegisterReportWindows();
        RegisterMemberWindows();
        RegisterCustomerWindows();
        previousModal_ = SetModalHandler([this](QDialog& d) {
            if (dialogs.empty()) return d.exec();
            auto next = std::move(dialogs.front());
            dialogs.pop_front();
            return next(d);
        });
    }
    void TearDown() override
    {
        SetModalHandler(std::move(previousModal_));
        TReportOutput::DirectPrinterSetup = nullptr;
        if (main) main->MdiArea()->closeAllSubWindows();
        main.reset();
        login.reset();
        TShellTest::TearDown();
    }

    // The entry of the navigation page under its caption, clicked as the user clicks it.
    void Click(const char* topic, const char* caption)
    {
        ASSERT_TRUE(frmNavigation);
        QListWidget* topics = frmNavigation->ListBox1;
        const QList<QListWidgetItem*> found = topics->findItems(topic, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << topic;
        QTest::mouseClick(topics->viewport(), Qt::LeftButton, {}, topics->visualItemRect(found[0]).center());
        TNavLabel* label = nullptr;
        for (TNavLabel* l : frmNavigation->Labels())
            if (l->text() == caption && l->isVisibleTo(frmNavigation)) label = l;
        ASSERT_TRUE(label) << caption;
        QTest::mouseClick(label, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The window in front of the workspace, of class T.
    template <class T>
    T* Front()
    {
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        return sub ? qobject_cast<T*>(sub->widget()) : nullptr;
    }
    // A row added to the basic-data list of the entry through its editor, the one text typed.
    template <class TList>
    void AddThroughEditor(const char* entry, const char* field, const char* text)
    {
        Click("基础资料", entry);
        TList* list = Front<TList>();
        ASSERT_TRUE(list) << entry;
        const int before = list->adsMain.RecordCount();
        WhenModal<TRecordForm>([field, text](TRecordForm& e) {
            e.Edit(field)->setText(QString::fromUtf8(text));
            EXPECT_TRUE(e.SaveAndReturn());
        });
        list->Action("新增")->trigger();
        EXPECT_EQ(list->adsMain.RecordCount(), before + 1) << entry;
        list->close();
    }
    // The main window's action, clicked on its toolbar.
    void Click(QToolBar* bar, const char* action)
    {
        QWidget* button = bar->widgetForAction(main->Action(action));
        ASSERT_TRUE(button && button->isVisible()) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void LogIn(TfrmLogin& w, const char* user, const char* password)
    {
        w.cmbUserName->setCurrentText(QString::fromUtf8(user));
        w.edtPassword->setText(QString::fromUtf8(password));
        w.btnOK->click();
    }
    // What the shop's storage holds, read past the service.
    std::string Stored(TNewShopService& shop, const std::string& sql, const db::Params& params = {})
    {
        const db::ResultSet rs = shop.Data().Acquire()->Query(sql, params);
        return rs.rows.empty() || rs.rows[0][0].IsNull() ? std::string() : rs.rows[0][0].AsString();
    }

    std::unique_ptr<TfrmLogin> login;
    std::unique_ptr<TfrmMain> main;
    std::deque<std::function<int(QDialog&)>> dialogs;   // the sale's own dialogs, answered in turn

private:
    TModalHandler previousModal_;
};

TEST_P(NewShopRoad, FromAnEmptyServiceToTheClerksFirstPaidAndPrintedSale)
{

    // 1. The owner starts the service with the shop's account and the password of its 管理员 (README), and
    //    points DumoNet2 at it: DirectoryUrl, and plain http allowed for a service on this machine.
    TNewShopService shop("晨光服饰", kOwnerPassword, GetParam());
    TTextConfig::SetStr("DirectoryUrl", "http://127.0.0.1:" + std::to_string(shop.DirectoryPort()) + "/dress");
    TTextConfig::SetStr("AllowHttpLogin", "1");
    InstallPrintingInProgramFolder();

    // 2. The login window presets 测试账号 and the user 管理员, as at any first start: the owner types the shop's
    //    account at 账号 (through the input method, as Chinese is typed) and the password.
    login = std::make_unique<TfrmLogin>();
    login->show();
    EXPECT_EQ(login->cmbAccount->currentText().toStdString(), "测试账号");
    EXPECT_EQ(login->cmbUserName->currentText().toStdString(), "管理员");
    QLineEdit* account = login->cmbAccount->lineEdit();
    account->setFocus();
    QTest::keyClick(account, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent typed;
    typed.setCommitString("晨光服饰");
    QCoreApplication::sendEvent(account, &typed);
    EXPECT_EQ(login->cmbAccount->currentText().toStdString(), "晨光服饰");
    LogIn(*login, "管理员", kOwnerPassword);
    ASSERT_EQ(login->result(), QDialog::Accepted) << ::testing::PrintToString(boxes.Texts());
    main = std::make_unique<TfrmMain>(login.get());
    main->resize(1280, 760);
    main->show();
    QApplication::setActiveWindow(main.get());
    main->RefreshSession();
    ASSERT_TRUE(frmNavigation) << "the owner's start page";

    // 3. 基础资料 → 尺码: one series of four sizes.
    Click("基础资料", "尺码");
    TfrmSizeSet* sizes = Front<TfrmSizeSet>();
    ASSERT_TRUE(sizes);
    sizes->cds.First();
    sizes->cds.Edit();
    for (int i = 0; i < 4; ++i) sizes->cds.Fields(i).SetAsString(std::vector<const char*>{"S", "M", "L", "XL"}[static_cast<size_t>(i)]);
    sizes->cds.Post();
    sizes->Save();
    EXPECT_EQ(boxes.Texts().back(), "尺码设置保存成功！");
    sizes->close();

    // 4. 颜色: black and white, with the codes the shop's barcodes carry.
    Click("基础资料", "颜色");
    TfrmColor* colours = Front<TfrmColor>();
    ASSERT_TRUE(colours);
    for (const auto& [name, code] : {std::pair{"黑色", "01"}, {"白色", "02"}}) {
        WhenModal<TfrmColorEdit>([&, name = name, code = code](TfrmColorEdit& e) {
            e.edtName->setText(QString::fromUtf8(name));
            e.edtBarcode->setText(QString::fromUtf8(code));
            EXPECT_TRUE(e.Accept());
        });
        colours->Action("新增")->trigger();
    }
    EXPECT_EQ(colours->adsMain.RecordCount(), 2);
    colours->close();

    // 5. 仓库/商场: the shop's store.
    AddThroughEditor<TfrmStore>("仓库/商场", "cStoName", "晨光一店");

    // 6. 货品资料: a shirt in both colours, its category made from the editor's own 类别 button.
    Click("基础资料", "货品资料");
    auto* goods = Front<TfrmInventory>();
    ASSERT_TRUE(goods);
    WhenModal<TfrmInventoryEdit>([](TfrmInventoryEdit& e) {
        QTimer::singleShot(0, [] {
            auto* categories = qobject_cast<TfrmInventoryC*>(QApplication::activeModalWidget());
            ASSERT_TRUE(categories);
            categories->Action("新增")->trigger();
            categories->adsMain.FieldByName("CInvCName").SetAsString("上装");
            categories->Action("保存")->trigger();
            categories->close();
        });
        e.sbtnAddInvC->click();
        e.edtCode->setText("A001");
        e.edtCode->editingFinished();
        e.cmbName->setCurrentText("纯棉衬衫");
        e.cmbCategory->setCurrentText("上装");
        e.numberEdits["iInvOPrice"]->setText("199");
        WhenModal<TfrmSelColor>([](TfrmSelColor& c) {
            for (int i = 0; i < c.lstColors->count(); ++i) c.lstColors->item(i)->setCheckState(Qt::Checked);
            c.accept();
        });
        e.sbtnSelColor->click();
        EXPECT_EQ(e.lblColors->text().toStdString(), "黑色,白色");
        EXPECT_TRUE(e.SaveAndReturn());
    });
    for (QAction* a : goods->toolbar->actions())
        if (a->text() == "新增") a->trigger();
    ASSERT_TRUE(goods->Goods().Locate("cInvCode", Value("A001")));
    EXPECT_EQ(goods->grid->Model()->index(goods->Goods().RecNo() - 1, goods->grid->ColumnOfField("InventoryCId")).data().toString(),
              "上装");
    goods->close();

    // 7. 条码数据: the tags' barcodes of the goods imported from a sheet, a size by its own name.
    Click("基础资料", "条码数据");
    auto* barcodes = Front<TfrmIBarcode2>();
    ASSERT_TRUE(barcodes);
    TDataSet sheet;
    for (const char* f : {"条码", "款号", "颜色", "尺码"}) sheet.AddFieldDef(f, FieldType::String, 50);
    sheet.CreateDataSet();
    sheet.AppendRecord({Value(kEan), Value("A001"), Value("黑色"), Value("M")});
    const TImportReport imported = barcodes->ImportData(sheet.Data());
    EXPECT_EQ(imported.Added, 1);
    EXPECT_TRUE(imported.Refused.empty());
    barcodes->close();

    // 7a. 系统管理 → 设置条码解析规则: the sizes' codes in 尺码条码设置 (a size has none until the owner gives it
    //     one), and the rule the shop's labels follow: goods code (4 characters), colour code (2), size code (1).
    Click("系统管理", "设置条码解析规则");
    auto* rules = Front<TfrmBarCode>();
    ASSERT_TRUE(rules);
    const auto toolbarAction = [](QWidget& w, const char* caption) -> QAction* {
        for (QAction* a : w.findChild<QToolBar*>()->actions())
            if (a->text() == caption) return a;
        return nullptr;
    };
    const std::vector<const char*> sizeNames = {"S", "M", "L", "XL"};
    WhenModal([&](QWidget* modal) {
        auto* codes = qobject_cast<TfrmBarcodeSize*>(modal);
        if (!codes) {
            ADD_FAILURE() << "no size code window";
            modal->close();
            return;
        }
        for (size_t i = 0; i < sizeNames.size(); ++i) {
            codes->Action("新增")->trigger();
            codes->adsMain.FieldByName("SizeBarcode").SetAsString(std::to_string(i + 1));
            codes->adsMain.FieldByName("SizeID").SetAsInteger(
                std::stoi(Stored(shop, "select SizeId from SizeTable where Name = @n", {{"n", Value(sizeNames[i])}})));
            codes->Action("保存")->trigger();
        }
        codes->Action("关闭")->trigger();
    });
    ASSERT_TRUE(toolbarAction(*rules, "尺码条码设置"));
    toolbarAction(*rules, "尺码条码设置")->trigger();
    EXPECT_EQ(Stored(shop, "select count(*) from BarcodeSize"), "4") << ::testing::PrintToString(boxes.Texts());
    rules->Action("新增")->trigger();
    for (const auto& [field, value] : {std::pair{"iInvBegin", 1}, {"iInvLen", 4}, {"iColorBegin", 5}, {"iColorLen", 2},
                                       {"iSizeBegin", 7}, {"iSizeLen", 1}})
        rules->adsMain.FieldByName(field).SetAsInteger(value);
    rules->Action("保存")->trigger();
    EXPECT_EQ(Stored(shop, "select IBarcodeLen from Barcode"), "7") << ::testing::PrintToString(boxes.Texts());
    rules->close();

    // 7b. 货品资料 → 编辑 → 打印条码: one label of the black shirt in M, printed with the account's label template
    //     (a PDF here) and read back by a barcode reader.
    Click("基础资料", "货品资料");
    goods = Front<TfrmInventory>();
    ASSERT_TRUE(goods);
    ASSERT_TRUE(goods->Goods().Locate("cInvCode", Value("A001")));
    const std::string labelPdf = TempPath("first-label.pdf");
    TReportOutput::DirectPrinterSetup = [&labelPdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(labelPdf));
    };
    WhenModal<TfrmInventoryEdit>([&](TfrmInventoryEdit& e) {
        WhenModal<TfrmBarcodePrint>([&](TfrmBarcodePrint& labels) {
            ASSERT_TRUE(labels.cdsDetail.Locate("ColorName", Value("黑色")));
            labels.cdsDetail.Edit();
            labels.cdsDetail.FieldByName(SizeColumnName(std::stoi(Stored(shop, "select SizeId from SizeTable where Name = 'M'"))))
                .SetAsFloat(1);
            labels.cdsDetail.Post();
            {
                TPopupOffscreen popup;
                labels.btnPrint->click();
            }
            QAction* label = nullptr;
            for (QAction* a : labels.PrintMenu->actions())
                if (a->text() == "条码标签") label = a;
            labels.PrintMenu->hide();
            ASSERT_TRUE(label);
            label->trigger();
        });
        e.Button1->click();
    });
    for (QAction* a : goods->toolbar->actions())
        if (a->text() == "编辑") a->trigger();
    goods->close();
    const std::vector<std::string> read = ReadBarcodes(labelPdf);
    ASSERT_EQ(read.size(), 1u) << ::testing::PrintToString(read) << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(read[0], "A001012");   // goods code, colour code, size code

    // 8. 客户: the walk-in customer the till sells to.
    AddThroughEditor<TfrmCustomer>("客户", "cCusShortName", "零售客户");

    // 9. 系统管理 → 报表管理: the tickets and bills come with the account.
    Click("系统管理", "报表管理");
    auto* templates = Front<admin::TfrmReport>();
    ASSERT_TRUE(templates);
    EXPECT_GE(templates->DBGridEh1->DataSet()->RecordCount(), 9);
    templates->close();

    // 10. 用户管理: the clerk of the store, with the till's rights of a new 营业员.
    WhenModal<TfrmUsers>([](TfrmUsers& users) {
        WhenModal<TfrmUsersEdit>([](TfrmUsersEdit& edit) {
            edit.edtcUseName->setText("小李");
            edit.Edit1->setText(kClerkPassword);
            edit.Edit2->setText(kClerkPassword);
            edit.dbcmbCType->setCurrentText("营业员");
            edit.dbcmbStoreName->setCurrentText("晨光一店");
            edit.btnOk->click();
        });
        users.AddClick();
        users.accept();
    });
    Click("系统管理", "用户管理");
    EXPECT_EQ(Stored(shop, "select cRight from operator where cUserName = @n", {{"n", Value("小李")}}),
              DefaultRightsOfType(kClerkType, ""));

    // 11. 文件 → 重新登录: the clerk logs in at the till.
    QTimer::singleShot(0, [this] { LogIn(*login, "小李", kClerkPassword); });
    main->Action("acReLogin")->trigger();
    ASSERT_EQ(CurrentUser.UserName, "小李") << ::testing::PrintToString(boxes.Texts());
    EXPECT_TRUE(main->ClerkToolBar()->isVisible());

    // 12. 销售开单: the customer chosen, the tag scanned, saved.
    Click(main->ClerkToolBar(), "acSell");
    auto* till = Front<TfrmRcSell>();
    ASSERT_TRUE(till);
    till->acAdd->trigger();
    till->dbcmbCustomer->setCurrentIndex(till->dbcmbCustomer->findText("零售客户"));
    EXPECT_EQ(till->dbcmbStore->currentText().toStdString(), "晨光一店");   // the clerk's own store
    const size_t boxesBefore = boxes.boxes.size();
    QTest::keyClicks(till->edtBarcode, QString::fromStdString(read[0]));     // the label printed
    QTest::keyClick(till->edtBarcode, Qt::Key_Return);
    EXPECT_EQ(boxes.boxes.size(), boxesBefore) << ::testing::PrintToString(boxes.Texts());
    ASSERT_EQ(till->cdsDetail.RecordCount(), 1) << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(till->cdsDetail.FieldByName("cInvCode").AsString(), "A001");
    EXPECT_EQ(till->cdsDetail.FieldByName("ColorName").AsString(), "黑色");
    EXPECT_DOUBLE_EQ(till->cdsDetail.FieldByName(SizeColumnName(std::stoi(Stored(shop, "select SizeId from SizeTable where Name = 'M'"))))
                         .AsFloat(), 1);
    EXPECT_DOUBLE_EQ(till->cdsDetail.FieldByName("iNum").AsFloat(), 1);
    till->acSave->trigger();
    ASSERT_EQ(till->EditState, 1) << ::testing::PrintToString(boxes.Texts());
    const int sale = static_cast<int>(till->adsMain.FieldByName("sellid").AsInteger());
    std::vector<std::string> prints;   // the till's 打印 offers the account's tickets
    for (QAction* a : till->PrintMenu->actions()) prints.push_back(a->text().toStdString());
    EXPECT_NE(std::find(prints.begin(), prints.end(), "销售小票（58mm）"), prints.end()) << ::testing::PrintToString(prints);

    // 13. 收款: paid by the card kind the account starts with; the ticket printed once paid, to the till's
    //     printer (a PDF file here).
    std::string ticket;
    TReportOutput::DirectPrinterSetup = [&ticket](QPrinter& p) {
        ticket = TempPath("first-ticket.pdf");
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(ticket));
    };
    dialogs.push_back([](QDialog& d) {
        auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
        EXPECT_EQ(pay.cmbBank->findText("银行卡") >= 0, true);
        pay.cmbBank->setCurrentIndex(pay.cmbBank->findText("银行卡"));
        EXPECT_TRUE(pay.SetFieldText("IBankMoney", "199"));
        if (!pay.CheckBox2->isChecked()) pay.CheckBox2->click();   // 收款后自动打印小票
        pay.btnOK->click();
        return pay.result();
    });
    till->acRecieve->trigger();
    EXPECT_EQ(std::stod(Stored(shop, "select IBankMoney from recieve where SID = @s", {{"s", Value(sale)}})), 199);
    EXPECT_EQ(Stored(shop, "select cBankName from recieve where SID = @s", {{"s", Value(sale)}}), "银行卡");
    ASSERT_FALSE(ticket.empty()) << "no ticket: " << ::testing::PrintToString(boxes.Texts());
    const std::string printed = PdfText(ticket);
    for (const char* expected : {"晨光一店", "收银:小李", "黑色", "199.00", "壹佰玖拾玖圆整"})
        EXPECT_NE(printed.find(FoldedText(expected)), std::string::npos) << expected << " in\n" << printed;

    // 14. The owner, back at the navigation page, finds the sale in the sales report once it is audited: the
    //     report's status line says so.
    QTimer::singleShot(0, [this] { LogIn(*login, "管理员", kOwnerPassword); });
    main->Action("acReLogin")->trigger();
    ASSERT_EQ(CurrentUser.UserName, "管理员");
    Click("业务管理", "销售报表");
    auto* report = Front<TfrmReport>();
    ASSERT_TRUE(report);
    report->acQueryExecute();
    EXPECT_EQ(report->AuditedText().toStdString(), "只统计已审核的单据，本期还有 1 张销售单未审核");

}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, NewShopRoad, ::testing::ValuesIn(testdb::Backends()),
                         [](const auto& info) { return info.param; });
