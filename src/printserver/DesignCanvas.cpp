/*
 * A Qt widget that draws a report template's bands stacked top to bottom, each a caption strip
 * above a white area sized in millimetres. The mouse can select, move and resize objects, drag
 * band heights, and place new objects. Edits go straight into the template referenced by report_,
 * with Changed emitted on each drag step and SelectionChanged on every selection. Placing only
 * emits PlaceRequested with a band and snapped position, leaving insertion to the listener. Pixel
 * positions come from PxPerMm and the accumulated band heights, so Relayout must follow any height
 * change.
 */
#include "printserver/DesignCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "printserver/BarcodeShape.h"
#include "printserver/ReportPainter.h"

// Gives the strip caption for each band type; an unlisted value gets an empty caption.
const char* BandCaption(BandType t) {
    switch (t) {
    case BandType::ReportTitle: return "报表标题";
    case BandType::PageHeader: return "页眉";
    case BandType::Header: return "表头";
    case BandType::GroupHeader: return "分组头";
    case BandType::MasterData: return "主数据";
    case BandType::GroupFooter: return "分组尾";
    case BandType::Footer: return "表尾（合计）";
    case BandType::ReportSummary: return "报表汇总";
    case BandType::PageFooter: return "页脚";
    }
    return "";
}

namespace {

std::shared_ptr<const TBarcodeShape> SampleBarcode(const TReportObject& o) {
    // Non-empty text without '[' is encoded literally. Empty text or text containing '[' gets a
    // type-suited sample, so field expressions still show a symbol.
    const bool literal = !o.Text.empty() && o.Text.find('[') == std::string::npos;
    const std::string sample = literal ? o.Text
                               : o.Barcode == BarcodeType::EAN13 ? "690123456789"
                               : o.Barcode == BarcodeType::QR    ? "DumoPrint"
                                                                 : "ABC-12345";
    try {
        return EncodeBarcode(o.Barcode, sample, o.ShowText);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

TDesignCanvas::TDesignCanvas(TReportTemplate& report, QWidget* parent) : QWidget(parent), report_(report) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    Relayout();
}

// Applies a 1.2 zoom: at 96 dpi this is 96 / 25.4 × 1.2 ≈ 4.54 px per mm.
double TDesignCanvas::PxPerMm() const { return logicalDpiX() / 25.4 * 1.2; }

double TDesignCanvas::ContentWidthMm() const {
    // The content width is held at 10 mm or more, even when the margins add up to more than the
    // page width.
    return std::max(10.0, report_.PageWidth() - report_.Page.LeftMargin - report_.Page.RightMargin);
}

void TDesignCanvas::Relayout() {
    int h = kPad;
    // Each band adds its strip plus its height rounded up to whole pixels, the same sum
    // BandContentTop uses, so painting and hit tests agree.
    for (const TReportBand& b : report_.Bands) h += kStrip + int(std::ceil(b.Height * PxPerMm()));
    setMinimumSize(int(ContentWidthMm() * PxPerMm()) + 2 * kPad, h + kPad + 40);
    resize(minimumSize());
    update();
}

int TDesignCanvas::BandContentTop(int band) const {
    double y = kPad;
    for (int i = 0; i < band && i < int(report_.Bands.size()); ++i)
        y += kStrip + std::ceil(report_.Bands[i].Height * PxPerMm());
    // The returned y is where the band's content starts, just below its caption strip.
    return int(y) + kStrip;
}

QPointF TDesignCanvas::ToCanvas(int band, QPointF mm) const {
    return QPointF(kPad + mm.x() * PxPerMm(), BandContentTop(band) + mm.y() * PxPerMm());
}

QRectF TDesignCanvas::ObjectRect(int band, int obj) const {
    const TReportObject& o = report_.Bands[band].Objects[obj];
    const QPointF tl = ToCanvas(band, QPointF(o.X, o.Y));
    return QRectF(tl, QSizeF(o.Width * PxPerMm(), o.Height * PxPerMm()));
}

void TDesignCanvas::SetSelection(int band, int object) {
    // An out-of-range band clears the whole selection; an out-of-range object only clears the
    // object and keeps the band selected.
    if (band < 0 || band >= int(report_.Bands.size())) band = object = -1;
    else if (object >= int(report_.Bands[band].Objects.size())) object = -1;
    band_ = band;
    obj_ = object;
    update();
    emit SelectionChanged();
}

// Rounds to the nearest multiple of kGridMm.
double TDesignCanvas::Snap(double mm) { return std::round(mm / kGridMm) * kGridMm; }

void TDesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    const double px = PxPerMm();
    const double widthPx = ContentWidthMm() * px;
    for (int b = 0; b < int(report_.Bands.size()); ++b) {
        const TReportBand& band = report_.Bands[b];
        const int top = BandContentTop(b);
        const QRectF strip(kPad, top - kStrip, widthPx, kStrip);
        // A band's strip is highlighted only when the band is selected without an object.
        p.fillRect(strip, b == band_ && obj_ < 0 ? QColor(120, 160, 220) : QColor(200, 210, 225));
        p.setPen(Qt::black);
        QString caption = QString::fromUtf8(BandCaption(band.Type));
        if (!band.DataSet.empty()) caption += QStringLiteral("：") + QString::fromStdString(band.DataSet);
        if (!band.Name.empty()) caption += QStringLiteral("  (") + QString::fromStdString(band.Name) + ")";
        p.setFont(font());
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
        const QRectF area(kPad, top, widthPx, band.Height * px);
        p.fillRect(area, Qt::white);
        p.setPen(QPen(QColor(180, 180, 180), 0, Qt::DashLine));
        p.drawRect(area);

        p.save();
        // After translating and scaling, objects paint in millimetre coordinates, and the clip
        // keeps them inside their band.
        p.translate(kPad, top);
        p.setClipRect(QRectF(0, 0, widthPx, band.Height * px));
        p.scale(px, px);
        for (const TReportObject& o : band.Objects) {
            TPreparedItem item = PreparedItemOf(o, QRectF(o.X, o.Y, o.Width, o.Height));
            // The raw template text replaces the prepared text, so field expressions appear
            // unevaluated.
            item.Text = QString::fromStdString(o.Text);
            if (o.Kind == ObjectKind::Barcode) item.Barcode = SampleBarcode(o);
            if (o.Kind == ObjectKind::Picture && !o.ImageData.empty())
                item.Image.loadFromData(reinterpret_cast<const uchar*>(o.ImageData.data()), int(o.ImageData.size()));
            TReportPainter::PaintItem(p, item);
            p.setPen(QPen(QColor(150, 150, 150), 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(item.Rect);
            // A placeholder is drawn for a picture with no loadable image or a barcode whose
            // sample failed to encode.
            if ((o.Kind == ObjectKind::Picture && item.Image.isNull()) || (o.Kind == ObjectKind::Barcode && !item.Barcode)) {
                TReportPainter::DrawText(p, item.Rect, Qt::AlignCenter,
                                         o.Kind == ObjectKind::Picture ? QStringLiteral("图片") + QString::fromStdString(o.DataField)
                                                                       : QStringLiteral("条码 ") + item.Text,
                                         TReportFont{});
            }
        }
        p.restore();
    }
    if (band_ >= 0 && obj_ >= 0) {
        const QRectF r = ObjectRect(band_, obj_);
        p.setPen(QPen(QColor(0, 90, 220), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setBrush(QColor(0, 90, 220));
        // The filled grip is 8 px square, while the press test below accepts a 10 px square around
        // the same corner.
        p.drawRect(QRectF(r.bottomRight() - QPointF(4, 4), QSizeF(8, 8)));
    }
}

void TDesignCanvas::SetPlacing(bool on) {
    placing_ = on;
    if (on) setCursor(Qt::CrossCursor);
    else unsetCursor();
}

void TDesignCanvas::mousePressEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    if (placing_) {
        if (e->button() == Qt::RightButton) {
            SetPlacing(false);
            emit PlacingCancelled();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        const double px = PxPerMm();
        for (int b = 0; b < int(report_.Bands.size()); ++b) {
            const int top = BandContentTop(b);
            // The hit area includes the band's strip; a click on the strip gives a negative y,
            // which is clamped to 0.
            if (pos.y() < top - kStrip || pos.y() > top + report_.Bands[b].Height * px) continue;
            emit PlaceRequested(b, QPointF(std::max(0.0, Snap((pos.x() - kPad) / px)),
                                           std::max(0.0, Snap((pos.y() - top) / px))));
            return;
        }
        return;   // between or below the bands: still placing
    }
    if (e->button() != Qt::LeftButton) return;
    pressPos_ = pos;
    drag_ = Drag::None;
    // The resize grip of the selected object wins over everything under it.
    if (band_ >= 0 && obj_ >= 0) {
        const QRectF r = ObjectRect(band_, obj_);
        if (QRectF(r.bottomRight() - QPointF(5, 5), QSizeF(10, 10)).contains(pos)) {
            drag_ = Drag::Resize;
            origObject_ = report_.Bands[band_].Objects[obj_];
            return;
        }
    }
    for (int b = 0; b < int(report_.Bands.size()); ++b) {
        const int top = BandContentTop(b);
        const double bottom = top + report_.Bands[b].Height * PxPerMm();
        // Being within 3 px of a band's bottom edge starts a height drag, checked before objects
        // so the edge wins over an object lying on it.
        if (std::abs(pos.y() - bottom) <= 3) {
            SetSelection(b, -1);
            drag_ = Drag::BandHeight;
            origHeight_ = report_.Bands[b].Height;
            return;
        }
        if (pos.y() < top - kStrip || pos.y() > bottom) continue;
        const auto& objects = report_.Bands[b].Objects;
        // Objects are searched from last to first, so the one painted on top is chosen.
        for (int o = int(objects.size()) - 1; o >= 0; --o)
            if (ObjectRect(b, o).contains(pos)) {
                SetSelection(b, o);
                drag_ = Drag::Move;
                origObject_ = objects[o];
                return;
            }
        // A click on empty space inside a band selects just that band.
        SetSelection(b, -1);
        return;
    }
    SetSelection(-1, -1);
}

void TDesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ == Drag::None || !(e->buttons() & Qt::LeftButton)) return;
    // The offset is measured from the press point in millimetres and applied to the saved
    // originals, so snapping never accumulates across moves.
    const QPointF d = (e->position() - pressPos_) / PxPerMm();
    if (drag_ == Drag::BandHeight) {
        // Heights are clamped at 0; Relayout shifts every later band and resizes the widget.
        report_.Bands[band_].Height = std::max(0.0, Snap(origHeight_ + d.y()));
        Relayout();
    } else {
        TReportObject& o = report_.Bands[band_].Objects[obj_];
        if (drag_ == Drag::Move) {
            o.X = std::max(0.0, Snap(origObject_.X + d.x()));
            o.Y = std::max(0.0, Snap(origObject_.Y + d.y()));
        } else {
            // Width and height never go below one grid step.
            o.Width = std::max(kGridMm, Snap(origObject_.Width + d.x()));
            o.Height = std::max(kGridMm, Snap(origObject_.Height + d.y()));
        }
        update();
    }
    // Changed fires on every move step of a drag, not once when it ends.
    emit Changed();
}

// Release only ends the drag; the last move step already applied the change.
void TDesignCanvas::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

#include "moc_DesignCanvas.cpp"
