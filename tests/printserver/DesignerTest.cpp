// The designer: the job's fields and variables, editing with the mouse and the property table, and
// saving through the caller's callback, with the designer kept open when saving fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "printserver/DesignCanvas.h"
#include "printserver/DumoReport.h"
#include "printserver/LocalPrint.h"
#include "PrintTestSupport.h"
#include "printserver/ReportDesigner.h"
#include "printserver/ReportEngine.h"
#include "printserver/ReportError.h"
#include "printserver/ReportMessage.h"
#include "tests/support/TestProgramFolder.h"

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPointF from, QPointF to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        errors_.clear();
        showError_ = TReportMessage::ShowError;
        askSave_ = TReportMessage::AskSave;
        TReportMessage::ShowError = [this](QWidget*, const QString& text) { errors_.push_back(text); };
        TReportMessage::AskSave = [this](QWidget*, const QString&) { ++asked_; return answer_; };
        print_ = NewLocalPrint();
        const TBill bill = MakeBill(3);
        ASSERT_EQ(print_->AddData(bill.Head, "M", "", "", bill.HeadAliases), PRINT_S_OK);
        ASSERT_EQ(print_->AddData(bill.Lines, "M1", "", "", bill.LineAliases), PRINT_S_OK);
        ASSERT_EQ(print_->AddVariables("大写金额=壹元\r\n单号=XS1"), PRINT_S_OK);
        store_.Data = SourceTemplate("stock-adjust.xml");
        ASSERT_EQ(print_->Open(&store_), PRINT_S_OK);
    }
    // The message hooks go back to what they were: a later test must not call into this finished fixture.
    void TearDown() override {
        print_->Release();
        TReportMessage::ShowError = showError_;
        TReportMessage::AskSave = askSave_;
    }

    ILocalPrint* print_ = nullptr;
    TTestTemplateStore store_;
    std::vector<QString> errors_;
    int asked_ = 0;
    QMessageBox::StandardButton answer_ = QMessageBox::No;
    decltype(TReportMessage::ShowError) showError_;
    decltype(TReportMessage::AskSave) askSave_;
};

QTreeWidgetItem* FindTreeItem(QTreeWidget* tree, const QString& top, const QString& child) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* t = tree->topLevelItem(i);
        if (t->text(0) != top) continue;
        for (int j = 0; j < t->childCount(); ++j)
            if (t->child(j)->text(0) == child) return t->child(j);
    }
    return nullptr;
}

TEST_F(DesignerTest, OffersTheJobsFieldsAndVariablesAndSavesThroughTheCallback) {
    TReportTemplate saved;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TReportDesigner*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->windowTitle().contains("测试报表"));
        QTreeWidgetItem* field = FindTreeItem(d->FieldTree(), "M1", "款号  (CInvCode)");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->data(0, Qt::UserRole).toString(), "[M1.款号]");
        QTreeWidgetItem* var = FindTreeItem(d->FieldTree(), " 单项数据", "大写金额");
        ASSERT_NE(var, nullptr);
        EXPECT_EQ(var->data(0, Qt::UserRole).toString(), "[大写金额]");
        // The page and line numbers by their Chinese names, which the engine reads.
        for (const QString name : {"页码", "总页数", "行号"}) {
            QTreeWidgetItem* system = FindTreeItem(d->FieldTree(), "系统变量", name);
            ASSERT_NE(system, nullptr) << name.toStdString();
            EXPECT_EQ(system->data(0, Qt::UserRole).toString(), "[" + name + "]");
        }
        EXPECT_EQ(FindTreeItem(d->FieldTree(), "系统变量", "TotalPages"), nullptr);

        const size_t bands = d->Report().Bands.size();
        d->AddBand(BandType::ReportSummary);
        ASSERT_EQ(d->Report().Bands.size(), bands + 1);
        emit d->FieldTree()->itemDoubleClicked(var, 0);
        ASSERT_TRUE(d->SetProperty("x", "12.5"));
        EXPECT_FALSE(d->SetProperty("w", "not a number"));
        ASSERT_TRUE(d->SetProperty("align", "right"));   // the template file's word is taken; Chinese is shown
        EXPECT_EQ(d->Property("align"), "右对齐");
        ASSERT_TRUE(d->SetProperty("valign", "底端对齐"));
        EXPECT_EQ(d->Property("valign"), "底端对齐");
        EXPECT_FALSE(d->SetProperty("align", "sideways"));
        EXPECT_FALSE(d->BandList()->findItems("报表汇总", Qt::MatchStartsWith).isEmpty());   // bands by their Chinese names
        EXPECT_TRUE(d->BandList()->findItems("ReportSummary", Qt::MatchStartsWith).isEmpty());
        EXPECT_TRUE(d->IsModified());
        EXPECT_TRUE(d->Save());
        EXPECT_FALSE(d->IsModified());
        EXPECT_EQ(d->StatusText(), "已保存");
        d->reject();
    });
    ASSERT_EQ(print_->Design(), PRINT_S_OK) << print_->ErrorText();
    ASSERT_EQ(store_.Writes, 1);
    saved = TReportTemplate::FromXml(store_.Written);
    const TReportObject* added = nullptr;
    for (const auto& band : saved.Bands)
        for (const auto& o : band.Objects)
            if (o.Text == "[大写金额]") added = &o;
    ASSERT_NE(added, nullptr);
    EXPECT_DOUBLE_EQ(added->X, 12.5);
    EXPECT_EQ(added->Align, HAlign::Right);
    EXPECT_EQ(added->VAlignment, VAlign::Bottom);
    // Variable names travel with the template, a job's values do not.
    ASSERT_EQ(saved.Variables.size(), 2u);
    EXPECT_EQ(saved.Variables[0].Name, "大写金额");
    EXPECT_TRUE(saved.Variables[0].Value.empty());
    EXPECT_EQ(asked_, 0);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DesignerTest, StaysOpenWithTheErrorWhenSavingFails) {
    bool stillOpen = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TReportDesigner*>(w);
        d->AddObject(ObjectKind::Line);
        store_.WriteCode = PRINT_E_FAIL;
        EXPECT_FALSE(d->Save());
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_TRUE(errors_[0].contains("保存报表模板失败")) << errors_[0].toStdString();
        store_.WriteCode = PRINT_S_OK;
        store_.WriteAnswer = false;
        EXPECT_FALSE(d->Save());
        ASSERT_EQ(errors_.size(), 2u);
        EXPECT_TRUE(errors_[1].contains("未保存"));
        stillOpen = d->isVisible() && d->IsModified();
        // Closing with changes asks; Cancel keeps the designer open, No closes it.
        answer_ = QMessageBox::Cancel;
        d->reject();
        EXPECT_TRUE(d->isVisible());
        answer_ = QMessageBox::No;
        d->reject();
    });
    ASSERT_EQ(print_->Design(), PRINT_S_OK) << print_->ErrorText();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(store_.Writes, 2);
}

TEST_F(DesignerTest, AnEmptyTemplateStartsBlankAndSavesAsATemplate) {
    store_.Data.clear();
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TReportDesigner*>(w);
        EXPECT_TRUE(d->Report().IsEmpty());
        d->AddObject(ObjectKind::Barcode);
        ASSERT_TRUE(d->SetProperty("type", "QR"));
        ASSERT_TRUE(d->SetProperty("text", "[M.单号]"));
        answer_ = QMessageBox::Yes;   // closing asks, and saves
        d->reject();
    });
    ASSERT_EQ(print_->Design(), PRINT_S_OK) << print_->ErrorText();
    ASSERT_EQ(store_.Writes, 1);
    const TReportTemplate saved = TReportTemplate::FromXml(store_.Written);
    ASSERT_EQ(saved.Bands.size(), 1u);
    EXPECT_EQ(saved.Bands[0].Type, BandType::ReportTitle);
    ASSERT_EQ(saved.Bands[0].Objects.size(), 1u);
    EXPECT_EQ(saved.Bands[0].Objects[0].Barcode, BarcodeType::QR);
}

TEST(DesignerWindowSize, ShrinksToTheScreensFreeAreaAndStaysAsDesignedWhereItFits) {
    struct Case {
        QSize available;
        QMargins frame;
        QSize expected;
    };
    const Case cases[] = {
        {{1366, 728}, {1, 29, 1, 1}, {1200, 698}},    // 1366 x 768 less a task bar, with a title bar
        {{1024, 738}, {4, 24, 4, 4}, {1016, 710}},    // narrower than designed too
        {{1920, 1040}, {1, 29, 1, 1}, {1200, 800}},   // a larger screen keeps the designed size
        {{1200, 800}, {}, {1200, 800}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TReportDesigner::FitWindowSize(TReportDesigner::kDesignedSize, c.available, c.frame), c.expected)
            << c.available.width() << "x" << c.available.height();
}

TEST_F(DesignerTest, OpensInsideTheScreensFreeArea) {
    QRect frame, area;
    WhenModal([&](QWidget* w) {
        frame = w->frameGeometry();
        area = w->screen()->availableGeometry();
        qobject_cast<TReportDesigner*>(w)->reject();
    });
    ASSERT_EQ(print_->Design(), PRINT_S_OK) << print_->ErrorText();
    ASSERT_TRUE(area.isValid());
    // The test screen (see main) is lower than the designed size, so this holds only when the window shrinks.
    ASSERT_LT(area.height(), TReportDesigner::kDesignedSize.height());
    EXPECT_TRUE(area.contains(frame)) << frame.width() << "x" << frame.height() << " in " << area.width() << "x"
                                      << area.height();
}

// A report title 20 mm high with one 30 x 5 mm text at (x, y).
TReportBand TitleBand(double x, double y) {
    TReportBand band;
    band.Type = BandType::ReportTitle;
    band.Height = 20;
    TReportObject o;
    o.Text = "标题";
    o.X = x;
    o.Y = y;
    o.Width = 30;
    o.Height = 5;
    band.Objects = {o};
    return band;
}

TEST_F(DesignerTest, TheMouseMovesAndResizesObjectsAndBands) {
    TReportTemplate t;
    t.Bands = {TitleBand(10, 2)};
    TReportData data;
    TReportDesigner d(t, data, "x");
    d.show();
    TDesignCanvas* c = d.Canvas();
    const double px = c->PxPerMm();

    Drag(c, c->ToCanvas(0, {25, 4.5}), c->ToCanvas(0, {35, 7.5}));
    EXPECT_EQ(c->SelectedObject(), 0);
    EXPECT_DOUBLE_EQ(d.Report().Bands[0].Objects[0].X, 20);
    EXPECT_DOUBLE_EQ(d.Report().Bands[0].Objects[0].Y, 5);
    EXPECT_EQ(d.Property("x"), "20");

    Drag(c, c->ToCanvas(0, {50, 10}), c->ToCanvas(0, {55, 12}));   // the grip at the bottom right corner
    EXPECT_DOUBLE_EQ(d.Report().Bands[0].Objects[0].Width, 35);
    EXPECT_DOUBLE_EQ(d.Report().Bands[0].Objects[0].Height, 7);
    EXPECT_DOUBLE_EQ(d.Report().Bands[0].Objects[0].X, 20);

    Drag(c, c->ToCanvas(0, {60, 20}), c->ToCanvas(0, {60, 20}) + QPointF(0, 10 * px));   // the band's lower edge
    EXPECT_DOUBLE_EQ(d.Report().Bands[0].Height, 30);
    EXPECT_EQ(c->SelectedObject(), -1);

    Mouse(c, QEvent::MouseButtonPress, c->ToCanvas(0, {100, 15}), Qt::LeftButton);   // empty band area
    EXPECT_EQ(c->SelectedBand(), 0);
    EXPECT_EQ(c->SelectedObject(), -1);
    EXPECT_EQ(d.Property("height"), "30");
    EXPECT_TRUE(d.IsModified());
    d.DeleteBand();
    EXPECT_TRUE(d.Report().Bands.empty());
    d.close();
}

QAction* ToolBarAction(QWidget* w, const QString& text) {
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

void Click(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, pos, button, button);
    Mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton, button);
}

// A barcode's box says how long a code prints readably on a label, with bars of two dots of a 203 dpi printer
// (0.25 mm). Code 128 takes 11 modules a symbol, a pair of digits in one, and 35 for start, check and stop: the
// starter label's 37 mm hold 10 letters or 20 digits (145 modules), 20 mm 4 letters or 8 digits (79), 5 mm none.
TEST(DesignerBarcodes, ABarcodeBoxSaysHowLongACodePrintsReadably) {
    const TReportTemplate t = TReportTemplate::FromXml(SourceTemplate("barcode-label.xml"));
    TReportData data;
    TReportDesigner d(t, data, "x");
    int barcode = -1;
    for (size_t i = 0; i < t.Bands[0].Objects.size(); ++i)
        if (t.Bands[0].Objects[i].Kind == ObjectKind::Barcode) barcode = int(i);
    ASSERT_GE(barcode, 0);
    d.Canvas()->SetSelection(0, barcode);
    EXPECT_TRUE(d.Property("capacity").contains("10 个字母或 20 位数字")) << d.Property("capacity").toStdString();
    ASSERT_TRUE(d.SetProperty("w", "20"));
    EXPECT_TRUE(d.Property("capacity").contains("4 个字母或 8 位数字")) << d.Property("capacity").toStdString();
    ASSERT_TRUE(d.SetProperty("w", "5"));
    EXPECT_TRUE(d.Property("capacity").contains("太窄")) << d.Property("capacity").toStdString();
    EXPECT_FALSE(d.SetProperty("capacity", "100"));   // a note, not a setting
    ASSERT_TRUE(d.SetProperty("w", "37"));
    ASSERT_TRUE(d.SetProperty("type", "EAN13"));
    EXPECT_TRUE(d.Property("capacity").contains("EAN-13、EAN-8 都能印清")) << d.Property("capacity").toStdString();
    ASSERT_TRUE(d.SetProperty("type", "QR"));
    EXPECT_TRUE(d.Property("capacity").contains("个汉字")) << d.Property("capacity").toStdString();

    // The preview of a code the box cannot hold says why instead of printing an unreadable label.
    TReportTemplate literal = t;
    literal.Bands[0].Objects = {t.Bands[0].Objects[size_t(barcode)]};
    literal.Bands[0].Objects[0].Text = "K1001-BLACK-XXL";
    auto rows = MakeTable({{"条码", FieldType::String}}, {{Value("x")}});
    TReportData one;
    one.AddDataSet("M", rows.get(), "");
    try {
        TReportEngine::Prepare(literal, one);
        ADD_FAILURE() << "a label of bars under two dots printed";
    } catch (const EReportError& e) {
        EXPECT_NE(std::string(e.what()).find("请把条码框加宽到"), std::string::npos) << e.what();
    }
}

TEST(DesignerNames, ATemplateWrittenBeforeShowsThePageNumbersByTheirChineseNames) {
    TReportTemplate t;
    t.Bands = {TitleBand(0, 0)};
    t.Bands[0].Objects[0].Text = "第 [Page] 页 / 共 [TotalPages] 页";
    TReportData data;
    TReportDesigner d(t, data, "x");
    EXPECT_EQ(d.Report().Bands[0].Objects[0].Text, "第 [页码] 页 / 共 [总页数] 页");
    EXPECT_FALSE(d.IsModified());
    // and it prints the same
    EXPECT_EQ(TReportEngine::Prepare(d.Report(), data).Pages[0].Items[0].Text,
              TReportEngine::Prepare(t, data).Pages[0].Items[0].Text);
}

TEST(DesignerPlacing, AnObjectFromTheToolBarLandsWhereTheBandIsClicked) {
    TReportTemplate t;
    TReportBand lines;
    lines.Type = BandType::MasterData;
    lines.Height = 8;
    lines.DataSet = "M1";
    t.Bands = {TitleBand(0, 0), lines};
    TReportData data;
    // The designer asks about its unsaved changes as it closes: answered No, and the hook put back afterwards.
    struct TAnswerNo {
        decltype(TReportMessage::AskSave) saved = TReportMessage::AskSave;
        TAnswerNo() { TReportMessage::AskSave = [](QWidget*, const QString&) { return QMessageBox::No; }; }
        ~TAnswerNo() { TReportMessage::AskSave = saved; }
    } answerNo;
    TReportDesigner d(t, data, "x");
    d.show();
    TDesignCanvas* c = d.Canvas();
    QAction* text = ToolBarAction(&d, "文本");
    ASSERT_NE(text, nullptr);

    text->trigger();
    EXPECT_TRUE(c->Placing());
    EXPECT_TRUE(d.Report().Bands[1].Objects.empty());   // nothing yet: the object waits for the click
    Click(c, c->ToCanvas(1, {42, 1.5}));
    ASSERT_EQ(d.Report().Bands[1].Objects.size(), 1u);
    const TReportObject& placed = d.Report().Bands[1].Objects[0];
    EXPECT_EQ(placed.Kind, ObjectKind::Text);
    EXPECT_EQ(placed.Text, "文本");
    EXPECT_DOUBLE_EQ(placed.X, 42);
    EXPECT_DOUBLE_EQ(placed.Y, 1.5);
    EXPECT_EQ(d.Report().Bands[0].Objects.size(), 1u);
    EXPECT_EQ(c->SelectedBand(), 1);
    EXPECT_EQ(c->SelectedObject(), 0);
    EXPECT_EQ(d.Property("x"), "42");
    EXPECT_FALSE(c->Placing());   // one object per choice of the tool
    EXPECT_FALSE(text->isChecked());
    EXPECT_TRUE(d.IsModified());

    // Near the right and lower edges the object moves in so that it stays whole on the page and in its band.
    ToolBarAction(&d, "条码")->trigger();
    Click(c, c->ToCanvas(0, {c->ContentWidthMm() - 5, 18}));
    ASSERT_EQ(d.Report().Bands[0].Objects.size(), 2u);
    const TReportObject& barcode = d.Report().Bands[0].Objects[1];
    EXPECT_EQ(barcode.Kind, ObjectKind::Barcode);
    EXPECT_DOUBLE_EQ(barcode.X + barcode.Width, c->ContentWidthMm());
    EXPECT_DOUBLE_EQ(barcode.Y + barcode.Height, 20);

    // A right click gives the tool up; the next click selects again and adds nothing.
    text->trigger();
    Click(c, c->ToCanvas(0, {100, 10}), Qt::RightButton);
    EXPECT_FALSE(c->Placing());
    EXPECT_FALSE(text->isChecked());
    Click(c, c->ToCanvas(1, {100, 4}));
    EXPECT_EQ(d.Report().Bands[1].Objects.size(), 1u);
    EXPECT_EQ(c->SelectedBand(), 1);
    EXPECT_EQ(c->SelectedObject(), -1);
    d.close();
}

}  // namespace

int main(int argc, char** argv) {
    TTestProgramFolder folder;
    // Offscreen, the screen is a laptop's 1366 x 768, smaller than the designer's designed size.
    QTemporaryDir screenDir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screenDir.isValid()) {
        QFile config(screenDir.filePath("screen.json"));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens":[{"name":"laptop","x":0,"y":0,"width":1366,"height":768,"logicalDpi":96}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
