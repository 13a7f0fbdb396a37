/*
 * Builds every file dialog on Qt's widget dialog. Prepare swaps in a proxy model that writes the
 * file list in Chinese, sets Chinese labels and opens in StartFolder. Run returns the first chosen
 * path and remembers its folder in a property of the application object, which every dialog of the
 * process shares. Callers set the accept and file modes before Prepare, because it reads them to
 * label the accept button.
 */
#include "ui/FileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>
#include <QTreeView>

namespace {

// Kept on the application object: the print and spreadsheet libraries carry their own copy of this code.
const char* const kFolderProperty = "dumoFileDialogFolder";

QLocale Chinese() { return QLocale(QLocale::Chinese, QLocale::China); }

// The dialog's file list in Chinese: Qt writes its dates, sizes and file types in the desktop's language,
// and its own translation calls the size "体积".
class TChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The source model's column order: name, size, type, date modified.
    enum Column { Name, Size, Type, Modified };

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the displayed text of the last three columns is replaced; names, icons and other
        // roles pass through from the source.
        if (files && role == Qt::DisplayRole && index.column() != Name) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == Modified) return Chinese().toString(files->lastModified(source), QLocale::ShortFormat);
            if (index.column() == Type) {
                // The desktop's names of file types are in its own language.
                if (files->isDir(source)) return QStringLiteral("文件夹");
                const QString suffix = files->fileInfo(source).suffix().toUpper();
                // Example: "a.txt" shows "TXT 文件", and a file with no suffix shows "文件".
                return suffix.isEmpty() ? QStringLiteral("文件") : suffix + QStringLiteral(" 文件");
            }
            // Folders show no size. For files, 0 bytes shows 0 KB, 1 byte 1 KB, 1024 bytes 1 KB
            // and 1025 bytes 2 KB.
            if (files->isDir(source)) return QString();
            // In whole kilobytes, rounded up, as the shops' other programs show sizes.
            return Chinese().toString((files->size(source) + 1023) / 1024) + QStringLiteral(" KB");
        }
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const kTitles[] = {"名称", "大小", "类型", "修改日期"};
        // Vertical headers and sections past the four columns fall through to the source.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= Name && section <= Modified)
            return QString::fromUtf8(kTitles[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Qt's own dialog with the Chinese file list, opened in StartFolder() with `proposedName` filled in.
void Prepare(QFileDialog& dialog, const QString& proposedName = {}) {
    // Qt's own dialog: a desktop's dialog would speak the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The proxy is parented to the dialog and goes with it when the dialog is destroyed.
    dialog.setProxyModel(new TChineseFileList(&dialog));
    // The list view is looked up by Qt's object name; when it is not found, the columns keep their
    // default sizing.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column : {TChineseFileList::Size, TChineseFileList::Type, TChineseFileList::Modified})
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    // The accept label follows the modes the caller set: 保存 for saving, 选择 for a folder, and 打开
    // otherwise.
    dialog.setLabelText(QFileDialog::Accept, dialog.acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("保存")
                                             : dialog.fileMode() == QFileDialog::Directory ? QStringLiteral("选择")
                                                                                           : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setDirectory(StartFolder());
    // The file is selected after setDirectory, so a bare name is proposed inside the start folder.
    if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
}

QString Run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    // Only the first selection is returned; an empty one counts as a cancel.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return {};
    RememberFolderOf(chosen.first());
    return chosen.first();
}

}  // namespace

QString StartFolder() {
    const QCoreApplication* app = QCoreApplication::instance();
    const QString last = app ? app->property(kFolderProperty).toString() : QString();
    // A remembered folder that no longer exists is skipped.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void RememberFolderOf(const QString& path) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object nothing is remembered, and StartFolder falls back to the
    // documents folder.
    if (!app || path.isEmpty()) return;
    const QFileInfo info(path);
    // For "/tmp/out/a.xls" the folder "/tmp/out" is kept; a folder path is kept as its own
    // absolute path.
    app->setProperty(kFolderProperty, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString ProposedFileName(const QString& name, const QString& extension) {
    QString file = name.trimmed();
    for (QChar& c : file)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
    // The check ignores case, so "a.XLS" keeps its own extension.
    if (!file.endsWith(extension, Qt::CaseInsensitive)) file += extension;
    return file;
}

QString AskOpenFileName(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title.isEmpty() ? QStringLiteral("打开") : title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    Prepare(dialog);
    return Run(dialog);
}

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& proposedName,
                        bool askBeforeReplacing) {
    QFileDialog dialog(parent, title.isEmpty() ? QStringLiteral("另存为") : title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Without this option, Qt asks before an existing file is replaced.
    if (!askBeforeReplacing) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    Prepare(dialog, proposedName);
    return Run(dialog);
}

QString AskFolder(QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, title.isEmpty() ? QStringLiteral("选择文件夹") : title);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's dialog starts in open mode, so Prepare labels this accept button 选择.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    Prepare(dialog);
    return Run(dialog);
}
