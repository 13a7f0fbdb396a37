#pragma once
// The designer's drawing area: bands stacked as on paper, their objects drawn as they print; objects
// are selected, moved and resized with the mouse, a band's height by dragging its lower edge.
#include <QWidget>

#include "printserver/ReportTemplate.h"

// The name a band type is shown by in the designer.
const char* BandCaption(BandType t);

class TDesignCanvas : public QWidget {
    Q_OBJECT
public:
    TDesignCanvas(TReportTemplate& report, QWidget* parent = nullptr);

    static constexpr int kStrip = 18;     // band caption strip, pixels
    static constexpr int kPad = 12;       // margin around the page, pixels
    static constexpr double kGridMm = 0.5;

    double PxPerMm() const;
    int SelectedBand() const { return band_; }
    int SelectedObject() const { return obj_; }
    void SetSelection(int band, int object);
    void Relayout();

    // Canvas pixel of a point given in millimetres inside a band.
    QPointF ToCanvas(int band, QPointF mm) const;
    int BandContentTop(int band) const;
    double ContentWidthMm() const;

    // While placing, a left click in a band (its caption strip included) asks for a new object there
    // instead of selecting; a right click gives up.
    void SetPlacing(bool on);
    bool Placing() const { return placing_; }

signals:
    void SelectionChanged();
    void Changed();
    void PlaceRequested(int band, QPointF mm);
    void PlacingCancelled();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    QRectF ObjectRect(int band, int obj) const;   // pixels
    static double Snap(double mm);

    TReportTemplate& report_;
    int band_ = -1, obj_ = -1;
    Drag drag_ = Drag::None;
    QPointF pressPos_;
    TReportObject origObject_;
    double origHeight_ = 0;
    bool placing_ = false;
};
