/*
 * Qt-side helpers: file and folder dialogs that report a cancel as false and leave the
 * out-parameter as it was, status-bar panels that PlaceProgressBar later finds again by their
 * object names, the busy cursor and the default locale.
 */
#include "ui/UiUtils.h"

#include <QApplication>
#include "ui/FileDialog.h"
#include <QLocale>


namespace {
const QString kExcelFilter = QStringLiteral("Excel文件(*.xls *.xlsx)");
const QString kDatFilter = QStringLiteral("数据文件(*.DAT *.dat)");
}

// Only the text after the last '.' counts, and only when no '/' comes after that dot: "x.DaT"
// stays as it is, while "a.b/c" and "x.dat.bak" become "a.b/c.dat" and "x.dat.bak.dat".
std::string EnsureDatExtension(const std::string& fileName)
{
    const size_t dot = fileName.find_last_of("./");
    if (dot != std::string::npos && fileName[dot] == '.' &&
        QString::fromStdString(fileName.substr(dot)).toUpper() == QStringLiteral(".DAT"))
        return fileName;
    return fileName + ".dat";
}

void SetDateFormats()
{
    // Numbers and day names in Chinese; dates are always formatted with kShortDateFormat.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// Each label is parented to the status bar, which then owns it; the names Panel0, Panel1, ... are
// what PlaceProgressBar searches for.
std::vector<QLabel*> AddStatusPanels(QStatusBar* statusBar, const std::vector<int>& widths)
{
    std::vector<QLabel*> panels;
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(statusBar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFixedWidth(widths[i]);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        statusBar->addWidget(label);
        panels.push_back(label);
    }
    return panels;
}

// A missing panel 0 counts as width 0 and a missing panel 1 as half the status bar; with panels of
// 100 and 200 the bar lands at x 102 with width 198.
void PlaceProgressBar(QProgressBar* bar, QStatusBar* statusBar)
{
    auto* p0 = statusBar->findChild<QLabel*>(QStringLiteral("Panel0"));
    auto* p1 = statusBar->findChild<QLabel*>(QStringLiteral("Panel1"));
    const int w0 = p0 ? p0->width() : 0;
    const int w1 = p1 ? p1->width() : statusBar->width() / 2;
    bar->setParent(statusBar);
    bar->setGeometry(w0 + 2, 2, w1 - 2, 17);
    bar->show();
    bar->raise();
}

bool LoadWaitCursor()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    return true;
}

bool SelectFolder(QWidget* owner, std::string& folder)
{
    QString chosen = AskFolder(owner, QStringLiteral("请选择文件夹"));
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

namespace {
// The active window, which may be null when no window of the program is active, becomes the
// dialog's parent; an empty answer is taken as a cancel.
bool OpenFileDialog(const QString& filter, std::string& fileName)
{
    QString chosen = AskOpenFileName(QApplication::activeWindow(), QString(), filter);
    if (chosen.isEmpty())
        return false;
    fileName = chosen.toStdString();
    return true;
}
}  // namespace

bool OpenExcelFileDialog(std::string& fileName)
{
    return OpenFileDialog(kExcelFilter, fileName);
}

bool OpenDatFileDialog(std::string& fileName)
{
    return OpenFileDialog(kDatFilter, fileName);
}

bool SaveDatFileDialog(std::string& fileName)
{
    QString chosen = AskSaveFileName(QApplication::activeWindow(), QString(), kDatFilter, QString::fromStdString(fileName));
    if (chosen.isEmpty())
        return false;
    fileName = EnsureDatExtension(chosen.toStdString());
    return true;
}
