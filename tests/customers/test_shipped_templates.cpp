// Every print template the service ships, run through the report engine from the print menu of the window that
// prints it, with the data that window gives it: each must come out as a document, none may stop on a field or
// a variable its window does not hand over. A template that asks for what its data lacks cannot be printed by
// any shop until someone redesigns it. And what the documents say of money: every amount in words names the fen
// that the figures beside it print.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <type_traits>
#include <QtTest/QTest>

#include "tests/printserver/PrintTestSupport.h"
#include "tests/sales/TillFixture.h"
#include "core/SizeColumn.h"
#include "customers/CustomerWindows.h"
#include "customers/frmCustomerDocs.h"
#include "customers/frmRecieve.h"
#include "domain/AmountWords.h"
#include "printclient/DalReportMenu.h"
#include "printclient/frmBarcodePrint.h"
#include "printserver/ReportMessage.h"
#include "printserver/ReportOutput.h"
#include "printserver/ReportTemplate.h"
#include "sales/frmSell.h"
#include "sales/frmSellBack.h"
#include "sales/frmRecieveSell.h"
#include "server/procs/reports.h"
#include "stock/frmPurchase.h"
#include "stock/frmStockDocs.h"
#include "ui/WindowRegistry.h"

namespace {

class ShippedTemplates : public TillTest {
protected:
    void SetUp() override {
        TillTest::SetUp();
        InstallPrintingInProgramFolder();
        RegisterCustomerWindows();
        // A receipt or a label goes straight to the printer: here into a PDF file.
        TReportOutput::DirectPrinterSetup = [this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(direct_));
        };
        TReportMessage::ShowError = [this](QWidget*, const QString& text) { engineErrors_.push_back(text.toStdString()); };
    }
    void TearDown() override {
        TReportOutput::DirectPrinterSetup = nullptr;
        TReportMessage::ShowError = nullptr;
        TillTest::TearDown();
    }

    // A bill window's new bill: every empty header choice takes its first item, one line of D000001 in S, saved.
    template <class W>
    void SavedBill(W& w, const std::function<void()>& arrange = {}) {
        w.show();
        if constexpr (std::is_base_of_v<TfrmRcSell, W>) {
            NewSale(w);
        } else {
            w.acAdd->trigger();
            for (QComboBox* combo : w.template findChildren<QComboBox*>())
                if (combo->isEnabled() && combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
        }
        if (arrange) arrange();
        ASSERT_TRUE(w.SetCellText(0, "cInvCode", "D000001"));
        ASSERT_TRUE(w.SetCellText(0, SizeColumnName(SizeId("S")), "1"));
        w.acSave->trigger();
        ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    }

    // The print menu of the window of each report class, with a document to print.
    QMenu* MenuOf(const std::string& reportClass) {
        if (const auto known = menus_.find(reportClass); known != menus_.end()) return known->second;
        QMenu* menu = nullptr;
        const auto bill = [&](auto& slot, const std::function<void()>& arrange = {}) {
            auto& w = Window(slot);
            SavedBill(w, arrange);
            menu = w.PrintMenu;
        };
        if (reportClass == "销售单报表") {
            bill(sale_);
        } else if (reportClass == "销售退货单报表") {
            bill(back_);
        } else if (reportClass == "采购入库单报表") {
            bill(purchase_);
        } else if (reportClass == "采购退货单报表") {
            bill(purBack_);
        } else if (reportClass == "调拨单报表") {
            bill(transfer_, [&] {   // from one store to another
                transfer_->dbcmbStoreOut->setCurrentIndex(0);
                transfer_->dbcmbStoreIn->setCurrentIndex(1);
            });
        } else if (reportClass == "损溢单报表") {
            bill(gainLoss_);
        } else if (reportClass == "客户订补货单") {
            bill(request_);
        } else if (reportClass == "收款单") {
            TfrmRecieve& w = Receipts();
            w.acAdd->trigger();
            w.dbcmbCustomer->setCurrentIndex(w.dbcmbCustomer->findText("客户1"));
            emit w.dbcmbCustomer->activated(w.dbcmbCustomer->currentIndex());
            w.dbedtCash->setFocus();
            QTest::keyClicks(w.dbedtCash, "150");
            QTest::keyClick(w.dbedtCash, Qt::Key_Tab);
            w.acSave->trigger();
            EXPECT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
            menu = w.PrintMenu;
        } else if (reportClass == "打印条码") {
            TfrmBarcodePrint& labels = Window(labels_);
            labels.Setup("D000001", "款式000001", "69.00");
            labels.cdsDetail.First();
            labels.cdsDetail.Edit();
            labels.cdsDetail.FieldByName(SizeColumnName(SizeId("S"))).SetAsFloat(1);
            labels.cdsDetail.Post();
            EXPECT_EQ(labels.BuildLabels(), 1);   // as "打印条码" does before its menu drops down
            menu = labels.PrintMenu;
        }
        menus_[reportClass] = menu;
        return menu;
    }

    // The receipt window, opened as the navigation page opens it (once: it stays open between tests).
    TfrmRecieve& Receipts() {
        if (!frmRecieve) {
            EXPECT_TRUE(OpenWindow("TfrmRecieve"));
        }
        return *frmRecieve;
    }

    // The menu item of the report (its design item when asked), or null.
    static QAction* Item(QMenu* menu, const std::string& report, bool design = false) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                if (QAction* sub = Item(a->menu(), report, design)) return sub;
            const int tag = TDalReportMenu::Tag(a);
            if (design ? tag < 0 && a->text().toStdString() == "[设计] " + report
                       : tag > 0 && a->text().toStdString() == report)
                return a;
        }
        return nullptr;
    }

    // The menu item of the report, run: previewed into one PDF, or printed at once into another. What came out,
    // or why nothing did.
    std::string Printed(QMenu* menu, const std::string& report) {
        QAction* item = Item(menu, report);
        if (!item) return "no item in the print menu";
        const std::string preview = TempPath("preview-" + std::to_string(++counter_) + ".pdf");
        direct_ = TempPath("direct-" + std::to_string(counter_) + ".pdf");
        boxes.boxes.clear();
        engineErrors_.clear();
        const bool previewed = PreviewToPdf([&] { item->trigger(); }, preview);
        if (!engineErrors_.empty()) return engineErrors_.front();
        if (!boxes.boxes.empty()) return boxes.boxes.front().Text;
        const std::string pdf = previewed ? preview : direct_;
        if (!std::filesystem::exists(pdf) || PdfPageCount(pdf) < 1) return "no document came out";
        return {};
    }

    std::string direct_;
    std::vector<std::string> engineErrors_;
    int counter_ = 0;
    // Made once the session is logged in.
    template <class W>
    W& Window(std::unique_ptr<W>& w) {
        if (!w) w = std::make_unique<W>();
        return *w;
    }
    std::unique_ptr<TfrmSell> sale_;
    std::unique_ptr<TfrmSellBack> back_;
    std::unique_ptr<TfrmPurchase> purchase_;
    std::unique_ptr<TfrmPurBack> purBack_;
    std::unique_ptr<TfrmAdjust> transfer_;
    std::unique_ptr<TfrmCheckInv> gainLoss_;
    std::unique_ptr<TfrmCusPurOrder> request_;
    std::unique_ptr<TfrmBarcodePrint> labels_;
    std::map<std::string, QMenu*> menus_;
};

TEST_F(ShippedTemplates, EachPrintsFromItsOwnWindow) {
    int run = 0;
    for (const procs::StarterReport& r : procs::StarterReports()) {
        SCOPED_TRACE(std::string(r.name) + " (" + r.file + ")");
        QMenu* menu = MenuOf(r.reportClass);
        ASSERT_NE(menu, nullptr) << "no window prints the class " << r.reportClass;
        EXPECT_EQ(Printed(menu, r.name), "");
        ++run;
    }
    EXPECT_EQ(run, static_cast<int>(procs::StarterReports().size()));
}

// Each starter template is designed from the print menu of the window that prints it, on a saved bill: its
// "[设计] " item opens the designer on that report's own template, with the bill's tables as its print hands them
// over (the header of the bill shown among them).
TEST_F(ShippedTemplates, EachDesignsFromItsWindowsPrintMenuOnTheBillShown) {
    for (const procs::StarterReport& r : procs::StarterReports()) {
        SCOPED_TRACE(std::string(r.name) + " (" + r.reportClass + ")");
        QMenu* menu = MenuOf(r.reportClass);
        ASSERT_NE(menu, nullptr);
        QAction* design = Item(menu, r.name, true);
        ASSERT_NE(design, nullptr);
        boxes.boxes.clear();
        TCapturedJob designed;
        ASSERT_TRUE(DesignerCapture([&] { design->trigger(); }, designed))
            << (boxes.boxes.empty() ? "no designer" : boxes.Texts().back());
        const TReportTemplate own = TReportTemplate::FromXml(std::string(r.bytes));
        EXPECT_TRUE(designed.Template.Bands == own.Bands && designed.Template.Page == own.Page) << "the report's own template";
        ASSERT_FALSE(designed.Tables.empty());
        EXPECT_EQ(designed.Tables[0].Name, "M");
        EXPECT_GE(designed.Tables[0].DataSet->RecordCount(), 1) << "the bill shown";
    }
}

// A design item prints nothing yet needs the bill a print needs: on a bill being entered, or with no bill shown,
// each window refuses it with its own words, and no designer opens.
TEST_F(ShippedTemplates, ADesignItemIsRefusedWhileABillIsEnteredAndWithoutABill) {
    TfrmRcSell till;
    till.show();
    TfrmPurchase& purchase = Window(purchase_);
    purchase.show();
    TfrmRecieve& receipts = Receipts();
    const struct Case {
        const char* what;
        QMenu* menu;
        const char* report;
        std::function<void()> arrange;
        const char* refusal;
    } cases[] = {
        {"a sale with no bill", till.PrintMenu, "销售小票（58mm）", [&] { till.LoadBill(-1); },
         "没有打开单据，无法打印！请打开要打印的单据！"},
        {"a sale being entered", till.PrintMenu, "销售小票（58mm）", [&] { NewSale(till); }, "数据未保存,请保存后再打印!"},
        {"a sale edited again", till.PrintMenu, "销售单",
         [&] {
             ASSERT_TRUE(till.SetCellText(0, "cInvCode", "D000001"));
             ASSERT_TRUE(till.SetCellText(0, SizeColumnName(SizeId("S")), "1"));
             till.acSave->trigger();
             ASSERT_EQ(till.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
             till.acEdit->trigger();
             ASSERT_EQ(till.EditState, 0);
         },
         "数据未保存,请保存后再打印!"},
        {"a purchase being entered", purchase.PrintMenu, "采购入库单", [&] { purchase.acAdd->trigger(); }, "无打开单据，无法打印！"},
        {"a receipt window with no receipt", receipts.PrintMenu, "收款单", [&] { receipts.LoadBill(-1); }, "没有打开单据，无法打印！"},
        {"a receipt being entered", receipts.PrintMenu, "收款单", [&] { receipts.acAdd->trigger(); }, "数据未存盘,请存盘后再打印!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        QAction* design = Item(c.menu, c.report, true);
        ASSERT_NE(design, nullptr);
        boxes.boxes.clear();
        TCapturedJob job;
        EXPECT_FALSE(DesignerCapture([&] { design->trigger(); }, job)) << "a designer opened";
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.refusal});
    }
    for (QAction* cancel : {till.acCancel, purchase.acCancel, receipts.acCancel}) cancel->trigger();
}

// ---- amounts in words beside figures

// Capital numerals of a whole number of fen, written here from the highest group of four digits down: a writing
// of its own, not the program's turned round. A zero in a group's thousands, hundreds or tens place is read as 零
// when a non-zero digit of the same group follows it; 亿 stands whenever digits stand above it, 万 only over a
// group that is not all zero, and 圆 always.
std::string WordsOfFen(int64_t fen) {
    static const char* const digit[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    static const char* const place[] = {"仟", "佰", "拾", ""};
    if (fen == 0) return "人民币零圆整";
    std::string words = fen < 0 ? "负" : "";
    const uint64_t magnitude = fen < 0 ? uint64_t(-fen) : uint64_t(fen);
    const uint64_t whole = magnitude / 100;
    const int jiao = int(magnitude / 10 % 10), fenDigit = int(magnitude % 10);
    if (whole > 0) {
        std::vector<int> groups;   // lowest first
        for (uint64_t rest = whole; rest > 0; rest /= 10000) groups.push_back(int(rest % 10000));
        static const char* const groupName[] = {"圆", "万", "亿", "万"};
        for (int g = int(groups.size()) - 1; g >= 0; --g) {
            const int value = groups[size_t(g)];
            const int d[4] = {value / 1000, value / 100 % 10, value / 10 % 10, value % 10};
            const bool top = g == int(groups.size()) - 1;
            int first = 0;
            if (top)
                while (d[first] == 0) ++first;   // the highest group has no leading zeros
            for (int p = first; p < 4; ++p) {
                if (d[p] != 0) words += std::string(digit[d[p]]) + place[p];
                else if (p < 3 && d[p + 1] != 0) words += "零";
            }
            if (value != 0 || g == 0 || g == 2) words += groupName[g];
        }
    }
    if (jiao == 0 && fenDigit == 0) return words + "整";
    if (jiao > 0) words += std::string(digit[jiao]) + "角";
    else if (whole > 0) words += "零";
    if (fenDigit > 0) words += std::string(digit[fenDigit]) + "分";
    return words;
}

// Ten-thousandths of a unit to fen: half a fen and more away from zero, as Chinese bills round.
int64_t FenOf(int64_t units) {
    const int64_t a = units < 0 ? -units : units;
    const int64_t fen = (a + 50) / 100;
    return units < 0 ? -fen : fen;
}

std::string FigureOfFen(int64_t fen) {
    const uint64_t a = fen < 0 ? uint64_t(-fen) : uint64_t(fen);
    const std::string cents = std::to_string(a % 100);
    return (fen < 0 ? "-" : "") + std::to_string(a / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

TEST(WordsOfFen, WriteAsTheShopsBillsDo) {
    const std::pair<int64_t, const char*> cases[] = {
        {1200, "壹拾贰圆整"}, {10100, "壹佰零壹圆整"}, {1205, "壹拾贰圆零伍分"}, {50, "伍角"}, {5, "伍分"},
        {10000000000LL, "壹亿圆整"}, {100000000100LL, "壹拾亿零壹圆整"}, {12000000, "壹拾贰万圆整"},
        {100530, "壹仟零伍圆叁角"}, {1013, "壹拾圆壹角叁分"}, {0, "人民币零圆整"}, {-320, "负叁圆贰角"},
        {10000000100LL, "壹亿零壹圆整"}, {10000010000LL, "壹亿零壹佰圆整"}, {10000100000LL, "壹亿壹仟圆整"}, {1010000, "壹万零壹佰圆整"},
        {10100000, "壹拾万壹仟圆整"}, {100000000000000LL, "壹万亿圆整"}, {100000000000100LL, "壹万亿零壹圆整"}};
    for (const auto& [fen, words] : cases) EXPECT_EQ(WordsOfFen(fen), words) << fen;
}

// The amounts a document is printed with: every half-fen ending at amounts of every size, and amounts with four
// decimals drawn at random up to a trillion, in ten-thousandths.
std::vector<int64_t> AmountsToPrint() {
    std::vector<int64_t> amounts;
    for (int64_t whole : {0LL, 3LL, 10LL, 987LL, 10125LL, 1234567LL, 99999999LL, 123456789012LL})
        for (int fen = 0; fen < 100; ++fen) amounts.push_back(whole * 10000 + fen * 100 + 50);
    uint64_t seed = 0x2545f4914f6cdd1dULL;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        int64_t bound = 1;
        for (int d = 1 + int((seed >> 60) % 16); d > 0; --d) bound *= 10;
        amounts.push_back(1 + int64_t((seed >> 3) % uint64_t(bound)));
    }
    return amounts;
}

// Every match of the pattern in the text: the whole match, or the pattern's first group when it has one.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(it->size() > 1 ? (*it)[1].str() : it->str());
    return found;
}
// The figures of two decimals a text shows.
std::vector<std::string> TwoDecimalFigures(const std::string& text) {
    static const std::regex pattern("-?\\d+\\.\\d\\d(?![\\d.])");
    return Matches(text, pattern);
}
// The words after "大写", up to a blank.
std::vector<std::string> WordsIn(const std::string& text) {
    static const std::regex pattern("大写(?:金额)?(?:：|:)\\s*([^\\s]+)");
    return Matches(text, pattern);
}
// The figure "金额：" shows where it starts an item (the bill's amount in its shortest figure), when there is one.
std::vector<std::string> ShortFigures(const std::string& text) {
    static const std::regex pattern("(?:^|\\s)金额(?:：|:)\\s*(-?\\d+(?:\\.\\d+)?)(?![\\d.])");
    return Matches(text, pattern);
}

int64_t UnitsOfFigure(const std::string& figure) { return Currency::Parse(figure).Units(); }

// A bill of one line of one piece, as its window printed it, its amount replaced: every figure of the job that was
// the bill's amount becomes the new amount, and the variables in words and figures are made again from the
// header's amount as the windows make them.
class TAmountJob {
public:
    explicit TAmountJob(TCapturedJob&& job) : job_(std::move(job)) {
        TDataSet* head = job_.Find("M");
        if (!head || head->IsEmpty()) throw std::runtime_error("the job has no header row");
        total_ = head->FieldByName("iMoney").AsCurrency();
        if (total_ == Currency()) throw std::runtime_error("the bill has no amount");
    }
    TCapturedJob With(Currency amount) const {
        TCapturedJob job = job_.Copy();
        for (TCapturedJob::TTable& t : job.Tables)
            for (int f = 0; f < t.DataSet->FieldCount(); ++f) {
                const FieldType type = t.DataSet->Fields(f).DataType();
                if (type != FieldType::Float && type != FieldType::Currency && type != FieldType::BCD) continue;
                for (int r = 0; r < t.DataSet->RecordCount(); ++r) {
                    const Value v = t.DataSet->CellAt(r, f);
                    if (!v.IsNull() && Currency::FromDouble(v.AsFloat()) == total_)
                        t.DataSet->SetCellAt(r, f, type == FieldType::Float ? Value(amount.ToDouble()) : Value(amount));
                }
            }
        const TPrintedAmount printed = PrintedAmount(amount);
        for (TReportVariable& v : job.Variables) {
            if (v.Name == "大写金额") v.Value = printed.Words;
            if (v.Name == "小写金额") v.Value = printed.Figure;
        }
        return job;
    }

private:
    TCapturedJob job_;
    Currency total_;
};

TEST_F(ShippedTemplates, WordsNameTheFenOfTheFiguresBesideThemOnEveryBillKind) {
    const std::vector<int64_t> amounts = AmountsToPrint();
    int kinds = 0;
    for (const procs::StarterReport& r : procs::StarterReports()) {
        const TReportTemplate report = TReportTemplate::FromXml(std::string(r.bytes));
        if (report.ToXml().find("[大写金额]") == std::string::npos) continue;
        SCOPED_TRACE(std::string(r.name) + " (" + r.file + ")");
        QMenu* menu = MenuOf(r.reportClass);
        ASSERT_NE(menu, nullptr);
        QAction* design = Item(menu, r.name, true);
        ASSERT_NE(design, nullptr) << "no design item";
        TCapturedJob captured;
        ASSERT_TRUE(DesignerCapture([&] { design->trigger(); }, captured))
            << (boxes.boxes.empty() ? "no designer" : boxes.Texts().back());
        const TAmountJob bill(std::move(captured));
        ++kinds;

        // Figures printed whatever the amount (prices, quantities, dates): an amount close to one is not looked for.
        std::vector<int64_t> fixed;
        {
            const Currency probe = Currency::FromUnits(987654321);
            TCapturedJob job = bill.With(probe);
            for (const auto& page : PageTexts(job.Prepare(report)))
                for (const std::string& text : page)
                    for (const std::string& f : TwoDecimalFigures(text))
                        if (UnitsOfFigure(f) != FenOf(probe.Units()) * 100) fixed.push_back(UnitsOfFigure(f));
        }
        int failures = 0, checked = 0;
        for (const int64_t units : amounts) {
            if (failures >= 5) break;
            bool clash = false;
            for (int64_t f : fixed) clash = clash || std::llabs(f - units) < 200;
            if (clash) continue;
            const Currency amount = Currency::FromUnits(units);
            const int64_t fen = FenOf(units);
            TCapturedJob job = bill.With(amount);
            std::string all;
            for (const auto& page : PageTexts(job.Prepare(report)))
                for (const std::string& text : page) all += text + "\n";
            std::vector<std::string> problems;
            const std::vector<std::string> words = WordsIn(all);
            if (words.empty()) problems.push_back("no amount in words");
            for (const std::string& w : words)
                if (w != WordsOfFen(fen)) problems.push_back("words " + w + " where " + FigureOfFen(fen) + " reads " + WordsOfFen(fen));
            int figures = 0;
            for (const std::string& f : TwoDecimalFigures(all)) {
                const int64_t printed = UnitsOfFigure(f);
                if (std::llabs(printed - units) >= 100) continue;   // another figure of the bill
                ++figures;
                if (printed != fen * 100) problems.push_back("figure " + f + " where the amount rounds to " + FigureOfFen(fen));
            }
            if (figures == 0) problems.push_back("the amount is not among the figures");
            for (const std::string& f : ShortFigures(all))
                if (UnitsOfFigure(f) != fen * 100) problems.push_back("金额 " + f + " where the amount rounds to " + FigureOfFen(fen));
            ++checked;
            if (problems.empty()) continue;
            ++failures;
            std::string why;
            for (const std::string& p : problems) why += "\n  " + p;
            ADD_FAILURE() << "amount " << amount.ToString() << ":" << why << "\nprinted:\n" << all;
        }
        EXPECT_GT(checked, static_cast<int>(amounts.size()) * 9 / 10);
    }
    EXPECT_GE(kinds, 8) << "every bill kind's template prints an amount in words";
}

// ---- a ticket's total

// The figures of the prepared page a ticket prints: its total (the two-decimal figure on the row of "合计"), its
// amounts in words, and the tenders it lists (the figures under the tender table's "金额").
struct TTicketFigures {
    std::vector<std::string> Totals, Words, Tenders;
};
TTicketFigures TicketFigures(const TPreparedReport& report) {
    TTicketFigures out;
    static const std::regex figure("-?\\d+\\.\\d\\d");
    const auto isFigure = [](const QString& text) { return std::regex_match(text.trimmed().toStdString(), figure); };
    for (const TPreparedPage& page : report.Pages) {
        const TPreparedItem* tenderHead = nullptr;
        for (const TPreparedItem& item : page.Items) {
            if (item.Text.trimmed() == "支付方式") {
                for (const TPreparedItem& other : page.Items)
                    if (&other != &item && other.Text.trimmed() == "金额" && std::abs(other.Rect.top() - item.Rect.top()) < 0.5)
                        tenderHead = &other;
            }
            for (const std::string& w : WordsIn(item.Text.toStdString())) out.Words.push_back(w);
            if (item.Text.trimmed() != "合计") continue;
            for (const TPreparedItem& other : page.Items)
                if (std::abs(other.Rect.top() - item.Rect.top()) < 0.5 && isFigure(other.Text))
                    out.Totals.push_back(other.Text.trimmed().toStdString());
        }
        if (!tenderHead) continue;
        for (const TPreparedItem& item : page.Items)
            if (item.Rect.top() > tenderHead->Rect.top() + 0.5 && std::abs(item.Rect.left() - tenderHead->Rect.left()) < 0.01 &&
                std::abs(item.Rect.width() - tenderHead->Rect.width()) < 0.01 && isFigure(item.Text))
                out.Tenders.push_back(item.Text.trimmed().toStdString());
    }
    return out;
}

// A line's amount worked out here: tag price times discount times pieces, exactly, to the fen with half a fen to
// the even fen, as the till takes money. The price in ten-thousandths, the discount in hundredths.
int64_t LineFen(int64_t priceUnits, int discountHundredths, int pieces) {
    const __int128 millionths = __int128(priceUnits) * discountHundredths * pieces;   // of a unit
    const int64_t perFen = 10000;                                                     // millionths in a fen
    int64_t fen = int64_t(millionths / perFen);
    const int64_t rest = int64_t(millionths % perFen);
    if (2 * rest > perFen || (2 * rest == perFen && fen % 2 != 0)) ++fen;
    return fen;
}

// Sales of the mix a till sees (one to four goods, a line of one to three sizes with one to three pieces each, and
// discounts that leave a line's amount no multiple of its pieces), paid in cash or by card and cash: both tickets
// print as their total the sale's amount worked out here from the prices, discounts and pieces, the amount the
// service keeps, and the same in words and in the tenders they list.
TEST_F(ShippedTemplates, ATicketsTotalIsTheSalesAmountItsWordsAndItsTenders) {
    TfrmRcSell w;
    w.show();
    std::vector<std::pair<std::string, std::string>> tickets;   // name, roll
    for (const procs::StarterReport& r : procs::StarterReports())
        if (r.reportClass == std::string("销售单报表") && r.isTicket) tickets.emplace_back(r.name, r.file);
    ASSERT_EQ(tickets.size(), 2u);
    // Tag prices with fen, whose discounted pieces end in fractions of a fen, for the nine goods sold.
    static const char* const kPrices[] = {"59.90", "12800.00", "553.06", "0.99", "199.99", "37.35", "1288.80", "9.95", "74.50"};
    const db::ResultSet before = Service().Sql().Query("select cInvCode, iInvOPrice from inventory where cInvCode in "
                                                       "('D000001','D000002','D000003','D000004','D000005','D000006',"
                                                       "'D000007','D000008','D000009')");
    ASSERT_EQ(before.rows.size(), 9u);
    struct Restore {
        const db::ResultSet& rows;
        ~Restore() {
            for (const auto& row : rows.rows)
                Service().Sql().Execute("update inventory set iInvOPrice = @p where cInvCode = @c", {{"p", row[1]}, {"c", row[0]}});
        }
    } restore{before};
    for (int i = 0; i < 9; ++i)
        Service().Sql().Execute("update inventory set iInvOPrice = @p where cInvCode = @c",
                                {{"p", Value(Currency::Parse(kPrices[i]))}, {"c", "D00000" + std::to_string(i + 1)}});
    static const int kDiscounts[] = {100, 95, 88, 85, 77, 66, 58, 33};
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    const auto next = [&seed](int bound) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((seed >> 33) % uint64_t(bound));
    };
    int sales = 0, split = 0, uneven = 0;
    for (int sale = 0; sale < 40; ++sale) {
        SCOPED_TRACE("sale " + std::to_string(sale));
        NewSale(w);
        int64_t expected = 0;
        std::string mix;
        const int lines = 1 + next(4);
        for (int line = 0; line < lines; ++line) {
            const std::string code = "D00000" + std::to_string(1 + (sale * 3 + line * 2) % 9);
            const int sizes = 1 + next(3);
            int pieces = 0;
            for (int size = 1; size <= sizes; ++size)
                for (int n = 1 + next(3); n > 0; --n, ++pieces) Scan(w, (code + "01" + std::to_string(size)).c_str());
            ASSERT_TRUE(w.cdsDetail.Locate("cInvCode", Value(code), {})) << code;
            const int discount = kDiscounts[next(8)];
            ASSERT_TRUE(w.SetCellText(w.cdsDetail.RecNo() - 1, "iDiscount", QString::number(discount / 100.0, 'f', 2)));
            ASSERT_EQ(w.cdsDetail.FieldByName("iNum").AsInteger(), pieces) << code;
            const int64_t price =
                Currency::Parse(Service().Scalar("select iInvOPrice from inventory where cInvCode = @c", {{"c", code}}).AsString()).Units();
            const int64_t fen = LineFen(price, discount, pieces);
            uneven += sizes > 1 && fen % pieces != 0;
            expected += fen;
            mix += " " + code + "x" + std::to_string(pieces) + "@" + std::to_string(discount) + "%";
        }
        SCOPED_TRACE(mix);
        ASSERT_EQ(w.cdsDetail.RecordCount(), lines) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        w.acSave->trigger();
        ASSERT_EQ(w.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
        const int sellId = static_cast<int>(w.adsMain.FieldByName("SellId").AsInteger());
        const int64_t stored =
            Currency::Parse(Service().Scalar("select iMoney from sell where SellId = @i", {{"i", sellId}}).AsString()).Units();
        ASSERT_EQ(stored, expected * 100) << "the service keeps " << FigureOfFen(FenOf(stored)) << " for " << FigureOfFen(expected);
        const bool card = sale % 3 == 1 && expected > 1000;
        dialogs.push_back([card](QDialog& d) {
            auto& pay = dynamic_cast<TfrmRecieveSell&>(d);
            if (card) {   // ten yuan by card, the rest in cash
                EXPECT_TRUE(pay.SetFieldText("IBankMoney", "10"));
                pay.cmbBank->setCurrentIndex(pay.cmbBank->findText("工商银行"));
            }
            pay.btnOKClick();
            return pay.result();
        });
        w.acRecieve->trigger();
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().back();
        split += card;

        for (const auto& [name, file] : tickets) {
            SCOPED_TRACE(file);
            QAction* design = Item(w.PrintMenu, name, true);
            ASSERT_NE(design, nullptr);
            TCapturedJob job;
            ASSERT_TRUE(DesignerCapture([&] { design->trigger(); }, job));
            const TTicketFigures printed = TicketFigures(job.Prepare(job.Template));
            const std::string amount = FigureOfFen(expected);
            EXPECT_EQ(printed.Totals, std::vector<std::string>{amount});
            EXPECT_EQ(printed.Words, std::vector<std::string>{WordsOfFen(expected)});
            int64_t tendered = 0;
            for (const std::string& t : printed.Tenders) tendered += UnitsOfFigure(t);
            EXPECT_EQ(printed.Tenders.size(), card ? 2u : 1u);
            EXPECT_EQ(tendered, expected * 100) << "tenders printed: " << printed.Tenders.size();
        }
        ++sales;
    }
    EXPECT_EQ(sales, 40);
    EXPECT_GT(split, 5);
    EXPECT_GT(uneven, 10) << "sales whose lines share out unevenly over their sizes";
}

// The same on paper, as the shop sees it: a purchase of 3 pieces at 3.375 keeps 10.125 and prints 10.13 in figures
// and in words wherever the amount stands; a receipt of 2.675 prints 2.68 and its words.
TEST_F(ShippedTemplates, AHalfFenPrintsTheSameFenInFiguresAndWords) {
    TfrmPurchase& purchase = Window(purchase_);
    purchase.show();
    purchase.acAdd->trigger();
    for (QComboBox* combo : purchase.findChildren<QComboBox*>())
        if (combo->isEnabled() && combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
    ASSERT_TRUE(purchase.SetCellText(0, "cInvCode", "D000001"));
    ASSERT_TRUE(purchase.SetCellText(0, "iPrice", "3.375"));
    ASSERT_TRUE(purchase.SetCellText(0, SizeColumnName(SizeId("S")), "3"));
    purchase.acSave->trigger();
    ASSERT_EQ(purchase.EditState, 1) << (boxes.boxes.empty() ? "" : boxes.Texts().back());
    const int id = static_cast<int>(purchase.adsMain.FieldByName("PurchaseID").AsInteger());
    ASSERT_NEAR(Service().Number("select iMoney from purchase where PurchaseID = @i", {{"i", id}}), 10.125, 1e-9);
    const std::string name = Service().Scalar("select Name from report where ReportClass = '采购入库单报表'").AsString();
    const std::string pdf = TempPath("purchase-half-fen.pdf");
    ASSERT_TRUE(PreviewToPdf([&] { Item(purchase.PrintMenu, name)->trigger(); }, pdf));
    std::string text = PdfText(pdf);
    // The unit price as charged, 3.375 (three times it is the amount); the line's amount, the total and the figure
    // beside the words all 10.13.
    EXPECT_NE(text.find(" 3.375 "), std::string::npos) << text;
    EXPECT_EQ(TwoDecimalFigures(text), (std::vector<std::string>{"10.13", "10.13", "10.13"})) << text;
    EXPECT_EQ(ShortFigures(text), (std::vector<std::string>{"10.13"})) << text;
    EXPECT_EQ(WordsIn(text), (std::vector<std::string>{FoldedText("壹拾圆壹角叁分")})) << text;

    // A receipt stored with a third decimal, as receipts of before were.
    const int receipt = static_cast<int>(Service().Sql().Insert(
        "insert into recieve (RecieveType, cCode, dDate, cUserName, CustomerID, SID, SBID, cBankName, ICashMoney, "
        "IMoney, iFlag, IAuditing) values ('收款', 'SK-HALF', @d, '管理员', 1, 0, 0, '现金', 2.675, 2.675, 0, 0)",
        {{"d", Value::FromDateTime(Today())}}, "RecieveID"));
    TfrmRecieve& w = Receipts();
    w.LoadBill(receipt);
    ASSERT_EQ(w.adsMain.FieldByName("cCode").AsString(), "SK-HALF");
    const std::string voucher = Service().Scalar("select Name from report where ReportClass = '收款单'").AsString();
    const std::string receiptPdf = TempPath("receipt-half-fen.pdf");
    ASSERT_TRUE(PreviewToPdf([&] { Item(w.PrintMenu, voucher)->trigger(); }, receiptPdf))
        << (boxes.boxes.empty() ? "no preview" : boxes.Texts().back());
    text = PdfText(receiptPdf);
    for (const std::string& f : TwoDecimalFigures(text))
        if (std::llabs(UnitsOfFigure(f) - 26750) < 100) {
            EXPECT_EQ(f, "2.68") << text;
        }
    EXPECT_EQ(WordsIn(text), (std::vector<std::string>{FoldedText("贰圆陆角捌分")})) << text;
}

}  // namespace
