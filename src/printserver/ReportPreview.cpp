/*
 * Shows a prepared report one page at a time in a modal dialog with a toolbar for printing,
 * exporting, paging and zoom. Every page or zoom change goes through SetPage or SetZoom, which
 * store page_ or zoom_ and then call UpdatePage to bring the spin box, the page count label and
 * the page widget back into step. TPreviewPage holds only a pointer into report_.Pages and paints
 * that page at the scale it was last given. Nothing here changes report_ after construction, so
 * that pointer stays valid. Printing and the exports all work on the stored report, and their
 * errors are shown in a message box.
 */
#include "printserver/ReportPreview.h"

#include <QComboBox>
#include "ui/FileDialog.h"
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "printserver/ReportError.h"
#include "printserver/ReportMessage.h"
#include "printserver/ReportExport.h"
#include "printserver/ReportOutput.h"
#include "printserver/ReportPainter.h"

// The sheet of paper shown in the preview.
class TPreviewPage : public QWidget {
public:
    explicit TPreviewPage(QWidget* parent) : QWidget(parent) {}
    // Sizes the widget to the page at this scale, adding one pixel to each truncated size; a
    // height of 0 (roll paper) or less is taken as 1 mm. Example: 210 mm at 3.78 px/mm gives
    // int(793.8) + 1 = 794 px wide. A null page keeps the old size and shows only white.
    void Show(const TPreparedPage* page, double pixelsPerMm) {
        page_ = page;
        pxPerMm_ = pixelsPerMm;
        if (page_) setFixedSize(int(page_->Width * pxPerMm_) + 1, int(std::max(1.0, page_->Height) * pxPerMm_) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The white fill comes first, so with a null page, or anywhere the page paints nothing,
        // the widget shows blank paper.
        p.fillRect(rect(), Qt::white);
        if (page_) TReportPainter::PaintPage(p, *page_, pxPerMm_);
    }

private:
    // Points into the dialog's report and is not owned by the widget.
    const TPreparedPage* page_ = nullptr;
    double pxPerMm_ = 1;
};

namespace {
// Zoom presets in the order of the combo box entries; the fit-to-width entry comes after them, and
// ChooseZoom recognises it by its index falling outside this array.
const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
}

TReportPreview::TReportPreview(TPreparedReport report, QWidget* parent) : QDialog(parent), report_(std::move(report)) {
    setWindowTitle(QStringLiteral("打印预览") +
                   (report_.Name.empty() ? QString() : QStringLiteral(" - ") + QString::fromStdString(report_.Name)));
    setModal(true);
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    bar->addAction(QStringLiteral("打印"), this, &TReportPreview::PrintReport);
    bar->addAction(QStringLiteral("导出PDF"), this, [this] {
        ExportWithDialog(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"), ".pdf", &TReportPreview::ExportPdf);
    });
    bar->addAction(QStringLiteral("导出Excel"), this, [this] {
        ExportWithDialog(QStringLiteral("导出Excel"), QStringLiteral("Excel 文件 (*.xlsx)"), ".xlsx",
                         &TReportPreview::ExportXlsx);
    });
    bar->addAction(QStringLiteral("导出RTF"), this, [this] {
        ExportWithDialog(QStringLiteral("导出RTF"), QStringLiteral("RTF 文件 (*.rtf)"), ".rtf", &TReportPreview::ExportRtf);
    });
    bar->addSeparator();
    bar->addAction(QStringLiteral("首页"), this, [this] { SetPage(0); });
    bar->addAction(QStringLiteral("上一页"), this, [this] { SetPage(page_ - 1); });
    pageSpin_ = new QSpinBox(bar);
    // The range's upper end is at least 1 so that an empty report still gets a valid range;
    // SetPage then ignores every request.
    pageSpin_->setRange(1, std::max(1, PageCount()));
    bar->addWidget(pageSpin_);
    pageLabel_ = new QLabel(bar);
    bar->addWidget(pageLabel_);
    bar->addAction(QStringLiteral("下一页"), this, [this] { SetPage(page_ + 1); });
    bar->addAction(QStringLiteral("末页"), this, [this] { SetPage(PageCount() - 1); });
    bar->addSeparator();
    zoomBox_ = new QComboBox(bar);
    for (double z : kZooms) zoomBox_->addItem(QString::number(int(z * 100)) + "%");
    zoomBox_->addItem(QStringLiteral("页宽"));
    // Index 2 is the 1.0 preset, matching the initial zoom_; the signal is connected only further
    // down, so this does not call ChooseZoom.
    zoomBox_->setCurrentIndex(2);
    // Editable so that a percentage can be typed; NoInsert keeps typed values out of the list, so
    // entry indices stay aligned with kZooms.
    zoomBox_->setEditable(true);
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    bar->addWidget(zoomBox_);
    bar->addSeparator();
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::accept);

    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    notice_->setContentsMargins(8, 4, 8, 4);
    notice_->setVisible(false);
    layout->addWidget(notice_);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    pageWidget_ = new TPreviewPage(scroll_);
    scroll_->setWidget(pageWidget_);
    layout->addWidget(scroll_, 1);

    connect(pageSpin_, &QSpinBox::valueChanged, this, [this](int v) { SetPage(v - 1); });
    connect(zoomBox_, &QComboBox::currentIndexChanged, this, &TReportPreview::ChooseZoom);
    // Typed text such as "125%" becomes 1.25; text that is not a positive number is ignored and
    // the zoom stays as it was.
    connect(zoomBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double percent = zoomBox_->currentText().remove('%').trimmed().toDouble(&ok);
        if (ok && percent > 0) SetZoom(percent / 100);
    });
    UpdatePage();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::SetNotice(const QString& text) {
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
}

QString TReportPreview::Notice() const { return notice_->text(); }

// Clamps the index, so the navigation actions can pass page_ - 1 or page_ + 1 without checks; for
// example, with 5 pages an index of 7 becomes 4. The early return needs both the index and the
// spin box to agree already, so a spin box that is out of step still gets corrected.
void TReportPreview::SetPage(int index) {
    if (PageCount() == 0) return;
    index = std::clamp(index, 0, PageCount() - 1);
    if (index == page_ && pageSpin_->value() == index + 1) return;
    page_ = index;
    UpdatePage();
}

// Keeps the zoom between 0.1 and 8. Blocking the combo box's signals stops the preset selection
// from calling ChooseZoom back. An exact match selects its preset; any other zoom is shown as
// rounded edit text, so 1.234 shows "123%".
void TReportPreview::SetZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    const QSignalBlocker block(zoomBox_);
    const int preset = int(std::find(std::begin(kZooms), std::end(kZooms), zoom_) - std::begin(kZooms));
    if (preset < int(std::size(kZooms))) zoomBox_->setCurrentIndex(preset);
    else zoomBox_->setEditText(QString::number(qRound(zoom_ * 100)) + "%");
    UpdatePage();
}

// Converts the page width to screen pixels at 100% (logical DPI / 25.4 mm per inch) and picks the
// zoom that fills the viewport less 20 px. Example: 210 mm at 96 dpi is about 793.7 px; a 900 px
// viewport gives 880 / 793.7 ≈ 1.109.
void TReportPreview::FitWidth() {
    if (PageCount() == 0) return;
    const double pagePx = report_.Pages[page_].Width * logicalDpiX() / 25.4;
    const int avail = scroll_->viewport()->width() - 20;
    if (pagePx > 0 && avail > 0) SetZoom(avail / pagePx);
}

void TReportPreview::ChooseZoom(int index) {
    // Any index outside the presets, including the fit-to-width entry, falls to FitWidth.
    if (index >= 0 && index < int(std::size(kZooms))) SetZoom(kZooms[index]);
    else FitWidth();
}

void TReportPreview::UpdatePage() {
    // Blocked so that setting the value does not call SetPage back through valueChanged.
    const QSignalBlocker block(pageSpin_);
    pageSpin_->setValue(page_ + 1);
    pageLabel_->setText(QStringLiteral(" / 共 %1 页 ").arg(PageCount()));
    // The scale is zoom times screen pixels per millimetre, so a zoom of 1.0 shows the page at its
    // real size.
    pageWidget_->Show(PageCount() ? &report_.Pages[page_] : nullptr, zoom_ * logicalDpiX() / 25.4);
}

// Any std::exception from the writer becomes an error message box and a false result; other
// exception types are not caught here.
bool TReportPreview::RunExport(const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        TReportMessage::ShowError(this, QString::fromStdString(e.what()));
        return false;
    }
}

bool TReportPreview::ExportPdf(const QString& fileName) {
    return RunExport([&] { TReportOutput::ExportPdf(report_, fileName); });
}

bool TReportPreview::ExportXlsx(const QString& fileName) {
    return RunExport([&] { TReportExport::ExportXlsx(report_, fileName); });
}

bool TReportPreview::ExportRtf(const QString& fileName) {
    return RunExport([&] { TReportExport::ExportRtf(report_, fileName); });
}

// An empty name means the save dialog was cancelled. The extension is compared without regard to
// case, so "a.PDF" stays as it is while "a" becomes "a.pdf". The exporter shows its own errors,
// and its result is not used here.
void TReportPreview::ExportWithDialog(const QString& title, const QString& filter, const QString& extension,
                                      bool (TReportPreview::*exporter)(const QString&)) {
    QString name = AskSaveFileName(this, title, filter, ProposedFileName(QString::fromStdString(report_.Name), extension));
    if (name.isEmpty()) return;
    if (!name.endsWith(extension, Qt::CaseInsensitive)) name += extension;
    (this->*exporter)(name);
}

// Printing errors that are std::exception are shown in a message box instead of reaching the
// caller.
void TReportPreview::PrintReport() {
    try {
        TReportOutput::Print(report_, false, this);
    } catch (const std::exception& e) {
        TReportMessage::ShowError(this, QString::fromStdString(e.what()));
    }
}

#include "moc_ReportPreview.cpp"
