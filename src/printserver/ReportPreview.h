#pragma once
// The modal preview: pages of a prepared report with zoom and page navigation, printing and PDF export.
#include <QDialog>
#include <functional>

#include "printserver/PreparedReport.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class TPreviewPage;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(TPreparedReport report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    int PageIndex() const { return page_; }
    int PageCount() const { return int(report_.Pages.size()); }
    double Zoom() const { return zoom_; }
    void SetPage(int index);
    void SetZoom(double zoom);        // 1.0 = real size on screen
    void FitWidth();
    bool ExportPdf(const QString& fileName);   // shows the error and answers false when it fails
    bool ExportXlsx(const QString& fileName);  // the texts in cells as they stand on the pages; as ExportPdf
    bool ExportRtf(const QString& fileName);   // the texts in frames at their places; as ExportPdf
    void PrintReport();                        // through the print dialog
    const TPreparedReport& Report() const { return report_; }
    // A line above the pages saying why the preview came (empty: none).
    void SetNotice(const QString& text);
    QString Notice() const;

private:
    void UpdatePage();
    void ChooseZoom(int index);
    // The file name asked for with the given title and filter, the extension added when missing.
    void ExportWithDialog(const QString& title, const QString& filter, const QString& extension,
                          bool (TReportPreview::*exporter)(const QString&));
    bool RunExport(const std::function<void()>& write);

    TPreparedReport report_;
    int page_ = 0;
    double zoom_ = 1.0;
    TPreviewPage* pageWidget_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QSpinBox* pageSpin_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QLabel* notice_ = nullptr;
};
