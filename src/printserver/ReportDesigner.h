#pragma once
// The modal report designer: bands, objects placed, moved and resized with the mouse, a property
// editor, the job's fields and variables, page set-up, preview, and save through OnSave.
#include <QDialog>
#include <QMargins>
#include <QSize>
#include <functional>

#include "printserver/ReportData.h"
#include "printserver/ReportTemplate.h"

class QActionGroup;
class QLabel;
class QListWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDesignCanvas;

class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    TReportDesigner(const TReportTemplate& report, const TReportData& data, const std::string& fileName,
                    QWidget* parent = nullptr);

    // Answers whether the template was stored; may throw with the reason it was not.
    std::function<bool(const TReportTemplate&)> OnSave;

    // The actions of the tool bar, also driven by tests.
    bool Save();                      // the designer stays open whatever the outcome
    void AddBand(BandType type);      // after the selected band
    void DeleteBand();
    void AddObject(ObjectKind kind);  // into the selected band (the first band when none), at its top left
    // The tool bar's object buttons: the next click on a band places the object where it was clicked.
    void ArmObject(ObjectKind kind);
    void PlaceObject(ObjectKind kind, int band, QPointF mm);   // kept inside the band and the page width
    void DeleteObject();
    void InsertReference(const QString& reference);   // a text object showing it, in the selected band
    bool SetProperty(const QString& key, const QString& value);   // of the selection; false when refused
    QString Property(const QString& key) const;
    void PageSetup();
    void Preview();
    bool LoadPicture(const QString& fileName);

    const TReportTemplate& Report() const { return report_; }
    const TReportData& Data() const { return data_; }   // the job's tables the field list offers
    TDesignCanvas* Canvas() const { return canvas_; }
    QTreeWidget* FieldTree() const { return tree_; }
    QTableWidget* PropertyTable() const { return props_; }
    QListWidget* BandList() const { return bands_; }
    bool IsModified() const { return modified_; }
    QString StatusText() const;

    // Closing asks whether to save unsaved changes; Cancel keeps the designer open.
    void reject() override;

    static constexpr QSize kDesignedSize{1200, 800};
    // The window's size on a screen whose free area (without task bars) is `available`, with `frame` the
    // decoration the window manager puts around it: as designed where that fits, else shrunk to fit.
    static QSize FitWindowSize(QSize designed, QSize available, QMargins frame);

private:
    void FillTree();
    void FillBands();
    void FillProperties();
    void MarkModified();
    void PropertyEdited(int row, int column);
    // The note beside a barcode of how long a code its box prints readably, after its size or type changed.
    void ShowBarcodeCapacity(const TReportObject& barcode);
    TReportObject& NewObject(ObjectKind kind, int band);
    void EndPlacing();

    TReportTemplate report_;
    const TReportData& data_;
    std::string fileName_;
    bool modified_ = false;
    bool filling_ = false;
    TDesignCanvas* canvas_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTableWidget* props_ = nullptr;
    QListWidget* bands_ = nullptr;
    QLabel* status_ = nullptr;
    QActionGroup* tools_ = nullptr;
    ObjectKind placing_ = ObjectKind::Text;
};
