#include "printserver/ReportPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPdfWriter>
#include <cmath>

#include "printserver/BarcodeShape.h"

namespace {
QFont MakeFont(const TReportFont& font, int deviceDpiY, double pxPerMm) {
    QFont f(QString::fromStdString(font.Family));
    // Points of the template at the painter's millimetre scale, in the device's own points.
    f.setPointSizeF(std::max(0.5, font.Size * 25.4 * pxPerMm / std::max(1, deviceDpiY)));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    return f;
}

int DeviceDpiY(const QPainter& p) { return p.device() ? p.device()->logicalDpiY() : 96; }

// A small inner gap keeps text off its frame.
constexpr double kTextGap = 0.5;

// Texts are measured as a printer of this resolution sets them: fine enough that no rounding of a glyph's advance
// to whole pixels makes a text measure narrower than it prints.
constexpr double kMeasureDpi = 1200;

// The metrics of the font as the painter makes it on a device of the measure's resolution, and that device's
// pixels per millimetre.
QFontMetricsF MeasureMetrics(const TReportFont& font, double& pxPerMm) {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return image;
    }();
    pxPerMm = kMeasureDpi / 25.4;
    return QFontMetricsF(MakeFont(font, device.logicalDpiY(), pxPerMm), &device);
}

double WidestLine(const QFontMetricsF& metrics, const QString& text) {
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void PaintFrame(QPainter& p, const TPreparedItem& item) {
    if (!item.Frame) return;
    QPen pen(Qt::black, item.FrameWidth);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const QRectF& r = item.Rect;
    if (item.Frame & kFrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (item.Frame & kFrameTop) p.drawLine(r.topLeft(), r.topRight());
    if (item.Frame & kFrameRight) p.drawLine(r.topRight(), r.bottomRight());
    if (item.Frame & kFrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void PaintText(QPainter& p, const TPreparedItem& item) {
    int flags = 0;
    flags |= item.Align == HAlign::Left ? Qt::AlignLeft : item.Align == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
    flags |= item.VAlignment == VAlign::Top ? Qt::AlignTop : item.VAlignment == VAlign::Center ? Qt::AlignVCenter : Qt::AlignBottom;
    if (item.WordWrap) flags |= Qt::TextWordWrap;
    p.save();
    p.setClipRect(item.Rect);
    TReportPainter::DrawText(p, item.Rect.adjusted(kTextGap, 0, -kTextGap, 0), flags, item.Text, item.Font, !item.WordWrap);
    p.restore();
}

void PaintBarcode(QPainter& p, const TPreparedItem& item) {
    const TBarcodeShape& s = *item.Barcode;
    if (s.Width <= 0 || s.Height <= 0) return;
    const TBarcodePlacement at = PlaceBarcode(s, item.Rect);
    const double sx = at.ScaleX, sy = at.ScaleY;
    const QPointF origin = at.Origin;
    p.save();
    p.translate(origin);
    p.scale(sx, sy);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF& bar : s.Bars) p.drawRect(bar);
    p.restore();
    for (const TBarcodeShape::Caption& c : s.Captions) {
        TReportFont f;
        f.Family = item.Font.Family;
        // zint sizes its text by the module width; the box may stretch the symbol unevenly, so take the
        // horizontal scale, bounded by the box.
        const double mm = std::min(c.Size * sx, item.Rect.height() * 0.3);
        f.Size = mm / 25.4 * 72.0 * 0.9;
        const QPointF at(origin.x() + c.Pos.x() * sx, origin.y() + c.Pos.y() * sy);
        const double w = std::max(c.Width * sx, item.Rect.width());
        int align = c.HAlign == 1 ? Qt::AlignLeft : c.HAlign == 2 ? Qt::AlignRight : Qt::AlignHCenter;
        const double left = c.HAlign == 1 ? at.x() : c.HAlign == 2 ? at.x() - w : at.x() - w / 2;
        TReportPainter::DrawText(p, QRectF(left, at.y() - mm, w, mm * 1.3), align | Qt::AlignTop, c.Text, f);
    }
}

void PaintPicture(QPainter& p, const TPreparedItem& item) {
    if (item.Image.isNull()) return;
    QSizeF size = item.Image.size();
    size.scale(item.Rect.size(), Qt::KeepAspectRatio);
    const QRectF target(item.Rect.x() + (item.Rect.width() - size.width()) / 2,
                        item.Rect.y() + (item.Rect.height() - size.height()) / 2, size.width(), size.height());
    p.drawImage(target, item.Image);
}
}  // namespace

void TReportPainter::DrawText(QPainter& p, const QRectF& mm, int flags, const QString& text, const TReportFont& font,
                              bool fit) {
    // Text is laid out at its real pixel size on the device: fonts shrunk to fractions of a point and
    // scaled up by the painter come out heavier and narrower than they print.
    const QTransform t = p.worldTransform();
    const double pxPerMm = std::sqrt(std::abs(t.determinant()));
    const QRectF device = t.mapRect(mm);
    p.save();
    p.resetTransform();
    QFont f = MakeFont(font, DeviceDpiY(p), pxPerMm);
    // After a Latin letter the CJK fonts set digits with contextual glyphs their character map does not
    // reach, and a PDF file loses those digits from its text (bill numbers, goods codes are searched and
    // copied from it). Latin and Han read right unshaped; paper and screen keep the shaped text.
    if (dynamic_cast<const QPdfWriter*>(p.device())) f.setStyleStrategy(QFont::PreferNoShaping);
    // A coarse device rounds glyph advances to its pixels and may set a line a little wider than measured.
    if (fit)
        for (int tries = 0; tries < 4; ++tries) {
            const double width = WidestLine(QFontMetricsF(f, p.device()), text);
            if (width <= device.width() || width <= 0) break;
            f.setPointSizeF(f.pointSizeF() * device.width() / width * 0.99);
        }
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(device, flags, text);
    p.restore();
}

double TReportPainter::TextWidth(const QString& text, const TReportFont& font) {
    double pxPerMm = 1;
    const QFontMetricsF metrics = MeasureMetrics(font, pxPerMm);
    return WidestLine(metrics, text) / pxPerMm;
}

double TReportPainter::TextRoom(const TPreparedItem& item) { return std::max(0.0, item.Rect.width() - 2 * kTextGap); }

void TReportPainter::ShrinkToFit(TPreparedItem& item) {
    if (item.Kind != ObjectKind::Text || item.WordWrap || item.Text.isEmpty()) return;
    const double room = TextRoom(item);
    // Widths follow the size nearly in proportion; a few rounds settle what hinting leaves over.
    for (int tries = 0; tries < 8; ++tries) {
        const double width = TextWidth(item.Text, item.Font);
        if (width <= room || width <= 0 || room <= 0) return;
        item.Font.Size *= room / width * (tries == 0 ? 1.0 : 0.98);
    }
}

std::vector<TPrintedText> TReportPainter::PrintedTexts(const TPreparedPage& page) {
    std::vector<TPrintedText> texts;
    for (const TPreparedItem& item : page.Items) {
        if (item.Kind != ObjectKind::Text || item.Text.isEmpty()) continue;
        double pxPerMm = 1;
        const QFontMetricsF metrics = MeasureMetrics(item.Font, pxPerMm);
        const double room = TextRoom(item);
        // A wrapped text breaks between words: a word wider than the room still runs past it.
        const double width = item.WordWrap ? metrics.boundingRect(QRectF(0, 0, room * pxPerMm, 1e6), Qt::TextWordWrap, item.Text).width() / pxPerMm
                                           : WidestLine(metrics, item.Text) / pxPerMm;
        texts.push_back({item.Text.toStdString(), room, width});
    }
    return texts;
}

void TReportPainter::PaintItem(QPainter& p, const TPreparedItem& item) {
    switch (item.Kind) {
    case ObjectKind::Text:
        PaintText(p, item);
        PaintFrame(p, item);
        break;
    case ObjectKind::Line: {
        p.setPen(QPen(Qt::black, item.FrameWidth));
        // A line runs along the longer side of its box.
        const QRectF& r = item.Rect;
        if (r.width() >= r.height()) p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
        else p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
        break;
    }
    case ObjectKind::Rect:
        p.setPen(QPen(Qt::black, item.FrameWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(item.Rect);
        break;
    case ObjectKind::Picture: PaintPicture(p, item); break;
    case ObjectKind::Barcode:
        if (item.Barcode) PaintBarcode(p, item);
        break;
    }
}

void TReportPainter::PaintPage(QPainter& painter, const TPreparedPage& page, double pixelsPerMm) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(pixelsPerMm, pixelsPerMm);
    for (const TPreparedItem& item : page.Items) TReportPainter::PaintItem(painter, item);
    painter.restore();
}
