// The program's file dialogs: Chinese whatever the desktop's language, opened in the folder the user last
// chose something in (else the documents folder, else home), with the proposed file name filled in.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "support/UiTestSupport.h"
#include "ui/FileDialog.h"
#include "tests/support/TestProgramFolder.h"

namespace {

// Writes `bytes` copies of 'x' and then sets the modification time, so the dialog's size and date
// columns have known text. The flush comes first because data still buffered would be written when
// the file closes, and that write would move the time again. The ASSERTs only leave this helper,
// so callers cannot tell whether it failed.
void WriteFile(const QString& path, int bytes, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    f.flush();
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST(FileDialog, SpeaksChineseOpensInTheLastFolderAndProposesTheName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 1234567 bytes / 1024 = 1205.6, which the size column is expected to show as "1,206 KB"
    // below.
    WriteFile(dir.filePath("旧单据.rpt"), 1234567, QDateTime(QDate(2026, 12, 8), QTime(14, 5)));
    // Remembering a file makes its folder the place the next dialog opens in, so the empty folder
    // argument of AskSaveFileName below still lands here.
    RememberFolderOf(dir.filePath("旧单据.rpt"));

    QStringList labels, headers;
    QString folder, name, modified, size, type, accept, cancel;
    // The handler is set up before AskSaveFileName because that call returns only after the dialog
    // has closed. Everything shown is copied out here and compared after the call.
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        folder = d.directory().absolutePath();
        name = d.findChild<QLineEdit*>("fileNameEdit")->text();
        for (const QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
        const QDialogButtonBox* box = d.findChild<QDialogButtonBox*>();
        accept = box->button(QDialogButtonBox::Save)->text();
        cancel = box->button(QDialogButtonBox::Cancel)->text();
        auto* view = d.findChild<QTreeView*>("treeView");
        QAbstractItemModel* list = view->model();
        // The titles are read from the view's own model, so they are the texts the user sees
        // rather than the file model's.
        for (int c = 0; c < list->columnCount(); ++c) headers << list->headerData(c, Qt::Horizontal).toString();
        // The row of the file, looked up through the dialog's own file model.
        auto* files = d.findChild<QFileSystemModel*>();
        const QModelIndex file = files->index(dir.filePath("旧单据.rpt"));
        // The view shows a proxy over the file model, so each cell of the file's row is mapped
        // through it before its shown text is read. Columns 1, 2 and 3 of the file model are size,
        // type and modification date.
        auto* shown = qobject_cast<QAbstractProxyModel*>(list);
        ASSERT_NE(shown, nullptr);
        modified = shown->mapFromSource(file.siblingAtColumn(3)).data().toString();
        size = shown->mapFromSource(file.siblingAtColumn(1)).data().toString();
        type = shown->mapFromSource(file.siblingAtColumn(2)).data().toString();
        // A new name is typed over the proposed one, so the returned path must be built from what
        // the user typed.
        d.findChild<QLineEdit*>("fileNameEdit")->setText("新单据.rpt");
        QMetaObject::invokeMethod(&d, "accept");
    });
    const QString chosen = AskSaveFileName(nullptr, QString(), "报表模板文件(*.rpt)", "销售单.rpt");

    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(name, "销售单.rpt");
    EXPECT_EQ(headers.mid(0, 4), (QStringList{"名称", "大小", "类型", "修改日期"}));
    EXPECT_EQ(modified, "2026/12/8 14:05");
    EXPECT_EQ(size, "1,206 KB");
    EXPECT_EQ(type, "RPT 文件");
    EXPECT_TRUE(labels.join('|').contains("文件名：")) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.join('|').contains("文件类型：")) << labels.join('|').toStdString();
    EXPECT_EQ(accept, "保存");
    EXPECT_EQ(cancel, "取消");
    EXPECT_EQ(chosen, QDir(dir.path()).absoluteFilePath("新单据.rpt"));
}

TEST(FileDialog, StartsInTheRememberedFolderElseDocumentsElseHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME and XDG_CONFIG_HOME point at an empty temporary folder. With no user-dirs file under
    // the missing .config, the documents folder resolves to HOME/Documents, which does not exist
    // yet.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const QString root = QDir(home.path()).absolutePath();

    ASSERT_TRUE(QDir(root).mkdir("gone"));
    RememberFolderOf(root + "/gone");
    ASSERT_TRUE(QDir(root).rmdir("gone"));
    // The remembered folder no longer exists and there is no Documents folder either, so the start
    // falls back to home.
    EXPECT_EQ(StartFolder(), root);   // the remembered folder is gone and there are no documents
    ASSERT_TRUE(QDir(root).mkdir("Documents"));
    EXPECT_EQ(StartFolder(), root + "/Documents");

    ASSERT_TRUE(QDir(root).mkpath("出库/三月"));
    // a.xlsx itself is never created; only its folder has to exist to be remembered.
    RememberFolderOf(root + "/出库/三月/a.xlsx");   // a file: its folder
    EXPECT_EQ(StartFolder(), root + "/出库/三月");
    RememberFolderOf(root + "/出库");               // a folder: itself
    EXPECT_EQ(StartFolder(), root + "/出库");
    ASSERT_TRUE(QDir(root + "/出库").removeRecursively());   // gone: back to the documents
    EXPECT_EQ(StartFolder(), root + "/Documents");

    // A chosen folder is remembered as well.
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.directory().absolutePath(), root + "/Documents");
        // Choosing home in a folder dialog both returns it and remembers it, which the StartFolder
        // check below shows.
        d.selectFile(root);
        QMetaObject::invokeMethod(&d, "accept");
    });
    EXPECT_EQ(AskFolder(nullptr, "请选择文件夹"), root);
    EXPECT_EQ(StartFolder(), root);
}

TEST(FileDialog, ProposedNamesAreFileNamesWithTheirExtension)
{
    // Each case shows one rule. Surrounding blanks are trimmed, and '/', ':' and '?' each become
    // '_'. An extension already present in another case is kept rather than added again.
    const struct {
        const char* name;
        const char* extension;
        const char* proposed;
    } cases[] = {
        {"销售单", ".rpt", "销售单.rpt"},
        {" 采购入库单 ", ".pdf", "采购入库单.pdf"},
        {"调拨/出库:3月?", ".xlsx", "调拨_出库_3月_.xlsx"},
        {"小票.RPT", ".rpt", "小票.RPT"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProposedFileName(c.name, c.extension), QString::fromUtf8(c.proposed)) << c.name;
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared before the application object, so it is destroyed after it. The QApplication is
    // needed because every test opens widgets.
    TTestProgramFolder folder;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
