#include "printserver/ReportPainter.h"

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
    // A small inner gap keeps text off its frame.
    const double gap = 0.5;
    p.save();
    p.setClipRect(item.Rect);
    TReportPainter::DrawText(p, item.Rect.adjusted(gap, 0, -gap, 0), flags, item.Text, item.Font);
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

void TReportPainter::DrawText(QPainter& p, const QRectF& mm, int flags, const QString& text, const TReportFont& font) {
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
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(device, flags, text);
    p.restore();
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
