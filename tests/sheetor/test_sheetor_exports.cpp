// The library's C exports as a caller sees them: results, the save dialog and its filter, the
// extension rule, and errors that end in Sheetor's error box with 0 instead of leaving the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <fstream>

#include "sheetor/Sheetor.h"
#include "XlsxReadBack.h"

namespace fs = std::filesystem;

namespace {

// Two string and integer columns with two rows. The second row's iqty of 0 lets the tests check
// how a zero is written.
const char* const kPacket =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"cinvcode\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"iqty\" fieldtype=\"i4\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW cinvcode=\"A001\" iqty=\"3\"/><ROW cinvcode=\"B002\" iqty=\"0\"/>"
    "</ROWDATA></DATAPACKET>";

// What the stand-in dialog answers and what the calls showed.
struct Screen {
    std::string Answer;            // the chosen name; empty: Cancel
    int Dialogs = 0;
    std::string Filter;
    std::vector<std::string> Errors;
};
// A global, because the hooks are plain function pointers with no user data. SetUp resets it for
// each test.
Screen screen;

const char* AnswerDialog(const char* filter) {
    ++screen.Dialogs;
    screen.Filter = filter;
    // The returned pointer is Answer's buffer and stays valid until Answer changes.
    return screen.Answer.empty() ? nullptr : screen.Answer.c_str();
}

void RecordError(const char* message) { screen.Errors.emplace_back(message); }

// A fresh folder for the files and the stand-ins installed; fileName null keeps the real dialog.
class ExportFixture : public ::testing::Test {
protected:
    // Each subclass chooses the file-name hook, and RecordError is always installed for errors.
    explicit ExportFixture(TSheetorFileNameHook fileName) : fileName_(fileName) {}
    void SetUp() override {
        screen = Screen{};
        SheetorSetDialogHooks(fileName_, RecordError);
        // The process id keeps parallel test processes apart. TearDown removes the folder, so each
        // test starts with it empty.
        dir_ = fs::temp_directory_path() / ("sheetor-exports-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Clearing both hooks returns later suites to the library's own dialog and error box.
        SheetorSetDialogHooks(nullptr, nullptr);
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;

private:
    TSheetorFileNameHook fileName_;
};

class SheetorExportsTest : public ExportFixture {
protected:
    SheetorExportsTest() : ExportFixture(AnswerDialog) {}
};

}  // namespace

// A null packet returns 0 before any dialog is shown.
TEST_F(SheetorExportsTest, NullDataGivesFalseWithoutADialog) {
    EXPECT_EQ(ExportToXlsx("款号", nullptr), 0);
    EXPECT_EQ(ExportData(nullptr), 0);
    EXPECT_EQ(screen.Dialogs, 0);
    EXPECT_TRUE(screen.Errors.empty());
}

// An empty Answer cancels both calls, and each call still shows the dialog once with the same
// filter. No file is left behind.
TEST_F(SheetorExportsTest, CancelGivesFalseWithoutAnError) {
    EXPECT_EQ(ExportToXlsx("款号", kPacket), 0);
    EXPECT_EQ(ExportData(kPacket), 0);
    EXPECT_EQ(screen.Dialogs, 2);
    EXPECT_EQ(screen.Filter, "Excel2007文件(*.xlsx)");
    EXPECT_TRUE(screen.Errors.empty());
    EXPECT_TRUE(fs::is_empty(dir_));
}

// "款号,数量" is split at the comma into the first row, so data starts on row 2. "report" and "a.xls"
// both get ".xlsx" appended. "UPPER.XLSX" is kept as it is, so the extension test ignores case.
TEST_F(SheetorExportsTest, WritesTheChosenFileWithOrWithoutTitles) {
    screen.Answer = Path("report");
    ASSERT_EQ(ExportToXlsx("款号,数量", kPacket), 1);
    TXlsxReadBack titled(Path("report.xlsx"));
    EXPECT_EQ(titled.Cell("A1")->Value, "款号");
    EXPECT_EQ(titled.Cell("A2")->Value, "A001");
    EXPECT_DOUBLE_EQ(titled.Cell("B2")->Number(), 3);
    EXPECT_EQ(titled.Cell("B3"), nullptr);        // zero quantity: empty

    screen.Answer = Path("a.xls");
    ASSERT_EQ(ExportData(kPacket), 1);
    TXlsxReadBack bare(Path("a.xls.xlsx"));
    EXPECT_EQ(bare.Cell("A1")->Value, "A001");
    EXPECT_EQ(bare.Rows(), 2);

    screen.Answer = Path("UPPER.XLSX");
    ASSERT_EQ(ExportData(kPacket), 1);
    EXPECT_TRUE(fs::exists(Path("UPPER.XLSX")));
    EXPECT_TRUE(screen.Errors.empty());
}

// Each case must produce exactly one error that starts with the prefix (rfind at 0 is a
// starts-with test) and carries more text after it. The folder stays empty, so a failed export
// leaves no partial file.
TEST_F(SheetorExportsTest, ErrorsAreShownAndAnsweredWithFalse) {
    struct Case {
        const char* Name;
        const char* Packet;
        std::string File;
    } cases[] = {
        {"unreadable packet", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=", Path("bad")},
        {"file cannot be created", kPacket, Path("missing-folder/out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        screen.Errors.clear();
        screen.Answer = c.File;
        EXPECT_EQ(ExportData(c.Packet), 0);
        ASSERT_EQ(screen.Errors.size(), 1u);
        EXPECT_EQ(screen.Errors[0].rfind("导出Excel文件失败：", 0), 0u) << screen.Errors[0];
        EXPECT_GT(screen.Errors[0].size(), std::string("导出Excel文件失败：").size());
    }
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST(SheetorLibraryTest, ExportsOnlyItsNamedFunctions) {
    const std::string path = std::string(DUMO_BIN_DIR) + "/libSheetor.so";
    // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
    // instead of at a later call.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "ExportToXlsx"), nullptr);
    EXPECT_NE(dlsym(lib, "ExportData"), nullptr);
    EXPECT_EQ(dlsym(lib, "ExportToXlsxFile"), nullptr);
    // the dataset code inside is private to the library
    EXPECT_EQ(dlsym(lib, "_ZN8TDataSetC1Ev"), nullptr);
    dlclose(lib);
}

// The real dialog, answered by a timer once it is up (offscreen).
class SheetorDialogTest : public ExportFixture {
protected:
    SheetorDialogTest() : ExportFixture(nullptr) {}
    // Created once per process and never deleted, since several dialog tests need it. argc and
    // argv are static because Qt requires them to outlive the QApplication.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_sheetor_exports";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    // Runs answer on the dialog as soon as it shows.
    static void WhenDialogShows(std::function<void(QFileDialog&)> answer) {
        // ExportToXlsx blocks inside the dialog's modal loop, which keeps processing events. The
        // timer therefore fires while the dialog is open and keeps polling every 10 ms until a
        // QFileDialog is the active modal widget, then stops and deletes itself.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(*dialog);
            }
        });
        timer->start(10);
    }
};

TEST_F(SheetorDialogTest, AsksWithTheFilterAndWritesTheChosenFile) {
    QStringList filters;
    // Starting values differ from the expected ones, so the checks prove the answer lambda ran.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    bool confirms = true;
    QString suffix = "?";
    const QString chosen = QString::fromStdString((dir_ / "导出").string());
    WhenDialogShows([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        mode = dialog.acceptMode();
        confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
        suffix = dialog.defaultSuffix();
        dialog.selectFile(chosen);
        static_cast<QDialog&>(dialog).accept();   // QFileDialog::accept, reached through the public slot
    });
    // The title arrives quoted and reads back as 款号, so the quotes are stripped. The chosen name
    // has no extension and the dialog's default suffix is empty, so the library itself adds
    // ".xlsx". On failure, the first recorded error is printed.
    ASSERT_EQ(ExportToXlsx("\"款号\"", kPacket), 1) << (screen.Errors.empty() ? "" : screen.Errors[0]);
    EXPECT_EQ(filters, QStringList{QString::fromUtf8("Excel2007文件(*.xlsx)")});
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_FALSE(confirms);
    EXPECT_TRUE(suffix.isEmpty());
    TXlsxReadBack book((dir_ / "导出.xlsx").string());
    EXPECT_EQ(book.Cell("A1")->Value, "款号");
    EXPECT_EQ(book.Cell("A2")->Value, "A001");
}

TEST_F(SheetorDialogTest, RejectedDialogGivesFalse) {
    // A rejected dialog behaves like Cancel: the call returns 0, records no error and writes no
    // file.
    WhenDialogShows([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(ExportData(kPacket), 0);
    EXPECT_TRUE(screen.Errors.empty());
    EXPECT_TRUE(fs::is_empty(dir_));
}
