/*
 * Qt helpers shared by the SMS windows. They run blocking work off the UI thread and convert memo
 * text to and from line lists. They also set the window icon from the library folder, prepare a
 * data grid with a chosen set of columns, and add an OK/Cancel row whose OK handler runs through
 * RunGuarded.
 */
#include "sms/SmsUi.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <thread>

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QPushButton>
#include <QTableView>

#include "sms/SmsService.h"
#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"

// Runs work on a worker thread while a nested event loop keeps the window painting. The owner is
// disabled meanwhile, so its input cannot start a second run.
void RunOffUiThread(QWidget* owner, const std::function<void()>& work)
{
    std::exception_ptr error;
    QEventLoop loop;
    // The QPointer notices if the owner is destroyed while the loop runs; the owner is re-enabled
    // only if it still exists and was enabled before.
    QPointer<QWidget> guard(owner);
    const bool wasEnabled = owner && owner->isEnabled();
    if (owner) owner->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // The quit is queued to the loop's thread instead of being called from the worker. If it
        // is posted before exec starts, it still runs once the loop processes events.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes after the loop, so the locals the lambda captured outlive the thread. Any
    // exception is rethrown only after the cursor and the owner have been restored.
    worker.join();
    QApplication::restoreOverrideCursor();
    if (guard && wasEnabled) guard->setEnabled(true);
    if (error) std::rethrow_exception(error);
}

std::vector<std::string> MemoLines(const QString& text)
{
    std::vector<std::string> out;
    if (text.isEmpty()) return out;
    QStringList parts = text.split('\n');
    // A trailing newline would leave an empty last item, so that item is dropped and CRs are
    // removed: "a\r\nb\n" gives {"a","b"}.
    if (parts.last().isEmpty()) parts.removeLast();
    for (QString& p : parts) {
        if (p.endsWith('\r')) p.chop(1);
        out.push_back(p.toStdString());
    }
    return out;
}

QString LinesText(const std::vector<std::string>& lines)
{
    QStringList parts;
    for (const std::string& l : lines) parts << QString::fromStdString(l);
    return parts.join('\n');
}

void ApplyLibraryIcon(QWidget& window)
{
    const QString path = QString::fromStdString(SmsConfigFolder()) + "main.ico";
    if (QFileInfo::exists(path)) window.setWindowIcon(QIcon(path));
}

std::vector<int> SetUpSmsGrid(TDumoGrid& grid, TDataSet& dataSet, const std::vector<TSmsColumn>& columns)
{
    grid.SetDataSet(&dataSet);
    grid.SetEvenRowColor(QColor::fromRgb(kSmsEvenRowRgb));
    grid.View()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every column is hidden first, so only the requested ones end up visible.
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.SetColumnVisible(c, false);
    std::vector<int> shown;
    for (const TSmsColumn& column : columns) {
        const int c = grid.ColumnOfField(column.Field);
        // The index is recorded even when it is negative, which keeps the result's positions
        // aligned with the columns.
        shown.push_back(c);
        if (c < 0) continue;
        grid.SetColumnVisible(c, true);
        grid.ColumnInfo(c).Title = column.Title;
        grid.SetColumnWidth(c, column.Width);
    }
    return shown;
}

std::pair<QPushButton*, QPushButton*> AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, const char* okText,
                                                     std::function<void()> okClick)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(okText, &dialog);
    auto* cancel = new QPushButton("取消(&C)", &dialog);
    ok->setObjectName("btnOK");
    cancel->setObjectName("btnCancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    layout.addLayout(row);
    // The OK click goes through RunGuarded, while Cancel only rejects the dialog. Both buttons are
    // owned by the dialog once the row joins its layout.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [okClick] { RunGuarded(okClick); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {ok, cancel};
}
